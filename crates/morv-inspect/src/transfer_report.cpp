// SPDX-License-Identifier: Apache-2.0
#include "transfer_report.hpp"

#include "json_document.hpp"
#include "laid_out_graph.hpp"
#include "numbers.hpp"
#include "terminal_text.hpp"
#include "text_table.hpp"

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/disassembly.hpp>
#include <morv/exchange/header_decoding.hpp>
#include <morv/exchange/packet_rules.hpp>
#include <morv/exchange/transfer_plan.hpp>
#include <morv/runtime/host_program.hpp>

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>

namespace morv_inspect {

namespace {

using morv_runtime::HostDirection;
using morv_runtime::HostProgramRole;
using morv_runtime::HostTransfer;

// The program at the placement, the command word landing at `command_address`, or why it is
// refused, in one run of its assembler.
std::expected<morv_exchange::TileToHostProgram, morv_runtime::TransferDiagnosis>
assemble_program(const HostTransfer& t, HostProgramRole role,
                 const morv_runtime::ProgramPlacement& placement, std::uint32_t command_address) {
    return morv_runtime::assemble_host_program_diagnosed(
        t, role, placement.packet_address, command_address, placement.zero_read_address);
}

// The diagnosis shown beside a refused program: the refusal's own. A to-tile transfer has only its
// complete program, whose rules are named whatever role was asked for.
std::optional<morv_exchange::Diagnosis>
shown_diagnosis(const morv_runtime::TransferDiagnosis& refusal, const HostTransfer& t,
                HostProgramRole role, const morv_runtime::ProgramPlacement& placement,
                std::uint32_t command_address) {
    // When the role fits the transfer, the refusal already carries the diagnosis of the very
    // program asked for, so nothing is assembled again.
    if (t.direction == HostDirection::ToHost || role == HostProgramRole::Complete) {
        return refusal.exchange;
    }
    // The refusal came from a role this transfer does not have, so the complete program is
    // diagnosed in a second run, with the same three addresses.
    return morv_runtime::diagnose_host_program(t, HostProgramRole::Complete,
                                               placement.packet_address, command_address,
                                               placement.zero_read_address);
}

// Why a role other than complete has no program for a transfer that is not to-host: the diagnosis
// line explain gives; none when the role fits.
std::optional<std::string> role_mismatch(const HostTransfer& t, HostProgramRole role) {
    // A complete program fits every direction and a to-host transfer fits every role, so only the
    // remaining pairs are a mismatch.
    if (role == HostProgramRole::Complete || t.direction == HostDirection::ToHost) {
        return std::nullopt;
    }
    // Built from the direction's and the role's names alone, with no text from the input, so
    // `explain_transfer` prints it without escaping.
    return "a " + std::string(direction_name(t.direction))
           + " transfer has only a complete program, not a " + std::string(role_name(role))
           + " one";
}

// The transfer as the JSON documents name it: how the user named it, its place and its fields.
nlohmann::json chosen_json(const ChosenTransfer& chosen) {
    // Every key is set to null first, so a reader finds the same keys whatever the transfer: one
    // given by its fields keeps all four nulls, and a command read gets a side and an index but
    // keeps both binding keys null.
    nlohmann::json entry = {{"name", chosen.name},
                            {"side", nullptr},
                            {"index", nullptr},
                            {"binding", nullptr},
                            {"binding_name", nullptr}};
    if (const auto& place = chosen.place) {
        entry["side"] = morv_runtime::side_word(place->side);
        entry["index"] = place->index;
        if (place->binding) {
            entry["binding"] = *place->binding;
            entry["binding_name"] = place->binding_name;
        }
    }
    // `update` merges the transfer's own fields into the entry; a key present in both would take
    // the value from `transfer_json`.
    entry.update(transfer_json(chosen.transfer));
    return entry;
}

// A header that does not decode gives the decoder's error in parentheses instead of failing, so
// one such packet does not stop the report of the others. The text is not escaped here; in
// `print_plan` the table escapes it with its other cells.
std::string decoded_header(const morv_exchange::HostTransferChunk& chunk) {
    std::ostringstream header;
    if (const auto decoded = morv_exchange::decode_host_packet_header(chunk.header)) {
        header << *decoded;
    } else {
        header << "(" << decoded.error() << ")";
    }
    return header.str();
}

// Writes the refusal to the report itself; returning false is left to the caller. Both texts may
// quote names from the input, so both are escaped, which also holds each to a single line: a
// newline inside a message is shown as `\x0A`. Without a diagnosis its line is left out.
template <typename Error>
void print_refusal(std::ostream& out, const Error& error,
                   const std::optional<morv_exchange::Diagnosis>& diagnosis) {
    out << "refused: " << escaped_text(error) << '\n';
    if (diagnosis) {
        out << "diagnosis: " << escaped_text(*diagnosis) << '\n';
    }
}

} // namespace

// Addresses and offsets are in hex, the tile and the byte count in decimal. Nothing here is text
// from the input, so callers print the result as it is and escape only the transfer's name beside
// it.
std::string describe(const HostTransfer& transfer) {
    return std::string(direction_name(transfer.direction)) + ", tile "
           + decimal(transfer.physical_tile) + ", tile address " + hex(transfer.tile_address)
           + ", host offset " + hex(transfer.host_offset) + ", " + decimal(transfer.bytes)
           + " bytes";
}

// The line naming the transfer is written before planning, so a refusal below it still shows what
// was refused.
bool print_plan(std::ostream& out, const ChosenTransfer& chosen) {
    const HostTransfer& t = chosen.transfer;
    out << escaped(chosen.name) << ": " << describe(t) << '\n';
    // A command read is one host read of the command word; it is planned as a read.
    const bool to_host = t.direction == HostDirection::ToHost;
    const auto plan = morv_runtime::plan_transfer_diagnosed(t);
    if (!plan) {
        print_refusal(out, plan.error().error, plan.error().exchange);
        return false;
    }
    out << "Host packets: " << plan->size() << " (at most "
        << decimal(to_host ? morv_exchange::TILE_TO_HOST_MAX_PACKET_BYTES
                           : morv_exchange::HOST_TO_TILE_MAX_PACKET_BYTES)
        << " bytes each)\n";
    TextTable table({{"#", TextTable::Align::Right},
                     {"TILE ADDRESS", TextTable::Align::Left},
                     {"HOST OFFSET", TextTable::Align::Left},
                     {"BYTES", TextTable::Align::Right},
                     {"PAGE", TextTable::Align::Right},
                     {"WORD0", TextTable::Align::Left},
                     {"WORD1", TextTable::Align::Left},
                     {"HEADER", TextTable::Align::Left}});
    for (std::size_t i = 0; i < plan->size(); ++i) {
        const auto& chunk = (*plan)[i];
        // Cells match the headings above by position alone, so a column added or moved there must
        // be added or moved here too. PAGE is a whole-number division: every offset from 0 up to
        // one byte short of `HOST_PAGE_BYTES` is page 0, and `HOST_PAGE_BYTES` itself starts page
        // 1.
        table.add_row({decimal(i), hex(chunk.tile_address), hex(chunk.host_offset),
                       decimal(chunk.bytes),
                       decimal(chunk.host_offset / morv_exchange::HOST_PAGE_BYTES),
                       word(chunk.header.word0), word(chunk.header.word1), decoded_header(chunk)});
    }
    table.print(out);
    return true;
}

// Refused programs get the diagnosis from `shown_diagnosis`, which may speak of the complete
// program although the refusal is about the role asked for. `explain_transfer` names the role
// mismatch instead.
bool print_program(std::ostream& out, const ChosenTransfer& chosen, HostProgramRole role,
                   const morv_runtime::ProgramPlacement& placement, std::uint32_t command_address,
                   bool hex_words) {
    const HostTransfer& t = chosen.transfer;
    out << escaped(chosen.name) << ": " << describe(t) << '\n';
    const auto program = assemble_program(t, role, placement, command_address);
    if (!program) {
        print_refusal(out, program.error().error,
                      shown_diagnosis(program.error(), t, role, placement, command_address));
        return false;
    }
    print_program_words(out, *program, role, placement.packet_address, hex_words);
    return true;
}

// Takes a program that is already assembled, so it has no refusal to report. `packet_address` has
// to be the address the program was assembled with, as the listing is labelled from it.
void print_program_words(std::ostream& out, const morv_exchange::TileToHostProgram& program,
                         HostProgramRole role, std::uint32_t packet_address, bool hex_words) {
    out << "Tile program, " << role_name(role) << " role: " << program.instructions.size()
        << " instruction words, " << program.packet_words.size() << " packet words at "
        << hex(packet_address) << '\n';
    if (!hex_words) {
        out << morv_exchange::disassemble(program, packet_address);
        return;
    }
    out << "Instruction words\n";
    for (std::size_t i = 0; i < program.instructions.size(); ++i) {
        // Instructions are labelled by byte offset from the start of the program, four bytes a
        // word: the fourth word, i = 3, is at 0xC.
        out << "  " << hex(4 * i, 4) << "  " << word(program.instructions[i]) << '\n';
    }
    out << "Packet words\n";
    for (std::size_t i = 0; i < program.packet_words.size(); ++i) {
        // Packet words are labelled by tile address instead: with packets at 0x53000, word 2 is at
        // 0x53008. The sum is done in 64 bits, so an address near the top of the 32-bit range does
        // not wrap to 0.
        out << "  " << hex(packet_address + 4 * std::uint64_t{i}, 5) << "  "
            << word(program.packet_words[i]) << '\n';
    }
}

// Sets two keys and leaves the rest of `entry` alone, so it can extend a document already begun;
// `entry` must be an object or null. The words are strings as `word` writes them, not JSON
// numbers.
void add_program_words_json(nlohmann::json& entry,
                            const morv_exchange::TileToHostProgram& program) {
    // Made an array explicitly: a default `json` is null, and a program without words would then
    // give null instead of [].
    nlohmann::json instructions = nlohmann::json::array();
    for (const std::uint32_t instruction : program.instructions) {
        instructions.push_back(word(instruction));
    }
    nlohmann::json packet_words = nlohmann::json::array();
    for (const std::uint32_t packet_word : program.packet_words) {
        packet_words.push_back(word(packet_word));
    }
    entry["instructions"] = std::move(instructions);
    entry["packet_words"] = std::move(packet_words);
}

// The verdict rests on one run of the assembler, and of an accepted program only the word counts
// are printed.
bool explain_transfer(std::ostream& out, const ChosenTransfer& chosen, HostProgramRole role,
                      const morv_runtime::ProgramPlacement& placement,
                      std::uint32_t command_address) {
    const HostTransfer& t = chosen.transfer;
    out << escaped(chosen.name) << ": " << describe(t) << ", " << role_name(role) << " program\n";
    const auto program = assemble_program(t, role, placement, command_address);
    if (program) {
        out << "accepted: " << program->instructions.size() << " instruction words, "
            << program->packet_words.size() << " packet words\n";
        return true;
    }
    // Asked only once the assembler has refused, so this check chooses the diagnosis and never the
    // verdict. A mismatch takes the place of the refusal's own diagnosis.
    if (const auto mismatch = role_mismatch(t, role)) {
        out << "refused: " << escaped_text(program.error().error) << '\n'
            << "diagnosis: " << *mismatch << '\n';
        return false;
    }
    print_refusal(out, program.error().error, program.error().exchange);
    return false;
}

// The document holds either "refusal" or "max_packet_bytes" and "packets", never both, and the
// result is false exactly when it holds "refusal". It is printed in both cases.
bool print_plan_json(std::ostream& out, const ChosenTransfer& chosen) {
    const HostTransfer& t = chosen.transfer;
    nlohmann::json document = json_document("plan");
    document["transfer"] = chosen_json(chosen);
    const auto plan = morv_runtime::plan_transfer_diagnosed(t);
    if (!plan) {
        const auto& exchange = plan.error().exchange;
        // The diagnosis is passed twice, as text and as the structure it came from; both are empty
        // when the refusal has none.
        document["refusal"] = transfer_refusal_json(
            plan.error().error, exchange ? std::optional(text_of(*exchange)) : std::nullopt,
            exchange);
        print_json(out, document);
        return false;
    }
    document["max_packet_bytes"] = t.direction == HostDirection::ToHost
                                       ? morv_exchange::TILE_TO_HOST_MAX_PACKET_BYTES
                                       : morv_exchange::HOST_TO_TILE_MAX_PACKET_BYTES;
    nlohmann::json packets = nlohmann::json::array();
    for (std::size_t i = 0; i < plan->size(); ++i) {
        const auto& chunk = (*plan)[i];
        // Each inner pair starts with a string, which is what makes the library build an object
        // from these braces and not an array of arrays. Index, bytes and page are numbers;
        // addresses and header words are strings.
        packets.push_back({{"index", i},
                           {"tile_address", hex(chunk.tile_address)},
                           {"host_offset", hex(chunk.host_offset)},
                           {"bytes", chunk.bytes},
                           {"page", chunk.host_offset / morv_exchange::HOST_PAGE_BYTES},
                           {"word0", word(chunk.header.word0)},
                           {"word1", word(chunk.header.word1)},
                           {"header", decoded_header(chunk)}});
    }
    document["packets"] = std::move(packets);
    print_json(out, document);
    return true;
}

// Role, placement and command address are recorded before assembling, so a refused document also
// shows what was tried.
bool print_program_json(std::ostream& out, const ChosenTransfer& chosen, HostProgramRole role,
                        const morv_runtime::ProgramPlacement& placement,
                        std::uint32_t command_address) {
    const HostTransfer& t = chosen.transfer;
    nlohmann::json document = json_document("program");
    document["transfer"] = chosen_json(chosen);
    document["role"] = role_name(role);
    document["placement"] = placement_json(placement);
    document["command_address"] = hex(command_address);
    const auto program = assemble_program(t, role, placement, command_address);
    if (!program) {
        // Chosen by the same helper as in `print_program`, so the text and the JSON give the same
        // diagnosis.
        const auto shown = shown_diagnosis(program.error(), t, role, placement, command_address);
        document["refusal"] = transfer_refusal_json(
            program.error().error, shown ? std::optional(text_of(*shown)) : std::nullopt, shown);
        print_json(out, document);
        return false;
    }
    add_program_words_json(document, *program);
    print_json(out, document);
    return true;
}

bool explain_transfer_json(std::ostream& out, const ChosenTransfer& chosen, HostProgramRole role,
                           const morv_runtime::ProgramPlacement& placement,
                           std::uint32_t command_address) {
    const HostTransfer& t = chosen.transfer;
    nlohmann::json document = json_document("explain");
    document["transfer"] = chosen_json(chosen);
    document["role"] = role_name(role);
    const auto program = assemble_program(t, role, placement, command_address);
    if (program) {
        document["instruction_words"] = program->instructions.size();
        // A count here, while `add_program_words_json` puts an array of words under the same key
        // in the "program" document.
        document["packet_words"] = program->packet_words.size();
    } else if (const auto mismatch = role_mismatch(t, role)) {
        // The mismatch is passed as text only, since no exchange diagnosis stands behind it.
        document["refusal"] = transfer_refusal_json(program.error().error, mismatch, std::nullopt);
    } else {
        const auto& exchange = program.error().exchange;
        document["refusal"] = transfer_refusal_json(
            program.error().error, exchange ? std::optional(text_of(*exchange)) : std::nullopt,
            exchange);
    }
    print_json(out, document);
    return program.has_value();
}

} // namespace morv_inspect
