// SPDX-License-Identifier: Apache-2.0
#pragma once

// Which binding and slice each transfer of a layout carries, found by walking the transfers beside
// the graph's slices as build_host_layout lays them out.

#include "layout_check_ranges.hpp"

#include <morv/package/binding.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_transfer.hpp>
#include <morv/runtime/layout_check.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

namespace morv_runtime {

// A slice by its binding and its index in that binding: the one a transfer carries.
struct BindingSlice {
    std::size_t binding;
    std::size_t slice;
};

// Hands every transfer of a side, with the binding and slice it carries (none for a command
// read), to `visit`, or fails when the transfers are not the ones build_host_layout(graph) makes:
// every input slice cut into consecutive ToTile transfers whose bytes add up to its size, every
// output slice one ToHost transfer, in binding and slice order.
template <typename Visit>
[[nodiscard]] std::expected<void, Error> walk_transfers(const ExecutableGraph& graph,
                                                        const HostLayout& layout, LayoutSide side,
                                                        Visit&& visit) {
    const std::span<const morv_package::Binding> bindings = side_bindings(graph, side);
    const std::span<const HostTransfer> transfers = side_transfers(layout, side);
    const HostDirection data =
        side == LayoutSide::Input ? HostDirection::ToTile : HostDirection::ToHost;
    std::size_t binding = 0;
    std::size_t slice = 0;
    bool started = false;   // whether (binding, slice) names a slice that transfers began to carry
    std::uint64_t left = 0; // bytes of that slice that no transfer carried yet
    std::uint64_t next_address = 0;
    // Moves on to the next slice, past bindings without slices; false when there is none.
    const auto next_slice = [&] {
        if (started) {
            ++slice;
        }
        started = true;
        while (binding < bindings.size() && slice >= bindings[binding].slices.size()) {
            ++binding;
            slice = 0;
        }
        return binding < bindings.size();
    };
    for (std::size_t index = 0; index < transfers.size(); ++index) {
        const HostTransfer& transfer = transfers[index];
        if (transfer.direction == HostDirection::CommandRead) {
            visit(index, std::optional<BindingSlice>());
            continue;
        }
        if (transfer.direction != data) {
            return std::unexpected(layout_mismatch());
        }
        if (left == 0) {
            if (!next_slice()) {
                return std::unexpected(layout_mismatch());
            }
            left = bindings[binding].slices[slice].size;
            next_address = bindings[binding].slices[slice].tile_address;
        }
        const morv_package::RegionSlice& region = bindings[binding].slices[slice];
        if (transfer.physical_tile != region.tile || transfer.tile_address != next_address
            || transfer.bytes > left || (data == HostDirection::ToHost && transfer.bytes != left)) {
            return std::unexpected(layout_mismatch());
        }
        left -= transfer.bytes;
        next_address += transfer.bytes;
        visit(index, std::optional<BindingSlice>(BindingSlice{.binding = binding, .slice = slice}));
    }
    if (left != 0 || next_slice()) {
        return std::unexpected(layout_mismatch());
    }
    return {};
}

// The ProgramDiagnosis of transfer `index` of `side`, which carries `origin` (none for a command
// read), with no refusal: the complete program, its place in the graph, no error.
[[nodiscard]] ProgramDiagnosis placed_program(const ExecutableGraph& graph, LayoutSide side,
                                              std::size_t index, const HostTransfer& transfer,
                                              std::optional<BindingSlice> origin);

} // namespace morv_runtime
