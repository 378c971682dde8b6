// SPDX-License-Identifier: Apache-2.0
#pragma once

// The layout checker's findings as its passes meet them, and the order in which it writes them out.

#include <morv/runtime/layout_check.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace morv_runtime {

// A finding as the sweep meets it, before it is sorted and written out whole: slices by their
// number in the side's order, the program's diagnosis by its place in the list of refusals.
struct Found {
    CheckRule rule;
    LayoutSide side;
    std::uint16_t tile;
    PartyKind party;
    std::uint64_t begin;
    std::uint64_t end;
    std::size_t slice; // the slice at fault, or none (the size type's largest value)
    std::size_t other; // Slice: the other slice; PacketWords: the transfer; none otherwise
    std::uint64_t other_begin;
    std::uint64_t other_end;
    std::size_t program; // Program and Placement: the refusal, or none
};

// Where a finding goes: by tile, address, rule, then the side and the slice's binding and slice
// order (none first, as the largest value wraps to 0); findings equal in all of these keep the
// order found. A finding's bytes begin at a 32-bit address and end below 2^33 (that address and a
// 32-bit count), so its tile and begin share a word, and its end, rule and side another.
struct FoundKey {
    std::uint64_t tile_begin;
    std::uint64_t end_rule_side;
    std::size_t slice;
    std::size_t index;

    [[nodiscard]] static FoundKey of(const Found& found, std::size_t index) noexcept {
        return {.tile_begin = (std::uint64_t{found.tile} << 32U) | found.begin,
                .end_rule_side = (found.end << 8U)
                                 | (std::uint64_t{std::to_underlying(found.rule)} << 4U)
                                 | std::to_underlying(found.side),
                .slice = found.slice + 1,
                .index = index};
    }

    friend bool operator<(const FoundKey& a, const FoundKey& b) noexcept {
        return std::tie(a.tile_begin, a.end_rule_side, a.slice, a.index)
               < std::tie(b.tile_begin, b.end_rule_side, b.slice, b.index);
    }
};

// The findings as FoundKey orders them. Where they outnumber the tiles they lie on, a counting
// pass by tile, as slice_bytes makes, leaves only each tile's own to sort.
[[nodiscard]] inline std::vector<FoundKey> found_in_order(std::span<const Found> found) {
    std::size_t tiles = 0;
    for (const Found& each : found) {
        tiles = std::max(tiles, std::size_t{each.tile} + 1);
    }
    std::vector<FoundKey> placed(found.size());
    if (found.size() <= tiles) {
        for (std::size_t index = 0; index < found.size(); ++index) {
            placed[index] = FoundKey::of(found[index], index);
        }
        std::sort(placed.begin(), placed.end());
        return placed;
    }
    // Where each tile's findings begin; placing a finding moves its tile's mark on, so that
    // each mark ends where the next tile's findings begin.
    std::vector<std::size_t> marks(tiles + 1, 0);
    for (const Found& each : found) {
        ++marks[std::size_t{each.tile} + 1];
    }
    for (std::size_t tile = 1; tile < marks.size(); ++tile) {
        marks[tile] += marks[tile - 1];
    }
    for (std::size_t index = 0; index < found.size(); ++index) {
        placed[marks[found[index].tile]++] = FoundKey::of(found[index], index);
    }
    std::size_t begin = 0;
    for (std::size_t tile = 0; tile < tiles; ++tile) {
        std::sort(placed.begin() + static_cast<std::ptrdiff_t>(begin),
                  placed.begin() + static_cast<std::ptrdiff_t>(marks[tile]));
        begin = marks[tile];
    }
    return placed;
}

} // namespace morv_runtime
