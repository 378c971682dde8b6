// SPDX-License-Identifier: Apache-2.0
#include "transfer_origins.hpp"

#include "layout_check_ranges.hpp"

#include <morv/runtime/host_program.hpp>
#include <morv/runtime/layout_check.hpp>

namespace morv_runtime {

// Answers which binding and slice one transfer of a layout carries. locate_transfer checks the
// index, lets walk_transfers match the whole side against the graph, and passes the origin it
// noted to placed_program. That origin indexes the side's bindings unchecked, so it must come from
// the same graph and side.
ProgramDiagnosis placed_program(const ExecutableGraph& graph, LayoutSide side, std::size_t index,
                                const HostTransfer& transfer, std::optional<BindingSlice> origin) {
    ProgramDiagnosis diagnosis{.side = side,
                               .transfer = index,
                               .host_transfer = transfer,
                               .role = HostProgramRole::Complete,
                               .binding = std::nullopt,
                               .binding_name = {},
                               .slice = std::nullopt,
                               .error = std::nullopt,
                               .exchange = std::nullopt};
    if (origin) {
        diagnosis.binding = origin->binding;
        diagnosis.binding_name = side_bindings(graph, side)[origin->binding].name;
        diagnosis.slice = origin->slice;
    }
    return diagnosis;
}

std::expected<ProgramDiagnosis, Error> locate_transfer(const ExecutableGraph& graph,
                                                       const HostLayout& layout, LayoutSide side,
                                                       std::size_t transfer) {
    // The last index is the count minus one, so an index equal to the count is refused here, which
    // keeps the subscript in the return statement in range.
    if (side == LayoutSide::Shared || transfer >= side_transfers(layout, side).size()) {
        return std::unexpected(layout_mismatch());
    }
    // Stays empty when the transfer is a command read, which is a valid answer and not a failure.
    std::optional<BindingSlice> found;
    // The walk goes on after the match, so a mismatch in a later transfer still fails the call.
    const auto walked = walk_transfers(graph, layout, side,
                                       [&](std::size_t index, std::optional<BindingSlice> origin) {
                                           if (index == transfer) {
                                               found = origin;
                                           }
                                       });
    if (!walked) {
        return std::unexpected(walked.error());
    }
    return placed_program(graph, side, transfer, side_transfers(layout, side)[transfer], found);
}

} // namespace morv_runtime
