// SPDX-License-Identifier: Apache-2.0
#include "exchange_checks.hpp"

#include <morv/exchange/packet_rules.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <sstream>
#include <string_view>

namespace morv_exchange {
namespace {

// Checks the rules for host packets with tables of boundary cases: which byte counts and offsets
// form a short or a long packet, how offset and length pack into one word, and how a tile number
// is spread over the two route words. The printing tests then fix the text of these types whatever
// number format the stream has. Every refusal expected here is the same host_packet error, so the
// tables do not tell one broken rule from another.
constexpr std::unexpected<ExchangeError> RULES_HOST_PACKET{ExchangeError::host_packet()};

struct SizeRow {
    std::string_view name;
    std::uint32_t host_offset;
    std::uint32_t bytes;
    // Short packets carry 4 to 60 bytes in steps of 4 from an offset divisible by 4. Long ones
    // carry 64 to 1024 bytes in steps of 64, and their offset must be divisible by 64.
    std::expected<HostPacketSize, ExchangeError> want;
};

constexpr SizeRow size_rows[] = {
    {.name = "smallest short", .host_offset = 0, .bytes = 4, .want = HostPacketSize::Short},
    {.name = "largest short", .host_offset = 0, .bytes = 60, .want = HostPacketSize::Short},
    {.name = "short at a 4-byte offset",
     .host_offset = 4,
     .bytes = 60,
     .want = HostPacketSize::Short},
    {.name = "smallest long", .host_offset = 0, .bytes = 64, .want = HostPacketSize::Long},
    {.name = "largest long", .host_offset = 0, .bytes = 1024, .want = HostPacketSize::Long},
    {.name = "no bytes", .host_offset = 0, .bytes = 0, .want = RULES_HOST_PACKET},
    {.name = "short count off the 4-byte grid",
     .host_offset = 0,
     .bytes = 6,
     .want = RULES_HOST_PACKET},
    {.name = "count off the 4-byte grid", .host_offset = 0, .bytes = 62, .want = RULES_HOST_PACKET},
    {.name = "long count off the 64-byte grid at a long offset",
     .host_offset = 64,
     .bytes = 100,
     .want = RULES_HOST_PACKET},
    {.name = "long count off the 64-byte grid",
     .host_offset = 0,
     .bytes = 1028,
     .want = RULES_HOST_PACKET},
    {.name = "more than a long packet", .host_offset = 0, .bytes = 1088, .want = RULES_HOST_PACKET},
    {.name = "offset off the 4-byte grid", .host_offset = 2, .bytes = 8, .want = RULES_HOST_PACKET},
    {.name = "64 bytes not moved to short at offset 4",
     .host_offset = 4,
     .bytes = 64,
     .want = RULES_HOST_PACKET},
    {.name = "64 bytes not moved to short at offset 32",
     .host_offset = 32,
     .bytes = 64,
     .want = RULES_HOST_PACKET},
};

// The size classes do not back each other up: 64 bytes at offset 4 fail the long rule and are
// refused, not treated as a short packet.
TEST(HostPacketSize, AdmitsEachCountOnlyInItsOwnClass) {
    for (const SizeRow& row : size_rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(host_packet_size(row.host_offset, row.bytes), row.want);
    }
}

struct AddressLengthRow {
    std::string_view name;
    std::uint32_t host_offset;
    std::uint32_t bytes;
    // Selects the unit, 4 bytes for short and 64 for long, so the same offset packs differently:
    // 0x1000 becomes 0x400 short units or 0x40 long units.
    HostPacketSize size;
    // The offset in units sits above a 4-bit length in units. A short packet of 60 bytes at 0x1000
    // gives (0x400 << 4) + 15 = 0x400F, while 1024 bytes are 16 long units, which wrap to length
    // 0.
    std::expected<std::uint32_t, ExchangeError> want;
};

constexpr AddressLengthRow address_length_rows[] = {
    {.name = "1024 bytes as length 0",
     .host_offset = 0,
     .bytes = 1024,
     .size = HostPacketSize::Long,
     .want = 0x0},
    {.name = "1024 bytes from page 1",
     .host_offset = 0x1000,
     .bytes = 1024,
     .size = HostPacketSize::Long,
     .want = 0x400},
    {.name = "60 bytes from page 1",
     .host_offset = 0x1000,
     .bytes = 60,
     .size = HostPacketSize::Short,
     .want = 0x400F},
    {.name = "15 long units",
     .host_offset = 0x40,
     .bytes = 960,
     .size = HostPacketSize::Long,
     .want = 0x1F},
    {.name = "one long unit",
     .host_offset = 0,
     .bytes = 64,
     .size = HostPacketSize::Long,
     .want = 0x1},
    {.name = "one short unit",
     .host_offset = 0,
     .bytes = 4,
     .size = HostPacketSize::Short,
     .want = 0x1},
    {.name = "highest short offset",
     .host_offset = 0x1FFF'FFFC,
     .bytes = 4,
     .size = HostPacketSize::Short,
     .want = 0x7FFF'FFF1},
    {.name = "short offset needs bit 31",
     .host_offset = 0x2000'0000,
     .bytes = 4,
     .size = HostPacketSize::Short,
     .want = RULES_HOST_PACKET},
    {.name = "highest long offset",
     .host_offset = 0xFFFF'FFC0,
     .bytes = 64,
     .size = HostPacketSize::Long,
     .want = 0x3FFF'FFF1},
};

// The packed word must stay below bit 31. Short offset 0x20000000 is 0x8000000 units and would set
// that bit, so it is refused. Long offsets cannot get there, as even 0xFFFFFFC0 packs to only
// 0x3FFFFFF1.
TEST(HostAddressLength, PacksHostUnitsAboveLengthUnits) {
    for (const AddressLengthRow& row : address_length_rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(host_address_length(row.host_offset, row.bytes, row.size), row.want);
    }
}

struct RouteRow {
    std::string_view name;
    std::uint16_t tile;
    // The tile number shifted left by 15, so tile 4095 gives 0x7FF8000.
    std::uint32_t word0;
    // Holds only the tile's lowest bit, moved to bit 31: odd tiles give 0x80000000 and even tiles
    // 0.
    std::uint32_t word1;
    // Tiles up to 4095 are valid. The route words are expected for the others as well, because the
    // range check is separate from the routing.
    bool valid;
};

constexpr RouteRow route_rows[] = {
    {.name = "tile 0", .tile = 0, .word0 = 0x0, .word1 = 0x0, .valid = true},
    {.name = "tile 1", .tile = 1, .word0 = 0x8000, .word1 = 0x8000'0000, .valid = true},
    {.name = "tile 2", .tile = 2, .word0 = 0x1'0000, .word1 = 0x0, .valid = true},
    {.name = "tile 2048", .tile = 2048, .word0 = 0x400'0000, .word1 = 0x0, .valid = true},
    {.name = "tile 4095", .tile = 4095, .word0 = 0x7FF'8000, .word1 = 0x8000'0000, .valid = true},
    {.name = "tile 4096, unchecked by the routing",
     .tile = 4096,
     .word0 = 0x800'0000,
     .word1 = 0x0,
     .valid = false},
    {.name = "tile 65535, unchecked and unmasked",
     .tile = 65535,
     .word0 = 0x7FFF'8000,
     .word1 = 0x8000'0000,
     .valid = false},
};

TEST(HostRoute, CarriesTheLowTileBitTwice) {
    for (const RouteRow& row : route_rows) {
        SCOPED_TRACE(row.name);
        // Tile 4096 still yields a word here, with bit 27 set, so nothing in the result shows that
        // the tile is out of range; only validate_host_tile tells.
        EXPECT_EQ(host_route_word0(row.tile), row.word0);
        EXPECT_EQ(host_route_word1(row.tile), row.word1);
        EXPECT_EQ(validate_host_tile(row.tile).has_value(), row.valid);
        if (!row.valid) {
            // The check above sees only that validation failed; this one also requires the
            // host_packet error.
            EXPECT_TRUE(FailsWith(validate_host_tile(row.tile), ExchangeError::host_packet()));
        }
    }
}

TEST(HostPacketPrinting, ShowsWordsInHexWhateverTheStreamFlags) {
    std::ostringstream out;
    // std::hex stays in force for everything that follows, yet bytes must print as 32 and not as
    // 20. The offset given as 4000 has to appear as 0xFA0.
    out << std::hex << HostPacketSize::Short << ' ' << HostPacketSize::Long << ' '
        << HostTransferChunk{.tile_address = 0x5'0000,
                             .host_offset = 4000,
                             .bytes = 32,
                             .header = {.word0 = 0xCC02'8200, .word1 = 0x8000'3E88}};
    EXPECT_EQ(out.str(),
              "Short Long HostTransferChunk{tile_address 0x50000, host_offset 0xFA0, bytes 32, "
              "header HostPacketHeader{word0 0xCC028200, word1 0x80003E88}}");
    std::ostringstream hex_out;
    // With showbase the stream adds its own prefix to nonzero hex numbers, so a printer that wrote
    // 0x and relied on the stream's flags would show it twice. Header words are also padded to
    // eight digits.
    hex_out << std::hex << std::showbase << HostPacketHeader{.word0 = 0x1, .word1 = 0x0};
    EXPECT_EQ(hex_out.str(), "HostPacketHeader{word0 0x00000001, word1 0x00000000}");
}

TEST(HostPacketPrinting, ShowsAByteThatNamesNoSizeInDecimal) {
    std::ostringstream out;
    // The value 26 matches neither size, so the number itself is printed. Under these flags a
    // plain integer would come out as 0x1a.
    out << std::hex << std::showbase << static_cast<HostPacketSize>(26);
    EXPECT_EQ(out.str(), "HostPacketSize(26)");
}

} // namespace
} // namespace morv_exchange
