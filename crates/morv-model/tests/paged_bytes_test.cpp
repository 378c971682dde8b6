// SPDX-License-Identifier: Apache-2.0
// The paged memories and seeded streams that verify drives: a stream read anywhere gives the bytes
// that drawing it from its start gives, and paged bytes read back what was written, across page
// edges, with the background wherever nothing was.

#include "paged_bytes.hpp"
#include "seeded_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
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

} // namespace
} // namespace morv_model
