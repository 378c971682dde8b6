// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// Host packet headers read back into what their builders were given.

#include <morv/exchange/error.hpp>
#include <morv/exchange/packet_rules.hpp>

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>

namespace morv_exchange {

/// Which builder made a header.
enum class HostPacketKind : std::uint8_t {
    HostToTile,   ///< host_to_tile_packet: a read of host memory into the tile's exchange window
    TileToHost,   ///< tile_to_host_packet: a write of tile memory into host memory
    ZeroByteRead, ///< zero_byte_read_packet: a short read of nothing
};

/// e.g. "host-to-tile read", "tile-to-host write", "zero-byte read".
std::ostream& operator<<(std::ostream& out, HostPacketKind kind);

/// The physical tile a header names, as far as its bits tell. Host-to-tile headers (zero-byte reads
/// among them) name tile t and tile t + ALIAS alike: the kind's fixed bits cover the tile's bit 11.
struct HeaderTile {
    /// The distance between the two tiles that an ambiguous header names: bit 11.
    static constexpr std::uint16_t ALIAS = 2048;

    /// The tile; when `ambiguous`, the lower of the two, with bit 11 clear.
    std::uint16_t tile;
    /// The header names tile + ALIAS just as well.
    bool ambiguous;

    /// Whether the header may name `physical_tile`.
    [[nodiscard]] constexpr bool names(std::uint16_t physical_tile) const noexcept {
        return physical_tile == tile || (ambiguous && physical_tile == tile + ALIAS);
    }

    /// Equal when every field is equal.
    friend constexpr bool operator==(const HeaderTile&, const HeaderTile&) = default;
};

/// "5", or "5 or 2053" when ambiguous.
std::ostream& operator<<(std::ostream& out, const HeaderTile& tile);

/// A header's fields: with `kind` they are the arguments of the builder that made it.
struct DecodedHostPacketHeader {
    /// The builder that made the header.
    HostPacketKind kind;
    /// The header's size class.
    HostPacketSize size;
    /// The physical tile the header names.
    HeaderTile tile;
    /// Where the packet lands: host-to-tile headers and zero-byte reads only.
    std::optional<std::uint32_t> tile_address;
    /// 0 in a zero-byte read.
    std::uint32_t host_offset;
    /// 0 in a zero-byte read.
    std::uint32_t bytes;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const DecodedHostPacketHeader&,
                                     const DecodedHostPacketHeader&) = default;
};

/// e.g. "tile-to-host write, long, tile 5, host offset 0x1040, 256 bytes".
std::ostream& operator<<(std::ostream& out, const DecodedHostPacketHeader& header);

/// The fields of a header, or HostPacket for a pair of words that no header builder produces.
[[nodiscard]] std::expected<DecodedHostPacketHeader, ExchangeError>
decode_host_packet_header(const HostPacketHeader& header) noexcept;

} // namespace morv_exchange
