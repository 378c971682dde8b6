// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// A tile program read back: every instruction word decoded, every send matched with what lies in
/// the range it sends, and every packet word with its meaning.

#include <morv/exchange/header_decoding.hpp>
#include <morv/exchange/instruction_decoding.hpp>
#include <morv/exchange/program_items.hpp>
#include <morv/exchange/tile_programs.hpp>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <vector>

namespace morv_exchange {

/// One two-word packet of the packet area (or a last word without a partner) and what it is.
struct PacketAreaEntry {
    /// Index of its first word in the packet words.
    std::size_t first_word;
    /// 2, or 1 for a last word without a partner.
    std::size_t words;
    /// RequestPair, ReadHeader, XreqPair, ChunkHeader, ClosingPacket, ZeroWords or PacketWords.
    ProgramItem item;
    /// ChunkHeader: the chunk's index, counting the area's chunk headers from 0.
    std::size_t chunk;
    /// The decoded header of a ReadHeader, ChunkHeader or ClosingPacket.
    std::optional<DecodedHostPacketHeader> header;

    /// Equal when every field is equal.
    friend bool operator==(const PacketAreaEntry&, const PacketAreaEntry&) = default;
};

/// The range that one send moves and what lies there.
struct SendTarget {
    /// Tile byte address of the first word sent.
    std::uint64_t address;
    /// The bytes sent.
    std::uint32_t bytes;
    /// What lies in the range.
    ProgramItem item;
    /// The packet area entry that accounts for the range: the pair sent, the chunk header whose
    /// data the send carries (ChunkData) or the read header that delivers the words (ReadData).
    /// None for PacketWords and Unknown.
    std::optional<std::size_t> entry;

    /// Equal when every field is equal.
    friend bool operator==(const SendTarget&, const SendTarget&) = default;
};

/// The targets of a program's sends, found one send at a time in program order as disassemble
/// finds them: for a caller that runs the program rather than shows it, with no record kept of
/// every instruction.
class SendTargets {
public:
    /// For a program whose `packet_words` lie at `packet_address`.
    SendTargets(std::span<const std::uint32_t> packet_words, std::uint32_t packet_address);

    /// The target of `send`, the program's next send.
    [[nodiscard]] SendTarget next(const SendInstruction& send);

    /// The packet words, two by two, and what each pair is.
    [[nodiscard]] std::span<const PacketAreaEntry> packet_area() const noexcept { return area_; }

private:
    std::uint32_t packet_address_;
    std::size_t area_words_;
    std::vector<PacketAreaEntry> area_;
    // What the sends so far lead the next one to carry: the rest of the data that the last chunk
    // header sent announced, and the read headers sent, whose data may be sent on.
    std::optional<std::size_t> chunk_header_;
    std::uint32_t chunk_bytes_left_ = 0;
    std::vector<std::size_t> reads_sent_;
};

/// One instruction word of a program read back.
struct DisassembledInstruction {
    /// The raw word.
    std::uint32_t word;
    /// What decode_instruction reads it as.
    DecodedInstruction decoded;
    /// Sends only.
    std::optional<SendTarget> target;

    /// Equal when every field is equal.
    friend bool operator==(const DisassembledInstruction&,
                           const DisassembledInstruction&) = default;
};

/// A whole tile program read back by disassemble.
struct Disassembly {
    /// Tile byte address of the first packet word.
    std::uint32_t packet_address;
    /// Every instruction word, in program order.
    std::vector<DisassembledInstruction> instructions;
    /// The program's packet words, as given.
    std::vector<std::uint32_t> packet_words;
    /// The packet words, two by two, and what each pair is.
    std::vector<PacketAreaEntry> packet_area;

    /// Equal when every field is equal.
    friend bool operator==(const Disassembly&, const Disassembly&) = default;
};

/// Reads `program` back, its packet words lying at `packet_address`. Any words are accepted: a
/// word that no encoder produces is unknown, a send that nothing accounts for moves Unknown.
/// Sends are read in program order: the bytes a chunk header announces follow its send as that
/// chunk's data, and words in the destination of a read header sent earlier are its data, wherever
/// they lie; any other send is known by its place in the packet area.
[[nodiscard]] Disassembly disassemble(const TileToHostProgram& program,
                                      std::uint32_t packet_address);

/// One line per instruction (byte offset in the program, raw word, mnemonic, operands and, for a
/// send, what it moves), then one line per packet word (tile address, raw word, meaning).
std::ostream& operator<<(std::ostream& out, const Disassembly& disassembly);

} // namespace morv_exchange
