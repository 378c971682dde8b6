// SPDX-License-Identifier: Apache-2.0
#include "printing.hpp"

#include <morv/exchange/packet_rules.hpp>
#include <morv/exchange/tile_programs.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <ostream>
#include <utility>

namespace morv_exchange {

using morv_printing::as_decimal;
using morv_printing::as_hex;
using morv_printing::as_word;
using morv_printing::write_word_list;

// Writes the exchange value types as one-line text: the type's name, then each field's name and
// value in braces. Addresses and offsets go through as_hex, byte counts through as_decimal and
// packet words through as_word. Each operator returns the stream it was given, so calls chain and
// one printer can stand inside another.
std::ostream& operator<<(std::ostream& out, HostPacketSize size) {
    switch (size) {
    case HostPacketSize::Short:
        return out << "Short";
    case HostPacketSize::Long:
        return out << "Long";
    }
    // A byte that names no enumerator: show the byte.
    return out << "HostPacketSize(" << as_decimal(std::to_underlying(size)) << ')';
}

std::ostream& operator<<(std::ostream& out, const HostPacketHeader& header) {
    return out << "HostPacketHeader{word0 " << as_word(header.word0) << ", word1 "
               << as_word(header.word1) << '}';
}

// The header is written by the HostPacketHeader printer above, so its text nests and the line ends
// in two closing braces: "header HostPacketHeader{word0 ..., word1 ...}}".
std::ostream& operator<<(std::ostream& out, const HostTransferChunk& chunk) {
    return out << "HostTransferChunk{tile_address " << as_hex(chunk.tile_address)
               << ", host_offset " << as_hex(chunk.host_offset) << ", bytes "
               << as_decimal(chunk.bytes) << ", header " << chunk.header << '}';
}

std::ostream& operator<<(std::ostream& out, const HostChunkRange& range) {
    return out << "HostChunkRange{tile_address " << as_hex(range.tile_address) << ", host_offset "
               << as_hex(range.host_offset) << ", bytes " << as_decimal(range.bytes) << '}';
}

// write_word_list takes the stream as an argument, so the text is written in separate statements
// whose order fixes the order of the fields.
std::ostream& operator<<(std::ostream& out, const TileToHostProgram& program) {
    out << "TileToHostProgram{instructions ";
    write_word_list(out, program.instructions);
    out << ", packet_words ";
    write_word_list(out, program.packet_words);
    return out << '}';
}

} // namespace morv_exchange
