// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// The things a host exchange program sends: the pairs of its packet area and the data it sends
/// straight from tile memory.

#include <cstdint>
#include <iosfwd>

namespace morv_exchange {

/// What a run of words of a host exchange program is.
enum class ProgramItem : std::uint8_t {
    RequestPair,   ///< packet words 1 and 0, the first packet of a host read
    ReadHeader,    ///< a host-to-tile header
    XreqPair,      ///< packet words 2 and 0, the coordinator's packet
    ChunkHeader,   ///< the tile-to-host header of one chunk
    ClosingPacket, ///< the zero-byte read after a tile-to-host program's last chunk
    ChunkData,     ///< a chunk's data words, sent from tile memory after its header
    ReadData,      ///< words that a read header of the packet area delivers into tile memory
    ZeroWords,     ///< a pair of zero words
    PacketWords,   ///< other words of the packet area
    Unknown,       ///< words that nothing in the packet area accounts for
};

/// e.g. "xreq pair", "chunk header".
std::ostream& operator<<(std::ostream& out, ProgramItem item);

} // namespace morv_exchange
