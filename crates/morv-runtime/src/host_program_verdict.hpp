// SPDX-License-Identifier: Apache-2.0
#pragma once

// A transfer's complete program judged and measured from one run: what the layout checker asks of
// every transfer.

#include <morv/exchange/diagnosis.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <cstdint>
#include <optional>

namespace morv_runtime {

// diagnose_host_program(transfer, Complete, placement), and in `area_bytes`
// host_program_area_bytes(transfer), none where that fails: from one planning of a ToHost
// transfer, and without planning for the others, whose area is the same whatever the transfer.
[[nodiscard]] std::optional<morv_exchange::Diagnosis>
judge_host_program(const HostTransfer& transfer, const ProgramPlacement& placement,
                   std::optional<std::uint64_t>& area_bytes);

} // namespace morv_runtime
