// SPDX-License-Identifier: Apache-2.0
#include "binding_text.hpp"
#include "printing.hpp"

#include <morv/exchange/header_decoding.hpp>
#include <morv/runtime/layout_check.hpp>

#include <ostream>
#include <utility>

namespace morv_runtime {
namespace {

using morv_printing::as_decimal;
using morv_printing::as_hex;

// Writes the layout checker's results as text. A whole check goes out one finding to a line; a
// finding gives its severity and rule, what is at fault, its tile and bytes, then a clause chosen
// by rule that prints the other party, and both end in the same byte range form. The printers
// share no state and write straight to the caller's stream, so text already written stays when a
// later part has nothing to add. A value outside an enumeration still prints as something.
const char* role_word(HostProgramRole role) {
    switch (role) {
    case HostProgramRole::Complete:
        return "complete";
    case HostProgramRole::Coordinator:
        return "coordinator";
    case HostProgramRole::Source:
        return "source";
    }
    // Reached only by a value that names no enumerator. The switch has no default, so a compiler
    // that warns on unhandled enumerators can point at a role added without a word here.
    return "unknown";
}

// The range is half-open: the end is the first byte past it. Both are 64 bits wide because a range
// that begins at a 32-bit address can end past 2^32: 0x20 bytes from 0xfffffff0 end at
// 0x100000010.
void write_bytes(std::ostream& out, std::uint64_t begin, std::uint64_t end) {
    out << '[' << as_hex(begin) << ", " << as_hex(end) << ')';
}

} // namespace

std::ostream& operator<<(std::ostream& out, const ProgramDiagnosis& diagnosis) {
    out << side_word(diagnosis.side) << " transfer " << as_decimal(diagnosis.transfer) << " (";
    // The binding is the preferred way to name the transfer, and a slice number is printed only
    // under one, as it has no meaning alone. Without a binding, a command read is named by its
    // kind and anything else by its tile address and size.
    if (diagnosis.binding) {
        write_binding(out, diagnosis.side, *diagnosis.binding, diagnosis.binding_name);
        if (diagnosis.slice) {
            out << ", slice " << as_decimal(*diagnosis.slice);
        }
    } else if (diagnosis.host_transfer.direction == HostDirection::CommandRead) {
        out << "command read";
    } else {
        out << "tile_address " << as_hex(diagnosis.host_transfer.tile_address) << ", "
            << as_decimal(diagnosis.host_transfer.bytes) << " bytes";
    }
    out << ", tile " << as_decimal(diagnosis.host_transfer.physical_tile) << "), "
        << role_word(diagnosis.role) << " program";
    // The exchange layer's diagnosis and the error are tested apart, so either, both or neither
    // may follow.
    if (diagnosis.exchange) {
        out << ": " << *diagnosis.exchange;
    }
    if (diagnosis.error) {
        out << " (error: " << *diagnosis.error << ')';
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, CheckRule rule) {
    switch (rule) {
    case CheckRule::InputOverlap:
        return out << "input-overlap";
    case CheckRule::CommandWord:
        return out << "command-word";
    case CheckRule::PacketWords:
        return out << "packet-words";
    case CheckRule::Program:
        return out << "program";
    case CheckRule::WindowEnd:
        return out << "window-end";
    case CheckRule::OutputOverlap:
        return out << "output-overlap";
    case CheckRule::Placement:
        return out << "placement";
    case CheckRule::TileAlias:
        return out << "tile-alias";
    }
    // A byte that names no enumerator: show the byte.
    return out << "CheckRule(" << as_decimal(std::to_underlying(rule)) << ')';
}

std::ostream& operator<<(std::ostream& out, Severity severity) {
    switch (severity) {
    case Severity::Error:
        return out << "error";
    case Severity::Warning:
        return out << "warning";
    }
    // A byte that names no enumerator: show the byte.
    return out << "Severity(" << as_decimal(std::to_underlying(severity)) << ')';
}

std::ostream& operator<<(std::ostream& out, PartyKind kind) {
    switch (kind) {
    case PartyKind::Slice:
        return out << "slice";
    case PartyKind::CommandWord:
        return out << "command word";
    case PartyKind::PacketWords:
        return out << "packet words";
    case PartyKind::SendReach:
        return out << "send reach";
    case PartyKind::ExchangeRule:
        return out << "exchange rule";
    case PartyKind::WindowEnd:
        return out << "window end";
    }
    // A byte that names no enumerator: show the byte.
    return out << "PartyKind(" << as_decimal(std::to_underlying(kind)) << ')';
}

std::ostream& operator<<(std::ostream& out, const FindingParty& party) {
    switch (party.kind) {
    case PartyKind::Slice:
        // A slice party with no binding or slice number prints 0 for it, since reading an empty
        // optional is undefined; a printed 0 can therefore also mean that none was set.
        write_binding(out, party.side, party.binding.value_or(0), party.binding_name);
        out << ", slice " << as_decimal(party.slice.value_or(0)) << ' ';
        write_bytes(out, party.begin, party.end);
        return out;
    case PartyKind::CommandWord:
        out << "the command word ";
        write_bytes(out, party.begin, party.end);
        return out;
    case PartyKind::PacketWords:
        // Every program of a side lays its words from the same packet address, so the largest
        // covers the rest, and naming its transfer and bytes is enough.
        out << "the packet words of the " << side_word(party.side) << " programs, the largest "
            << side_word(party.side) << " transfer " << as_decimal(party.transfer.value_or(0))
            << "'s ";
        write_bytes(out, party.begin, party.end);
        return out;
    case PartyKind::SendReach:
        // Only `begin` is read here, as a limit and not as the start of a range; the window's end
        // below is printed the same way.
        return out << "the reach of a send, which names tile addresses below "
                   << as_hex(party.begin);
    case PartyKind::ExchangeRule:
        return out << "the exchange layer's rules";
    case PartyKind::WindowEnd:
        return out << "the exchange window's end at " << as_hex(party.begin);
    }
    return out << party.kind;
}

std::ostream& operator<<(std::ostream& out, const LayoutFinding& finding) {
    // Null when the finding carries no program diagnosis, so each use below tests it first.
    const ProgramDiagnosis* program = finding.program();
    out << finding.severity << ' ' << finding.rule << ": ";
    // The order of these tests matters: a placement finding is named as the placement even if it
    // also carries a binding or a program, and a program names the subject only where there is no
    // binding.
    if (finding.rule == CheckRule::Placement) {
        out << "the placement";
    } else if (finding.binding) {
        write_binding(out, finding.side, *finding.binding, finding.binding_name);
        out << ", slice " << as_decimal(finding.slice.value_or(0));
    } else if (program != nullptr) {
        out << side_word(finding.side) << " transfer " << as_decimal(program->transfer)
            << " (command read)";
    } else {
        out << "the command word";
    }
    out << " on tile " << as_decimal(finding.tile) << ", bytes ";
    write_bytes(out, finding.begin, finding.end);
    out << ": ";
    switch (finding.rule) {
    case CheckRule::InputOverlap:
        return out << "other stream bytes land there from " << finding.other;
    case CheckRule::CommandWord:
        return out << "shares bytes with " << finding.other;
    case CheckRule::PacketWords:
        return out << "lies under " << finding.other;
    case CheckRule::Program:
        // With no diagnosis to read the role from, the text falls back to "complete".
        out << "its " << role_word(program != nullptr ? program->role : HostProgramRole::Complete)
            << " program cannot be assembled, against " << finding.other;
        if (program != nullptr && program->exchange) {
            out << ": " << *program->exchange;
        }
        return out;
    case CheckRule::WindowEnd:
        return out << "a host-to-tile packet runs past " << finding.other;
    case CheckRule::OutputOverlap:
        return out << "the same tile bytes go to other stream bytes in " << finding.other;
    case CheckRule::Placement:
        out << "no program it applies to can be assembled, whatever its transfer, against "
            << finding.other;
        if (program != nullptr) {
            // Side and transfer both come from the diagnosis, so that the number is read against
            // the list it indexes.
            out << "; the first, " << side_word(program->side) << " transfer "
                << as_decimal(program->transfer);
            if (program->exchange) {
                out << ": " << *program->exchange;
            }
        }
        return out;
    case CheckRule::TileAlias: {
        // The other tile's number differs in the bit that the header cannot carry.
        const unsigned alias = finding.tile ^ unsigned { morv_exchange::HeaderTile::ALIAS };
        // The exclusive or works from either tile of a pair: with an ALIAS of 2048, tile 5 gives
        // 2053 and tile 2053 gives 5.
        return out << "host-to-tile packet words name tile " << as_decimal(finding.tile)
                   << " and tile " << as_decimal(alias) << " alike, and tile " << as_decimal(alias)
                   << " receives " << finding.other;
    }
    }
    // A rule without a case has already been printed by number in the heading, so the line just
    // ends after the colon.
    return out;
}

std::ostream& operator<<(std::ostream& out, const LayoutCheck& check) {
    // An empty check still writes a line, so a reader can tell it from no output.
    if (check.findings.empty()) {
        return out << "no findings\n";
    }
    // Findings are written in the order they are stored; the newline is added here because a
    // finding writes none itself.
    for (const LayoutFinding& finding : check.findings) {
        out << finding << '\n';
    }
    return out;
}

} // namespace morv_runtime
