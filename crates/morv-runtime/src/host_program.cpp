// SPDX-License-Identifier: Apache-2.0
#include "host_program_verdict.hpp"

#include <morv/exchange/checked.hpp>
#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/error.hpp>
#include <morv/exchange/tile_programs.hpp>
#include <morv/exchange/transfer_plan.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace morv_runtime {
namespace {

using morv_exchange::ExchangeError;
using morv_exchange::TileToHostProgram;

constexpr morv_exchange::StaticText ROLE_MISMATCH =
    "host program role does not match transfer direction";

using morv_exchange::Yield;

TransferDiagnosis refused_by_exchange(const morv_exchange::Diagnosis& diagnosis) {
    return {.error = Error::exchange(diagnosis.error), .exchange = diagnosis};
}

template <typename T>
std::expected<T, TransferDiagnosis> passed_on(std::expected<T, morv_exchange::Diagnosis> result) {
    if (!result) {
        return std::unexpected(refused_by_exchange(result.error()));
    }
    return std::move(*result);
}

std::unexpected<TransferDiagnosis> role_mismatch() {
    return std::unexpected(
        TransferDiagnosis{.error = Error::fixed(ROLE_MISMATCH), .exchange = std::nullopt});
}

// A direction byte that names none: no planner fits it.
std::unexpected<TransferDiagnosis> no_direction() {
    return std::unexpected(TransferDiagnosis{.error = Error::exchange(ExchangeError::host_packet()),
                                             .exchange = std::nullopt});
}

struct Addresses {
    std::uint32_t packet;
    std::uint32_t command;
    std::uint32_t zero_read;
};

// A placement's addresses, with the command word where the runtime always puts it.
constexpr Addresses addresses_of(const ProgramPlacement& placement) noexcept {
    return {.packet = placement.packet_address,
            .command = ProgramPlacement::command_address,
            .zero_read = placement.zero_read_address};
}

// The exchange assembler that plays a role for a transfer of a direction.
enum class Assembler : std::uint8_t {
    CommandRead, // the command word lands at the command address
    HostToTile,
    TileToHost,  // the complete program
    Coordinator, // knows the transfer only by its number of packet headers
    Source,
    None, // the role does not fit the direction, or a byte names neither
};

// The one choice of exchange assembler by direction and role.
constexpr Assembler assembler_for(HostDirection direction, HostProgramRole role) noexcept {
    switch (direction) {
    case HostDirection::CommandRead:
        return role == HostProgramRole::Complete ? Assembler::CommandRead : Assembler::None;
    case HostDirection::ToTile:
        return role == HostProgramRole::Complete ? Assembler::HostToTile : Assembler::None;
    case HostDirection::ToHost:
        switch (role) {
        case HostProgramRole::Complete:
            return Assembler::TileToHost;
        case HostProgramRole::Coordinator:
            return Assembler::Coordinator;
        case HostProgramRole::Source:
            return Assembler::Source;
        }
        return Assembler::None;
    }
    return Assembler::None;
}

// The coordinator's header count: counting runs the planner's own loop, so it refuses exactly as
// planning would.
std::expected<std::size_t, morv_exchange::Diagnosis> header_count(const HostTransfer& t) noexcept {
    return morv_exchange::count_tile_to_host_chunks_diagnosed(t.physical_tile, t.tile_address,
                                                              t.host_offset, t.bytes);
}

std::expected<TileToHostProgram, TransferDiagnosis>
assemble(const HostTransfer& t, HostProgramRole role, Addresses at, Yield yield) {
    // A command read's own tile address and byte count play no part.
    switch (assembler_for(t.direction, role)) {
    case Assembler::CommandRead:
        return passed_on(morv_exchange::assemble_host_command_read_program_diagnosed(
            at.packet, at.command, t.host_offset, yield));
    case Assembler::HostToTile:
        return passed_on(morv_exchange::assemble_host_to_tile_program_diagnosed(
            t.physical_tile, t.tile_address, t.host_offset, t.bytes, at.packet, yield));
    case Assembler::TileToHost:
        return passed_on(morv_exchange::assemble_tile_to_host_program_diagnosed(
            t.physical_tile, t.tile_address, t.host_offset, t.bytes, at.packet, at.zero_read,
            yield));
    case Assembler::Coordinator: {
        const auto headers = header_count(t);
        if (!headers) {
            return std::unexpected(refused_by_exchange(headers.error()));
        }
        return passed_on(morv_exchange::assemble_tile_to_host_coordinator_program_diagnosed(
            at.packet, *headers, yield));
    }
    case Assembler::Source:
        return passed_on(morv_exchange::assemble_tile_to_host_source_program_diagnosed(
            t.physical_tile, t.tile_address, t.host_offset, t.bytes, at.packet, at.zero_read,
            yield));
    case Assembler::None:
        break;
    }
    return role_mismatch();
}

// An exchange assembler's refusal narrowed as assemble_host_program narrows it.
std::expected<void, Error> narrowed(std::expected<void, morv_exchange::Diagnosis> appended) {
    if (!appended) {
        return std::unexpected(Error::exchange(appended.error().error));
    }
    return {};
}

// The same choice as `assemble`, the words appended to the lists and the refusal narrowed as
// assemble_host_program narrows it.
std::expected<void, Error> append(std::vector<std::uint32_t>& instructions,
                                  std::vector<std::uint32_t>& packet_words, const HostTransfer& t,
                                  HostProgramRole role, Addresses at) {
    switch (assembler_for(t.direction, role)) {
    case Assembler::CommandRead:
        return narrowed(morv_exchange::assemble_host_command_read_program_into(
            instructions, packet_words, at.packet, at.command, t.host_offset));
    case Assembler::HostToTile:
        return narrowed(morv_exchange::assemble_host_to_tile_program_into(
            instructions, packet_words, t.physical_tile, t.tile_address, t.host_offset, t.bytes,
            at.packet));
    case Assembler::TileToHost:
        return narrowed(morv_exchange::assemble_tile_to_host_program_into(
            instructions, packet_words, t.physical_tile, t.tile_address, t.host_offset, t.bytes,
            at.packet, at.zero_read));
    case Assembler::Coordinator: {
        const auto headers = header_count(t);
        if (!headers) {
            return std::unexpected(Error::exchange(headers.error().error));
        }
        return narrowed(morv_exchange::assemble_tile_to_host_coordinator_program_into(
            instructions, packet_words, at.packet, *headers));
    }
    case Assembler::Source:
        return narrowed(morv_exchange::assemble_tile_to_host_source_program_into(
            instructions, packet_words, t.physical_tile, t.tile_address, t.host_offset, t.bytes,
            at.packet, at.zero_read));
    case Assembler::None:
        break;
    }
    return std::unexpected(Error::fixed(ROLE_MISMATCH));
}

// The why alone of the same choice, from the exchange layer's runs that build no word; none for a
// role that does not fit, whose error is the whole story.
std::optional<morv_exchange::Diagnosis> why_refused(const HostTransfer& t, HostProgramRole role,
                                                    Addresses at) {
    switch (assembler_for(t.direction, role)) {
    case Assembler::CommandRead:
        return morv_exchange::diagnose_host_command_read_program(at.packet, at.command,
                                                                 t.host_offset);
    case Assembler::HostToTile:
        return morv_exchange::diagnose_host_to_tile_program(t.physical_tile, t.tile_address,
                                                            t.host_offset, t.bytes, at.packet);
    case Assembler::TileToHost:
        return morv_exchange::diagnose_tile_to_host_program(
            t.physical_tile, t.tile_address, t.host_offset, t.bytes, at.packet, at.zero_read);
    case Assembler::Coordinator: {
        const auto headers = header_count(t);
        if (!headers) {
            return headers.error();
        }
        return morv_exchange::diagnose_tile_to_host_coordinator_program(at.packet, *headers);
    }
    case Assembler::Source:
        return morv_exchange::diagnose_tile_to_host_source_program(
            t.physical_tile, t.tile_address, t.host_offset, t.bytes, at.packet, at.zero_read);
    case Assembler::None:
        break;
    }
    return std::nullopt;
}

} // namespace

std::expected<TileToHostProgram, TransferDiagnosis>
assemble_host_program_diagnosed(const HostTransfer& transfer, HostProgramRole role,
                                std::uint32_t packet_address, std::uint32_t command_address,
                                std::uint32_t zero_read_address, Yield yield) {
    return assemble(transfer, role, {packet_address, command_address, zero_read_address}, yield);
}

std::expected<TileToHostProgram, TransferDiagnosis>
assemble_host_program_diagnosed(const HostTransfer& transfer, HostProgramRole role,
                                const ProgramPlacement& placement, Yield yield) {
    return assemble(transfer, role, addresses_of(placement), yield);
}

// The narrower entry points are flattened over the one choice, so that the narrowing reads the
// result where the assembler left it rather than through a copy.
[[gnu::flatten]] std::expected<TileToHostProgram, Error>
assemble_host_program(HostTransfer transfer, HostProgramRole role, std::uint32_t packet_address,
                      std::uint32_t command_address, std::uint32_t zero_read_address) {
    return morv_exchange::narrow_refusal(assemble(
        transfer, role, {packet_address, command_address, zero_read_address}, Yield::Program));
}

std::expected<std::size_t, Error> host_packet_size(const HostTransfer& transfer) {
    const std::expected<TileToHostProgram, Error> program =
        assemble_host_program(transfer, HostProgramRole::Complete, MEASURE_PACKET_ADDRESS,
                              MEASURE_COMMAND_ADDRESS, MEASURE_ZERO_READ_ADDRESS);
    if (!program) {
        return std::unexpected(program.error());
    }
    // Cannot overflow: a vector of 4-byte words never holds more than SIZE_MAX / 4 of them.
    return program->packet_words.size() * sizeof(std::uint32_t);
}

[[gnu::flatten]] std::expected<TileToHostProgram, Error>
assemble_host_program(const HostTransfer& transfer, HostProgramRole role,
                      const ProgramPlacement& placement) {
    return morv_exchange::narrow_refusal(
        assemble(transfer, role, addresses_of(placement), Yield::Program));
}

[[gnu::flatten]] std::optional<morv_exchange::Diagnosis>
diagnose_host_program(const HostTransfer& transfer, HostProgramRole role,
                      std::uint32_t packet_address, std::uint32_t command_address,
                      std::uint32_t zero_read_address) {
    return why_refused(transfer, role, {packet_address, command_address, zero_read_address});
}

[[gnu::flatten]] std::optional<morv_exchange::Diagnosis>
diagnose_host_program(const HostTransfer& transfer, HostProgramRole role,
                      const ProgramPlacement& placement) {
    return why_refused(transfer, role, addresses_of(placement));
}

namespace {

// The words a transfer's program takes when its plan has the usual number of packets: a packet
// for every 256 bytes and two more where the transfer starts and ends off the grid. Reads have
// 11 or 14 instructions and 6 packet words; a ToHost program a header and a data send per packet
// and, Complete, the coordinator's 6 words and the source's 13 around them, with two packet words
// per packet, the closing packet and the xreq pair.
struct UsualWords {
    std::size_t instructions;
    std::size_t packet_words;
};

UsualWords usual_words(const HostTransfer& transfer, HostProgramRole role) noexcept {
    constexpr UsualWords READ_WORDS{.instructions = 14, .packet_words = 6};
    if (transfer.direction != HostDirection::ToHost) {
        return READ_WORDS;
    }
    const std::size_t packets = (std::size_t{transfer.bytes} / 256) + 2;
    const std::size_t packet_words = (2 * packets) + 4;
    switch (role) {
    case HostProgramRole::Complete:
        return {.instructions = 19 + (2 * packets), .packet_words = packet_words};
    case HostProgramRole::Coordinator:
        return {.instructions = 6, .packet_words = packet_words};
    case HostProgramRole::Source:
        break;
    }
    return {.instructions = 13 + (2 * packets), .packet_words = packet_words};
}

} // namespace

HostProgramView HostPrograms::operator[](std::size_t index) const noexcept {
    const Placed& placed = programs_[index];
    const std::size_t instructions_begin = index == 0 ? 0 : programs_[index - 1].instructions_end;
    const std::size_t packet_words_begin = index == 0 ? 0 : programs_[index - 1].packet_words_end;
    return {.side = placed.side,
            .transfer = placed.transfer,
            .role = placed.role,
            .instructions =
                std::span<const std::uint32_t>(instructions_)
                    .subspan(instructions_begin, placed.instructions_end - instructions_begin),
            .packet_words =
                std::span<const std::uint32_t>(packet_words_)
                    .subspan(packet_words_begin, placed.packet_words_end - packet_words_begin)};
}

std::expected<void, Error> assemble_host_programs_into(HostPrograms& programs,
                                                       const HostLayout& layout,
                                                       HostProgramRole role,
                                                       const ProgramPlacement& placement) {
    const Addresses at = addresses_of(placement);
    const auto played = [role](const HostTransfer& transfer) {
        return transfer.direction == HostDirection::ToHost ? role : HostProgramRole::Complete;
    };
    programs.instructions_.clear();
    programs.packet_words_.clear();
    programs.programs_.clear();
    programs.programs_.reserve(layout.inputs.size() + layout.outputs.size());
    UsualWords words{.instructions = 0, .packet_words = 0};
    for (const std::vector<HostTransfer>* side : {&layout.inputs, &layout.outputs}) {
        for (const HostTransfer& transfer : *side) {
            const UsualWords usual = usual_words(transfer, played(transfer));
            words.instructions += usual.instructions;
            words.packet_words += usual.packet_words;
        }
    }
    programs.instructions_.reserve(words.instructions);
    programs.packet_words_.reserve(words.packet_words);
    for (const auto& [side, transfers] : {std::pair{LayoutSide::Input, &layout.inputs},
                                          std::pair{LayoutSide::Output, &layout.outputs}}) {
        for (std::size_t index = 0; index < transfers->size(); ++index) {
            const HostTransfer& transfer = (*transfers)[index];
            if (auto appended = append(programs.instructions_, programs.packet_words_, transfer,
                                       played(transfer), at);
                !appended) {
                programs.instructions_.clear();
                programs.packet_words_.clear();
                programs.programs_.clear();
                return std::unexpected(appended.error());
            }
            programs.programs_.push_back({.side = side,
                                          .role = played(transfer),
                                          .transfer = index,
                                          .instructions_end = programs.instructions_.size(),
                                          .packet_words_end = programs.packet_words_.size()});
        }
    }
    return {};
}

std::expected<HostPrograms, Error> assemble_host_programs(const HostLayout& layout,
                                                          HostProgramRole role,
                                                          const ProgramPlacement& placement) {
    HostPrograms programs;
    if (auto assembled = assemble_host_programs_into(programs, layout, role, placement);
        !assembled) {
        return std::unexpected(assembled.error());
    }
    return programs;
}

namespace {

// The one choice of planner by direction: `read` for a command read and a ToTile transfer, which
// carry bytes from host memory, `write` for a ToHost transfer; each is called with the transfer's
// tile, tile address, host offset and byte count.
template <typename Read, typename Write>
auto by_direction(const HostTransfer& transfer, const Read& read, const Write& write)
    -> decltype(passed_on(read(transfer.physical_tile, transfer.tile_address, transfer.host_offset,
                               transfer.bytes))) {
    switch (transfer.direction) {
    case HostDirection::CommandRead:
    case HostDirection::ToTile:
        return passed_on(read(transfer.physical_tile, transfer.tile_address, transfer.host_offset,
                              transfer.bytes));
    case HostDirection::ToHost:
        return passed_on(write(transfer.physical_tile, transfer.tile_address, transfer.host_offset,
                               transfer.bytes));
    }
    return no_direction();
}

} // namespace

std::expected<std::vector<morv_exchange::HostTransferChunk>, TransferDiagnosis>
plan_transfer_diagnosed(const HostTransfer& transfer) {
    return by_direction(transfer, morv_exchange::plan_host_to_tile_diagnosed,
                        morv_exchange::plan_tile_to_host_diagnosed);
}

std::expected<std::size_t, TransferDiagnosis>
count_transfer_packets_diagnosed(const HostTransfer& transfer) {
    return by_direction(transfer, morv_exchange::count_host_to_tile_chunks_diagnosed,
                        morv_exchange::count_tile_to_host_chunks_diagnosed);
}

namespace {

// Six words: the request pair, two unsent words and the read request header.
constexpr std::uint64_t READ_PROGRAM_AREA = 24;

// A header of two words per packet, the closing packet and the xreq pair; a transfer of at most
// 2^32 bytes has at most 2^30 packets, so the sum stays far inside 64 bits.
constexpr std::uint64_t tile_to_host_area(std::size_t packets) noexcept {
    return (8 * std::uint64_t{packets}) + 16;
}

} // namespace

std::expected<std::uint64_t, Error> host_program_area_bytes(const HostTransfer& transfer) {
    switch (transfer.direction) {
    case HostDirection::CommandRead:
    case HostDirection::ToTile:
        return READ_PROGRAM_AREA;
    case HostDirection::ToHost: {
        const auto chunks = morv_exchange::count_tile_to_host_chunks(
            transfer.physical_tile, transfer.tile_address, transfer.host_offset, transfer.bytes);
        if (!chunks) {
            return std::unexpected(Error::exchange(chunks.error()));
        }
        return tile_to_host_area(*chunks);
    }
    }
    return std::unexpected(Error::fixed(ROLE_MISMATCH));
}

[[gnu::flatten]] std::optional<morv_exchange::Diagnosis>
judge_host_program(const HostTransfer& transfer, const ProgramPlacement& placement,
                   std::optional<std::uint64_t>& area_bytes) {
    const Addresses at = addresses_of(placement);
    area_bytes.reset();
    switch (transfer.direction) {
    case HostDirection::CommandRead:
    case HostDirection::ToTile:
        area_bytes = READ_PROGRAM_AREA;
        break;
    case HostDirection::ToHost: {
        // The complete program's own checks, whose plan counts the packets on the way.
        std::optional<std::size_t> packets;
        auto refusal = morv_exchange::diagnose_tile_to_host_program_counted(
            transfer.physical_tile, transfer.tile_address, transfer.host_offset, transfer.bytes,
            at.packet, at.zero_read, packets);
        if (packets) {
            area_bytes = tile_to_host_area(*packets);
        }
        return refusal;
    }
    }
    return why_refused(transfer, HostProgramRole::Complete, at);
}

} // namespace morv_runtime
