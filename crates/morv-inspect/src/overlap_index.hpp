// SPDX-License-Identifier: Apache-2.0
#pragma once

// Which of many byte ranges overlap a given range, asked of one group of them at a time: the
// slices of one binding that hold some bytes of its image, the host slices of one binding that
// hold some bytes of its stream. Asked once for each of n ranges, a look through the whole group
// costs n squared; this costs the ranges found and the log of the group's size.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace morv_inspect {

// Bytes [begin, end).
struct ByteRange {
    std::uint64_t begin;
    std::uint64_t end;
};

class OverlapIndex {
public:
    // Ranges in groups of consecutive items: group g holds items group_starts[g] to
    // group_starts[g + 1] - 1 of `ranges`; group_starts begins with 0 and ends with ranges.size().
    OverlapIndex(std::span<const ByteRange> ranges, std::span<const std::size_t> group_starts);

    // The items of group `group` whose ranges share a byte with [begin, end), in item order. An
    // empty range shares none.
    [[nodiscard]] std::vector<std::size_t> overlapping(std::size_t group, std::uint64_t begin,
                                                       std::uint64_t end) const;

    // The first item of group `group`.
    [[nodiscard]] std::size_t group_start(std::size_t group) const { return group_starts_[group]; }

private:
    // A range, and the furthest end among the ranges of the part of the group's tree below it.
    struct Entry {
        ByteRange range;
        std::uint64_t reach;
        std::size_t item;
    };

    // Each group's entries sorted by begin, read as a binary tree: the middle entry of a run is
    // the parent of the middle entries of its two halves.
    std::uint64_t fill_reach(std::size_t first, std::size_t last);
    void visit(std::size_t first, std::size_t last, ByteRange wanted,
               std::vector<std::size_t>& found) const;

    std::vector<Entry> entries_;
    std::vector<std::size_t> group_starts_;
};

} // namespace morv_inspect
