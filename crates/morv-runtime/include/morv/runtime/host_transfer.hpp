// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// One movement of bytes between a tile's memory and host memory, the kinds that describe it, and
/// the command read that opens each side of a layout.

#include <morv/exchange/packet_rules.hpp>

#include <cstdint>
#include <iosfwd>

namespace morv_runtime {

/// Which way a host transfer moves bytes.
enum class HostDirection : std::uint8_t {
    /// The tile reads the host's 4-byte command word from the command page.
    CommandRead = 0,
    /// Host memory into tile memory.
    ToTile = 1,
    /// Tile memory into host memory.
    ToHost = 2,
};

/// The part that one assembled tile program plays in carrying out a host transfer.
enum class HostProgramRole : std::uint8_t {
    /// The one program that carries out the whole transfer.
    Complete = 0,
    /// A ToHost transfer's coordinator side: its xreq pair alone.
    Coordinator = 1,
    /// A ToHost transfer's source side: headers, data and the closing packet.
    Source = 2,
};

/// Where a command read lands the host's command word in tile memory.
inline constexpr std::uint32_t COMMAND_WORD_ADDRESS = morv_exchange::HOST_EXCHANGE_WINDOW_BASE;
/// The size of the host's command word in bytes: the exchange layer's, which its command read
/// programs fetch.
using morv_exchange::COMMAND_WORD_BYTES;

/// One movement of bytes between one tile's memory and host memory.
struct HostTransfer {
    /// Which way the bytes move.
    HostDirection direction;
    /// The tile whose memory the bytes leave or reach.
    std::uint16_t physical_tile;
    /// Address in the tile's memory of the first byte moved.
    std::uint32_t tile_address;
    /// Offset in host memory of the first byte moved.
    std::uint32_t host_offset;
    /// The number of bytes moved.
    std::uint32_t bytes;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const HostTransfer&, const HostTransfer&) = default;
};

/// The tile fetching the host's command word from `host_offset`.
[[nodiscard]] constexpr HostTransfer command_read_transfer(std::uint32_t host_offset) noexcept {
    return {.direction = HostDirection::CommandRead,
            .physical_tile = 0,
            .tile_address = COMMAND_WORD_ADDRESS,
            .host_offset = host_offset,
            .bytes = COMMAND_WORD_BYTES};
}

/// The enumerator's name, e.g. "ToTile"; any other value as "HostDirection(26)".
std::ostream& operator<<(std::ostream& out, HostDirection direction);

/// The enumerator's name, e.g. "Complete"; any other value as "HostProgramRole(255)".
std::ostream& operator<<(std::ostream& out, HostProgramRole role);

/// Debug form, e.g.
/// `HostTransfer{ToTile, tile 4095, tile_address 0x53FC0, host_offset 0xFC0, bytes 64}`.
std::ostream& operator<<(std::ostream& out, const HostTransfer& transfer);

} // namespace morv_runtime
