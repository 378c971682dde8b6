// SPDX-License-Identifier: Apache-2.0
#include "layout_check_ranges.hpp"

#include <morv/exchange/checked.hpp>
#include <morv/exchange/header_decoding.hpp>
#include <morv/runtime/host_memory.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/layout_check.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace morv_runtime {
namespace {

using morv_package::Binding;

// A tile's largest program area as the packet words it lays from the placement's packet address.
PacketWordsArea words_of(const ProgramArea& area, const ProgramPlacement& placement) {
    return {.transfer = area.transfer,
            .begin = placement.packet_address,
            .end = std::uint64_t{placement.packet_address} + area.bytes};
}

} // namespace

// A counting pass by tile puts each slice in its tile's run, so only a tile's own slices are
// sorted by address. Flattened, as program_areas is, so that the lists' growth and the sort are
// inlined into the loops: a few percent of the checker's instructions otherwise.
[[gnu::flatten]] std::expected<std::vector<SliceBytes>, Error>
slice_bytes(const ExecutableGraph& graph, LayoutSide side) {
    const auto ranges =
        side == LayoutSide::Input ? input_stream_ranges(graph) : output_stream_ranges(graph);
    if (!ranges) {
        return std::unexpected(ranges.error());
    }
    const std::span<const Binding> bindings = side_bindings(graph, side);
    std::vector<std::size_t> tile_starts;
    std::size_t count = 0;
    for (const Binding& binding : bindings) {
        for (const morv_package::RegionSlice& slice : binding.slices) {
            // A layout narrowed every tile and size.
            if (!morv_exchange::checked_narrow<std::uint16_t>(slice.tile)
                || !morv_exchange::checked_narrow<std::uint32_t>(slice.size)) {
                return std::unexpected(layout_mismatch());
            }
            if (slice.tile + 1 >= tile_starts.size()) {
                tile_starts.resize(std::size_t{slice.tile} + 2, 0);
            }
            ++tile_starts[slice.tile + 1];
            ++count;
        }
    }
    for (std::size_t tile = 1; tile < tile_starts.size(); ++tile) {
        tile_starts[tile] += tile_starts[tile - 1];
    }
    std::vector<SliceBytes> slices(count);
    std::vector<std::size_t> next = tile_starts;
    std::size_t number = 0;
    for (std::size_t binding = 0; binding < bindings.size(); ++binding) {
        for (const morv_package::RegionSlice& slice : bindings[binding].slices) {
            // Both checked above; the key wraps on purpose (see SliceBytes).
            slices[next[slice.tile]++] = {.tile = static_cast<std::uint16_t>(slice.tile),
                                          .begin = slice.tile_address,
                                          .size = static_cast<std::uint32_t>(slice.size),
                                          .key = (*ranges)[binding].offset + slice.file_offset
                                                 - slice.tile_address,
                                          .number = number++};
        }
    }
    for (std::size_t tile = 0; tile + 1 < tile_starts.size(); ++tile) {
        std::sort(slices.begin() + static_cast<std::ptrdiff_t>(tile_starts[tile]),
                  slices.begin() + static_cast<std::ptrdiff_t>(tile_starts[tile + 1]),
                  [](const SliceBytes& a, const SliceBytes& b) {
                      return std::pair(a.begin, a.number) < std::pair(b.begin, b.number);
                  });
    }
    return slices;
}

// The slices come grouped by tile in increasing order, so the first slice of each tile's run is
// its lowest; `high` walks the slices once, to the first at or past each wanted tile.
std::vector<AliasPair> alias_pairs(std::span<const SliceBytes> slices) {
    constexpr std::size_t alias = morv_exchange::HeaderTile::ALIAS;
    std::vector<AliasPair> pairs;
    std::size_t high = 0;
    std::size_t low = 0;
    while (low < slices.size() && slices[low].tile < alias) {
        const std::size_t wanted = slices[low].tile + alias;
        while (high < slices.size() && slices[high].tile < wanted) {
            ++high;
        }
        if (high == slices.size()) {
            break;
        }
        if (slices[high].tile == wanted) {
            pairs.push_back({.low = &slices[low], .high = &slices[high]});
        }
        const std::uint16_t tile = slices[low].tile;
        while (low < slices.size() && slices[low].tile == tile) {
            ++low;
        }
    }
    return pairs;
}

[[gnu::flatten]] std::vector<ProgramArea> program_areas(std::span<const HostTransfer> transfers) {
    std::vector<ProgramArea> areas;
    for (std::size_t index = 0; index < transfers.size(); ++index) {
        const HostTransfer& transfer = transfers[index];
        // A transfer that cannot be planned has no program, and a program finding of its own.
        const auto bytes = host_program_area_bytes(transfer);
        if (!bytes) {
            continue;
        }
        widen_program_area(areas, transfer.physical_tile, index, *bytes);
    }
    // The table ends at the highest tile that runs a program: every area holds some bytes.
    while (!areas.empty() && areas.back().bytes == 0) {
        areas.pop_back();
    }
    return areas;
}

std::optional<PacketWordsArea> packet_words_on(const HostLayout& layout, LayoutSide side,
                                               std::uint16_t tile,
                                               const ProgramPlacement& placement) {
    if (side == LayoutSide::Shared) {
        return std::nullopt;
    }
    const std::vector<ProgramArea> areas = program_areas(side_transfers(layout, side));
    const ProgramArea* area = program_area_on(areas, tile);
    if (area == nullptr) {
        return std::nullopt;
    }
    return words_of(*area, placement);
}

std::vector<std::optional<PacketWordsArea>>
packet_words_by_tile(const HostLayout& layout, LayoutSide side, const ProgramPlacement& placement) {
    if (side == LayoutSide::Shared) {
        return {};
    }
    const std::vector<ProgramArea> areas = program_areas(side_transfers(layout, side));
    std::vector<std::optional<PacketWordsArea>> words(areas.size());
    for (std::size_t tile = 0; tile < areas.size(); ++tile) {
        if (areas[tile].bytes != 0) {
            words[tile] = words_of(areas[tile], placement);
        }
    }
    return words;
}

} // namespace morv_runtime
