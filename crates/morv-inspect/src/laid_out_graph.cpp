// SPDX-License-Identifier: Apache-2.0
#include "laid_out_graph.hpp"

#include <morv/exchange/packet_rules.hpp>
#include <morv/runtime/host_memory.hpp>

#include <algorithm>

namespace morv_inspect {

std::string_view side_name(Side side) noexcept {
    return side == Side::Input ? "input" : "output";
}

std::string_view side_name(morv_runtime::LayoutSide side) noexcept {
    switch (side) {
    case morv_runtime::LayoutSide::Input:
        return "input";
    case morv_runtime::LayoutSide::Output:
        return "output";
    case morv_runtime::LayoutSide::Shared:
        return "shared";
    }
    return "unknown";
}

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
    // A page index is 32 bits, so its first offset fits 64 bits; the builder keeps page offsets
    // below the page size.
    return std::uint64_t{slice.page} * morv_exchange::HOST_PAGE_BYTES + slice.page_offset;
}

const std::vector<morv_package::Binding>& LaidOutGraph::bindings(Side side) const noexcept {
    return side == Side::Input ? graph_->host_inputs : graph_->host_outputs;
}

const std::vector<morv_package::HostSlice>& LaidOutGraph::host_slices(Side side) const {
    static const std::vector<morv_package::HostSlice> none;
    if (layout_.protocol.calls.empty()) {
        return none;
    }
    const morv_package::HostCall& call = layout_.protocol.calls.front();
    return side == Side::Input ? call.inputs : call.outputs;
}

const std::vector<morv_runtime::HostTransfer>& LaidOutGraph::transfers(Side side) const noexcept {
    return side == Side::Input ? layout_.inputs : layout_.outputs;
}

std::expected<LaidOutGraph, morv_runtime::Error>
LaidOutGraph::lay_out(const morv_runtime::ExecutableGraph& graph) {
    auto layout = morv_runtime::build_host_layout(graph);
    if (!layout) {
        return std::unexpected(layout.error());
    }
    LaidOutGraph laid_out(graph, std::move(*layout));
    for (const Side side : {Side::Input, Side::Output}) {
        // A host slice's file offset is its place in the side's stream, where each binding's
        // byte image lies back to back in binding order.
        const auto ranges = side == Side::Input ? morv_runtime::input_stream_ranges(graph)
                                                : morv_runtime::output_stream_ranges(graph);
        if (!ranges) {
            return std::unexpected(ranges.error());
        }
        const auto index = static_cast<std::size_t>(side);
        auto& owners = laid_out.slice_bindings_[index];
        auto& areas = laid_out.areas_[index];
        for (const morv_runtime::StreamRange& range : *ranges) {
            laid_out.stream_starts_[index].push_back(range.offset);
        }
        for (const morv_package::HostSlice& slice : laid_out.host_slices(side)) {
            const auto after = std::ranges::upper_bound(*ranges, slice.file_offset, {},
                                                        &morv_runtime::StreamRange::offset);
            // Bindings of size 0 share their offset with the next binding and own no slice: the
            // last range that begins at or before the slice is the one that holds it.
            const auto binding = static_cast<std::size_t>(after - ranges->begin()) - 1;
            owners.push_back(binding);
            const std::uint64_t begin = host_offset(slice);
            const std::uint64_t end = begin + slice.size;
            if (areas.empty() || areas.back().binding != binding) {
                areas.push_back({.begin = begin, .end = end, .binding = binding});
            } else {
                areas.back().begin = std::min(areas.back().begin, begin);
                areas.back().end = std::max(areas.back().end, end);
            }
        }
    }
    return laid_out;
}

std::vector<HostSpan> LaidOutGraph::host_spans(Side side, std::size_t binding, std::size_t slice,
                                               std::uint64_t begin, std::uint64_t end) const {
    const auto index = static_cast<std::size_t>(side);
    const auto& owned = bindings(side);
    if (binding >= owned.size() || slice >= owned[binding].slices.size()) {
        return {};
    }
    const morv_package::RegionSlice& region = owned[binding].slices[slice];
    // The builder laid the slice out, so its stream position and end fit 64 bits; a range outside
    // the slice has no host bytes.
    const std::uint64_t first = std::max<std::uint64_t>(begin, region.tile_address);
    const std::uint64_t last = std::min(end, region.tile_address + region.size);
    if (first >= last) {
        return {};
    }
    // Within one binding, a host slice holds the stream bytes from its file offset on, and host
    // offsets follow stream positions one to one.
    const std::uint64_t stream_begin =
        stream_starts_[index][binding] + region.file_offset + (first - region.tile_address);
    const std::uint64_t stream_end = stream_begin + (last - first);
    std::vector<HostSpan> spans;
    const auto& slices = host_slices(side);
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const morv_package::HostSlice& held = slices[i];
        if (slice_binding(side, i) != binding) {
            continue;
        }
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
    const auto repeated = std::ranges::unique(
        spans, {}, [](const HostSpan& span) { return std::pair(span.begin, span.end); });
    spans.erase(repeated.begin(), repeated.end());
    return spans;
}

std::string LaidOutGraph::transfer_owner(Side side,
                                         const morv_runtime::HostTransfer& transfer) const {
    if (transfer.direction == morv_runtime::HostDirection::CommandRead) {
        return "(command word)";
    }
    const auto& areas = areas_[static_cast<std::size_t>(side)];
    const auto after =
        std::ranges::upper_bound(areas, std::uint64_t{transfer.host_offset}, {}, &Area::begin);
    if (after == areas.begin() || transfer.host_offset >= std::prev(after)->end) {
        return "?";
    }
    return bindings(side)[std::prev(after)->binding].name;
}

} // namespace morv_inspect
