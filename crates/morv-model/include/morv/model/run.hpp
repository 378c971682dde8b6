// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// Running one host exchange program on a tile, as its words say: lay its packet words at its
/// packet address, run its instructions in order, and carry out the stream of words it sends.
///
/// Only the meanings that the encodings have are used. An instruction that is not a send touches
/// no memory: the fixed words, sans, delay and the special registers are carried through without a
/// meaning. A send (in direction 3, the only one the exchange programs use) appends the words it
/// names in the running tile's memory to the tile's outgoing stream, and the stream is carried out
/// packet by packet as its words arrive, so a send sees what an earlier read delivered:
///
/// - a host-to-tile header is a read request: its bytes are copied from host memory at its host
///   offset into the running tile's memory at its tile address;
/// - a tile-to-host header is a write: exactly its byte count of data words follows it, and they
///   land in host memory at its host offset;
/// - the zero-byte read closes the stream: no word may follow it.
///
/// Every header must name the running tile as far as its routing bits can say (a host-to-tile
/// header cannot tell tile t from t + 2048). Three kinds of send carry words that are no header and
/// no data, as the disassembler tells them apart: the request pair and the xreq pair (packet words
/// 1, 0 and 2, 0 of the packet area) and words that a read of the same program delivered, sent on
/// (the command read sends the command word on). They are carried through whole, between packets,
/// with no meaning given to them.

#include <morv/exchange/header_decoding.hpp>
#include <morv/exchange/program_items.hpp>
#include <morv/exchange/tile_programs.hpp>
#include <morv/model/memory.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <vector>

namespace morv_model {

/// What stops a program's run.
enum class RunFault : std::uint8_t {
    /// An instruction word that no encoder and none of the fixed words produce.
    UnknownInstruction,
    /// A send in another direction than the exchange's direction 3.
    SendDirection,
    /// A stream word that is no header where a header must be.
    NoHeader,
    /// The stream ends, or a carried-through item comes, where data words are due.
    DataMissing,
    /// A word after the closing zero-byte read.
    DataAfterClose,
    /// A header whose routing bits cannot name the running tile.
    WrongTile,
    /// A read or a write whose bytes reach past host memory.
    OutsideHostMemory,
};

/// Names the fault, e.g. "no header".
std::ostream& operator<<(std::ostream& out, RunFault fault);

/// Why a program could not be run to its end. Packets carried out before the fault stay carried
/// out: the memories keep what they moved.
struct RunError {
    /// What went wrong.
    RunFault fault;
    /// Index of the instruction (UnknownInstruction, SendDirection) or of the stream word (the
    /// other faults) at fault; for DataMissing, the index at which the missing words were due.
    std::size_t position;
    /// The word at `position`: the instruction, the stream word, or (for a header) its word0; 0
    /// when the stream ended.
    std::uint32_t word;
    /// The tile that ran the program.
    std::uint16_t tile;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const RunError&, const RunError&) = default;
};

/// e.g. "stream word 4 (0x00000000): no header where a header must be".
std::ostream& operator<<(std::ostream& out, const RunError& error);

/// One item of a program's outgoing stream, as it was carried out.
struct StreamItem {
    /// Index of its first word in the stream.
    std::size_t position;
    /// RequestPair, XreqPair, ReadData (carried through), ReadHeader, ChunkHeader, ClosingPacket
    /// (carried out) or ChunkData (the data words of the last ChunkHeader).
    morv_exchange::ProgramItem item;
    /// Its words.
    std::size_t words;
    /// The decoded header of a ReadHeader, ChunkHeader or ClosingPacket.
    std::optional<morv_exchange::DecodedHostPacketHeader> header;

    /// Equal when every field is equal.
    friend bool operator==(const StreamItem&, const StreamItem&) = default;
};

/// e.g. "word 2: read header (host-to-tile read, ...)".
std::ostream& operator<<(std::ostream& out, const StreamItem& item);

/// Lays `program`'s packet words in `memory` from `packet_address` on, each least significant byte
/// first, as run_program does before it runs; returns the end of the words laid.
std::uint64_t lay_packet_words(const morv_exchange::TileToHostProgram& program,
                               std::uint32_t packet_address, TileMemory& memory);

/// Runs `program` on `physical_tile`, whose memory is `memory`, with its packet words laid at
/// `packet_address` first (lay_packet_words); reads and writes go to `host`. Returns the stream's
/// items in order.
[[nodiscard]] std::expected<std::vector<StreamItem>, RunError>
run_program(const morv_exchange::TileToHostProgram& program, std::uint32_t packet_address,
            std::uint16_t physical_tile, TileMemory& memory, HostMemory& host);

} // namespace morv_model
