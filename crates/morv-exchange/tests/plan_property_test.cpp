// SPDX-License-Identifier: Apache-2.0
#include "allocation_count.hpp"
#include "exchange_checks.hpp"
#include "header_oracle.hpp"

#include <morv/exchange/packet_headers.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <expected>
#include <random>
#include <tuple>
#include <vector>

namespace morv_exchange {
namespace {

// Random transfers, biased towards the edges where planning decides something: host offsets near
// page ends and near the 512 MiB and 4 GiB marks, sizes near the packet limits, tile addresses
// near the window edges and the top of the address range, tiles at the routing edges.
class TransferSource {
public:
    // Both ends are inclusive, which is why callers that index an array pass its size minus 1.
    // Each draw advances the one shared engine, so adding, removing or reordering a draw changes
    // the transfers that follow it.
    std::uint32_t pick(std::uint32_t low, std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>{low, high}(random_);
    }

    bool one_in(std::uint32_t n) { return pick(1, n) == 1; }

    // One tile in about a hundred is 4096, the first that header_under_masks refuses, so refusals
    // by tile are covered too. The edges around 2048 straddle the point where tile >> 1 gains bit
    // 0x400, the bit that a read's header sets for whatever tile: 2047 >> 1 is 0x3FF, 2048 >> 1 is
    // 0x400.
    std::uint16_t tile() {
        static constexpr std::uint16_t edges[] = {0, 1, 2, 2047, 2048, 2049, 4094, 4095};
        if (one_in(100)) {
            return 4096;
        }
        if (one_in(3)) {
            return edges[pick(0, std::size(edges) - 1)];
        }
        return static_cast<std::uint16_t>(pick(0, 4095)); // picked below 2^16
    }

    // Draws a page number and a place within that page separately, so that page-end cases meet
    // both the low pages and the two range marks. Half of the draws take a low page.
    std::uint32_t host_offset() {
        std::uint32_t page = 0;
        switch (pick(0, 3)) {
        case 0:
        case 1:
            page = pick(0, 16);
            break;
        case 2:
            page = pick(0x2'0000 - 2, 0x2'0000 + 1); // around 512 MiB, the short packet limit
            break;
        default:
            page = pick(0xF'FFFD, 0xF'FFFF); // the top pages of the host range
        }
        // A long packet needs a host offset on the 64-byte grid. The 32 grid meets it at every
        // other step, and the 4 grid mostly misses it, which forces short packets.
        static constexpr std::uint32_t grids[] = {4, 32, 64};
        const std::uint32_t grid = grids[pick(0, std::size(grids) - 1)];
        std::uint32_t within = 0;
        switch (pick(0, 2)) {
        case 0:
            // The multiple starts at 1, so the offset stays inside the page. With grid 64 and a
            // pick of 1, exactly 64 bytes remain before the page end, which is one smallest long
            // packet.
            within = HOST_PAGE_BYTES - grid * pick(1, 8);
            break;
        case 1:
            within = grid * pick(0, 8);
            break;
        default:
            within = grid * pick(0, HOST_PAGE_BYTES / grid - 1);
        }
        // The occasional 2 breaks the 4-byte alignment on purpose, to reach that refusal. The sum
        // cannot wrap: within is at most 4 below the page end, so even on the top page the result
        // stays below 2^32.
        return page * HOST_PAGE_BYTES + within + (one_in(50) ? 2 : 0);
    }

    // max_words bounds only the last, uniform draw. The draws near the limits ignore it and can
    // reach 8192 + 12 bytes.
    std::uint32_t bytes(std::uint32_t max_words) {
        static constexpr std::uint32_t limits[] = {4, 60, 64, 256, 1024, 4096, 8192};
        if (one_in(50)) {
            // Gives 2, 6, 10 or 14, none a multiple of 4, so the transfer has to be refused.
            return pick(0, 3) * 4 + 2;
        }
        if (one_in(2)) {
            const std::uint32_t limit = limits[pick(0, std::size(limits) - 1)];
            // Spreads over limit - 12 to limit + 12 in steps of 4, for example 52 to 76 around 64.
            // For limit 4 the min keeps the unsigned subtraction from wrapping, and the range
            // becomes 0 to 24, which includes the refused empty transfer.
            return limit + 4 * pick(0, 6) - std::min(limit, 12U);
        }
        return 4 * pick(0, max_words);
    }

    // Mixes addresses on the 32-byte grid inside the window with ones that must be refused. A pick
    // of 0 in cases 1 and 2 is the window's end itself, already outside; case 3 can lie below the
    // base; odd picks in case 4 are off the 32-byte grid.
    std::uint32_t host_to_tile_address() {
        switch (pick(0, 5)) {
        case 0:
            return HOST_EXCHANGE_WINDOW_BASE + 32 * pick(0, 8);
        case 1:
        case 2:
            // Reaches 1280 bytes below the end, more than one 1024-byte packet, so a run's second
            // packet can start just inside the window or at its end.
            return HOST_EXCHANGE_WINDOW_END - 32 * pick(0, 40);
        case 3:
            return HOST_EXCHANGE_WINDOW_BASE - 32 * pick(0, 2);
        case 4:
            return HOST_EXCHANGE_WINDOW_BASE + 16 * pick(0, 1023);
        default:
            return HOST_EXCHANGE_WINDOW_BASE + 32 * pick(0, 511);
        }
    }

    // Case 0 starts at most 12000 bytes below the last word of the 32-bit range, so longer
    // transfers run past the top. In case 1 odd picks give addresses that are not multiples of 4.
    std::uint32_t tile_to_host_address() {
        switch (pick(0, 3)) {
        case 0:
            return 0xFFFF'FFFC - 4 * pick(0, 3000);
        case 1:
            return 2 * pick(0, 0x8'0000);
        default:
            return 4 * pick(0, 0x4'0000);
        }
    }

private:
    // The fixed seed makes a failing transfer come back on the next run. Each test builds its own
    // source and so starts from the same state.
    std::mt19937 random_{20240607};
};

// long_max_bytes is the most one long packet carries in this direction. The page limit applies on
// top of it.
struct PlanDirection {
    bool to_tile;
    std::uint32_t long_max_bytes;
};

// Checks what the planner promises of a plan it returned: contiguous chunks on both sides that add
// up to the transfer, none crossing a host page, each a valid packet whose header decodes back to
// its tile, size class, host offset, length and (for reads) exchange address.
void check_plan(const std::vector<HostTransferChunk>& plan, PlanDirection direction,
                std::uint16_t tile, std::uint32_t tile_address, std::uint32_t host_offset,
                std::uint32_t bytes) {
    ASSERT_FALSE(plan.empty());
    // The running ends are kept in 64 bits, so a chunk address that wrapped past 2^32 would differ
    // from them instead of matching by accident.
    std::uint64_t next_tile = tile_address;
    std::uint64_t next_host = host_offset;
    for (const HostTransferChunk& chunk : plan) {
        SCOPED_TRACE(testing::Message() << chunk);
        EXPECT_EQ(chunk.tile_address, next_tile);
        EXPECT_EQ(chunk.host_offset, next_host);
        next_tile += chunk.bytes;
        next_host += chunk.bytes;
        // Equality is allowed: a chunk may end exactly on the page boundary.
        EXPECT_LE(chunk.host_offset % HOST_PAGE_BYTES + chunk.bytes, HOST_PAGE_BYTES);

        // Short packets end at 60 bytes, so the size alone tells the class. The two classes have
        // different alignment rules and different length units.
        const bool long_packet = chunk.bytes >= 64;
        if (long_packet) {
            EXPECT_EQ(chunk.bytes % 64, 0U);
            EXPECT_EQ(chunk.host_offset % 64, 0U);
            EXPECT_LE(chunk.bytes, direction.long_max_bytes);
        } else {
            EXPECT_EQ(chunk.bytes % 4, 0U);
            EXPECT_NE(chunk.bytes, 0U);
        }

        const morv_test::OracleHeader header =
            morv_test::read_header(chunk.header.word0, chunk.header.word1);
        if (direction.to_tile) {
            EXPECT_EQ(header.kind, long_packet ? morv_test::KIND_HOST_TO_TILE_LONG
                                               : morv_test::KIND_HOST_TO_TILE_SHORT);
            EXPECT_EQ(header.tile_high, (tile >> 1) | 0x400U) << "bit 26 is set by the kind bits";
            EXPECT_EQ(header.fixed_bits, morv_test::HOST_TO_TILE_FIXED_BITS);
            EXPECT_GE(chunk.tile_address, HOST_EXCHANGE_WINDOW_BASE);
            EXPECT_LT(chunk.tile_address, HOST_EXCHANGE_WINDOW_END);
            // The header counts the exchange address in 32-byte units from the window base. An
            // address 0x3800 above the base is unit 448.
            EXPECT_EQ(HOST_EXCHANGE_WINDOW_BASE + header.exchange_address * 32, chunk.tile_address);
        } else {
            EXPECT_EQ(header.kind, long_packet ? morv_test::KIND_TILE_TO_HOST_LONG
                                               : morv_test::KIND_TILE_TO_HOST_SHORT);
            EXPECT_EQ(header.tile_high, tile >> 1U);
            EXPECT_EQ(header.fixed_bits, 0U);
            EXPECT_EQ(header.exchange_address, 0U);
        }
        // The tile's lowest bit is carried in both header words, and the remaining bits in
        // tile_high. For tile 5 that is 1 in each word and 2 above, or 0x402 in a read.
        EXPECT_EQ(header.tile_low_word0, tile & 1U);
        EXPECT_EQ(header.tile_low_word1, tile & 1U);
        EXPECT_EQ(header.host_offset(), chunk.host_offset);
        EXPECT_EQ(header.bytes(), chunk.bytes);
    }
    // The loop proves only that the chunks are contiguous. Without this sum a plan that stopped
    // early would pass.
    EXPECT_EQ(next_host - host_offset, bytes);
}

// The plan without headers, against the plan itself.
void check_ranges(const std::expected<std::vector<HostTransferChunk>, ExchangeError>& plan,
                  std::uint16_t tile, std::uint32_t tile_address, std::uint32_t host_offset,
                  std::uint32_t bytes) {
    // Both lists start empty, and plan_ranges stays empty when the plan was refused. The final
    // comparison therefore also demands that a refused call leaves no ranges behind.
    std::vector<HostChunkRange> ranges;
    const auto ranged =
        plan_host_to_tile_ranges_into(ranges, tile, tile_address, host_offset, bytes);
    EXPECT_EQ(ranged.has_value(), plan.has_value());
    std::vector<HostChunkRange> plan_ranges;
    if (plan) {
        plan_ranges.reserve(plan->size());
        for (const HostTransferChunk& chunk : *plan) {
            plan_ranges.push_back({.tile_address = chunk.tile_address,
                                   .host_offset = chunk.host_offset,
                                   .bytes = chunk.bytes});
        }
    }
    EXPECT_EQ(ranges, plan_ranges);
}

TEST(PlanProperties, HoldForRandomTransfers) {
    constexpr int TRANSFERS = 3000;
    TransferSource source;
    for (const PlanDirection direction : {PlanDirection{.to_tile = true, .long_max_bytes = 1024},
                                          PlanDirection{.to_tile = false, .long_max_bytes = 256}}) {
        int planned = 0;
        for (int i = 0; i < TRANSFERS; ++i) {
            // The draws are separate statements because their order must be fixed. As arguments of
            // one call they could be evaluated in a different order by another compiler, giving
            // other transfers from the same seed.
            const std::uint16_t tile = source.tile();
            const std::uint32_t tile_address =
                direction.to_tile ? source.host_to_tile_address() : source.tile_to_host_address();
            const std::uint32_t host_offset = source.host_offset();
            // A read fits the 16 KiB window; a write may run across many pages.
            const std::uint32_t bytes = source.bytes(direction.to_tile ? 1024 : 4096);
            // The tile is written before std::hex takes effect and so appears in decimal; the
            // later values are hexadecimal.
            SCOPED_TRACE(testing::Message()
                         << (direction.to_tile ? "plan_host_to_tile(" : "plan_tile_to_host(")
                         << tile << ", 0x" << std::hex << tile_address << ", 0x" << host_offset
                         << ", 0x" << bytes << ")");

            std::expected<std::vector<HostTransferChunk>, ExchangeError> plan;
            std::size_t allocations = 0;
            {
                // The counter lives in a scope around the planner call alone and is read before
                // that scope ends, so the trace message above and the calls below stay out of the
                // count.
                const AllocationCount count;
                plan = direction.to_tile
                           ? plan_host_to_tile(tile, tile_address, host_offset, bytes)
                           : plan_tile_to_host(tile, tile_address, host_offset, bytes);
                allocations = count.allocations();
            }
            const auto counted =
                direction.to_tile
                    ? count_host_to_tile_chunks(tile, tile_address, host_offset, bytes)
                    : count_tile_to_host_chunks(tile, tile_address, host_offset, bytes);
            if (direction.to_tile) {
                check_ranges(plan, tile, tile_address, host_offset, bytes);
            } else {
                // The constant-time verdict, against the plan itself.
                const auto checked = check_tile_to_host(tile, tile_address, host_offset, bytes);
                EXPECT_EQ(checked.has_value(), plan.has_value());
                // error() may be read only when there is no value. If the two verdicts differ, the
                // check above has already reported it.
                if (!checked && !plan) {
                    EXPECT_EQ(checked.error(), plan.error());
                }
            }
            if (!plan) {
                // Whatever rule a random transfer breaks, the planner has one error for it, and
                // the counting function must refuse with the same one.
                EXPECT_EQ(plan.error(), ExchangeError::host_packet());
                EXPECT_EQ(counted, std::unexpected(plan.error()));
                continue;
            }
            ++planned;
            EXPECT_EQ(counted, plan->size());
            // Reached only for transfers that planned, so the rule of one allocation says nothing
            // about refusals.
            EXPECT_EQ(allocations, 1U) << "the list is sized once";
            check_plan(*plan, direction, tile, tile_address, host_offset, bytes);
            // An ASSERT inside check_plan leaves only that function, so the failure has to be
            // looked up here. Stopping at the first bad transfer keeps one fault from filling the
            // log thousands of times.
            if (testing::Test::HasFailure()) {
                return;
            }
        }
        // Guards the generator: a good part of its transfers must plan, or little is checked.
        EXPECT_GT(planned, TRANSFERS / 4);
        // The key depends on the direction because a second value recorded under the same key
        // would replace the first.
        testing::Test::RecordProperty(
            direction.to_tile ? "host_to_tile_planned" : "tile_to_host_planned", planned);
    }
}

// The header of one chunk, each field's value placed under its test-local mask
// (exchange_checks.hpp) rather than through the library's header builders; HostPacket where the
// packet rules refuse the chunk or a value does not fit its field.
std::expected<HostPacketHeader, ExchangeError>
header_under_masks(PlanDirection direction, std::uint16_t tile, std::uint32_t tile_address,
                   std::uint32_t host_offset, std::uint32_t bytes) {
    const bool short_packet = bytes >= 4 && bytes <= 60 && bytes % 4 == 0 && host_offset % 4 == 0;
    // The limit here is 1024 in both directions. The 256 bytes of a write are kept by
    // plan_chunk_by_chunk, which chooses the chunk size.
    const bool long_packet =
        bytes >= 64 && bytes <= 1024 && bytes % 64 == 0 && host_offset % 64 == 0;
    // Only the packet's start is tested. A 1024-byte read from the window's last 32-byte unit
    // passes, although its length reaches beyond the window.
    const bool in_window = tile_address >= HOST_EXCHANGE_WINDOW_BASE
                           && tile_address < HOST_EXCHANGE_WINDOW_END && tile_address % 32 == 0;
    // A write's tile address does not enter its header, so it is not judged here;
    // plan_chunk_by_chunk checks its alignment and range.
    if (tile > 4095 || !(short_packet || long_packet) || (direction.to_tile && !in_window)) {
        return std::unexpected(ExchangeError::host_packet());
    }
    // Host offset and length share one unit: 64 bytes for long packets, 4 for short ones. Offset
    // 0x1000 becomes 64 in a long header and 1024 in a short one, which is why short packets run
    // out of offset bits sooner.
    const unsigned shift = long_packet ? 6 : 2;
    std::uint32_t kind =
        long_packet ? morv_test::KIND_TILE_TO_HOST_LONG : morv_test::KIND_TILE_TO_HOST_SHORT;
    std::uint32_t tile_high = std::uint32_t{tile} >> 1U;
    std::uint32_t fixed = 0;
    std::uint32_t exchange_address = 0;
    if (direction.to_tile) {
        kind = long_packet ? morv_test::KIND_HOST_TO_TILE_LONG : morv_test::KIND_HOST_TO_TILE_SHORT;
        tile_high |= 0x400; // bit 26 is fixed in a read's word0, whatever the tile
        fixed = morv_test::HOST_TO_TILE_FIXED_BITS;
        exchange_address = (tile_address - HOST_EXCHANGE_WINDOW_BASE) / 32;
    }
    // In the order of HEADER_FIELD_MASKS. Sixteen long units are written as length 0.
    const std::array values{kind,
                            tile_high,
                            tile & 1U,
                            fixed,
                            exchange_address,
                            tile & 1U,
                            host_offset >> shift,
                            (bytes >> shift) % 16};
    // Catches a field added to or dropped from one list only. It cannot catch a changed order,
    // which has to be kept by hand.
    static_assert(std::tuple_size_v<decltype(values)> == std::size(HEADER_FIELD_MASKS));
    HostPacketHeader header{.word0 = 0, .word1 = 0};
    for (std::size_t index = 0; index < values.size(); ++index) {
        const HeaderFieldMask& field = HEADER_FIELD_MASKS[index];
        // mask >> shift is the largest value the field holds. Testing before the value is merged
        // keeps an oversized one from spilling into its neighbour; this is also where a short
        // packet's too high host offset is refused.
        if (values[index] > field.mask >> field.shift) {
            return std::unexpected(ExchangeError::host_packet());
        }
        (field.word == 0 ? header.word0 : header.word1) |= values[index] << field.shift;
    }
    return header;
}

// The planning rule applied one chunk at a time, with each header placed under the test-local
// masks and the addresses carried in 64 bits: what every plan must equal, value or error.
std::expected<std::vector<HostTransferChunk>, ExchangeError>
plan_chunk_by_chunk(PlanDirection direction, std::uint16_t physical_tile,
                    std::uint32_t tile_address, std::uint32_t host_offset, std::uint32_t bytes) {
    const std::uint32_t tile_alignment = direction.to_tile ? 32 : 4;
    // An empty transfer must be refused here, since the loop below would not run and would return
    // an empty plan as a success.
    if (bytes == 0 || bytes % 4 != 0 || tile_address % tile_alignment != 0
        || host_offset % 4 != 0) {
        return std::unexpected(ExchangeError::host_packet());
    }
    std::vector<HostTransferChunk> chunks;
    std::uint64_t next_tile = tile_address;
    std::uint64_t next_host = host_offset;
    while (bytes != 0) {
        const auto chunk_tile_address =
            static_cast<std::uint32_t>(next_tile); // below 2^32, tested below
        const auto chunk_host_offset = static_cast<std::uint32_t>(next_host);
        // No chunk may cross a host page, so the choice below sees only what is left of this page.
        // At offset 0x1840 that is 1984 bytes, however long the transfer is.
        const std::uint32_t available =
            std::min(bytes, HOST_PAGE_BYTES - (chunk_host_offset % HOST_PAGE_BYTES));
        // A 32-byte short packet is the step when more than 60 bytes are available but no long
        // packet can start. It keeps a read's next tile address on the 32-byte grid and can bring
        // the host offset onto the 64-byte one. A write of 200 bytes at host offset 0x1020 goes as
        // 32, then 128 from 0x1040, then 40.
        std::uint32_t count = 32;
        if (chunk_host_offset % 64 == 0 && available >= 64) {
            count = std::min(available, direction.long_max_bytes) / 64 * 64;
        } else if (available <= 60) {
            count = available;
        }
        const auto header = header_under_masks(direction, physical_tile, chunk_tile_address,
                                               chunk_host_offset, count);
        // One refused chunk refuses the whole transfer; the chunks gathered so far are dropped.
        if (!header) {
            return std::unexpected(header.error());
        }
        chunks.push_back({.tile_address = chunk_tile_address,
                          .host_offset = chunk_host_offset,
                          .bytes = count,
                          .header = *header});
        next_tile += count;
        next_host += count;
        // Tested after the last chunk too, so a transfer that ends exactly at 2^32 is refused:
        // 0xFFFF'FFC0 + 64 does not fit 32 bits. It also guarantees that the narrowing casts at
        // the top of the next round lose nothing.
        if (next_tile > 0xFFFF'FFFF || next_host > 0xFFFF'FFFF) {
            return std::unexpected(ExchangeError::host_packet());
        }
        // Cannot wrap below zero, since each branch picks a count no larger than available, which
        // is itself at most bytes.
        bytes -= count;
    }
    return chunks;
}

// Compares tile address, host offset, length and header words of the chunks, or the errors. The
// ASSERT must come first: past it, both sides hold a value or both hold an error, so the accesses
// below are valid.
void expect_chunk_by_chunk_plan(PlanDirection direction, std::uint16_t tile,
                                std::uint32_t tile_address, std::uint32_t host_offset,
                                std::uint32_t bytes) {
    const auto plan = direction.to_tile ? plan_host_to_tile(tile, tile_address, host_offset, bytes)
                                        : plan_tile_to_host(tile, tile_address, host_offset, bytes);
    const auto expected = plan_chunk_by_chunk(direction, tile, tile_address, host_offset, bytes);
    ASSERT_EQ(plan.has_value(), expected.has_value());
    if (plan) {
        EXPECT_EQ(*plan, *expected);
    } else {
        EXPECT_EQ(plan.error(), expected.error());
    }
}

// A full host page takes four long packets in a read and sixteen in a write.
constexpr PlanDirection HOST_TO_TILE{.to_tile = true, .long_max_bytes = 1024};
constexpr PlanDirection TILE_TO_HOST{.to_tile = false, .long_max_bytes = 256};

// The planner composes the headers of whole runs of long packets without the header builders;
// at the edges of such runs every plan and every refusal must still be the chunk-by-chunk one.
TEST(PlanProperties, RunEdgesEqualChunkByChunkPlanning) {
    // plans states the expected outcome by hand, independently of both planners.
    struct Row {
        const char* name;
        PlanDirection direction;
        std::uint16_t tile;
        std::uint32_t tile_address;
        std::uint32_t host_offset;
        std::uint32_t bytes;
        bool plans;
    };

    // The rows come mostly in pairs on either side of an edge. A 2048-byte read at 0x5'3800 puts
    // its second packet at 0x5'3C00, still in the window; the same read from 0x5'3C00 would put it
    // at 0x5'4000, the end, and is refused.
    constexpr Row rows[] = {
        {.name = "read run whose last packet starts at the window's last 1024 bytes",
         .direction = HOST_TO_TILE,
         .tile = 0,
         .tile_address = 0x5'3800,
         .host_offset = 0x1000,
         .bytes = 2048,
         .plans = true},
        {.name = "read run whose second packet starts at the window's end",
         .direction = HOST_TO_TILE,
         .tile = 0,
         .tile_address = 0x5'3C00,
         .host_offset = 0x1000,
         .bytes = 2048,
         .plans = false},
        {.name = "read run that ends in a shorter long packet",
         .direction = HOST_TO_TILE,
         .tile = 0,
         .tile_address = 0x5'3800,
         .host_offset = 0x1000,
         .bytes = 1088,
         .plans = true},
        {.name = "read run whose shorter last packet starts at the window's end",
         .direction = HOST_TO_TILE,
         .tile = 0,
         .tile_address = 0x5'3C00,
         .host_offset = 0x1000,
         .bytes = 1088,
         .plans = false},
        {.name = "write of one shorter long packet that ends at the top of the host range",
         .direction = TILE_TO_HOST,
         .tile = 0,
         .tile_address = 0x100,
         .host_offset = 0xFFFF'FFC0,
         .bytes = 64,
         .plans = false},
        {.name = "write of one shorter long packet below the top of the host range",
         .direction = TILE_TO_HOST,
         .tile = 0,
         .tile_address = 0x100,
         .host_offset = 0xFFFF'FF00,
         .bytes = 192,
         .plans = true},
        {.name = "read of the whole window",
         .direction = HOST_TO_TILE,
         .tile = 5,
         .tile_address = 0x5'0000,
         .host_offset = 0x1000,
         .bytes = 16384,
         .plans = true},
        {.name = "read of the whole window and one more packet",
         .direction = HOST_TO_TILE,
         .tile = 5,
         .tile_address = 0x5'0000,
         .host_offset = 0x1000,
         .bytes = 16448,
         .plans = false},
        {.name = "read run from the window's last unit",
         .direction = HOST_TO_TILE,
         .tile = 1,
         .tile_address = 0x5'3FE0,
         .host_offset = 0x2000,
         .bytes = 1024,
         .plans = true},
        {.name = "read run of tile 4096",
         .direction = HOST_TO_TILE,
         .tile = 4096,
         .tile_address = 0x5'0000,
         .host_offset = 0x1000,
         .bytes = 2048,
         .plans = false},
        {.name = "write run of tile 4096",
         .direction = TILE_TO_HOST,
         .tile = 4096,
         .tile_address = 0x1000,
         .host_offset = 0x1000,
         .bytes = 1024,
         .plans = false},
        {.name = "write run of tile 4095",
         .direction = TILE_TO_HOST,
         .tile = 4095,
         .tile_address = 0x1000,
         .host_offset = 0x1000,
         .bytes = 1024,
         .plans = true},
        {.name = "write run that ends at the top of the host range",
         .direction = TILE_TO_HOST,
         .tile = 0,
         .tile_address = 0x1000,
         .host_offset = 0xFFFF'F000,
         .bytes = 4096,
         .plans = false},
        {.name = "write run that ends a page below the top of the host range",
         .direction = TILE_TO_HOST,
         .tile = 0,
         .tile_address = 0x1000,
         .host_offset = 0xFFFF'E000,
         .bytes = 4096,
         .plans = true},
        {.name = "write run that ends at the top of tile memory",
         .direction = TILE_TO_HOST,
         .tile = 0,
         .tile_address = 0xFFFF'F000,
         .host_offset = 0x1000,
         .bytes = 4096,
         .plans = false},
        {.name = "write run that ends just below the top of tile memory",
         .direction = TILE_TO_HOST,
         .tile = 0,
         .tile_address = 0xFFFF'EF00,
         .host_offset = 0x1000,
         .bytes = 4096,
         .plans = true},
        {.name = "write runs on either side of a page boundary",
         .direction = TILE_TO_HOST,
         .tile = 7,
         .tile_address = 0x4'0004,
         .host_offset = 0x1840,
         .bytes = 8196,
         .plans = true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expect_chunk_by_chunk_plan(row.direction, row.tile, row.tile_address, row.host_offset,
                                   row.bytes);
        // Agreement between the planners would not show that a row lands on the side of the edge
        // its name claims, so the reference's verdict is also held against the table.
        EXPECT_EQ(plan_chunk_by_chunk(row.direction, row.tile, row.tile_address, row.host_offset,
                                      row.bytes)
                      .has_value(),
                  row.plans);
    }
}

// The same for random transfers.
TEST(PlanProperties, EqualChunkByChunkPlanning) {
    constexpr int TRANSFERS = 3000;
    // With the same seed, draw order and size bound as in HoldForRandomTransfers, the reads here
    // are the same transfers as there, now compared chunk by chunk. The writes differ through
    // their larger bound.
    TransferSource source;
    for (const PlanDirection direction : {HOST_TO_TILE, TILE_TO_HOST}) {
        for (int i = 0; i < TRANSFERS; ++i) {
            const std::uint16_t tile = source.tile();
            const std::uint32_t tile_address =
                direction.to_tile ? source.host_to_tile_address() : source.tile_to_host_address();
            const std::uint32_t host_offset = source.host_offset();
            // Writes go up to 64 KiB here, sixteen pages, so one plan can hold many runs of long
            // packets with page boundaries between them.
            const std::uint32_t bytes = source.bytes(direction.to_tile ? 1024 : 16384);
            SCOPED_TRACE(testing::Message()
                         << (direction.to_tile ? "plan_host_to_tile(" : "plan_tile_to_host(")
                         << tile << ", 0x" << std::hex << tile_address << ", 0x" << host_offset
                         << ", 0x" << bytes << ")");
            expect_chunk_by_chunk_plan(direction, tile, tile_address, host_offset, bytes);
            if (testing::Test::HasFailure()) {
                return;
            }
        }
    }
}

} // namespace
} // namespace morv_exchange
