// SPDX-License-Identifier: Apache-2.0
#pragma once

// A graph together with its host layout, and which binding each host slice and transfer serves.

#include "overlap_index.hpp"

#include <morv/runtime/error.hpp>
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_transfer.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morv_inspect {

// The sides that have bindings, inputs first: the order in which the tool lists them. The
// functions below that take a side take one of these.
inline constexpr std::array<morv_runtime::LayoutSide, 2> BINDING_SIDES = {
    morv_runtime::LayoutSide::Input, morv_runtime::LayoutSide::Output};

// "command-read", "to-tile" or "to-host": the words --direction takes.
[[nodiscard]] std::string_view direction_name(morv_runtime::HostDirection direction) noexcept;
// "complete", "coordinator" or "source": the words --role takes.
[[nodiscard]] std::string_view role_name(morv_runtime::HostProgramRole role) noexcept;

// Bytes of host memory, [begin, end).
struct HostSpan {
    std::uint64_t begin;
    std::uint64_t end;
};

// Tile bytes that a host slice holds: some of slice `slice` of its binding, on `tile` from
// `tile_address`.
struct TilePiece {
    std::size_t slice;
    std::uint32_t tile;
    std::uint64_t tile_address;
    std::uint64_t bytes;
};

class LaidOutGraph {
public:
    // The layout of `graph`, or where and why the builder refused it.
    [[nodiscard]] static std::expected<LaidOutGraph, morv_runtime::LayoutDiagnosis>
    lay_out(const morv_runtime::ExecutableGraph& graph);

    [[nodiscard]] const morv_runtime::ExecutableGraph& graph() const noexcept { return *graph_; }

    [[nodiscard]] const morv_runtime::HostLayout& layout() const noexcept {
        return laid_out_.layout;
    }

    [[nodiscard]] const std::vector<morv_package::Binding>&
    bindings(morv_runtime::LayoutSide side) const noexcept;
    [[nodiscard]] const std::vector<morv_package::HostSlice>&
    host_slices(morv_runtime::LayoutSide side) const;
    [[nodiscard]] const std::vector<morv_runtime::HostTransfer>&
    transfers(morv_runtime::LayoutSide side) const noexcept;

    // The binding that host slice `slice` of `side` belongs to.
    [[nodiscard]] std::size_t slice_binding(morv_runtime::LayoutSide side,
                                            std::size_t slice) const {
        const auto& bindings = laid_out_.bindings;
        return (side == morv_runtime::LayoutSide::Input ? bindings.input_slices
                                                        : bindings.output_slices)[slice];
    }

    // The index of the binding that transfer `transfer` of `side` moves; none for a command read.
    [[nodiscard]] std::optional<std::size_t> transfer_binding(morv_runtime::LayoutSide side,
                                                              std::size_t transfer) const {
        const auto& bindings = laid_out_.bindings;
        return (side == morv_runtime::LayoutSide::Input ? bindings.input_transfers
                                                        : bindings.output_transfers)[transfer];
    }

    // The name of the binding that transfer `transfer` of `side` moves, or "(command word)".
    [[nodiscard]] std::string transfer_owner(morv_runtime::LayoutSide side,
                                             std::size_t transfer) const;

    // e.g. "input transfer 1 (payload)", "output transfer 0 (command word)".
    [[nodiscard]] std::string transfer_name(morv_runtime::LayoutSide side,
                                            std::size_t transfer) const;

    // The host offset at which a host slice of the layout begins.
    [[nodiscard]] static std::uint64_t host_offset(const morv_package::HostSlice& slice) noexcept;

    // Where the tile bytes [begin, end) of slice `slice` of binding `binding` lie in host memory:
    // one span per host slice that holds some of them, in host offset order. None for bytes
    // outside the slice or a binding or slice the graph does not have.
    [[nodiscard]] std::vector<HostSpan> host_spans(morv_runtime::LayoutSide side,
                                                   std::size_t binding, std::size_t slice,
                                                   std::uint64_t begin, std::uint64_t end) const;

    // The tile bytes that host slice `host_slice` of `side` holds, in the order of its binding's
    // slices: one piece per slice of the binding whose image bytes it shares.
    [[nodiscard]] std::vector<TilePiece> tile_pieces(morv_runtime::LayoutSide side,
                                                     std::size_t host_slice) const;

private:
    LaidOutGraph(const morv_runtime::ExecutableGraph& graph,
                 morv_runtime::HostLayoutWithBindings laid_out)
        : graph_(&graph), laid_out_(std::move(laid_out)) {}

    // Which slices of a binding hold given bytes of its image, and which of its host slices hold
    // given bytes of the side's stream: built for a side when first asked.
    [[nodiscard]] const OverlapIndex& slice_index(morv_runtime::LayoutSide side) const;
    [[nodiscard]] const OverlapIndex& host_slice_index(morv_runtime::LayoutSide side) const;

    const morv_runtime::ExecutableGraph* graph_;
    morv_runtime::HostLayoutWithBindings laid_out_;
    // One of each for the inputs and the outputs. Made by const functions: not for use from
    // several threads at once.
    mutable std::array<std::optional<OverlapIndex>, 2> slice_indices_;
    mutable std::array<std::optional<OverlapIndex>, 2> host_slice_indices_;
};

} // namespace morv_inspect
