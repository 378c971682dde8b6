#include "transfer_report.hpp"

#include "laid_out_graph.hpp"
#include "numbers.hpp"
#include "text_table.hpp"

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/disassembly.hpp>
#include <morv/exchange/header_decoding.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <optional>
#include <ostream>
#include <sstream>

namespace morv_inspect {

namespace {

using morv_runtime::HostDirection;
using morv_runtime::HostProgramRole;
using morv_runtime::HostTransfer;

std::string_view role_name(HostProgramRole role) noexcept {
    switch (role) {
    case HostProgramRole::Complete:
        return "complete";
    case HostProgramRole::Coordinator:
        return "coordinator";
    case HostProgramRole::Source:
        return "source";
    }
    return "unknown";
}

// The diagnosis of the operation that assemble_host_program runs for this direction and role.
std::optional<morv_exchange::Diagnosis>
diagnose_program(const HostTransfer& t, HostProgramRole role, const ProgramAddresses& at) {
    switch (t.direction) {
    case HostDirection::CommandRead:
        return morv_exchange::diagnose_host_command_read_program(at.packet, at.command,
                                                                 t.host_offset);
    case HostDirection::ToTile:
        return morv_exchange::diagnose_host_to_tile_program(t.physical_tile, t.tile_address,
                                                            t.host_offset, t.bytes, at.packet);
    case HostDirection::ToHost:
        switch (role) {
        case HostProgramRole::Complete:
            return morv_exchange::diagnose_tile_to_host_program(
                t.physical_tile, t.tile_address, t.host_offset, t.bytes, at.packet, at.zero_read);
        case HostProgramRole::Source:
            return morv_exchange::diagnose_tile_to_host_source_program(
                t.physical_tile, t.tile_address, t.host_offset, t.bytes, at.packet, at.zero_read);
        case HostProgramRole::Coordinator: {
            // The coordinator is assembled for as many headers as the transfer plans to.
            if (auto plan = morv_exchange::diagnose_tile_to_host(t.physical_tile, t.tile_address,
                                                                 t.host_offset, t.bytes)) {
                return plan;
            }
            const auto count = morv_exchange::count_tile_to_host_chunks(
                t.physical_tile, t.tile_address, t.host_offset, t.bytes);
            return morv_exchange::diagnose_tile_to_host_coordinator_program(at.packet,
                                                                            count.value_or(0));
        }
        }
    }
    return std::nullopt;
}

template <typename Error>
void print_refusal(std::ostream& out, const Error& error,
                   const std::optional<morv_exchange::Diagnosis>& diagnosis) {
    out << "refused: " << error << '\n';
    if (diagnosis) {
        out << "diagnosis: " << *diagnosis << '\n';
    }
}

} // namespace

std::string describe(const HostTransfer& transfer) {
    return std::string(direction_name(transfer.direction)) + ", tile "
           + decimal(transfer.physical_tile) + ", tile address " + hex(transfer.tile_address)
           + ", host offset " + hex(transfer.host_offset) + ", " + decimal(transfer.bytes)
           + " bytes";
}

bool print_plan(std::ostream& out, const ChosenTransfer& chosen) {
    const HostTransfer& t = chosen.transfer;
    out << chosen.name << ": " << describe(t) << '\n';
    // A command read is one host read of the command word; it is planned as a read.
    const bool to_host = t.direction == HostDirection::ToHost;
    const auto plan = to_host ? morv_exchange::plan_tile_to_host(t.physical_tile, t.tile_address,
                                                                 t.host_offset, t.bytes)
                              : morv_exchange::plan_host_to_tile(t.physical_tile, t.tile_address,
                                                                 t.host_offset, t.bytes);
    if (!plan) {
        print_refusal(out, plan.error(),
                      to_host ? morv_exchange::diagnose_tile_to_host(
                          t.physical_tile, t.tile_address, t.host_offset, t.bytes)
                              : morv_exchange::diagnose_host_to_tile(
                                  t.physical_tile, t.tile_address, t.host_offset, t.bytes));
        return false;
    }
    out << "Host packets: " << plan->size()
        << (to_host ? " (at most 256 bytes each)\n" : " (at most 1024 bytes each)\n");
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
        std::ostringstream header;
        if (const auto decoded = morv_exchange::decode_host_packet_header(chunk.header)) {
            header << *decoded;
        } else {
            header << "(" << decoded.error() << ")";
        }
        table.add_row({decimal(i), hex(chunk.tile_address), hex(chunk.host_offset),
                       decimal(chunk.bytes),
                       decimal(chunk.host_offset / morv_exchange::HOST_PAGE_BYTES),
                       word(chunk.header.word0), word(chunk.header.word1), header.str()});
    }
    table.print(out);
    return true;
}

bool print_program(std::ostream& out, const ChosenTransfer& chosen, HostProgramRole role,
                   const ProgramAddresses& addresses, bool hex_words) {
    const HostTransfer& t = chosen.transfer;
    out << chosen.name << ": " << describe(t) << '\n';
    const auto program = morv_runtime::assemble_host_program(
        t, role, addresses.packet, addresses.command, addresses.zero_read);
    if (!program) {
        print_refusal(out, program.error(), diagnose_program(t, role, addresses));
        return false;
    }
    out << "Tile program, " << role_name(role) << " role: " << program->instructions.size()
        << " instruction words, " << program->packet_words.size() << " packet words at "
        << hex(addresses.packet) << '\n';
    if (!hex_words) {
        out << morv_exchange::disassemble(*program, addresses.packet);
        return true;
    }
    out << "Instruction words\n";
    for (std::size_t i = 0; i < program->instructions.size(); ++i) {
        out << "  " << hex(4 * i, 4) << "  " << word(program->instructions[i]) << '\n';
    }
    out << "Packet words\n";
    for (std::size_t i = 0; i < program->packet_words.size(); ++i) {
        out << "  " << hex(addresses.packet + 4 * std::uint64_t{i}, 5) << "  "
            << word(program->packet_words[i]) << '\n';
    }
    return true;
}

bool explain_transfer(std::ostream& out, const ChosenTransfer& chosen, HostProgramRole role,
                      const ProgramAddresses& addresses) {
    const HostTransfer& t = chosen.transfer;
    out << chosen.name << ": " << describe(t) << ", " << role_name(role) << " program\n";
    const auto program = morv_runtime::assemble_host_program(
        t, role, addresses.packet, addresses.command, addresses.zero_read);
    if (program) {
        out << "accepted: " << program->instructions.size() << " instruction words, "
            << program->packet_words.size() << " packet words\n";
        return true;
    }
    if (role != HostProgramRole::Complete && t.direction != HostDirection::ToHost) {
        out << "refused: " << program.error() << '\n'
            << "diagnosis: a " << direction_name(t.direction)
            << " transfer has only a complete program, not a " << role_name(role) << " one\n";
        return false;
    }
    print_refusal(out, program.error(), diagnose_program(t, role, addresses));
    return false;
}

} // namespace morv_inspect
