// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the layout checker compares: a side's bindings and transfers, each slice's bytes in its
// tile's memory, and the packet words that a side's programs lay on each tile.

#include <morv/exchange/error.hpp>
#include <morv/package/binding.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_transfer.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace morv_runtime {

inline constexpr morv_exchange::StaticText LAYOUT_MISMATCH = "the layout does not match the graph";

// The checker's error for a layout that is not the one build_host_layout makes of the graph.
[[nodiscard]] inline Error layout_mismatch() noexcept {
    return Error::fixed(LAYOUT_MISMATCH);
}

// The graph's host_inputs or host_outputs.
[[nodiscard]] inline std::span<const morv_package::Binding>
side_bindings(const ExecutableGraph& graph, LayoutSide side) noexcept {
    return side == LayoutSide::Input ? std::span<const morv_package::Binding>(graph.host_inputs)
                                     : std::span<const morv_package::Binding>(graph.host_outputs);
}

// The layout's inputs or outputs.
[[nodiscard]] inline std::span<const HostTransfer> side_transfers(const HostLayout& layout,
                                                                  LayoutSide side) noexcept {
    return side == LayoutSide::Input ? std::span<const HostTransfer>(layout.inputs)
                                     : std::span<const HostTransfer>(layout.outputs);
}

// One slice's bytes in its tile's memory, [begin, begin + size), numbered in the side's binding
// and slice order. Two slices whose `key` (stream position minus tile address, taken modulo 2^64)
// is equal carry the same stream byte at every tile byte they share; streams end far below
// 2^64 - 2^32, so equal keys modulo 2^64 are equal keys.
struct SliceBytes {
    std::uint16_t tile;
    std::uint32_t begin;
    std::uint32_t size;
    std::uint64_t key;
    std::size_t number;

    [[nodiscard]] std::uint64_t end() const noexcept { return std::uint64_t{begin} + size; }
};

// The side's slices, grouped by tile and in address order on each; slices that begin at the same
// address keep their binding and slice order.
[[nodiscard]] std::expected<std::vector<SliceBytes>, Error>
slice_bytes(const ExecutableGraph& graph, LayoutSide side);

// Two tiles t and t + 2048 (HeaderTile::ALIAS, the tiles that host-to-tile headers name alike) that
// both hold slices, each by its first slice in address order.
struct AliasPair {
    const SliceBytes* low;
    const SliceBytes* high;
};

// Every such pair of tiles among `slices`, grouped by tile and ordered as slice_bytes gives them,
// by the lower tile.
[[nodiscard]] std::vector<AliasPair> alias_pairs(std::span<const SliceBytes> slices);

// The packet words of a side's programs on one tile: every program lays its words at the
// placement's packet address, so the largest covers all the others. No bytes: no program there.
struct ProgramArea {
    std::uint64_t bytes;
    std::size_t transfer;
};

// Per tile, the largest area and the earliest transfer that lays it; tiles index the table, which
// reaches the highest tile that runs a program (a packet header names tiles up to 4095).
[[nodiscard]] std::vector<ProgramArea> program_areas(std::span<const HostTransfer> transfers);

// Adds transfer `index` of `tile`, whose program lays `bytes` of packet words, to a table that
// program_areas makes of the transfers before it.
inline void widen_program_area(std::vector<ProgramArea>& areas, std::uint16_t tile,
                               std::size_t index, std::uint64_t bytes) {
    if (tile >= areas.size()) {
        // Grown by doubling, as tiles come in increasing order; a tile past the used ones has no
        // bytes, as a tile past the table has none.
        areas.resize(std::max(std::size_t{tile} + 1, std::min<std::size_t>(2 * areas.size(), 4096)),
                     {.bytes = 0, .transfer = 0});
    }
    ProgramArea& area = areas[tile];
    if (bytes > area.bytes) {
        area = {.bytes = bytes, .transfer = index};
    }
}

// The area of `tile` in `areas`; none when no program runs there.
[[nodiscard]] inline const ProgramArea* program_area_on(std::span<const ProgramArea> areas,
                                                        std::uint16_t tile) noexcept {
    return tile < areas.size() && areas[tile].bytes != 0 ? &areas[tile] : nullptr;
}

} // namespace morv_runtime
