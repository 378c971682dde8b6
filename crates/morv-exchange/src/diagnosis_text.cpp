// SPDX-License-Identifier: Apache-2.0
#include "printing.hpp"
#include "program_item_text.hpp"

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/packet_rules.hpp>

#include <iterator>
#include <ostream>
#include <string_view>
#include <utility>

namespace morv_exchange {
namespace {

using morv_printing::as_decimal;
using morv_printing::as_hex;

// Where the rule broke: the packet, the send, or else the transfer's or the program's arguments.
void write_place(std::ostream& out, const Diagnosis& diagnosis) {
    // A packet wins over a send when a diagnosis holds both. The switch has no default, so a role
    // byte that names no enumerator drops out of it to the send test and then to the place word.
    if (const auto& packet = diagnosis.packet) {
        switch (packet->role) {
        case PacketRole::Chunk:
            out << "chunk " << as_decimal(packet->index) << " (tile address "
                << as_hex(packet->tile_address) << ", host offset " << as_hex(packet->host_offset)
                << ", " << as_decimal(packet->bytes) << " bytes)";
            return;
        // The packet's index is left out here; only its address, offset and size tell where it
        // lies.
        case PacketRole::CommandRead:
            out << "command read header (tile address " << as_hex(packet->tile_address)
                << ", host offset " << as_hex(packet->host_offset) << ", "
                << as_decimal(packet->bytes) << " bytes)";
            return;
        case PacketRole::ClosingPacket:
            out << "closing packet (tile address " << as_hex(packet->tile_address) << ")";
            return;
        }
    }
    // The chunk number goes to write_item along with the item, so that items belonging to a chunk
    // can be told apart.
    if (const auto& send = diagnosis.send) {
        out << "instruction " << as_decimal(send->instruction) << ", the send of the ";
        write_item(out, send->item, send->chunk);
        return;
    }
    // The place word of each row, in the rules' order; a byte that names no rule names no place.
    static constexpr std::string_view places[] = {
#define MORV_DIAGNOSIS_RULE(name, place, error) #place,
#include <morv/exchange/diagnosis_rules.def>
#undef MORV_DIAGNOSIS_RULE
    };
    // The rule's own number is the index, so the rows of the .def file must follow the
    // enumerators' values from 0 without a gap. A row out of step would print another rule's place
    // without any error.
    if (const auto index = std::to_underlying(diagnosis.rule); index < std::size(places)) {
        out << places[index];
    }
}

// The exchange window as a header names it.
void write_window(std::ostream& out) {
    // The window's end is exclusive, so the last address a header can name lies one alignment step
    // below it.
    out << "; a header names " << as_hex(HOST_EXCHANGE_WINDOW_BASE) << " to "
        << as_hex(HOST_EXCHANGE_WINDOW_END - HOST_PACKET_ALIGNMENT) << " in steps of "
        << as_decimal(HOST_PACKET_ALIGNMENT);
}

// Puts the broken rule into words from the diagnosis's value and limit, addresses and offsets in
// hexadecimal, counts in decimal. What `limit` means depends on the rule: a required multiple, a
// highest allowed value, a lower bound or an exclusive end. A byte that names no rule matches no
// case and writes nothing.
void write_rule(std::ostream& out, const Diagnosis& diagnosis) {
    const std::uint64_t value = diagnosis.value;
    const std::uint64_t limit = diagnosis.limit;
    switch (diagnosis.rule) {
    case DiagnosisRule::ZeroBytes:
        // The value is zero by the rule itself, so only the limit, the unit of a transfer's size,
        // is taken from the diagnosis.
        out << "byte count 0: a transfer moves a non-zero multiple of " << as_decimal(limit)
            << " bytes";
        return;
    case DiagnosisRule::BytesAlignment:
        out << "byte count " << as_decimal(value) << " is not a multiple of " << as_decimal(limit);
        return;
    case DiagnosisRule::TileAddressAlignment:
        out << "tile address " << as_hex(value) << " is not a multiple of " << as_decimal(limit);
        return;
    case DiagnosisRule::HostOffsetAlignment:
        out << "host offset " << as_hex(value) << " is not a multiple of " << as_decimal(limit);
        return;
    case DiagnosisRule::TileRange:
        out << "physical tile " << as_decimal(value) << " is above " << as_decimal(limit)
            << ", the highest tile a header can name";
        return;
    case DiagnosisRule::WindowStart:
        out << "tile address " << as_hex(value) << " is below " << as_hex(limit)
            << ", where the exchange window starts";
        write_window(out);
        return;
    // The opening words equal those of TileAddressAlignment; the window text after them shows that
    // a header's address grid was missed.
    case DiagnosisRule::WindowGrid:
        out << "tile address " << as_hex(value) << " is not a multiple of " << as_decimal(limit);
        write_window(out);
        return;
    case DiagnosisRule::WindowEnd:
        out << "tile address " << as_hex(value) << " is at or past " << as_hex(limit)
            << ", where the exchange window ends";
        write_window(out);
        return;
    // No single bound describes this refusal, so the limit is not printed and both packet sizes
    // are spelled out from the constants. The host offset matters because each size also needs the
    // offset on its own unit.
    case DiagnosisRule::SizeClass:
        out << "no packet size admits " << as_decimal(value)
            << " bytes at this host offset: a short packet moves "
            << as_decimal(SHORT_PACKET_UNIT_BYTES) << " to " << as_decimal(SHORT_PACKET_MAX_BYTES)
            << " bytes in steps of " << as_decimal(SHORT_PACKET_UNIT_BYTES)
            << " from a multiple of " << as_decimal(SHORT_PACKET_UNIT_BYTES) << ", a long packet "
            << as_decimal(LONG_PACKET_UNIT_BYTES) << " to " << as_decimal(LONG_PACKET_MAX_BYTES)
            << " bytes in steps of " << as_decimal(LONG_PACKET_UNIT_BYTES) << " from a multiple of "
            << as_decimal(LONG_PACKET_UNIT_BYTES);
        return;
    case DiagnosisRule::ShortHostOffset:
        out << "host offset " << as_hex(value) << " is past " << as_hex(limit)
            << ", the last host offset a short packet can name";
        return;
    // "It" is the packet that write_place named before the colon. The value is kept in 64 bits, so
    // a sum past the 32-bit range prints in full instead of wrapped.
    case DiagnosisRule::TileAddressWraps:
        out << "the tile address after it, " << as_hex(value) << ", is past " << as_hex(limit);
        return;
    case DiagnosisRule::HostOffsetWraps:
        out << "the host offset after it, " << as_hex(value) << ", is past " << as_hex(limit);
        return;
    case DiagnosisRule::PacketCount:
        out << "the transfer takes " << as_decimal(value)
            << " packets; a host-to-tile program fetches exactly " << as_decimal(limit);
        return;
    case DiagnosisRule::PacketAddressAlignment:
        out << "packet address " << as_hex(value) << " is not a multiple of " << as_decimal(limit);
        return;
    // The value is the header count, not the address that went too far, so the text gives the
    // formula. For example, a header count of 2 puts the pair 8 * (2 + 1) = 24 bytes after the
    // packet address.
    case DiagnosisRule::XreqAddressWraps:
        out << "header count " << as_decimal(value)
            << " puts the xreq pair (packet address + 8 * (header count + 1)) past "
            << as_hex(limit);
        return;
    // "It" is the instruction that write_place named. The limit is exclusive here: an address
    // equal to it is already out of reach.
    case DiagnosisRule::SendReach:
        out << "it sends from tile address " << as_hex(value) << "; a send names only words below "
            << as_hex(limit);
        return;
    }
}

} // namespace

std::ostream& operator<<(std::ostream& out, DiagnosisRule rule) {
    switch (rule) {
// Each row of the .def file becomes one case that returns the row's name, so a new rule prints
// correctly without a change here.
#define MORV_DIAGNOSIS_RULE(name, place, error)                                                    \
    case DiagnosisRule::name:                                                                      \
        return out << #name;
#include <morv/exchange/diagnosis_rules.def>
#undef MORV_DIAGNOSIS_RULE
    }
    // A byte that names no enumerator: show the byte.
    out << "DiagnosisRule(";
    morv_printing::write_decimal(out, std::to_underlying(rule));
    return out << ')';
}

// The place comes first because several rule texts refer back to it, as in "closing packet (tile
// address ...): tile address ... is below ...". No newline is written; the caller ends the line.
std::ostream& operator<<(std::ostream& out, const Diagnosis& diagnosis) {
    write_place(out, diagnosis);
    out << ": ";
    write_rule(out, diagnosis);
    return out;
}

} // namespace morv_exchange
