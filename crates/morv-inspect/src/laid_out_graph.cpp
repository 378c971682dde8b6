// SPDX-License-Identifier: Apache-2.0
#include "laid_out_graph.hpp"

#include <morv/runtime/host_memory.hpp>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace morv_inspect {

using morv_runtime::LayoutSide;

// Both the transfer table and the layout document take their direction words from here, so a
// changed word changes both outputs. The switch has no default label, which lets a compiler warn
// when an enumerator is added without a word; a value outside the three cases ends at "unknown".
std::string_view direction_name(morv_runtime::HostDirection direction) noexcept {
    switch (direction) {
    case morv_runtime::HostDirection::CommandRead:
        return "command-read";
    case morv_runtime::HostDirection::ToTile:
        return "to-tile";
    case morv_runtime::HostDirection::ToHost:
        return "to-host";
    }
    return "unknown";
}

// Supplies the "role" value of each program entry in the JSON listing. As in direction_name, a
// value without a case comes out as "unknown" rather than failing.
std::string_view role_name(morv_runtime::HostProgramRole role) noexcept {
    switch (role) {
    case morv_runtime::HostProgramRole::Complete:
        return "complete";
    case morv_runtime::HostProgramRole::Coordinator:
        return "coordinator";
    case morv_runtime::HostProgramRole::Source:
        return "source";
    }
    return "unknown";
}

std::uint64_t LaidOutGraph::host_offset(const morv_package::HostSlice& slice) noexcept {
    // The builder keeps page offsets below the page size, so every slice of its layout has one.
    const std::optional<std::uint64_t> offset = morv_runtime::host_slice_offset(slice);
    // The fallback of 0 is itself a valid offset, so the result means something only for slices
    // taken from a built layout.
    return offset ? *offset : 0;
}

// Only Input is compared, so every other side value reads the outputs. The reference points into
// the caller's graph, not into this object.
const std::vector<morv_package::Binding>& LaidOutGraph::bindings(LayoutSide side) const noexcept {
    return side == LayoutSide::Input ? graph_->host_inputs : graph_->host_outputs;
}

// A layout may have no host call at all. The function-local static gives that case an empty list
// that outlives the call, so a reference can be returned either way.
const std::vector<morv_package::HostSlice>& LaidOutGraph::host_slices(LayoutSide side) const {
    static const std::vector<morv_package::HostSlice> none;
    if (layout().protocol.calls.empty()) {
        return none;
    }
    // Only the first call's lists are used. Positions in them are also the indices that
    // slice_binding takes.
    const morv_package::HostCall& call = layout().protocol.calls.front();
    return side == LayoutSide::Input ? call.inputs : call.outputs;
}

// The list includes command reads as well as data transfers, and its positions are the indices
// that transfer_binding, transfer_owner and transfer_name expect. The reference stays good only as
// long as this object's layout.
const std::vector<morv_runtime::HostTransfer>&
LaidOutGraph::transfers(LayoutSide side) const noexcept {
    return side == LayoutSide::Input ? layout().inputs : layout().outputs;
}

// The result keeps the address of `graph` and does not copy it, so the caller must keep the graph
// alive and in place for as long as the result is used. The layout itself is moved in and owned;
// the overlap indices stay empty until a lookup needs them.
std::expected<LaidOutGraph, morv_runtime::LayoutDiagnosis>
LaidOutGraph::lay_out(const morv_runtime::ExecutableGraph& graph) {
    auto laid_out = morv_runtime::build_host_layout_with_bindings_diagnosed(graph);
    if (!laid_out) {
        return std::unexpected(std::move(laid_out.error()));
    }
    return LaidOutGraph(graph, std::move(*laid_out));
}

// Works in three coordinate systems: the range is clipped to the slice in tile addresses, shifted
// to positions in the side's stream, matched against the host slices there, and each shared part
// is turned into host offsets. tile_pieces goes the opposite way.
std::vector<HostSpan> LaidOutGraph::host_spans(LayoutSide side, std::size_t binding,
                                               std::size_t slice, std::uint64_t begin,
                                               std::uint64_t end) const {
    const auto& owned = bindings(side);
    // The binding test has to come first, because the slice test already indexes `owned[binding]`.
    if (binding >= owned.size() || slice >= owned[binding].slices.size()) {
        return {};
    }
    const morv_package::RegionSlice& region = owned[binding].slices[slice];
    // The builder laid the slice out, so its stream position and end fit 64 bits; a range outside
    // the slice has no host bytes.
    const std::uint64_t first = std::max<std::uint64_t>(begin, region.tile_address);
    const std::uint64_t last = std::min(end, region.tile_address + region.size);
    // Also catches an empty or reversed range and a slice of size zero; without it `last - first`
    // below could wrap.
    if (first >= last) {
        return {};
    }
    // Within one binding, a host slice holds the stream bytes from its file offset on, and host
    // offsets follow stream positions one to one.
    const auto& stream_starts = side == LayoutSide::Input ? laid_out_.bindings.input_stream_starts
                                                          : laid_out_.bindings.output_stream_starts;
    // A region's file_offset counts from its binding's image, a host slice's from the side's
    // stream, and the binding's stream start joins the two. With stream start 100, file_offset 16,
    // tile address 0x1000 and size 64, the bytes [0x1008, 0x1018) become stream bytes [124, 140).
    const std::uint64_t stream_begin =
        stream_starts[binding] + region.file_offset + (first - region.tile_address);
    const std::uint64_t stream_end = stream_begin + (last - first);
    std::vector<HostSpan> spans;
    const auto& slices = host_slices(side);
    // Here the item numbers index `slices` directly, since the index's groups divide the side's
    // whole host slice list.
    for (const std::size_t i :
         host_slice_index(side).overlapping(binding, stream_begin, stream_end)) {
        const morv_package::HostSlice& held = slices[i];
        // Continuing the example, a host slice of 32 bytes at stream position 100 and host offset
        // 0x2000 shares [124, 132), which gives the span [0x2018, 0x2020); the other 8 bytes come
        // from the next host slice.
        const std::uint64_t from = std::max(stream_begin, held.file_offset);
        const std::uint64_t to = std::min(stream_end, held.file_offset + held.size);
        if (from < to) {
            const std::uint64_t at = host_offset(held) + (from - held.file_offset);
            spans.push_back({.begin = at, .end = at + (to - from)});
        }
    }
    // Slices of one binding that overlap in its image share host slices: each span once.
    std::ranges::sort(spans, {},
                      [](const HostSpan& span) { return std::pair(span.begin, span.end); });
    // unique drops only neighbouring repeats, so it depends on the sort above using the same key.
    // Spans that overlap without being equal stay separate.
    const auto repeated = std::ranges::unique(
        spans, {}, [](const HostSpan& span) { return std::pair(span.begin, span.end); });
    spans.erase(repeated.begin(), repeated.end());
    return spans;
}

// Takes the host slice back to its binding's image and intersects it with each region there.
// `host_slice` is not range-checked and must be a valid position in host_slices(side).
std::vector<TilePiece> LaidOutGraph::tile_pieces(LayoutSide side, std::size_t host_slice) const {
    const morv_package::HostSlice& held = host_slices(side)[host_slice];
    const std::size_t binding = slice_binding(side, host_slice);
    const auto& stream_starts = side == LayoutSide::Input ? laid_out_.bindings.input_stream_starts
                                                          : laid_out_.bindings.output_stream_starts;
    // The host slice lies in its binding's stream bytes, which begin at the binding's start.
    const std::uint64_t begin = held.file_offset - stream_starts[binding];
    const std::uint64_t end = begin + held.size;
    std::vector<TilePiece> pieces;
    const auto& slices = bindings(side)[binding].slices;
    const OverlapIndex& index = slice_index(side);
    for (const std::size_t item : index.overlapping(binding, begin, end)) {
        // The index numbers regions across all bindings of the side, while TilePiece wants the
        // number within the binding. If binding 0 has 3 slices, item 4 is slice 4 - 3 = 1 of
        // binding 1.
        const std::size_t i = item - index.group_start(binding);
        const morv_package::RegionSlice& region = slices[i];
        // For example, an image range [32, 64) and a region of 64 bytes at file_offset 16 and tile
        // address 0x1000 share 32 bytes, starting at tile address 0x1000 + (32 - 16) = 0x1010.
        const std::uint64_t from = std::max(begin, region.file_offset);
        const std::uint64_t to = std::min(end, region.file_offset + region.size);
        if (from < to) {
            pieces.push_back({.slice = i,
                              .tile = region.tile,
                              .tile_address = region.tile_address + (from - region.file_offset),
                              .bytes = to - from});
        }
    }
    return pieces;
}

const OverlapIndex& LaidOutGraph::slice_index(LayoutSide side) const {
    // The enumerator's value picks the slot, and the array has two, so only the sides in
    // BINDING_SIDES may be passed.
    std::optional<OverlapIndex>& index = slice_indices_[static_cast<std::size_t>(side)];
    if (!index) {
        std::vector<ByteRange> ranges;
        // Holds the group boundaries: one entry more than there are bindings, with binding b
        // covering the ranges from starts[b] up to starts[b + 1]. Bindings with 3, 0 and 2 slices
        // give 0, 3, 3, 5, so an empty binding keeps its place as an empty group.
        std::vector<std::size_t> starts{0};
        for (const morv_package::Binding& binding : bindings(side)) {
            // The builder laid every slice out, so its image end fits 64 bits.
            for (const morv_package::RegionSlice& region : binding.slices) {
                ranges.push_back(
                    {.begin = region.file_offset, .end = region.file_offset + region.size});
            }
            starts.push_back(ranges.size());
        }
        index.emplace(ranges, starts);
    }
    return *index;
}

const OverlapIndex& LaidOutGraph::host_slice_index(LayoutSide side) const {
    std::optional<OverlapIndex>& index = host_slice_indices_[static_cast<std::size_t>(side)];
    if (!index) {
        const auto& slices = host_slices(side);
        std::vector<ByteRange> ranges;
        ranges.reserve(slices.size());
        for (const morv_package::HostSlice& held : slices) {
            ranges.push_back({.begin = held.file_offset, .end = held.file_offset + held.size});
        }
        // The builder lays the bindings out in order, so each one's host slices follow the last's.
        std::vector<std::size_t> starts{0};
        std::size_t slice = 0;
        for (std::size_t binding = 0; binding < bindings(side).size(); ++binding) {
            // Relies on host slices being sorted by binding. Owners 0, 0, 2 among three bindings
            // give the boundaries 0, 2, 2, 3: binding 1 stops the loop at once and gets an empty
            // group.
            while (slice < slices.size() && slice_binding(side, slice) == binding) {
                ++slice;
            }
            starts.push_back(slice);
        }
        index.emplace(ranges, starts);
    }
    return *index;
}

std::string LaidOutGraph::transfer_owner(LayoutSide side, std::size_t transfer) const {
    // Only a command read serves no binding.
    if (const std::optional<std::size_t> binding = transfer_binding(side, transfer)) {
        return bindings(side)[*binding].name;
    }
    return "(command word)";
}

std::string LaidOutGraph::transfer_name(LayoutSide side, std::size_t transfer) const {
    // The owner is a binding's name, or "(command word)" already in parentheses.
    std::string owner = transfer_owner(side, transfer);
    if (!owner.starts_with('(')) {
        owner = '(' + owner + ')';
    }
    return std::string(morv_runtime::side_word(side)) + " transfer " + std::to_string(transfer)
           + ' ' + owner;
}

} // namespace morv_inspect
