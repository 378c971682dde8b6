// SPDX-License-Identifier: Apache-2.0
#include "overlap_index.hpp"

#include <algorithm>

namespace morv_inspect {

// Sorting moves entries only inside their own group, so `group_starts_` still bounds each group,
// while `item` keeps the position the range had in `ranges`. The reaches are filled after the sort
// because they depend on where each entry ends up.
OverlapIndex::OverlapIndex(std::span<const ByteRange> ranges,
                           std::span<const std::size_t> group_starts)
    : group_starts_(group_starts.begin(), group_starts.end()) {
    entries_.reserve(ranges.size());
    for (std::size_t item = 0; item < ranges.size(); ++item) {
        entries_.push_back({.range = ranges[item], .reach = 0, .item = item});
    }
    const auto by_begin = [](const Entry& entry) {
        return entry.range.begin;
    };
    for (std::size_t group = 0; group + 1 < group_starts_.size(); ++group) {
        const auto first = entries_.begin() + static_cast<std::ptrdiff_t>(group_starts_[group]);
        const auto last = entries_.begin() + static_cast<std::ptrdiff_t>(group_starts_[group + 1]);
        // A binding's slices most often come in image order already.
        if (!std::ranges::is_sorted(first, last, {}, by_begin)) {
            std::ranges::sort(first, last, {}, by_begin);
        }
        fill_reach(group_starts_[group], group_starts_[group + 1]);
    }
}

// The halving must match the one in `visit`, or a reach would describe another subtree. An empty
// run gives 0, which never raises a maximum. Ranges [0, 50), [10, 12), [20, 25) give the middle
// entry a reach of 50.
std::uint64_t OverlapIndex::fill_reach(std::size_t first, std::size_t last) {
    if (first == last) {
        return 0;
    }
    const std::size_t middle = first + (last - first) / 2;
    Entry& entry = entries_[middle];
    entry.reach =
        std::max({entry.range.end, fill_reach(first, middle), fill_reach(middle + 1, last)});
    return entry.reach;
}

void OverlapIndex::visit(std::size_t first, std::size_t last, ByteRange wanted,
                         std::vector<std::size_t>& found) const {
    // Only the lower half recurses; the upper half is taken by moving `first`, so the depth stays
    // at the log of the run.
    while (first < last) {
        const std::size_t middle = first + (last - first) / 2;
        const Entry& entry = entries_[middle];
        // Every range below this entry ends before the bytes wanted.
        if (entry.reach <= wanted.begin) {
            return;
        }
        visit(first, middle, wanted, found);
        // This entry and every one after it begin past the bytes wanted.
        if (entry.range.begin >= wanted.end) {
            return;
        }
        // The strict comparison drops empty ranges: [5, 5) against [0, 10) compares 5 with 5.
        if (std::max(entry.range.begin, wanted.begin) < std::min(entry.range.end, wanted.end)) {
            found.push_back(entry.item);
        }
        first = middle + 1;
    }
}

std::vector<std::size_t> OverlapIndex::overlapping(std::size_t group, std::uint64_t begin,
                                                   std::uint64_t end) const {
    std::vector<std::size_t> found;
    if (begin < end) {
        visit(group_starts_[group], group_starts_[group + 1], {.begin = begin, .end = end}, found);
    }
    // `visit` finds entries by their begin, so item order has to be restored here.
    std::ranges::sort(found);
    return found;
}

} // namespace morv_inspect
