// SPDX-License-Identifier: Apache-2.0
#include "allocation_count.hpp"
#include "exchange_checks.hpp"

#include <morv/exchange/packet_headers.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

namespace morv_exchange {
namespace {

constexpr std::unexpected<ExchangeError> PLAN_HOST_PACKET{ExchangeError::host_packet()};

enum class Builder : std::uint8_t { HostToTile, TileToHost, ZeroByteRead };

struct HeaderRow {
    std::string_view name;
    Builder builder;
    std::uint16_t tile;
    std::uint32_t tile_address = 0; // unused by tile-to-host headers
    std::uint32_t host_offset = 0;  // unused by zero-byte reads
    std::uint32_t bytes = 0;        // unused by zero-byte reads
    std::expected<HostPacketHeader, ExchangeError> want;
};

constexpr HeaderRow header_rows[] = {
    {.name = "long read of 256 bytes to exchange address 0x20",
     .builder = Builder::HostToTile,
     .tile = 5,
     .tile_address = 0x5'0400,
     .host_offset = 0x1040,
     .bytes = 256,
     .want = HostPacketHeader{.word0 = 0xEC02'8220, .word1 = 0x8000'0414}},
    {.name = "last window unit holds 1024 bytes past the window end",
     .builder = Builder::HostToTile,
     .tile = 0,
     .tile_address = 0x5'3FE0,
     .host_offset = 0,
     .bytes = 1024,
     .want = HostPacketHeader{.word0 = 0xEC00'03FF, .word1 = 0x0}},
    {.name = "tile 2048 reads like tile 0: bit 26 is fixed",
     .builder = Builder::HostToTile,
     .tile = 2048,
     .tile_address = 0x5'0000,
     .host_offset = 0,
     .bytes = 4,
     .want = HostPacketHeader{.word0 = 0xCC00'0200, .word1 = 0x1}},
    {.name = "highest tile",
     .builder = Builder::HostToTile,
     .tile = 4095,
     .tile_address = 0x5'0000,
     .host_offset = 0,
     .bytes = 4,
     .want = HostPacketHeader{.word0 = 0xCFFF'8200, .word1 = 0x8000'0001}},
    {.name = "tile above 4095",
     .builder = Builder::HostToTile,
     .tile = 4096,
     .tile_address = 0x5'0000,
     .host_offset = 0,
     .bytes = 4,
     .want = PLAN_HOST_PACKET},
    {.name = "below the window",
     .builder = Builder::HostToTile,
     .tile = 0,
     .tile_address = 0x4'FFE0,
     .host_offset = 0,
     .bytes = 4,
     .want = PLAN_HOST_PACKET},
    {.name = "at the window end",
     .builder = Builder::HostToTile,
     .tile = 0,
     .tile_address = 0x5'4000,
     .host_offset = 0,
     .bytes = 4,
     .want = PLAN_HOST_PACKET},
    {.name = "off the 32-byte grid",
     .builder = Builder::HostToTile,
     .tile = 0,
     .tile_address = 0x5'0010,
     .host_offset = 0,
     .bytes = 4,
     .want = PLAN_HOST_PACKET},
    {.name = "no size class",
     .builder = Builder::HostToTile,
     .tile = 0,
     .tile_address = 0x5'0000,
     .host_offset = 32,
     .bytes = 64,
     .want = PLAN_HOST_PACKET},
    {.name = "short read beyond 512 MiB",
     .builder = Builder::HostToTile,
     .tile = 0,
     .tile_address = 0x5'0000,
     .host_offset = 0x2000'0000,
     .bytes = 4,
     .want = PLAN_HOST_PACKET},
    {.name = "long write",
     .builder = Builder::TileToHost,
     .tile = 5,
     .host_offset = 0x1140,
     .bytes = 64,
     .want = HostPacketHeader{.word0 = 0xA002'8000, .word1 = 0x8000'0451}},
    {.name = "tile 2048 writes unlike tile 0: bit 26 is routing",
     .builder = Builder::TileToHost,
     .tile = 2048,
     .host_offset = 0,
     .bytes = 4,
     .want = HostPacketHeader{.word0 = 0x8400'0000, .word1 = 0x1}},
    {.name = "tile 0 write",
     .builder = Builder::TileToHost,
     .tile = 0,
     .host_offset = 0,
     .bytes = 4,
     .want = HostPacketHeader{.word0 = 0x8000'0000, .word1 = 0x1}},
    {.name = "write of a tile above 4095",
     .builder = Builder::TileToHost,
     .tile = 4096,
     .host_offset = 0,
     .bytes = 4,
     .want = PLAN_HOST_PACKET},
    {.name = "write with no size class",
     .builder = Builder::TileToHost,
     .tile = 0,
     .host_offset = 0,
     .bytes = 0,
     .want = PLAN_HOST_PACKET},
    {.name = "zero-byte read of tile 0",
     .builder = Builder::ZeroByteRead,
     .tile = 0,
     .tile_address = 0x5'0000,
     .want = HostPacketHeader{.word0 = 0xCC00'0200, .word1 = 0x0}},
    {.name = "zero-byte read of tile 5",
     .builder = Builder::ZeroByteRead,
     .tile = 5,
     .tile_address = 0x5'0020,
     .want = HostPacketHeader{.word0 = 0xCC02'8201, .word1 = 0x8000'0000}},
    {.name = "zero-byte read at the window end",
     .builder = Builder::ZeroByteRead,
     .tile = 0,
     .tile_address = 0x5'4000,
     .want = PLAN_HOST_PACKET},
    {.name = "zero-byte read off the 32-byte grid",
     .builder = Builder::ZeroByteRead,
     .tile = 0,
     .tile_address = 0x5'0010,
     .want = PLAN_HOST_PACKET},
    {.name = "zero-byte read of a tile above 4095",
     .builder = Builder::ZeroByteRead,
     .tile = 4096,
     .tile_address = 0x5'0000,
     .want = PLAN_HOST_PACKET},
};

std::expected<HostPacketHeader, ExchangeError> build(const HeaderRow& row) {
    switch (row.builder) {
    case Builder::HostToTile:
        return host_to_tile_packet(row.tile, row.tile_address, row.host_offset, row.bytes);
    case Builder::TileToHost:
        return tile_to_host_packet(row.tile, row.host_offset, row.bytes);
    case Builder::ZeroByteRead:
        return zero_byte_read_packet(row.tile, row.tile_address);
    }
    return PLAN_HOST_PACKET;
}

TEST(HostPacketHeaders, BuildEveryKindBitForBit) {
    for (const HeaderRow& row : header_rows) {
        SCOPED_TRACE(row.name);
        const auto header = build(row);
        if (row.want) {
            ASSERT_TRUE(header.has_value()) << header.error();
            EXPECT_PRED_FORMAT2(SameHeader, *header, *row.want);
        } else {
            EXPECT_TRUE(FailsWith(header, row.want.error()));
        }
    }
}

// A page crossing: a 32-byte step to reach the 64-byte grid, a long packet up to the page end,
// a long packet on the next page, and the short rest.
TEST(PlanHostTransfer, CutsAPageCrossingTransferInBothDirections) {
    const std::vector<HostTransferChunk> to_tile = {
        {0x5'0000, 4000, 32, {.word0 = 0xCC02'8200, .word1 = 0x8000'3E88}},
        {0x5'0020, 4032, 64, {.word0 = 0xEC02'8201, .word1 = 0x8000'03F1}},
        {0x5'0060, 4096, 64, {.word0 = 0xEC02'8203, .word1 = 0x8000'0401}},
        {0x5'00A0, 4160, 40, {.word0 = 0xCC02'8205, .word1 = 0x8000'410A}},
    };
    EXPECT_EQ(plan_host_to_tile(5, 0x5'0000, 4000, 200), to_tile);

    const std::vector<HostTransferChunk> to_host = {
        {0x1000, 4000, 32, {.word0 = 0x8002'8000, .word1 = 0x8000'3E88}},
        {0x1020, 4032, 64, {.word0 = 0xA002'8000, .word1 = 0x8000'03F1}},
        {0x1060, 4096, 64, {.word0 = 0xA002'8000, .word1 = 0x8000'0401}},
        {0x10A0, 4160, 40, {.word0 = 0x8002'8000, .word1 = 0x8000'410A}},
    };
    EXPECT_EQ(plan_tile_to_host(5, 0x1000, 4000, 200), to_host);
}

TEST(PlanHostTransfer, LongPacketsAreAsLargeAsTheDirectionAllows) {
    const auto to_tile = plan_host_to_tile(0, 0x5'0000, 0, 2048);
    ASSERT_TRUE(to_tile.has_value()) << to_tile.error();
    ASSERT_EQ(to_tile->size(), 2U);
    EXPECT_PRED_FORMAT2(SameHeader, (*to_tile)[0].header, (HostPacketHeader{0xEC00'0200, 0x0}));
    EXPECT_PRED_FORMAT2(SameHeader, (*to_tile)[1].header, (HostPacketHeader{0xEC00'0220, 0x100}));

    const auto to_host = plan_tile_to_host(0, 0x5'0000, 0, 2048);
    ASSERT_TRUE(to_host.has_value()) << to_host.error();
    ASSERT_EQ(to_host->size(), 8U);
    for (std::uint32_t i = 0; i < to_host->size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ((*to_host)[i].bytes, 256U);
        EXPECT_PRED_FORMAT2(SameHeader, (*to_host)[i].header,
                            (HostPacketHeader{0xA000'0000, 0x4 + 0x40 * i}));
    }
}

enum class Direction : std::uint8_t { HostToTile, TileToHost };

// Chunk sizes in plan order; the first 0 ends the list.
using ChunkSizes = std::array<std::uint32_t, 8>;

struct PlanRow {
    std::string_view name;
    Direction direction;
    std::uint16_t tile;
    std::uint32_t tile_address;
    std::uint32_t host_offset;
    std::uint32_t bytes;
    std::expected<ChunkSizes, ExchangeError> want;
    // The planner fails before it builds a header, so it allocates nothing.
    bool fails_early = false;
};

constexpr PlanRow plan_rows[] = {
    {.name = "one step to the 64-byte grid, then long, then the short rest",
     .direction = Direction::HostToTile,
     .tile = 1,
     .tile_address = 0x5'0000,
     .host_offset = 32,
     .bytes = 256,
     .want = ChunkSizes{32, 192, 32}},
    {.name = "steps off the 32-byte grid until a short packet holds the rest",
     .direction = Direction::TileToHost,
     .tile = 1,
     .tile_address = 0,
     .host_offset = 4,
     .bytes = 200,
     .want = ChunkSizes{32, 32, 32, 32, 32, 40}},
    {.name = "page remainder, then the next page",
     .direction = Direction::TileToHost,
     .tile = 3,
     .tile_address = 0x100,
     .host_offset = 4080,
     .bytes = 48,
     .want = ChunkSizes{16, 32}},
    {.name = "one long packet from the last window unit",
     .direction = Direction::HostToTile,
     .tile = 0,
     .tile_address = 0x5'3FE0,
     .host_offset = 0,
     .bytes = 1024,
     .want = ChunkSizes{1024}},
    {.name = "a write that ends 64 bytes below the top of the host range",
     .direction = Direction::TileToHost,
     .tile = 0,
     .tile_address = 0,
     .host_offset = 0xFFFF'FF00,
     .bytes = 192,
     .want = ChunkSizes{192}},
    {.name = "page remainder leaves the next read off the 32-byte grid",
     .direction = Direction::HostToTile,
     .tile = 1,
     .tile_address = 0x5'0000,
     .host_offset = 4056,
     .bytes = 100,
     .want = PLAN_HOST_PACKET},
    {.name = "read runs out of the window",
     .direction = Direction::HostToTile,
     .tile = 0,
     .tile_address = 0x5'3C00,
     .host_offset = 0,
     .bytes = 2048,
     .want = PLAN_HOST_PACKET},
    {.name = "read below the window",
     .direction = Direction::HostToTile,
     .tile = 0,
     .tile_address = 0x4'FFE0,
     .host_offset = 0,
     .bytes = 64,
     .want = PLAN_HOST_PACKET},
    {.name = "read at the window end",
     .direction = Direction::HostToTile,
     .tile = 0,
     .tile_address = 0x5'4000,
     .host_offset = 0,
     .bytes = 64,
     .want = PLAN_HOST_PACKET},
    {.name = "host offset cannot advance past the last chunk",
     .direction = Direction::TileToHost,
     .tile = 0,
     .tile_address = 0,
     .host_offset = 0xFFFF'FFC0,
     .bytes = 64,
     .want = PLAN_HOST_PACKET},
    {.name = "tile address cannot advance past the last chunk",
     .direction = Direction::TileToHost,
     .tile = 0,
     .tile_address = 0xFFFF'FFC0,
     .host_offset = 0,
     .bytes = 64,
     .want = PLAN_HOST_PACKET},
    {.name = "short write beyond 512 MiB",
     .direction = Direction::TileToHost,
     .tile = 0,
     .tile_address = 0,
     .host_offset = 0x2000'0000,
     .bytes = 4,
     .want = PLAN_HOST_PACKET},
    {.name = "tile above 4095",
     .direction = Direction::TileToHost,
     .tile = 4096,
     .tile_address = 0,
     .host_offset = 0,
     .bytes = 64,
     .want = PLAN_HOST_PACKET},
    {.name = "zero bytes",
     .direction = Direction::HostToTile,
     .tile = 0,
     .tile_address = 0x5'0000,
     .host_offset = 0,
     .bytes = 0,
     .want = PLAN_HOST_PACKET,
     .fails_early = true},
    {.name = "byte count off the 4-byte grid",
     .direction = Direction::TileToHost,
     .tile = 0,
     .tile_address = 0,
     .host_offset = 0,
     .bytes = 6,
     .want = PLAN_HOST_PACKET,
     .fails_early = true},
    {.name = "host offset off the 4-byte grid",
     .direction = Direction::HostToTile,
     .tile = 0,
     .tile_address = 0x5'0000,
     .host_offset = 2,
     .bytes = 4,
     .want = PLAN_HOST_PACKET,
     .fails_early = true},
    {.name = "write from a tile address off the 4-byte grid",
     .direction = Direction::TileToHost,
     .tile = 0,
     .tile_address = 2,
     .host_offset = 0,
     .bytes = 4,
     .want = PLAN_HOST_PACKET,
     .fails_early = true},
    {.name = "read to a tile address off the 32-byte grid",
     .direction = Direction::HostToTile,
     .tile = 0,
     .tile_address = 0x5'0010,
     .host_offset = 0,
     .bytes = 4,
     .want = PLAN_HOST_PACKET,
     .fails_early = true},
};

TEST(PlanHostTransfer, CutsChunksAndCountsThemAlike) {
    for (const PlanRow& row : plan_rows) {
        SCOPED_TRACE(row.name);
        const bool to_tile = row.direction == Direction::HostToTile;
        std::expected<std::vector<HostTransferChunk>, ExchangeError> plan;
        std::size_t allocations = 0;
        {
            const AllocationCount count;
            plan = to_tile
                       ? plan_host_to_tile(row.tile, row.tile_address, row.host_offset, row.bytes)
                       : plan_tile_to_host(row.tile, row.tile_address, row.host_offset, row.bytes);
            allocations = count.allocations();
        }
        const auto counted =
            to_tile
                ? count_host_to_tile_chunks(row.tile, row.tile_address, row.host_offset, row.bytes)
                : count_tile_to_host_chunks(row.tile, row.tile_address, row.host_offset, row.bytes);
        if (!row.want) {
            EXPECT_TRUE(FailsWith(plan, row.want.error()));
            EXPECT_TRUE(FailsWith(counted, row.want.error()));
            EXPECT_EQ(allocations, row.fails_early ? 0U : 1U);
            continue;
        }
        ASSERT_TRUE(plan.has_value()) << plan.error();
        std::vector<std::uint32_t> sizes;
        for (const HostTransferChunk& chunk : *plan) {
            sizes.push_back(chunk.bytes);
        }
        const auto* const end = std::ranges::find(*row.want, 0U);
        EXPECT_EQ(sizes, std::vector<std::uint32_t>(row.want->begin(), end));
        EXPECT_EQ(counted, plan->size());
        EXPECT_EQ(allocations, 1U) << "the list is sized once";
    }
}

// Planning a read into a kept list gives what plan_host_to_tile returns, in place of what the list
// held, and allocates nothing once the list has room for any read.
// Tile-to-host transfers around 0x2000'0000, the first host offset past the last one a short
// header names (0x1FFF'FFFC), and around the top of both address ranges, worked by hand: whether
// they plan, and check_tile_to_host says the same in constant time.
TEST(PlanHostTransfer, CheckTileToHostAgreesAtTheLimits) {
    struct Case {
        std::string_view name;
        std::uint16_t tile;
        std::uint32_t tile_address;
        std::uint32_t host_offset;
        std::uint32_t bytes;
        bool plans;
    };

    static constexpr Case cases[] = {
        // One long packet from 0x1FFF'FFC0.
        {"ends at the limit, long", 5, 0x1000, 0x1FFF'FFC0, 64, true},
        // One short packet from 0x1FFF'FFFC.
        {"ends at the limit, short", 5, 0x1000, 0x1FFF'FFFC, 4, true},
        // A short packet of 32 at 0x1FFF'FFE0 fills the page; the next page's 4 bytes are a short
        // packet at 0x2000'0000.
        {"one short word past the limit", 5, 0x1000, 0x1FFF'FFE0, 36, false},
        // 0x1FFF'FFFC to the page end, then a short packet at 0x2000'0000.
        {"two short words across the limit", 5, 0x1000, 0x1FFF'FFFC, 8, false},
        // Past the limit, only long packets: their headers always fit.
        {"long packets past the limit", 5, 0x1000, 0x2000'0000, 4096, true},
        // 64 bytes long, then 4 short at 0x2000'0040.
        {"short tail past the limit", 5, 0x1000, 0x2000'0000, 68, false},
        // The last byte at 0xFFFF'FFFB: both addresses advance past it.
        {"ends below the top", 5, 0xFFFF'FFF8, 0x1000, 4, true},
        // Past the last byte the tile address would be 2^32.
        {"tile address reaches 2^32", 5, 0xFFFF'FFFC, 0x1000, 4, false},
        // Past the last byte the host offset would be 2^32.
        {"host offset reaches 2^32", 5, 0x1000, 0xFFFF'FFC0, 64, false},
        {"tile past the headers' range", 0x1000, 0x1000, 0x1000, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = plan_tile_to_host(c.tile, c.tile_address, c.host_offset, c.bytes);
        const auto checked = check_tile_to_host(c.tile, c.tile_address, c.host_offset, c.bytes);
        EXPECT_EQ(plan.has_value(), c.plans);
        EXPECT_EQ(checked.has_value(), c.plans);
        if (!c.plans) {
            EXPECT_EQ(checked, std::unexpected(ExchangeError::host_packet()));
        }
    }
}

// Reads worked by hand, on either side of the limits that let a read be cut without its headers
// (a host offset on 32 bytes, a last byte inside the window and at or below the last short host
// offset): the ranges are the plan's, and a read that does not plan leaves the list empty.
TEST(PlanHostTransfer, RangesOfReadsAreThePlansWithoutHeaders) {
    struct Case {
        std::string_view name;
        std::uint16_t tile;
        std::uint32_t tile_address;
        std::uint32_t host_offset;
        std::uint32_t bytes;
        std::optional<std::vector<HostChunkRange>> want;
    };

    const std::vector<Case> cases{
        {"one long packet that ends at the window's end", 5, 0x53C00, 0x1000, 1024,
         std::vector<HostChunkRange>{{0x53C00, 0x1000, 1024}}},
        // 32 bytes to reach the 64-byte grid, the rest rounded down to 64, then the 32 left.
        {"32 past the grid", 5, 0x50000, 0x1020, 1024,
         std::vector<HostChunkRange>{
             {0x50000, 0x1020, 32}, {0x50020, 0x1040, 960}, {0x503E0, 0x1400, 32}}},
        // Only a packet's first address must lie in the window.
        {"a packet that runs past the window's end", 5, 0x53FE0, 0x1000, 64,
         std::vector<HostChunkRange>{{0x53FE0, 0x1000, 64}}},
        // Past the last short host offset only long packets: their headers always fit.
        {"long packets past the short limit", 5, 0x50000, 0x2000'0000, 2048,
         std::vector<HostChunkRange>{{0x50000, 0x2000'0000, 1024}, {0x50400, 0x2000'0400, 1024}}},
        // 8 bytes fill the page; the next page's packet would start off the window's grid.
        {"off 32 across a page", 5, 0x50000, 0x1FF8, 16, std::nullopt},
        // 32 bytes fill the page; the next page's 4 bytes are a short packet at 0x2000'0000.
        {"a short packet past the short limit", 5, 0x50000, 0x1FFF'FFE0, 36, std::nullopt},
        {"the second packet past the window's end", 5, 0x53FE0, 0x1020, 64, std::nullopt},
        {"tile past the headers' range", 0x1000, 0x50000, 0x1000, 64, std::nullopt},
        {"below the window", 5, 0x4FFE0, 0x1000, 64, std::nullopt},
    };
    constexpr HostChunkRange stale{.tile_address = 1, .host_offset = 2, .bytes = 3};
    std::vector<HostChunkRange> ranges;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ranges.assign(3, stale);
        const auto planned =
            plan_host_to_tile_ranges_into(ranges, c.tile, c.tile_address, c.host_offset, c.bytes);
        const auto plan = plan_host_to_tile(c.tile, c.tile_address, c.host_offset, c.bytes);
        EXPECT_EQ(planned.has_value(), c.want.has_value());
        EXPECT_EQ(plan.has_value(), c.want.has_value());
        if (!c.want) {
            EXPECT_EQ(planned, std::unexpected(ExchangeError::host_packet()));
            EXPECT_TRUE(ranges.empty());
            continue;
        }
        EXPECT_EQ(ranges, *c.want);
    }
}

TEST(PlanHostTransfer, PlansReadsIntoAKeptList) {
    constexpr HostTransferChunk stale{
        .tile_address = 1, .host_offset = 2, .bytes = 3, .header = {.word0 = 4, .word1 = 5}};
    // More than the 512 chunks that a read can be cut into.
    std::vector<HostTransferChunk> chunks(600, stale);
    for (const PlanRow& row : plan_rows) {
        if (row.direction != Direction::HostToTile) {
            continue;
        }
        SCOPED_TRACE(row.name);
        chunks.assign(3, stale);
        std::expected<void, ExchangeError> planned;
        std::size_t allocations = 0;
        {
            const AllocationCount count;
            planned = plan_host_to_tile_into(chunks, row.tile, row.tile_address, row.host_offset,
                                             row.bytes);
            allocations = count.allocations();
        }
        EXPECT_EQ(allocations, 0U);
        const auto plan = plan_host_to_tile(row.tile, row.tile_address, row.host_offset, row.bytes);
        if (!plan) {
            EXPECT_TRUE(FailsWith(planned, plan.error()));
            EXPECT_TRUE(chunks.empty());
            continue;
        }
        EXPECT_TRUE(planned.has_value());
        EXPECT_EQ(chunks, *plan);
    }
}

// A read refused before any chunk is cut leaves a kept list as it was: a list without room still
// has none. The chunk that planning it would cut has no header either, so the refusal is the same
// either way; what shows that the transfer went no further is the list's room.
TEST(PlanHostTransfer, ReadRefusedUpFrontLeavesAKeptListWithoutRoom) {
    for (const PlanRow& row : plan_rows) {
        if (row.direction != Direction::HostToTile || !row.fails_early) {
            continue;
        }
        SCOPED_TRACE(row.name);
        std::vector<HostTransferChunk> chunks;
        EXPECT_TRUE(FailsWith(
            plan_host_to_tile_into(chunks, row.tile, row.tile_address, row.host_offset, row.bytes),
            ExchangeError::host_packet()));
        EXPECT_EQ(chunks.capacity(), 0U);
    }
}

// A read can name at most the window's 512 units, so a huge request reserves no more than that.
TEST(PlanHostTransfer, HugeReadReservesAtMostTheWindow) {
    const AllocationCount count;
    EXPECT_TRUE(
        FailsWith(plan_host_to_tile(0, 0x5'0000, 0, 0xFFFF'FFC0), ExchangeError::host_packet()));
    EXPECT_EQ(count.allocations(), 1U);
    EXPECT_LE(count.bytes(), 512 * sizeof(HostTransferChunk));
}

} // namespace
} // namespace morv_exchange
