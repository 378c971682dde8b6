// SPDX-License-Identifier: Apache-2.0
#include "bit_field.hpp"
#include "exchange_checks.hpp"

#include <morv/exchange/header_decoding.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>

namespace morv_exchange {
namespace {

// Checks that decode_host_packet_header turns a pair of header words back into the operands behind
// it, and refuses pairs that no builder makes. Tables of fixed words come first, then two random
// tests that draw their operands from the Operands generator. Decoded results are checked by two
// other routes: mask_field reads the raw words with the test's own masks, and the three packet
// builders encode the fields again. The random tests stop after the first iteration with a
// failure, so the trace shows one case instead of thousands.
static_assert(Field<26, 16>::get(Field<26, 16>::put(0x7FFU)) == 0x7FF);
// The field spans bits 26 down to 16, so it is 11 bits wide. Reading all ones must drop the bits
// on either side and give 0x7FF. Bit 26 alone is the field's top bit, 26 - 16 = 10, and must read
// as 0x400.
static_assert(Field<26, 16>::get(0xFFFF'FFFF) == 0x7FF && Field<26, 16>::get(0x0400'0000) == 0x400);

// Both refusal checks expect exactly this error, and expect_rebuilds also uses it as its starting
// value.
constexpr ExchangeError DECODING_HOST_PACKET = ExchangeError::host_packet();

struct DecodeRow {
    std::string_view name;
    // In the first row, word1 0x80003E88 holds 0x3E8 units of 4 bytes, which is host offset 4000,
    // and 8 units of length, which is 32 bytes. Bit 31 repeats the low bit of tile 5, which word0
    // holds in bit 15.
    HostPacketHeader header;
    // A read always has bit 26 of word0 set, and that is also where the tile's value 2048 would
    // go. Tiles 5 and 2053 therefore give the same read header, and the decoder reports the lower
    // one as ambiguous. A write leaves the bit to the tile, so its tile is exact.
    DecodedHostPacketHeader want;
    std::string_view text;
};

// Headers worked out by hand from the word layouts.
const DecodeRow decode_rows[] = {
    {.name = "short read of the planner's worked example",
     .header = {0xCC02'8200, 0x8000'3E88},
     .want = {.kind = HostPacketKind::HostToTile,
              .size = HostPacketSize::Short,
              .tile = {.tile = 5, .ambiguous = true},
              .tile_address = 0x5'0000,
              .host_offset = 4000,
              .bytes = 32},
     .text = "host-to-tile read, short, tile 5 or 2053, tile address 0x50000, host offset 0xFA0, "
             "32 bytes"},
    {.name = "long read one unit into the window",
     .header = {0xEC02'8201, 0x8000'03F1},
     .want = {.kind = HostPacketKind::HostToTile,
              .size = HostPacketSize::Long,
              .tile = {.tile = 5, .ambiguous = true},
              .tile_address = 0x5'0020,
              .host_offset = 4032,
              .bytes = 64},
     .text = "host-to-tile read, long, tile 5 or 2053, tile address 0x50020, host offset 0xFC0, "
             "64 bytes"},
    {.name = "long read of 1024 bytes, length 0",
     .header = {0xEC00'0200, 0x0000'0000},
     .want = {.kind = HostPacketKind::HostToTile,
              .size = HostPacketSize::Long,
              .tile = {.tile = 0, .ambiguous = true},
              .tile_address = 0x5'0000,
              .host_offset = 0,
              .bytes = 1024},
     .text = "host-to-tile read, long, tile 0 or 2048, tile address 0x50000, host offset 0x0, "
             "1024 bytes"},
    {.name = "read to the last window unit for tile 4095",
     .header = {0xCFFF'83FF, 0x8000'0001},
     .want = {.kind = HostPacketKind::HostToTile,
              .size = HostPacketSize::Short,
              .tile = {.tile = 2047, .ambiguous = true},
              .tile_address = 0x5'3FE0,
              .host_offset = 0,
              .bytes = 4},
     .text = "host-to-tile read, short, tile 2047 or 4095, tile address 0x53FE0, host offset 0x0, "
             "4 bytes"},
    {.name = "long write of 256 bytes",
     .header = {0xA002'8000, 0x8000'0414},
     .want = {.kind = HostPacketKind::TileToHost,
              .size = HostPacketSize::Long,
              .tile = {.tile = 5, .ambiguous = false},
              .tile_address = std::nullopt,
              .host_offset = 0x1040,
              .bytes = 256},
     .text = "tile-to-host write, long, tile 5, host offset 0x1040, 256 bytes"},
    {.name = "short write of 40 bytes",
     .header = {0x8002'8000, 0x8000'410A},
     .want = {.kind = HostPacketKind::TileToHost,
              .size = HostPacketSize::Short,
              .tile = {.tile = 5, .ambiguous = false},
              .tile_address = std::nullopt,
              .host_offset = 4160,
              .bytes = 40},
     .text = "tile-to-host write, short, tile 5, host offset 0x1040, 40 bytes"},
    {.name = "write of tile 2048 keeps bit 26 as the tile's",
     .header = {0x8400'0000, 0x0000'0001},
     .want = {.kind = HostPacketKind::TileToHost,
              .size = HostPacketSize::Short,
              .tile = {.tile = 2048, .ambiguous = false},
              .tile_address = std::nullopt,
              .host_offset = 0,
              .bytes = 4},
     .text = "tile-to-host write, short, tile 2048, host offset 0x0, 4 bytes"},
    {.name = "short write at the last host offset a short field names",
     .header = {0x8000'0000, 0x7FFF'FFF1},
     .want = {.kind = HostPacketKind::TileToHost,
              .size = HostPacketSize::Short,
              .tile = {.tile = 0, .ambiguous = false},
              .tile_address = std::nullopt,
              .host_offset = 0x1FFF'FFFC,
              .bytes = 4},
     .text = "tile-to-host write, short, tile 0, host offset 0x1FFFFFFC, 4 bytes"},
    {.name = "long write at the top of the host range",
     .header = {0xA7FF'8000, 0xBFFF'FFF1},
     .want = {.kind = HostPacketKind::TileToHost,
              .size = HostPacketSize::Long,
              .tile = {.tile = 4095, .ambiguous = false},
              .tile_address = std::nullopt,
              .host_offset = 0xFFFF'FFC0,
              .bytes = 64},
     .text = "tile-to-host write, long, tile 4095, host offset 0xFFFFFFC0, 64 bytes"},
    {.name = "zero-byte read",
     .header = {0xCC02'8201, 0x8000'0000},
     .want = {.kind = HostPacketKind::ZeroByteRead,
              .size = HostPacketSize::Short,
              .tile = {.tile = 5, .ambiguous = true},
              .tile_address = 0x5'0020,
              .host_offset = 0,
              .bytes = 0},
     .text = "zero-byte read, short, tile 5 or 2053, tile address 0x50020, host offset 0x0, "
             "0 bytes"},
};

// Each row is checked twice, once as a value and once as printed text, so a wrong print is told
// apart from a wrong decode.
TEST(HeaderDecoding, ReadsHandWorkedHeadersBack) {
    for (const DecodeRow& row : decode_rows) {
        SCOPED_TRACE(row.name);
        const auto decoded = decode_host_packet_header(row.header);
        // A row that is refused ends the whole test, because the decoded value is dereferenced on
        // the next line.
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(*decoded, row.want);
        std::ostringstream text;
        text << *decoded;
        EXPECT_EQ(text.str(), row.text);
    }
}

struct RefusedRow {
    std::string_view name;
    // Some rows are one field away from a valid header. A read with length 0 is valid at host
    // offset 0, where it is the zero-byte read, but not with the 0x10 that names offset 4. In the
    // long rows, 0x40000001 holds 0x4000000 units, and times 64 that is 2^32, one past the last
    // 32-bit offset.
    HostPacketHeader header;
};

// Each differs from a header that some builder produces in the way its name says.
constexpr RefusedRow refused_rows[] = {
    {.name = "the two copies of the tile's low bit differ", .header = {0xA002'8000, 0x0000'0414}},
    {.name = "short read of no bytes from a host offset", .header = {0xCC00'0200, 0x0000'0010}},
    {.name = "short write of no bytes", .header = {0x8000'0000, 0x0000'0000}},
    {.name = "short write of no bytes from a host offset", .header = {0x8000'0000, 0x0000'0040}},
    {.name = "long write whose host offset passes 32 bits", .header = {0xA000'0000, 0x4000'0001}},
    {.name = "long read whose host offset passes 32 bits", .header = {0xEC00'0200, 0x4000'0001}},
    {.name = "read without its fixed bit 9", .header = {0xCC00'0000, 0x0000'0001}},
    {.name = "read with a stray bit among its fixed bits", .header = {0xCC00'0600, 0x0000'0001}},
    {.name = "read without the kind's bit 26", .header = {0xC800'0200, 0x0000'0001}},
    {.name = "read with bit 28 set", .header = {0xDC00'0200, 0x0000'0001}},
    {.name = "write with a low bit set", .header = {0x8000'0001, 0x0000'0001}},
    {.name = "write with bit 27 set", .header = {0x8800'0000, 0x0000'0001}},
    {.name = "kind bits 01", .header = {0x4C00'0200, 0x0000'0001}},
    {.name = "the xreq pair", .header = {0x0000'0002, 0x0000'0000}},
    {.name = "the request pair", .header = {0x0000'0001, 0x0000'0000}},
};

TEST(HeaderDecoding, RefusesPairsThatNoBuilderProduces) {
    for (const RefusedRow& row : refused_rows) {
        SCOPED_TRACE(row.name);
        // FailsWith accepts only this exact error, so both a success and a different error count
        // as failures. The check does not end the test, so one run reports all rows that go wrong.
        EXPECT_TRUE(FailsWith(decode_host_packet_header(row.header), DECODING_HOST_PACKET));
    }
}

// A header field read with the test's own masks.
std::uint32_t mask_field(const HostPacketHeader& header, std::string_view name) {
    for (const HeaderFieldMask& field : HEADER_FIELD_MASKS) {
        if (field.name == name) {
            return header_field(header, field);
        }
    }
    // A misspelled name is recorded as a failure instead of passing quietly as a zero field. The
    // fatal gtest macros cannot be used here, because they need a function that returns void.
    ADD_FAILURE() << "no mask named " << name;
    return 0;
}

// The header some builder makes from the fields that the test's masks read out of `header`, if
// one makes exactly `header`: with that the three builders are tried on every reading the fields
// allow (both size classes), independently of the decoder.
std::optional<HostPacketHeader> rebuilt_by_a_builder(const HostPacketHeader& header) {
    // For a read header this gives the higher of the two possible tiles, since bit 26 is set: tile
    // 5 comes out as 2053. That does no harm, as both tiles build the same read header.
    const std::uint32_t tile_value =
        (mask_field(header, "word0 tile >> 1") << 1) | mask_field(header, "word0 tile & 1");
    const auto tile = static_cast<std::uint16_t>(tile_value); // 12 bits at most
    const std::uint32_t tile_address =
        0x5'0000 + (mask_field(header, "word0 exchange address") * 32);
    const std::uint32_t host_units = mask_field(header, "word1 host offset units");
    const std::uint32_t length = mask_field(header, "word1 length units");
    for (const unsigned shift : {2U, 6U}) {
        // Widened before the shift because 0x4000000 units of 64 bytes are 2^32, which would wrap
        // to 0 in 32 bits and make an impossible header look buildable.
        const std::uint64_t host_offset = std::uint64_t{host_units} << shift;
        if (host_offset > 0xFFFF'FFFF) {
            continue;
        }
        // The 4-bit length field cannot hold 16 units, so a long packet of 1024 bytes is written
        // with length 0. In a short packet 0 simply means no bytes.
        const std::uint32_t bytes = shift == 6 && length == 0 ? 1024 : length << shift;
        const auto offset = static_cast<std::uint32_t>(host_offset);
        // The builders may be handed operands they refuse, so each result is tested before it is
        // compared. Comparing both words in full also rules out headers with stray bits, which the
        // masks alone would not notice.
        for (const auto& built : {host_to_tile_packet(tile, tile_address, offset, bytes),
                                  tile_to_host_packet(tile, offset, bytes),
                                  zero_byte_read_packet(tile, tile_address)}) {
            if (built && *built == header) {
                return *built;
            }
        }
    }
    return std::nullopt;
}

// Re-encodes a decoded header with the builder its kind names, for every tile it may name.
void expect_rebuilds(const DecodedHostPacketHeader& decoded, const HostPacketHeader& header) {
    // An ambiguous tile stands for two tiles, and each must rebuild the same words. A header shown
    // as tile 5 or 2053 is built once for 5 and once for 2053.
    std::vector<std::uint16_t> tiles{decoded.tile.tile};
    if (decoded.tile.ambiguous) {
        tiles.push_back(static_cast<std::uint16_t>(decoded.tile.tile + HeaderTile::ALIAS));
    }
    for (const std::uint16_t tile : tiles) {
        // Starts out as an error so that a kind matching none of the cases fails the assertion
        // after the switch.
        std::expected<HostPacketHeader, ExchangeError> rebuilt =
            std::unexpected(DECODING_HOST_PACKET);
        switch (decoded.kind) {
        case HostPacketKind::HostToTile:
            EXPECT_TRUE(decoded.tile_address.has_value());
            // value_or keeps the test going when the address is missing. The expectation above has
            // then already recorded the failure, and nothing reads an empty optional.
            rebuilt = host_to_tile_packet(tile, decoded.tile_address.value_or(0),
                                          decoded.host_offset, decoded.bytes);
            break;
        case HostPacketKind::TileToHost:
            EXPECT_FALSE(decoded.tile_address.has_value());
            rebuilt = tile_to_host_packet(tile, decoded.host_offset, decoded.bytes);
            break;
        case HostPacketKind::ZeroByteRead:
            EXPECT_TRUE(decoded.tile_address.has_value());
            rebuilt = zero_byte_read_packet(tile, decoded.tile_address.value_or(0));
            break;
        }
        // A fatal assertion leaves only this function, not the test that called it. The callers
        // therefore ask HasFailure() after each iteration.
        ASSERT_TRUE(rebuilt.has_value()) << "tile " << tile << ": " << rebuilt.error();
        EXPECT_PRED_FORMAT2(SameHeader, *rebuilt, header);
    }
}

// Draws operands that every builder accepts, weighted towards the ends of their ranges. Each value
// comes from one shared random sequence, so adding, removing or reordering a draw changes all the
// cases after it.
class Operands {
public:
    // Both ends are included, so an index into an array must stop at its size minus one.
    std::uint32_t pick(std::uint32_t low, std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>{low, high}(random_);
    }

    std::uint16_t tile() {
        static constexpr std::uint16_t edges[] = {0, 1, 2047, 2048, 2049, 4095};
        // Half of the draws come from the edge list. It surrounds 2048, where the tile's top bit
        // meets the bit that reads set themselves, and a plain draw from 4096 tiles would seldom
        // land there.
        return pick(0, 1) == 0 ? edges[pick(0, std::size(edges) - 1)]
                               : static_cast<std::uint16_t>(pick(0, 4095)); // below 2^16
    }

    // The exchange address counts units of 32 bytes above 0x50000 and goes up to 511, so the
    // highest address drawn is 0x50000 + 0x3FE0 = 0x53FE0.
    std::uint32_t tile_address() { return 0x5'0000 + (32 * pick(0, 511)); }

    // Short counts from any multiple of 4, long counts from any multiple of 64, up to the top of
    // the range each class can name.
    std::pair<std::uint32_t, std::uint32_t> host_offset_and_bytes() {
        if (pick(0, 1) == 0) {
            // One draw in four may use the whole range, the others stay below 1 MiB. Short counts
            // run from 4 to 60 bytes, so they never reach the 64 at which long packets start.
            const std::uint32_t top = pick(0, 3) == 0 ? 0x1FFF'FFFC : 0x10'0000;
            return {pick(0, top / 4) * 4, 4 * pick(1, 15)};
        }
        const std::uint32_t top = pick(0, 3) == 0 ? 0xFFFF'FFC0 : 0x10'0000;
        // Counts run from 64 to 1024 bytes, and the last of these is the one encoded as length 0.
        // The braces fix the order of the two draws, offset first, which plain function arguments
        // would not.
        return {pick(0, top / 64) * 64, 64 * pick(1, 16)};
    }

private:
    // The fixed seed repeats the same cases on each run with a given standard library, so a
    // failure can be reproduced. Each test makes its own Operands and does not depend on the draws
    // of another.
    std::mt19937 random_{20240611};
};

// Every header a builder accepts decodes to its operands, which the test's masks confirm, and the
// operands build it again.
TEST(HeaderDecoding, BuiltHeadersDecodeToTheirOperands) {
    Operands operands;
    for (int i = 0; i < 4000; ++i) {
        const std::uint16_t tile = operands.tile();
        const std::uint32_t tile_address = operands.tile_address();
        const auto [host_offset, bytes] = operands.host_offset_and_bytes();
        const bool is_long = bytes >= 64;
        SCOPED_TRACE(testing::Message()
                     << "tile " << tile << ", tile address 0x" << std::hex << tile_address
                     << ", host offset 0x" << host_offset << ", bytes 0x" << bytes);
        const auto read = host_to_tile_packet(tile, tile_address, host_offset, bytes);
        const auto write = tile_to_host_packet(tile, host_offset, bytes);
        const auto zero = zero_byte_read_packet(tile, tile_address);
        // All three results are dereferenced in the loop below, so a refusal of valid operands
        // must stop the test here.
        ASSERT_TRUE(read && write && zero);
        for (const auto& [header, kind] : {std::pair{*read, HostPacketKind::HostToTile},
                                           std::pair{*write, HostPacketKind::TileToHost},
                                           std::pair{*zero, HostPacketKind::ZeroByteRead}}) {
            const auto decoded = decode_host_packet_header(header);
            ASSERT_TRUE(decoded.has_value()) << header;
            const bool zero_read = kind == HostPacketKind::ZeroByteRead;
            EXPECT_EQ(decoded->kind, kind);
            // Equality would be wrong here: a read built for tile 2053 decodes as tile 5 with the
            // ambiguous flag, and names() must accept both.
            EXPECT_TRUE(decoded->tile.names(tile)) << decoded->tile;
            EXPECT_EQ(decoded->tile.ambiguous, kind != HostPacketKind::TileToHost);
            EXPECT_EQ(decoded->size,
                      is_long && !zero_read ? HostPacketSize::Long : HostPacketSize::Short);
            EXPECT_EQ(decoded->tile_address, kind == HostPacketKind::TileToHost
                                                 ? std::nullopt
                                                 : std::optional{tile_address});
            // The zero-byte read is built without the drawn offset and count, so it must decode to
            // 0 for both and count as short even when the drawn count is long.
            EXPECT_EQ(decoded->host_offset, zero_read ? 0 : host_offset);
            EXPECT_EQ(decoded->bytes, zero_read ? 0 : bytes);

            // The same fields through the test's masks.
            const unsigned shift = decoded->size == HostPacketSize::Long ? 6 : 2;
            EXPECT_EQ(mask_field(header, "word0 tile & 1"), decoded->tile.tile & 1U);
            EXPECT_EQ(mask_field(header, "word1 tile & 1"), decoded->tile.tile & 1U);
            // The top bit of this field is masked off because a read sets it for its kind and the
            // decoded tile leaves it out. For tile 5 the field of a read is 0x402, and 0x402 &
            // 0x3FF = 2 = 5 >> 1.
            EXPECT_EQ(mask_field(header, "word0 tile >> 1") & 0x3FF,
                      (decoded->tile.tile >> 1) & 0x3FFU);
            EXPECT_EQ(std::uint64_t{mask_field(header, "word1 host offset units")} << shift,
                      decoded->host_offset);
            const std::uint32_t length = mask_field(header, "word1 length units");
            // Mirrors the length rule of long packets: 0 stands for 1024 bytes, and any other
            // value counts units of 64. For example, 4 << 6 = 256.
            EXPECT_EQ(length == 0 && decoded->size == HostPacketSize::Long ? 1024 : length << shift,
                      decoded->bytes);
            if (decoded->tile_address) {
                EXPECT_EQ(0x5'0000 + (mask_field(header, "word0 exchange address") * 32),
                          *decoded->tile_address);
            }
            expect_rebuilds(*decoded, header);
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
}

// A pair decodes exactly when some builder produces it (found with the test's masks, not the
// decoder), and then its fields build it again. The pairs are built headers with one to three bits
// flipped, and arbitrary pairs.
TEST(HeaderDecoding, DecodesExactlyThePairsABuilderProduces) {
    Operands operands;
    int decoded_pairs = 0;
    int refused_pairs = 0;
    for (int i = 0; i < 20000; ++i) {
        HostPacketHeader header{};
        // About one pair in five is arbitrary. The others start from a valid header, because
        // random words alone would seldom come close enough to one to test the finer rules.
        if (operands.pick(0, 4) == 0) {
            header = {operands.pick(0, 0xFFFF'FFFF), operands.pick(0, 0xFFFF'FFFF)};
        } else {
            const std::uint16_t tile = operands.tile();
            const auto [host_offset, bytes] = operands.host_offset_and_bytes();
            const std::uint32_t tile_address = operands.tile_address();
            switch (operands.pick(0, 2)) {
            case 0:
                // The results are dereferenced without a check in all three cases, so Operands
                // must only produce values that the builders accept.
                header = *host_to_tile_packet(tile, tile_address, host_offset, bytes);
                break;
            case 1:
                header = *tile_to_host_packet(tile, host_offset, bytes);
                break;
            default:
                header = *zero_byte_read_packet(tile, tile_address);
            }
            // Zero flips leave the built header as it is, which must decode. Two flips can also
            // hit the same bit and cancel out. Flipping only bit 15 of word0 makes the two copies
            // of the tile's low bit differ, so that pair must be refused.
            for (std::uint32_t flips = operands.pick(0, 3); flips > 0; --flips) {
                std::uint32_t& word = operands.pick(0, 1) == 0 ? header.word0 : header.word1;
                word ^= 1U << operands.pick(0, 31);
            }
        }
        SCOPED_TRACE(testing::Message() << header);
        const auto decoded = decode_host_packet_header(header);
        const std::optional<HostPacketHeader> rebuilt = rebuilt_by_a_builder(header);
        // Either verdict may be right for a given pair, but the decoder and the builders must
        // agree on it. A mismatch ends the test, as the branches below rely on the shared verdict.
        ASSERT_EQ(decoded.has_value(), rebuilt.has_value());
        if (decoded) {
            ++decoded_pairs;
            expect_rebuilds(*decoded, header);
        } else {
            ++refused_pairs;
            EXPECT_EQ(decoded.error(), DECODING_HOST_PACKET);
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    // Guards the generator: both outcomes must be common, or little is checked.
    EXPECT_GT(decoded_pairs, 2000);
    EXPECT_GT(refused_pairs, 2000);
}

} // namespace
} // namespace morv_exchange
