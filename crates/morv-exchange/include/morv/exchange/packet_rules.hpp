// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// The rules every host packet obeys: its size classes, the host address-length field and the
/// routing bits that name its physical tile.

#include <morv/exchange/error.hpp>

#include <cstdint>
#include <expected>
#include <iosfwd>

namespace morv_exchange {

/// Size of one host page; no host packet crosses a multiple of it.
inline constexpr std::uint32_t HOST_PAGE_BYTES = 4096;
/// Host-to-tile packets name tile addresses that are multiples of this, in units of it.
inline constexpr std::uint32_t HOST_PACKET_ALIGNMENT = 32;
/// The first tile address a host-to-tile header can name. The window [BASE, END) holds 512 units
/// of 32 bytes.
inline constexpr std::uint32_t HOST_EXCHANGE_WINDOW_BASE = 0x50000;
/// One past the last tile address a host-to-tile header can name.
inline constexpr std::uint32_t HOST_EXCHANGE_WINDOW_END = 0x54000;
/// The highest physical tile number a host packet can address.
inline constexpr std::uint16_t HOST_TILE_MAX = 0xFFF;
/// The size in bytes of the host's command word, which a command read's one packet fetches.
inline constexpr std::uint32_t COMMAND_WORD_BYTES = 4;

/// A short packet moves a non-zero multiple of this many bytes from a host offset that is a
/// multiple of it: the unit its header counts in.
inline constexpr std::uint32_t SHORT_PACKET_UNIT_BYTES = 4;
/// The most a short packet moves: 15 units.
inline constexpr std::uint32_t SHORT_PACKET_MAX_BYTES = 60;
/// A long packet moves a non-zero multiple of this many bytes from a host offset that is a
/// multiple of it: the unit its header counts in.
inline constexpr std::uint32_t LONG_PACKET_UNIT_BYTES = 64;
/// The most a long packet moves: 16 units.
inline constexpr std::uint32_t LONG_PACKET_MAX_BYTES = 1024;
/// The largest packet of a host-to-tile plan: the largest long packet.
inline constexpr std::uint32_t HOST_TO_TILE_MAX_PACKET_BYTES = LONG_PACKET_MAX_BYTES;
/// The largest packet of a tile-to-host plan.
inline constexpr std::uint32_t TILE_TO_HOST_MAX_PACKET_BYTES = 256;

/// The two size classes of a host packet.
enum class HostPacketSize : std::uint8_t {
    Short = 0, ///< SHORT_PACKET_UNIT_BYTES to SHORT_PACKET_MAX_BYTES (4 to 60) bytes, as above
    Long = 1,  ///< LONG_PACKET_UNIT_BYTES to LONG_PACKET_MAX_BYTES (64 to 1024) bytes, as above
};

/// The enumerator's name, "Short" or "Long"; any other value as "HostPacketSize(7)".
std::ostream& operator<<(std::ostream& out, HostPacketSize size);

/// The two header words of a host packet.
struct HostPacketHeader {
    /// The first header word: kind, routing bits and, host to tile, the tile address.
    std::uint32_t word0;
    /// The second header word: a routing bit and the host address-length field.
    std::uint32_t word1;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const HostPacketHeader&, const HostPacketHeader&) = default;
};

/// Debug form: `HostPacketHeader{word0 0x..., word1 0x...}`, each word in eight hexadecimal digits.
std::ostream& operator<<(std::ostream& out, const HostPacketHeader& header);

/// The size class that admits `bytes` at `host_offset`; a count is never moved into the other
/// class. HostPacket when neither admits the pair.
[[nodiscard]] std::expected<HostPacketSize, ExchangeError>
host_packet_size(std::uint32_t host_offset, std::uint32_t bytes) noexcept;

/// Bits 0 to 30 of word1: length in units (1024 bytes as 0) and host offset in units. Relies on
/// `size` being what host_packet_size gave for the same pair; HostPacket when the field needs
/// more than 31 bits.
[[nodiscard]] std::expected<std::uint32_t, ExchangeError>
host_address_length(std::uint32_t host_offset, std::uint32_t bytes, HostPacketSize size) noexcept;

/// Routing bits of word0: t >> 1 from bit 16 up, t & 1 at bit 15. The tile is not checked.
[[nodiscard]] std::uint32_t host_route_word0(std::uint16_t physical_tile) noexcept;

/// Routing bit of word1: t & 1 at bit 31. The tile is not checked.
[[nodiscard]] std::uint32_t host_route_word1(std::uint16_t physical_tile) noexcept;

/// HostPacket for a physical tile above HOST_TILE_MAX.
[[nodiscard]] std::expected<void, ExchangeError>
validate_host_tile(std::uint16_t physical_tile) noexcept;

} // namespace morv_exchange
