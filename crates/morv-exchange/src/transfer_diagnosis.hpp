// SPDX-License-Identifier: Apache-2.0
#pragma once

// Planning with a diagnosis: the plan, or the first rule that planning breaks.

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <cstdint>
#include <expected>
#include <vector>

namespace morv_exchange {

// What plan_host_to_tile returns, with a diagnosis in place of its error.
[[nodiscard]] std::expected<std::vector<HostTransferChunk>, Diagnosis>
plan_host_to_tile_or_diagnose(std::uint16_t physical_tile, std::uint32_t tile_address,
                              std::uint32_t host_offset, std::uint32_t bytes);

// What plan_tile_to_host returns, with a diagnosis in place of its error.
[[nodiscard]] std::expected<std::vector<HostTransferChunk>, Diagnosis>
plan_tile_to_host_or_diagnose(std::uint16_t physical_tile, std::uint32_t tile_address,
                              std::uint32_t host_offset, std::uint32_t bytes);

} // namespace morv_exchange
