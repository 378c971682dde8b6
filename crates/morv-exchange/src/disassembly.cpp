// SPDX-License-Identifier: Apache-2.0
#include "header_text.hpp"
#include "instruction_text.hpp"
#include "printing.hpp"
#include "program_item_text.hpp"
#include "program_words.hpp"

#include <morv/exchange/disassembly.hpp>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace morv_exchange {
namespace {

// Packets in the area are two words long, so the area is cut, addressed and labelled in steps of
// this size.
constexpr std::size_t PAIR_WORDS = 2;

// Classifies one pair by its bits alone, without regard to its place in the area. `chunk_headers`
// is the caller's running count, which numbers the chunks across calls; pairs must therefore be
// passed in area order.
PacketAreaEntry pair_entry(std::size_t first_word, std::uint32_t word0, std::uint32_t word1,
                           std::size_t& chunk_headers) {
    PacketAreaEntry entry{.first_word = first_word,
                          .words = PAIR_WORDS,
                          .item = ProgramItem::PacketWords,
                          .chunk = 0,
                          .header = std::nullopt};
    // The fixed pairs and the zero pair are matched before the header decoder is tried, so they
    // carry no header. A pair that matches none of them and does not decode stays PacketWords.
    if (word0 == REQUEST_WORD0 && word1 == REQUEST_WORD1) {
        entry.item = ProgramItem::RequestPair;
    } else if (word0 == XREQ_WORD0 && word1 == XREQ_WORD1) {
        entry.item = ProgramItem::XreqPair;
    } else if (word0 == 0 && word1 == 0) {
        entry.item = ProgramItem::ZeroWords;
    } else if (const auto header = decode_host_packet_header({.word0 = word0, .word1 = word1})) {
        entry.header = *header;
        switch (header->kind) {
        case HostPacketKind::HostToTile:
            entry.item = ProgramItem::ReadHeader;
            break;
        case HostPacketKind::TileToHost:
            entry.item = ProgramItem::ChunkHeader;
            // The chunk takes the count before it is raised, and only tile-to-host headers raise
            // it. Chunk headers in pairs 1 and 3 thus become chunks 0 and 1, whatever pair 2
            // holds.
            entry.chunk = chunk_headers++;
            break;
        case HostPacketKind::ZeroByteRead:
            entry.item = ProgramItem::ClosingPacket;
            break;
        }
    }
    return entry;
}

// The packet area as the programs lay it out: two-word packets from its first word on.
std::vector<PacketAreaEntry> packet_area_of(std::span<const std::uint32_t> words) {
    std::vector<PacketAreaEntry> entries;
    // Rounds up to make room for a last lone word: 7 words give (7 + 1) / 2 = 4 entries, three
    // pairs and one single.
    entries.reserve((words.size() + 1) / PAIR_WORDS);
    std::size_t chunk_headers = 0;
    std::size_t first = 0;
    // Adding to `first` rather than subtracting from the size keeps the test right for an empty
    // area, where size() - 1 would wrap.
    for (; first + 1 < words.size(); first += PAIR_WORDS) {
        entries.push_back(pair_entry(first, words[first], words[first + 1], chunk_headers));
    }
    // An odd last word gets an entry of its own, so the entries together cover each word of the
    // area exactly once.
    if (first < words.size()) {
        entries.push_back({.first_word = first,
                           .words = 1,
                           .item = ProgramItem::PacketWords,
                           .chunk = 0,
                           .header = std::nullopt});
    }
    return entries;
}

// Upper-case hexadecimal digits of `value`, without prefix.
std::string hex_digits(std::uint64_t value) {
    // Sixteen digits hold the largest 64-bit value, so the conversion cannot run out of room.
    // to_chars writes no terminating zero, which is why the string is built from the two pointers.
    std::array<char, 16> digits{};
    char* const end = std::to_chars(digits.data(), digits.data() + digits.size(), value, 16).ptr;
    std::string text(digits.data(), end);
    for (char& digit : text) {
        if (digit >= 'a') {
            digit = static_cast<char>(digit - 'a' + 'A'); // still a letter
        }
    }
    return text;
}

// `text` followed by spaces to at least `width` characters.
void write_padded(std::ostream& out, std::string_view text, std::size_t width) {
    out << text;
    // Text at or beyond the width is written whole with no space after it; nothing is cut.
    for (std::size_t pad = text.size(); pad < width; ++pad) {
        out << ' ';
    }
}

// "   50160:  A0000000  ": address right-aligned, then the raw word.
void write_line_start(std::ostream& out, std::uint64_t address, std::uint32_t word) {
    // An address of more than eight digits is printed in full and shifts its line to the right.
    constexpr std::size_t ADDRESS_WIDTH = 8;
    const std::string digits = hex_digits(address);
    for (std::size_t pad = digits.size(); pad < ADDRESS_WIDTH; ++pad) {
        out << ' ';
    }
    out << digits << ":  ";
    const std::string raw = hex_digits(word);
    // The raw word is filled with zeros, not spaces, so that all 32 bits show: 0x1F becomes
    // 0000001F.
    for (std::size_t pad = raw.size(); pad < 8; ++pad) {
        out << '0';
    }
    out << raw << "  ";
}

// The widest mnemonic (put_special_from_m8) and the widest operands (send 0x3F, 0x7, 0x3FFFF),
// each with room for two spaces after it.
constexpr std::size_t MNEMONIC_WIDTH = 21;
// The operands "0x3F, 0x7, 0x3FFFF" take 18 characters, and two spaces make 20.
constexpr std::size_t OPERANDS_WIDTH = 20;

// Writes one instruction line, with a note on what is sent if the instruction is a send. The
// address at its start is the byte offset from the program's first instruction, not a tile
// address.
void write_instruction(std::ostream& out, std::size_t index,
                       const DisassembledInstruction& instruction,
                       std::span<const PacketAreaEntry> area) {
    write_line_start(out, std::uint64_t{index} * 4, instruction.word);
    write_padded(out, mnemonic(instruction.decoded), MNEMONIC_WIDTH);
    // The operands go through a string first because padding needs their length. Without a target
    // they are written unpadded, which leaves no trailing spaces.
    std::ostringstream operands;
    write_operands(operands, instruction.decoded);
    if (!instruction.target) {
        out << operands.view() << '\n';
        return;
    }
    write_padded(out, operands.view(), OPERANDS_WIDTH);
    const SendTarget& target = *instruction.target;
    out << "// ";
    morv_printing::write_decimal(out, target.bytes);
    out << " bytes at ";
    morv_printing::write_hex(out, target.address);
    out << ": ";
    // An unknown target or plain packet words have no entry, so 0 is passed. For chunk data the
    // entry is the header that announced it, which supplies the chunk's number.
    const std::size_t chunk = target.entry ? area[*target.entry].chunk : 0;
    write_item(out, target.item, chunk);
    out << '\n';
}

// Words of a recognised pair are labelled by their position in it, and fields follow only where
// the pair decoded as a header. Plain packet words, including a lone last word, get no position.
void write_packet_word(std::ostream& out, const PacketAreaEntry& entry, std::size_t word_in_entry) {
    if (entry.item == ProgramItem::PacketWords) {
        out << "packet word";
        return;
    }
    write_item(out, entry.item, entry.chunk);
    out << (word_in_entry == 0 ? ", word0" : ", word1");
    if (entry.header) {
        out << ": ";
        if (word_in_entry == 0) {
            write_word0_fields(out, *entry.header);
        } else {
            write_word1_fields(out, *entry.header);
        }
    }
}

} // namespace

// The area is decoded once, and next() then refers to its entries by index. The length is kept in
// words as well, because the number of entries does not tell whether the last one holds one word
// or two.
SendTargets::SendTargets(std::span<const std::uint32_t> packet_words, std::uint32_t packet_address)
    : packet_address_(packet_address), area_words_(packet_words.size()),
      area_(packet_area_of(packet_words)) {}

// What a send moves, taken in program order as the words say it: the bytes that a chunk header
// announces follow it as that chunk's data, wherever they lie; words in the destination of a read
// header that was sent before are the data it delivers; otherwise the range's place tells: one
// pair of the packet area is that pair, other words within the area are packet words, and words
// that run past its edge or lie elsewhere are unknown.
SendTarget SendTargets::next(const SendInstruction& send) {
    // Sends name words, so the address is four times the base, widened first so that the product
    // cannot wrap. A base_word of 0x14000 with count_minus_one 1 gives address 0x50000, 8 bytes
    // and an exclusive end of 0x50008. Each call may change what later calls answer, so every send
    // must be passed once, in program order.
    const std::uint64_t address = std::uint64_t{send.base_word} * 4;
    // At most 64 words.
    const std::uint32_t bytes = (send.count_minus_one + 1) * 4;
    const std::uint64_t end = address + bytes;
    SendTarget target{
        .address = address, .bytes = bytes, .item = ProgramItem::Unknown, .entry = std::nullopt};
    // The address is not compared with the header's; the byte count alone decides. After a header
    // for 128 bytes, two sends of 64 bytes are its data and leave 0, so the next send no longer
    // fits and is judged by its address.
    if (chunk_header_ && bytes <= chunk_bytes_left_) {
        chunk_bytes_left_ -= bytes;
        target.item = ProgramItem::ChunkData;
        target.entry = chunk_header_;
        return target;
    }
    // A send that does not fit ends the chunk even if bytes were still due, so no later send is
    // counted towards it.
    chunk_header_ = std::nullopt;
    // Delivered data is looked for before the area itself, so a read whose destination lies inside
    // the packet area is reported as read data. Among overlapping reads the one sent first wins.
    for (const std::size_t entry : reads_sent_) {
        const auto& read = area_[entry].header;
        const std::uint64_t destination = read ? read->tile_address.value_or(0) : 0;
        // The whole range must lie inside the destination; a partial overlap does not count.
        if (read && address >= destination && end <= destination + read->bytes) {
            target.item = ProgramItem::ReadData;
            target.entry = entry;
            return target;
        }
    }
    const std::uint64_t area_start = packet_address_;
    const std::uint64_t area_end = area_start + (std::uint64_t{area_words_} * 4);
    // A range that crosses either edge of the area stays Unknown and has no entry.
    if (address < area_start || end > area_end) {
        return target;
    }
    const std::uint64_t offset = address - area_start;
    const std::uint64_t pair_bytes = PAIR_WORDS * 4;
    // Only a whole pair on a pair boundary can be named by its entry. Eight bytes from offset 4,
    // for example, cover halves of two pairs and are plain packet words.
    if (offset % pair_bytes != 0 || bytes != pair_bytes) {
        target.item = ProgramItem::PacketWords;
        return target;
    }
    // Below the area's length in words, so it fits in a size_t.
    const auto entry = static_cast<std::size_t>(offset / pair_bytes);
    // The edge test above ensures that this entry is a full pair. With 7 area words the area ends
    // at byte 28, so a pair at offset 24 would end at 32 and has already been left as Unknown.
    target.item = area_[entry].item;
    target.entry = entry;
    // Only a pair that decoded as a header announces a byte count or a destination.
    if (const auto& header = area_[entry].header) {
        // Sending a chunk header opens the chunk for the sends that follow, while sending a read
        // header makes its destination known for the rest of the program. The other kinds leave no
        // trace.
        if (target.item == ProgramItem::ChunkHeader) {
            chunk_header_ = entry;
            chunk_bytes_left_ = header->bytes;
        } else if (target.item == ProgramItem::ReadHeader) {
            reads_sent_.push_back(entry);
        }
    }
    return target;
}

// Decodes the program word by word and resolves its sends against the packet area. The area's
// entries are copied into the result because `targets` ends with this function, and each target's
// entry is an index into that copy.
Disassembly disassemble(const TileToHostProgram& program, std::uint32_t packet_address) {
    SendTargets targets(program.packet_words, packet_address);
    Disassembly disassembly{
        .packet_address = packet_address,
        .instructions = {},
        .packet_words = program.packet_words,
        .packet_area = {targets.packet_area().begin(), targets.packet_area().end()}};
    disassembly.instructions.reserve(program.instructions.size());
    for (const std::uint32_t word : program.instructions) {
        DisassembledInstruction instruction{
            .word = word, .decoded = decode_instruction(word), .target = std::nullopt};
        // Only sends are passed on, in program order as next() needs; other instructions keep an
        // empty target.
        if (const auto* send = std::get_if<SendInstruction>(&instruction.decoded)) {
            instruction.target = targets.next(*send);
        }
        disassembly.instructions.push_back(instruction);
    }
    return disassembly;
}

// Prints the instructions first, then the packet area entry by entry. The targets index into
// packet_area, and the entries index into packet_words, so the three lists must belong to the same
// program.
std::ostream& operator<<(std::ostream& out, const Disassembly& disassembly) {
    out << "instructions:\n";
    for (std::size_t index = 0; index < disassembly.instructions.size(); ++index) {
        write_instruction(out, index, disassembly.instructions[index], disassembly.packet_area);
    }
    out << "\npacket words at ";
    morv_printing::write_hex(out, disassembly.packet_address);
    out << ":\n";
    for (const PacketAreaEntry& entry : disassembly.packet_area) {
        // An entry holds two words, or one for a lone last word. With the packet area at 0x50000,
        // word 1 of the entry whose first_word is 2 has index 3 and prints at 0x5000C.
        for (std::size_t word = 0; word < entry.words; ++word) {
            const std::size_t index = entry.first_word + word;
            write_line_start(out,
                             std::uint64_t{disassembly.packet_address} + (std::uint64_t{index} * 4),
                             disassembly.packet_words[index]);
            write_packet_word(out, entry, word);
            out << '\n';
        }
    }
    return out;
}

} // namespace morv_exchange
