// SPDX-License-Identifier: Apache-2.0
#pragma once

// Where one program of a layout lies, as a diagnosis names it: its side, transfer and role, and
// the binding and slice that its transfer carries.

#include <morv/exchange/error.hpp>
#include <morv/model/verify.hpp>
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>
#include <morv/runtime/layout_check.hpp>

#include <cstddef>

namespace morv_model {

// Why programs whose lists do not match the layout's transfers are refused.
inline constexpr morv_exchange::StaticText PROGRAMS_MISMATCH =
    "the programs do not match the layout's transfers";

// Which program of the layout: the binding and slice are filled in by name_origin, where the graph
// is known.
[[nodiscard]] morv_runtime::ProgramDiagnosis
program_place(Side side, std::size_t index, const morv_runtime::HostTransfer& transfer,
              morv_runtime::HostProgramRole role);

// Names the binding and slice that the program's transfer carries, where the layout is the
// graph's.
void name_origin(const morv_runtime::ExecutableGraph& graph, const morv_runtime::HostLayout& layout,
                 morv_runtime::ProgramDiagnosis& place);

} // namespace morv_model
