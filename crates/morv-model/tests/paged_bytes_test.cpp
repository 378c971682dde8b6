// SPDX-License-Identifier: Apache-2.0
// The paged memories and seeded streams that verify drives: a stream read anywhere gives the bytes
// that drawing it from its start gives, and paged bytes read back what was written, across page
// edges, with the background wherever nothing was.

#include "paged_bytes.hpp"
#include "seeded_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <vector>

namespace morv_model {
namespace {

constexpr std::uint64_t PAGE = PagedBytes::PAGE_BYTES;

std::vector<std::byte> counting(std::size_t size, std::uint8_t first) {
    std::vector<std::byte> bytes(size);
    for (std::size_t index = 0; index < size; ++index) {
        bytes[index] = static_cast<std::byte>((first + index) & 0xFF);
    }
    return bytes;
}

std::vector<std::byte> read(const PagedBytes& memory, std::uint64_t address, std::size_t size) {
    std::vector<std::byte> bytes(size);
    memory.read(address, bytes);
    return bytes;
}

TEST(SeededStream, ReadAnywhereGivesTheBytesDrawnFromTheStart) {
    constexpr std::size_t SIZE = std::size_t{3} * 1024;
    std::vector<std::byte> drawn(SIZE);
    SeededBytes(42).fill_nonzero(drawn);
    const SeededStream stream = SeededBytes(42).take_stream(SIZE);

    struct Row {
        const char* name;
        std::uint64_t offset;
        std::size_t size;
    };

    constexpr Row ROWS[] = {
        {.name = "whole", .offset = 0, .size = SIZE},
        {.name = "within one value", .offset = 3, .size = 4},
        {.name = "one byte at a value's end", .offset = 7, .size = 1},
        {.name = "odd start and end across values", .offset = 13, .size = 1000},
        {.name = "aligned start, odd end", .offset = 64, .size = 61},
        {.name = "empty", .offset = 100, .size = 0},
    };
    for (const Row& row : ROWS) {
        SCOPED_TRACE(row.name);
        std::vector<std::byte> bytes(row.size);
        stream.fill(row.offset, bytes);
        EXPECT_EQ(bytes, std::vector<std::byte>(
                             drawn.begin() + static_cast<std::ptrdiff_t>(row.offset),
                             drawn.begin() + static_cast<std::ptrdiff_t>(row.offset + row.size)));
        EXPECT_EQ(std::ranges::count(bytes, std::byte{0}), 0);
    }
}

TEST(SeededStream, TakingAStreamMovesTheSequenceAsDrawingItDoes) {
    for (const std::size_t size : {0UL, 1UL, 7UL, 8UL, 9UL, 4096UL}) {
        SCOPED_TRACE(size);
        SeededBytes drawn(7);
        std::vector<std::byte> bytes(size);
        drawn.fill_nonzero(bytes);
        SeededBytes taken(7);
        static_cast<void>(taken.take_stream(size));
        EXPECT_EQ(taken.next(), drawn.next());
    }
}

TEST(PagedBytes, ReadsBackWritesAcrossPageEdgesAndZeroElsewhere) {
    PagedBytes memory;
    const std::vector<std::byte> bytes = counting(PAGE + 100, 1);
    memory.write(PAGE - 50, bytes);
    EXPECT_EQ(read(memory, PAGE - 50, bytes.size()), bytes);
    // Before, between and past the bytes written, and in a page never made.
    const std::vector<std::byte> around = read(memory, PAGE - 52, bytes.size() + 4);
    EXPECT_EQ(around[0], std::byte{0});
    EXPECT_EQ(around[1], std::byte{0});
    EXPECT_EQ(around[2], std::byte{1});
    EXPECT_EQ(around[bytes.size() + 2], std::byte{0});
    EXPECT_EQ(read(memory, 100 * PAGE, 3), std::vector<std::byte>(3));
    // The top of the address space.
    memory.write(UINT64_MAX - 1, counting(2, 9));
    EXPECT_EQ(memory.at(UINT64_MAX), std::byte{10});
}

TEST(PagedBytes, SeededBackgroundShowsWhereNothingWasWritten) {
    const SeededStream stream = SeededBytes(3).take_stream(4 * PAGE);
    PagedBytes memory(stream);
    memory.write(PAGE + 10, counting(20, 200));
    std::vector<std::byte> expected(4 * PAGE);
    stream.fill(0, expected);
    const std::vector<std::byte> written = counting(20, 200);
    std::ranges::copy(written, expected.begin() + PAGE + 10);
    EXPECT_EQ(read(memory, 0, 4 * PAGE), expected);
    // Laying pages keeps the bytes as they read.
    memory.lay(2 * PAGE - 1, 2);
    EXPECT_EQ(read(memory, 0, 4 * PAGE), expected);
}

TEST(PagedBytes, CopyVisitAndOverwriteMoveEveryByteOnce) {
    PagedBytes from;
    const std::vector<std::byte> bytes = counting(3 * PAGE, 5);
    from.write(PAGE / 2, bytes);
    // Page edges of the two sides at different places.
    PagedBytes to(SeededBytes(1).take_stream(8 * PAGE));
    PagedBytes::copy(from, PAGE / 2, to, 3 * PAGE + 12, bytes.size());
    EXPECT_EQ(read(to, 3 * PAGE + 12, bytes.size()), bytes);

    std::vector<std::byte> visited;
    to.visit(3 * PAGE + 12, bytes.size(), [&](std::span<const std::byte> piece) {
        EXPECT_LE(piece.size(), PAGE);
        visited.insert(visited.end(), piece.begin(), piece.end());
    });
    EXPECT_EQ(visited, bytes);

    std::uint8_t next = 0;
    to.overwrite(PAGE - 3, PAGE + 6, [&](std::span<std::byte> piece) {
        for (std::byte& byte : piece) {
            byte = static_cast<std::byte>(next++);
        }
    });
    EXPECT_EQ(read(to, PAGE - 3, PAGE + 6), counting(PAGE + 6, 0));

    // A view only of bytes within one page that exists.
    EXPECT_TRUE(to.view(PAGE, 16).has_value());
    EXPECT_FALSE(to.view(PAGE - 8, 16).has_value());
    EXPECT_FALSE(to.view(7 * PAGE, 16).has_value());

    // A copy of the whole memory keeps its bytes when the original changes.
    const PagedBytes kept = to;
    to.write(PAGE, counting(4, 77));
    EXPECT_EQ(read(kept, PAGE - 3, PAGE + 6), counting(PAGE + 6, 0));
}

// A window of pages held as one flat array: what a paged memory over the same addresses must read.
// The background is worked from the stream's definition (byte i is byte i mod 8 of value i / 8,
// zero made 1), not by the stream's own fill.
class FlatMemory {
public:
    static constexpr std::uint64_t PAGES = 16;

    FlatMemory(std::uint64_t base, std::optional<std::uint64_t> state)
        : base_(base), bytes_(PAGES * PAGE), made_(PAGES, false) {
        if (state) {
            for (std::uint64_t index = 0; index < bytes_.size(); ++index) {
                const std::uint64_t at = base + index;
                const std::uint64_t value =
                    without_zero_bytes(seeded_value(*state + ((at / 8) + 1) * SEED_STEP));
                bytes_[index] = static_cast<std::byte>((value >> (8 * (at % 8))) & 0xFF);
            }
        }
    }

    [[nodiscard]] std::uint64_t base() const { return base_; }

    [[nodiscard]] std::span<std::byte> bytes(std::uint64_t address, std::uint64_t size) {
        return std::span(bytes_).subspan(address - base_, size);
    }

    // Marks the pages of [address, address + size) as made.
    void make(std::uint64_t address, std::uint64_t size) {
        if (size == 0) {
            return;
        }
        for (std::uint64_t page = (address - base_) / PAGE;
             page <= (address - base_ + size - 1) / PAGE; ++page) {
            made_[page] = true;
        }
    }

    [[nodiscard]] bool made(std::uint64_t address) const { return made_[(address - base_) / PAGE]; }

private:
    std::uint64_t base_;
    std::vector<std::byte> bytes_;
    std::vector<bool> made_;
};

// Ranges near page edges in the window: starts at a page's first, second or last bytes (or
// anywhere), lengths of a byte or two, a page and one either side, or several pages.
class EdgeRanges {
public:
    explicit EdgeRanges(std::uint64_t base) : base_(base) {}

    struct Range {
        std::uint64_t address;
        std::uint64_t size;
    };

    // A range that avoids the pages [HOLE_FIRST, HOLE_END) when `avoid_hole`.
    Range next(bool avoid_hole) {
        while (true) {
            const Range range = draw();
            const std::uint64_t first = (range.address - base_) / PAGE;
            const std::uint64_t last = (range.address - base_ + range.size - 1) / PAGE;
            if (!avoid_hole || last < HOLE_FIRST || first >= HOLE_END) {
                return range;
            }
        }
    }

    std::uint64_t below(std::uint64_t bound) {
        return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(random_);
    }

    // Pages no write reaches, between pages that are written.
    static constexpr std::uint64_t HOLE_FIRST = 6;
    static constexpr std::uint64_t HOLE_END = 9;

private:
    Range draw() {
        constexpr std::uint64_t OFFSETS[] = {0, 1, PAGE - 2, PAGE - 1};
        constexpr std::uint64_t SIZES[] = {1, 2, PAGE - 1, PAGE, PAGE + 1, 2 * PAGE + 3};
        const std::uint64_t page = below(FlatMemory::PAGES);
        const std::uint64_t offset = below(5) == 0 ? below(PAGE) : OFFSETS[below(4)];
        const std::uint64_t address = base_ + page * PAGE + offset;
        const std::uint64_t room = base_ + FlatMemory::PAGES * PAGE - address;
        const std::uint64_t size = below(5) == 0 ? 1 + below(4 * PAGE) : SIZES[below(6)];
        return {.address = address, .size = std::min(size, room)};
    }

    std::uint64_t base_;
    std::mt19937_64 random_{2027};
};

std::vector<std::byte> random_bytes(EdgeRanges& ranges, std::uint64_t size) {
    std::vector<std::byte> bytes(size);
    for (std::byte& byte : bytes) {
        byte = static_cast<std::byte>(ranges.below(256));
    }
    return bytes;
}

// Reads, visits, views and single bytes of [address, address + size) agree with the flat memory.
testing::AssertionResult reads_as(const PagedBytes& memory, FlatMemory& flat, std::uint64_t address,
                                  std::uint64_t size) {
    const std::span<const std::byte> expected = flat.bytes(address, size);
    const auto differs = [&](const char* how, std::span<const std::byte> got) {
        const auto at = std::ranges::mismatch(got, expected).in1 - got.begin();
        std::ostringstream where;
        where << std::hex << " of [0x" << address << ", +0x" << size << ") differs first at 0x"
              << address + static_cast<std::uint64_t>(at);
        return testing::AssertionFailure() << how << where.str();
    };
    const std::vector<std::byte> got = read(memory, address, size);
    if (!std::ranges::equal(got, expected)) {
        return differs("read", got);
    }
    std::vector<std::byte> visited;
    bool pieces_in_a_page = true;
    memory.visit(address, size, [&](std::span<const std::byte> piece) {
        const std::uint64_t at = address + visited.size();
        pieces_in_a_page = pieces_in_a_page && at % PAGE + piece.size() <= PAGE;
        visited.insert(visited.end(), piece.begin(), piece.end());
    });
    if (!pieces_in_a_page || !std::ranges::equal(visited, expected)) {
        return differs(pieces_in_a_page ? "visit" : "visit crossing a page", visited);
    }
    const auto view = memory.view(address, size);
    const bool viewable = address % PAGE + size <= PAGE && flat.made(address);
    if (view.has_value() != viewable || (view && !std::ranges::equal(*view, expected))) {
        return differs(viewable ? "view" : "view where none should be",
                       view.value_or(std::span<const std::byte>{}));
    }
    const std::array<std::byte, 2> ends = {memory.at(address), memory.at(address + size - 1)};
    if (ends[0] != expected[0] || ends[1] != expected[size - 1]) {
        std::ostringstream where;
        where << std::hex << "the byte at 0x"
              << (ends[0] != expected[0] ? address : address + size - 1) << " differs";
        return testing::AssertionFailure() << where.str();
    }
    return testing::AssertionSuccess();
}

// Every edge of every page in the window: reads from a byte or two before it to a byte or two
// after, of lengths that end on either side of the next edges.
void walk_every_edge(const PagedBytes& memory, FlatMemory& flat) {
    // Offsets from the window's base, which may lie at the very top of the address space.
    constexpr std::uint64_t SPAN = FlatMemory::PAGES * PAGE;
    for (std::uint64_t edge = 0; edge <= SPAN; edge += PAGE) {
        for (const std::uint64_t before : {0UL, 1UL, 2UL}) {
            for (const std::uint64_t after : {0UL, 1UL, 2UL}) {
                for (const std::uint64_t size :
                     {1UL, 2UL, 3UL, PAGE - 1, PAGE, PAGE + 1, 4 * PAGE + 1}) {
                    if (edge + after < before || edge + after - before >= SPAN) {
                        continue;
                    }
                    const std::uint64_t offset = edge + after - before;
                    ASSERT_TRUE(reads_as(memory, flat, flat.base() + offset,
                                         std::min(size, SPAN - offset)));
                }
            }
        }
    }
}

// Random writes, overwrites, lays and copies near page edges, each followed by a read near an
// edge, then a walk over every edge; held to a flat array. Some pages in the middle are never
// written, so reads span pages that do not exist between pages that do. At the bottom and the
// very top of the address space, with a zero and a seeded background.
TEST(PagedBytes, EveryPageEdgeReadsAsAFlatArray) {
    struct Row {
        const char* name;
        std::uint64_t base;
        std::optional<std::uint64_t> background;
    };

    const std::uint64_t top = 0 - FlatMemory::PAGES * PAGE;
    const Row rows[] = {
        {.name = "zero background", .base = 0, .background = std::nullopt},
        {.name = "seeded background", .base = 3 * PAGE, .background = 0x1234'5678},
        {.name = "seeded background at the top", .base = top, .background = 99},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto memory_of = [&](std::uint64_t state) {
            return row.background ? PagedBytes(SeededStream(state)) : PagedBytes();
        };
        const std::uint64_t state = row.background.value_or(0);
        EdgeRanges ranges(row.base);
        // Rounds from fresh memories, so that pages laid or written late in a round do not yet
        // exist early in the next.
        for (int round = 0; round < 8; ++round) {
            PagedBytes memory = memory_of(state);
            FlatMemory flat(row.base, row.background);
            // A second memory, another background, to copy from.
            PagedBytes source = memory_of(state + 1);
            FlatMemory source_flat(row.base,
                                   row.background ? std::optional(state + 1) : std::nullopt);
            for (int step = 0; step < 50; ++step) {
                const auto [address, size] = ranges.next(true);
                switch (ranges.below(5)) {
                case 0: {
                    const std::vector<std::byte> bytes = random_bytes(ranges, size);
                    memory.write(address, bytes);
                    std::ranges::copy(bytes, flat.bytes(address, size).begin());
                    flat.make(address, size);
                    break;
                }
                case 1: {
                    const auto first = static_cast<std::uint8_t>(ranges.below(256));
                    std::uint8_t next = first;
                    memory.overwrite(address, size, [&](std::span<std::byte> piece) {
                        std::ranges::generate(piece,
                                              [&] { return static_cast<std::byte>(next++); });
                    });
                    next = first;
                    std::ranges::generate(flat.bytes(address, size),
                                          [&] { return static_cast<std::byte>(next++); });
                    flat.make(address, size);
                    break;
                }
                case 2:
                    memory.lay(address, size);
                    flat.make(address, size);
                    break;
                case 3: {
                    // From anywhere in the source, written there or not.
                    const auto from = ranges.next(false);
                    const std::uint64_t length = std::min(from.size, size);
                    const std::vector<std::byte> bytes =
                        random_bytes(ranges, std::min(from.size, ranges.below(2) * 100));
                    source.write(from.address, bytes);
                    std::ranges::copy(bytes, source_flat.bytes(from.address, bytes.size()).begin());
                    source_flat.make(from.address, bytes.size());
                    PagedBytes::copy(source, from.address, memory, address, length);
                    std::ranges::copy(source_flat.bytes(from.address, length),
                                      flat.bytes(address, length).begin());
                    flat.make(address, length);
                    break;
                }
                default:
                    break;
                }
                const auto [read_address, read_size] = ranges.next(false);
                ASSERT_TRUE(reads_as(memory, flat, read_address, read_size))
                    << "round " << round << ", step " << step;
            }
            walk_every_edge(memory, flat);
            walk_every_edge(source, source_flat);
            // A copy of the whole memory reads the same.
            const PagedBytes copied = memory;
            walk_every_edge(copied, flat);
        }
    }
}

} // namespace
} // namespace morv_model
