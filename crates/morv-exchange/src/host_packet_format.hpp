// SPDX-License-Identifier: Apache-2.0
#pragma once

// Bit layouts of the host packet header words, the size limits that follow from them, and the
// composition of a header from checked operands, written inline so that the planner's loop builds
// headers without a call each. The rules that decide a header are in header_rules.hpp.

#include "bit_field.hpp"

#include <morv/exchange/packet_rules.hpp>

#include <bit>
#include <cstdint>
#include <optional>

namespace morv_exchange {

// Routing bits of physical tile t in word0, the same in every packet kind.
namespace route_word0 {
using tile_high = Field<26, 16>; // t >> 1
using tile_low = Field<15, 15>;  // t & 1
} // namespace route_word0

// word0 of a host-to-tile header (and of the zero-byte read, which is always short):
//   31..26  1 1 s 0 1 1   kind; s is the size class; bit 26 is fixed, so for tiles 2048 to
//                         4095 the top routing bit lands on a bit that is set anyway
//   26..16  t >> 1
//   15      t & 1
//   14..9   0 0 0 0 0 1
//   8..0    exchange address: (tile address - HOST_EXCHANGE_WINDOW_BASE) / 32
namespace host_to_tile_word0 {
using kind = Field<31, 26>;
using size_class = Field<29, 29>;
using tile_high = route_word0::tile_high;
using tile_low = route_word0::tile_low;
using fixed = Field<14, 9>;
using exchange_address = Field<8, 0>;

inline constexpr std::uint32_t SHORT_OPCODE = 0xCC00'0200;
inline constexpr std::uint32_t LONG_OPCODE = 0xEC00'0200;

// The one bit that the kind and the tile share. The kind sets it, so the header cannot show
// whether the tile's own bit there is set: tiles t and t + 2048 get the same header.
using shared_tile_bit = Field<26, 26>;

static_assert(covered_bits<kind, tile_high, tile_low, fixed, exchange_address>() == 0xFFFF'FFFF);
static_assert(overlapping_bits<kind, tile_high, tile_low, fixed, exchange_address>()
              == shared_tile_bit::mask);
static_assert(lies_within<kind, fixed>(SHORT_OPCODE) && lies_within<kind, fixed>(LONG_OPCODE));
static_assert((SHORT_OPCODE ^ LONG_OPCODE) == size_class::mask);
// The window holds exactly as many 32-byte units as the exchange address can name.
static_assert((HOST_EXCHANGE_WINDOW_END - HOST_EXCHANGE_WINDOW_BASE) / HOST_PACKET_ALIGNMENT
              == exchange_address::max + 1);
} // namespace host_to_tile_word0

// word0 of a tile-to-host header:
//   31..27  1 0 s 0 0     kind; s is the size class
//   26..16  t >> 1
//   15      t & 1
//   14..0   0
namespace tile_to_host_word0 {
using kind = Field<31, 27>;
using size_class = Field<29, 29>;
using tile_high = route_word0::tile_high;
using tile_low = route_word0::tile_low;
using fixed = Field<14, 0>;

inline constexpr std::uint32_t SHORT_OPCODE = 0x8000'0000;
inline constexpr std::uint32_t LONG_OPCODE = 0xA000'0000;

static_assert(tiles_word<kind, tile_high, tile_low, fixed>());
static_assert(lies_within<kind>(SHORT_OPCODE) && lies_within<kind>(LONG_OPCODE));
static_assert((SHORT_OPCODE ^ LONG_OPCODE) == size_class::mask);
} // namespace tile_to_host_word0

// word1 of every header:
//   31      t & 1
//   30..4   host offset in length units  } together the host address-length field
//   3..0    length in units              }
namespace header_word1 {
using tile_low = Field<31, 31>;
using host_units = Field<30, 4>;
using length_units = Field<3, 0>;
using address_length = Field<30, 0>;

static_assert(tiles_word<tile_low, host_units, length_units>());
static_assert(address_length::mask == covered_bits<host_units, length_units>());
} // namespace header_word1

// Size classes. A short packet moves 1 to 15 units of 4 bytes; a long packet 1 to 16 units of 64
// bytes, 16 units written as length 0. The public limits are what the length field holds.
inline constexpr std::uint32_t SHORT_UNIT_BYTES = SHORT_PACKET_UNIT_BYTES;
inline constexpr std::uint32_t LONG_UNIT_BYTES = LONG_PACKET_UNIT_BYTES;
static_assert(std::has_single_bit(SHORT_UNIT_BYTES) && std::has_single_bit(LONG_UNIT_BYTES));
// A count of trailing zeros of a 32-bit word is 0 to 32, never negative.
inline constexpr auto SHORT_UNIT_SHIFT = static_cast<unsigned>(std::countr_zero(SHORT_UNIT_BYTES));
inline constexpr auto LONG_UNIT_SHIFT = static_cast<unsigned>(std::countr_zero(LONG_UNIT_BYTES));
inline constexpr std::uint32_t SHORT_MAX_BYTES = SHORT_PACKET_MAX_BYTES;
inline constexpr std::uint32_t LONG_MAX_BYTES = LONG_PACKET_MAX_BYTES;
static_assert(SHORT_MAX_BYTES == header_word1::length_units::max << SHORT_UNIT_SHIFT);
static_assert(LONG_MAX_BYTES == (header_word1::length_units::max + 1) << LONG_UNIT_SHIFT);

[[nodiscard]] constexpr unsigned unit_shift(HostPacketSize size) noexcept {
    return size == HostPacketSize::Short ? SHORT_UNIT_SHIFT : LONG_UNIT_SHIFT;
}

// Whether headers can name `physical_tile`.
[[nodiscard]] constexpr bool is_host_tile(std::uint16_t physical_tile) noexcept {
    return physical_tile <= HOST_TILE_MAX;
}

// The size class that admits `bytes` at `host_offset`, if any; a count is never moved into the
// other class.
[[nodiscard]] constexpr std::optional<HostPacketSize> size_class_of(std::uint32_t host_offset,
                                                                    std::uint32_t bytes) noexcept {
    if (bytes >= SHORT_UNIT_BYTES && bytes <= SHORT_MAX_BYTES && host_offset % SHORT_UNIT_BYTES == 0
        && bytes % SHORT_UNIT_BYTES == 0) {
        return HostPacketSize::Short;
    }
    if (bytes >= LONG_UNIT_BYTES && bytes <= LONG_MAX_BYTES && host_offset % LONG_UNIT_BYTES == 0
        && bytes % LONG_UNIT_BYTES == 0) {
        return HostPacketSize::Long;
    }
    return std::nullopt;
}

// The exchange address of a tile address that check_window admits.
[[nodiscard]] constexpr std::uint32_t exchange_unit(std::uint32_t tile_address) noexcept {
    return (tile_address - HOST_EXCHANGE_WINDOW_BASE) / HOST_PACKET_ALIGNMENT;
}

// The header words, composed from operands that their builders have checked. The header builders
// (header_rules.hpp) and the planner's runs of long packets both compose through these, so their
// words agree.

[[nodiscard]] constexpr std::uint32_t route_bits_word0(std::uint16_t physical_tile) noexcept {
    namespace format = route_word0;
    const std::uint32_t tile = physical_tile;
    return format::tile_high::put(tile >> 1) | format::tile_low::put(tile & 1);
}

[[nodiscard]] constexpr std::uint32_t route_bits_word1(std::uint16_t physical_tile) noexcept {
    const std::uint32_t tile = physical_tile;
    return header_word1::tile_low::put(tile & 1);
}

// The address-length field of `bytes` at `host_offset` in the size class that admits them, placed
// in 64 bits so that a host offset too large for the field is seen (address_length::fits), not
// cut off.
[[nodiscard]] constexpr std::uint64_t
address_length_bits(std::uint32_t host_offset, std::uint32_t bytes, HostPacketSize size) noexcept {
    const unsigned shift = unit_shift(size);
    // Sixteen long units do not fit the 4-bit length: 1024 bytes are written as 0.
    const std::uint32_t length =
        size == HostPacketSize::Long && bytes == LONG_MAX_BYTES ? 0 : bytes >> shift;
    return header_word1::host_units::put(std::uint64_t{host_offset >> shift}) | length;
}

// The address-length field, if it fits its 31 bits.
[[nodiscard]] constexpr std::optional<std::uint32_t>
address_length_of(std::uint32_t host_offset, std::uint32_t bytes, HostPacketSize size) noexcept {
    const std::uint64_t field = address_length_bits(host_offset, bytes, size);
    if (!header_word1::address_length::fits(field)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(field); // at most 31 bits, tested just above
}

// Every host offset has a long address-length field: only short packets reach past 31 bits.
static_assert(header_word1::address_length::fits(
    address_length_bits(0xFFFF'FFC0, LONG_MAX_BYTES - LONG_UNIT_BYTES, HostPacketSize::Long)));

[[nodiscard]] constexpr HostPacketHeader
host_to_tile_header(std::uint16_t physical_tile, std::uint32_t exchange_address,
                    HostPacketSize size, std::uint32_t address_length) noexcept {
    namespace format = host_to_tile_word0;
    const std::uint32_t opcode =
        size == HostPacketSize::Short ? format::SHORT_OPCODE : format::LONG_OPCODE;
    return {.word0 = opcode | route_bits_word0(physical_tile)
                     | format::exchange_address::put(exchange_address),
            .word1 = route_bits_word1(physical_tile) | address_length};
}

[[nodiscard]] constexpr HostPacketHeader
tile_to_host_header(std::uint16_t physical_tile, HostPacketSize size,
                    std::uint32_t address_length) noexcept {
    namespace format = tile_to_host_word0;
    const std::uint32_t opcode =
        size == HostPacketSize::Short ? format::SHORT_OPCODE : format::LONG_OPCODE;
    return {.word0 = opcode | route_bits_word0(physical_tile),
            .word1 = route_bits_word1(physical_tile) | address_length};
}

} // namespace morv_exchange
