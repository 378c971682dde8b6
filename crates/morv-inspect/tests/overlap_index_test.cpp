// SPDX-License-Identifier: Apache-2.0
// The index that the page map asks which slices hold a host slice's bytes: the same items, in the
// same order, as a look through the whole group.

#include "overlap_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using morv_inspect::ByteRange;
using morv_inspect::OverlapIndex;

// The plain reference that the index is measured against: it tests each item from `first` up to
// but not including `last`, and so returns item numbers in ascending order.
std::vector<std::size_t> look_through(const std::vector<ByteRange>& ranges, std::size_t first,
                                      std::size_t last, ByteRange wanted) {
    std::vector<std::size_t> found;
    for (std::size_t item = first; item < last; ++item) {
        // Ranges are half-open, and two share a byte only if the later begin lies before the
        // earlier end. For 40..50 against 32..64 that is 40 < 50, a hit; for 128..256 against
        // 0..128 it is 128 < 128, a miss. An empty range never matches.
        if (std::max(ranges[item].begin, wanted.begin) < std::min(ranges[item].end, wanted.end)) {
            found.push_back(item);
        }
    }
    return found;
}

TEST(OverlapIndex, FindsWhatALookThroughFinds) {
    struct Case {
        const char* name;
        ByteRange wanted;
        std::vector<std::size_t> found;
    };

    // Group 0: one long range over three short ones, out of order; group 1: one range.
    const std::vector<ByteRange> ranges = {{.begin = 64, .end = 96},
                                           {.begin = 0, .end = 128},
                                           {.begin = 32, .end = 64},
                                           {.begin = 96, .end = 128},
                                           {.begin = 0, .end = 32}};
    // One entry more than there are groups: group 0 is items 0 to 3, group 1 is item 4, and the
    // final 5 closes it.
    const std::vector<std::size_t> starts = {0, 4, 5};
    const OverlapIndex index(ranges, starts);
    // Bytes 63..97 reach item 2 by byte 63 alone and item 3 by byte 96 alone, so a bound that is
    // off by one would drop either.
    const Case cases[] = {
        {.name = "inside the long range", .wanted = {.begin = 40, .end = 50}, .found = {1, 2}},
        {.name = "across short ones", .wanted = {.begin = 63, .end = 97}, .found = {0, 1, 2, 3}},
        {.name = "ends touch, no byte shared", .wanted = {.begin = 128, .end = 256}, .found = {}},
        {.name = "empty, inside ranges", .wanted = {.begin = 70, .end = 70}, .found = {}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(index.overlapping(0, row.wanted.begin, row.wanted.end), row.found);
    }
    // The answer is 4, the item's place in the whole list, not 0, its place within group 1.
    EXPECT_EQ(index.overlapping(1, 0, 1), std::vector<std::size_t>{4});
    EXPECT_EQ(index.group_start(1), 4U);
}

TEST(OverlapIndex, AgreesWithALookThroughOnRandomGroups) {
    // A fixed seed, so a failure comes back on the next run with the same standard library.
    std::mt19937_64 random(30);
    std::uniform_int_distribution<std::uint64_t> position(0, 2000);
    // Lengths and group sizes may be 0, so empty ranges, empty queries and groups without items
    // can come up too.
    std::uniform_int_distribution<std::uint64_t> length(0, 300);
    std::uniform_int_distribution<std::size_t> group_size(0, 40);
    std::vector<ByteRange> ranges;
    std::vector<std::size_t> starts = {0};
    for (int group = 0; group < 50; ++group) {
        for (std::size_t n = group_size(random); n > 0; --n) {
            const std::uint64_t begin = position(random);
            ranges.push_back({.begin = begin, .end = begin + length(random)});
        }
        // Each group's end is the next one's start, so an empty group repeats the number before
        // it.
        starts.push_back(ranges.size());
    }
    const OverlapIndex index(ranges, starts);
    // `starts` holds 51 entries for 50 groups; the last only marks an end and is not queried.
    for (std::size_t group = 0; group + 1 < starts.size(); ++group) {
        for (int query = 0; query < 40; ++query) {
            const std::uint64_t begin = position(random);
            const ByteRange wanted = {.begin = begin, .end = begin + length(random)};
            // Compares whole vectors, so the order of the items counts as well as which ones are
            // found.
            ASSERT_EQ(index.overlapping(group, wanted.begin, wanted.end),
                      look_through(ranges, starts[group], starts[group + 1], wanted))
                << "group " << group << ", bytes " << wanted.begin << ".." << wanted.end;
        }
    }
}

} // namespace
