// SPDX-License-Identifier: Apache-2.0
// Planners and header builders on arbitrary tile, address, offset and length: a plan is contiguous,
// adds up, never crosses a host page, respects the size classes, and every header decodes back to
// its chunk, with the masks below and with the library's decoder, whose fields build the header
// again; a refusal is always HostPacket, the count-only planners and the constant-time tile-to-host
// check agree with the planners, and the diagnosis names a rule exactly when a planner refuses.

#include "diagnosis_check.hpp"
#include "fuzz_check.hpp"
#include "header_oracle.hpp"

#include <morv/exchange.hpp>

#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <vector>

namespace {

using namespace morv_exchange;

// Turns one fuzz input into a tile, a tile address, a host offset and a length, and runs them
// first through the single header builders, then through the planners in both directions. Either
// way an accepted header meets the same two helpers: one compares its bits with the oracle's
// masks, the other decodes it and builds it again. Direction selects the planner family and the
// bit layout to expect. The checks share no state and hand everything on as arguments, and a
// refused plan returns before its chunks are read.
enum class Direction : std::uint8_t { HostToTile, TileToHost };

// Reads a header through the shared oracle's masks, independently of the library's field
// declarations.
void check_header(Direction direction, std::uint16_t tile, const HostTransferChunk& chunk) {
    const morv_test::OracleHeader header =
        morv_test::read_header(chunk.header.word0, chunk.header.word1);
    // Sizes up to 60 are short and sizes from 64 on are long; nothing lies between, as both
    // classes move whole 4-byte words.
    const bool is_long = chunk.bytes >= 64;

    // Builders take any 16-bit tile, so reaching this point with 4096 or more means one of them
    // accepted a tile it had to refuse.
    MORV_FUZZ_CHECK(tile <= 4095);
    MORV_FUZZ_CHECK(header.tile_low_word1 == (tile & 1U));
    MORV_FUZZ_CHECK(header.tile_low_word0 == (tile & 1U));
    MORV_FUZZ_CHECK(header.is_long() == is_long);
    MORV_FUZZ_CHECK(header.host_offset() == chunk.host_offset);
    MORV_FUZZ_CHECK(header.bytes() == chunk.bytes);

    if (direction == Direction::HostToTile) {
        MORV_FUZZ_CHECK(
            header.kind
            == (is_long ? morv_test::KIND_HOST_TO_TILE_LONG : morv_test::KIND_HOST_TO_TILE_SHORT));
        // Bit 26 belongs to the kind bits of a host-to-tile header.
        MORV_FUZZ_CHECK(header.tile_high == (0x400U | (tile >> 1)));
        // For tile 5 the line above expects 0x400 | 2 = 0x402. Tile 2053 gives 1026, which is
        // 0x402 already, so both tiles share one header.
        MORV_FUZZ_CHECK(header.fixed_bits == morv_test::HOST_TO_TILE_FIXED_BITS);
        MORV_FUZZ_CHECK(chunk.tile_address >= 0x5'0000U && chunk.tile_address < 0x5'4000U);
        MORV_FUZZ_CHECK(chunk.tile_address % 32 == 0);
        // The range check has to come first, because the unsigned subtraction would wrap below
        // 0x50000. Address 0x50040 gives 0x40 / 32 = 2, and the last slot, 0x53FE0, gives 511.
        MORV_FUZZ_CHECK(header.exchange_address == (chunk.tile_address - 0x5'0000U) / 32);
    } else {
        MORV_FUZZ_CHECK(
            header.kind
            == (is_long ? morv_test::KIND_TILE_TO_HOST_LONG : morv_test::KIND_TILE_TO_HOST_SHORT));
        MORV_FUZZ_CHECK(header.tile_high == (tile >> 1));
        // A tile-to-host header has no room for the tile address, which is why its decoded tile
        // address is expected to be empty.
        MORV_FUZZ_CHECK(header.fixed_bits == 0 && header.exchange_address == 0);
    }
}

// The decoder gives back what the builder of `kind` was given, and those fields build the header
// again, for each tile the header may name.
void check_decodes_to(const HostPacketHeader& header, HostPacketKind kind, std::uint16_t tile,
                      std::optional<std::uint32_t> tile_address, std::uint32_t host_offset,
                      std::uint32_t bytes) {
    const auto decoded = decode_host_packet_header(header);
    MORV_FUZZ_CHECK(decoded.has_value());
    // names() instead of equality, since a host-to-tile header for tile 2053 decodes to the lower
    // tile, 5.
    MORV_FUZZ_CHECK(decoded->kind == kind && decoded->tile.names(tile));
    MORV_FUZZ_CHECK(decoded->tile_address == tile_address);
    MORV_FUZZ_CHECK(decoded->host_offset == host_offset && decoded->bytes == bytes);
    for (const std::uint16_t named : {decoded->tile.tile, tile}) {
        // Only the two kinds that carry a tile address dereference it; callers pass nullopt for
        // TileToHost alone, so a new kind without an address needs its own branch here.
        const auto rebuilt = kind == HostPacketKind::HostToTile
                                 ? host_to_tile_packet(named, *tile_address, host_offset, bytes)
                             : kind == HostPacketKind::TileToHost
                                 ? tile_to_host_packet(named, host_offset, bytes)
                                 : zero_byte_read_packet(named, *tile_address);
        MORV_FUZZ_CHECK(rebuilt && *rebuilt == header);
    }
}

// Plans one transfer and holds every sibling entry point to that result: count, diagnosis,
// diagnosed plan, and ranges or verdict. Only then does it walk the chunks, carrying the expected
// next tile address and host offset from one to the next.
void check_plan(Direction direction, std::uint16_t tile, std::uint32_t tile_address,
                std::uint32_t host_offset, std::uint32_t bytes) {
    const bool to_tile = direction == Direction::HostToTile;
    const auto plan = to_tile ? plan_host_to_tile(tile, tile_address, host_offset, bytes)
                              : plan_tile_to_host(tile, tile_address, host_offset, bytes);
    const auto count = to_tile ? count_host_to_tile_chunks(tile, tile_address, host_offset, bytes)
                               : count_tile_to_host_chunks(tile, tile_address, host_offset, bytes);
    const std::optional<Diagnosis> diagnosis =
        to_tile ? diagnose_host_to_tile(tile, tile_address, host_offset, bytes)
                : diagnose_tile_to_host(tile, tile_address, host_offset, bytes);
    morv_fuzz::check_diagnosis(diagnosis, plan);
    const auto diagnosed =
        to_tile ? plan_host_to_tile_diagnosed(tile, tile_address, host_offset, bytes)
                : plan_tile_to_host_diagnosed(tile, tile_address, host_offset, bytes);
    morv_fuzz::check_one_run(diagnosed, plan, diagnosis);
    if (to_tile) {
        // The plan without headers is the plan's chunks, where they lie.
        std::vector<HostChunkRange> ranges;
        const auto ranged =
            plan_host_to_tile_ranges_into(ranges, tile, tile_address, host_offset, bytes);
        MORV_FUZZ_CHECK(ranged.has_value() == plan.has_value());
        MORV_FUZZ_CHECK(ranged
                        || (ranged.error() == ExchangeError::host_packet() && ranges.empty()));
        MORV_FUZZ_CHECK(!plan || ranges.size() == plan->size());
        // The test of plan in the loop condition keeps a refused plan from being dereferenced;
        // ranges has the plan's size by then, so one index serves both.
        for (std::size_t index = 0; plan && index < plan->size(); ++index) {
            const HostTransferChunk& chunk = (*plan)[index];
            const HostChunkRange want{.tile_address = chunk.tile_address,
                                      .host_offset = chunk.host_offset,
                                      .bytes = chunk.bytes};
            MORV_FUZZ_CHECK(ranges[index] == want);
        }
    } else {
        // The constant-time verdict agrees with the planning loop.
        const auto checked = check_tile_to_host(tile, tile_address, host_offset, bytes);
        MORV_FUZZ_CHECK(checked.has_value() == plan.has_value());
        MORV_FUZZ_CHECK(checked || checked.error() == ExchangeError::host_packet());
    }
    if (!plan) {
        MORV_FUZZ_CHECK(plan.error() == ExchangeError::host_packet());
        MORV_FUZZ_CHECK(!count && count.error() == plan.error());
        return;
    }
    MORV_FUZZ_CHECK(count && *count == plan->size());
    // Rules out a plan for zero bytes: with at least one chunk of 4 bytes or more, the sum checked
    // at the end cannot be 0.
    MORV_FUZZ_CHECK(!plan->empty());

    const std::uint32_t long_max = to_tile ? 1024 : 256;
    // 64 bits wide so that an end past the 32-bit range stays visible. A transfer ending at 2^32
    // gives 0x1'0000'0000 here and fails the last check, where a 32-bit sum would wrap to 0 and
    // pass.
    std::uint64_t next_tile = tile_address;
    std::uint64_t next_host = host_offset;
    for (const HostTransferChunk& chunk : *plan) {
        MORV_FUZZ_CHECK(chunk.tile_address == next_tile && chunk.host_offset == next_host);
        // Compares the pages of the first and the last byte, hence the - 1. Offset 4032 with 64
        // bytes ends at 4095, still page 0; offset 4092 with 8 bytes would end at 4099, on page 1.
        MORV_FUZZ_CHECK(chunk.host_offset / 4096 == (chunk.host_offset + chunk.bytes - 1) / 4096);
        const bool short_class = chunk.bytes >= 4 && chunk.bytes <= 60 && chunk.bytes % 4 == 0
                                 && chunk.host_offset % 4 == 0;
        // The host offset must be aligned to 64 too. From offset 4, the 60 bytes up to 64 have to
        // travel in short packets before a long one can start.
        const bool long_class = chunk.bytes >= 64 && chunk.bytes <= long_max
                                && chunk.bytes % 64 == 0 && chunk.host_offset % 64 == 0;
        MORV_FUZZ_CHECK(short_class || long_class);
        check_header(direction, tile, chunk);
        check_decodes_to(chunk.header,
                         to_tile ? HostPacketKind::HostToTile : HostPacketKind::TileToHost, tile,
                         to_tile ? std::optional{chunk.tile_address} : std::nullopt,
                         chunk.host_offset, chunk.bytes);
        next_tile += chunk.bytes;
        next_host += chunk.bytes;
    }
    MORV_FUZZ_CHECK(next_tile - tile_address == bytes);
    MORV_FUZZ_CHECK(next_tile <= 0xFFFF'FFFFU && next_host <= 0xFFFF'FFFFU);
}

// Tries each builder on the raw arguments without a planner choosing them, so it also meets sizes
// and alignments that no plan would contain. Each builder either refuses with HostPacket or yields
// a header that passes the full set of checks.
void check_single_headers(std::uint16_t tile, std::uint32_t tile_address, std::uint32_t host_offset,
                          std::uint32_t bytes) {
    if (const auto header = host_to_tile_packet(tile, tile_address, host_offset, bytes)) {
        check_header(Direction::HostToTile, tile, {tile_address, host_offset, bytes, *header});
        check_decodes_to(*header, HostPacketKind::HostToTile, tile, tile_address, host_offset,
                         bytes);
    } else {
        MORV_FUZZ_CHECK(header.error() == ExchangeError::host_packet());
    }
    if (const auto header = tile_to_host_packet(tile, host_offset, bytes)) {
        // The tile address only fills the chunk here: the builder never saw it, and check_header
        // ignores it in this direction.
        check_header(Direction::TileToHost, tile, {tile_address, host_offset, bytes, *header});
        check_decodes_to(*header, HostPacketKind::TileToHost, tile, std::nullopt, host_offset,
                         bytes);
    } else {
        MORV_FUZZ_CHECK(header.error() == ExchangeError::host_packet());
    }
    if (const auto header = zero_byte_read_packet(tile, tile_address)) {
        // Only the tile's low bit is left in the second word: 0x80000000 for an odd tile, 0 for an
        // even one.
        MORV_FUZZ_CHECK(header->word1 == (static_cast<std::uint32_t>(tile & 1U) << 31));
        // The mask leaves out bits 0 to 8, checked on the next line, and bits 15 to 25, which the
        // decode and rebuild below cover.
        MORV_FUZZ_CHECK((header->word0 & 0xFC00'7E00U) == 0xCC00'0200U);
        MORV_FUZZ_CHECK((header->word0 & 0x1FFU) == (tile_address - 0x5'0000U) / 32);
        check_decodes_to(*header, HostPacketKind::ZeroByteRead, tile, tile_address, 0, 0);
    } else {
        MORV_FUZZ_CHECK(header.error() == ExchangeError::host_packet());
    }
}

} // namespace

// The order of the Consume calls fixes how a saved input maps to arguments, so swapping them
// changes what an existing corpus tests. Input that runs out yields zeros, which still makes a
// valid run with a length of 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto tile = input.ConsumeIntegral<std::uint16_t>();
    const auto tile_address = input.ConsumeIntegral<std::uint32_t>();
    const auto host_offset = input.ConsumeIntegral<std::uint32_t>();
    // Up to 1 MiB keeps one run fast; every rule of the planner shows within a few pages.
    const auto bytes = input.ConsumeIntegralInRange<std::uint32_t>(0, 1U << 20);

    check_single_headers(tile, tile_address, host_offset, bytes);
    check_plan(Direction::HostToTile, tile, tile_address, host_offset, bytes);
    check_plan(Direction::TileToHost, tile, tile_address, host_offset, bytes);
    return 0;
}
