// SPDX-License-Identifier: Apache-2.0
#include "diagnosis_rules.hpp"
#include "header_rules.hpp"
#include "plan_directions.hpp"
#include "plan_host_transfer.hpp"
#include "program_rules.hpp"
#include "program_words.hpp"

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/tile_programs.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace morv_exchange {
namespace {

constexpr std::size_t HOST_READ_PACKET_WORDS = 6;

// Cycles the command read waits before it passes the delivered word on.
constexpr std::uint32_t COMMAND_READ_DELAY = 72;

// The packet area of every host read, with zeros where its read header goes.
constexpr std::array<std::uint32_t, HOST_READ_PACKET_WORDS> HOST_READ_PACKET_AREA = {
    REQUEST_WORD0, REQUEST_WORD1, 0, 0, 0, 0};
constexpr std::size_t READ_HEADER_WORD = READ_HEADER_OFFSET / 4;

// The packet area of every host read, after what `packet_words` holds.
void append_host_read_packet_words(std::vector<std::uint32_t>& packet_words,
                                   const HostPacketHeader& header) {
    std::uint32_t* const area = append_words(packet_words, HOST_READ_PACKET_AREA);
    area[READ_HEADER_WORD] = header.word0;
    area[READ_HEADER_WORD + 1] = header.word1;
}

// The two sends of every host read: the request pair, then the read header, from the packet area
// at `packet_address`.
struct HostReadSends {
    std::uint32_t request;
    std::uint32_t read_header;
};

std::expected<HostReadSends, Diagnosis> host_read_sends(std::uint32_t packet_address) {
    const auto request_send = place_send(
        packet_address, 2,
        {.instruction = REQUEST_SEND_POSITION, .item = ProgramItem::RequestPair, .chunk = 0});
    if (!request_send) {
        return std::unexpected(request_send.error());
    }
    const auto header_send = place_send(
        std::uint64_t{packet_address} + READ_HEADER_OFFSET, 2,
        {.instruction = READ_HEADER_SEND_POSITION, .item = ProgramItem::ReadHeader, .chunk = 0});
    if (!header_send) {
        return std::unexpected(header_send.error());
    }
    return HostReadSends{.request = *request_send, .read_header = *header_send};
}

// The first ten words of every host read program, with zeros where the words that vary stand:
// the count of words it requests, set in special register a6, and its two sends.
constexpr std::size_t A6_COUNT_POSITION = 3;
constexpr std::array<std::uint32_t, 10> HOST_READ_HEAD = [] {
    const auto a0_at_start = set_special(SPECIAL_A0, A0_AT_START);
    const auto a0_at_end = set_special(SPECIAL_A0, A0_AT_END);
    return std::array<std::uint32_t, 10>{a0_at_start[0],
                                         a0_at_start[1],
                                         FIXED_4180000F,
                                         0,
                                         put_special_format::compose(SPECIAL_A6),
                                         0,
                                         0,
                                         FIXED_41800000,
                                         a0_at_end[0],
                                         a0_at_end[1]};
}();
static_assert(HOST_READ_HEAD[A6_COUNT_POSITION] == 0 && HOST_READ_HEAD[REQUEST_SEND_POSITION] == 0
              && HOST_READ_HEAD[READ_HEADER_SEND_POSITION] == 0);

constexpr auto HOST_TO_TILE_WORDS = joined_words(HOST_READ_HEAD, std::array{PROGRAM_END});
// The command read's send of the delivered word goes over the zero.
constexpr auto COMMAND_READ_WORDS = joined_words(
    HOST_READ_HEAD, std::array<std::uint32_t, 4>{
                        FIXED_41800003, delay_format::compose(COMMAND_READ_DELAY), 0, PROGRAM_END});
static_assert(COMMAND_READ_WORDS[COMMAND_SEND_POSITION] == 0);

// Appends the fixed words of a host read program that requests `data_words` words with `sends`,
// and gives where they begin.
template <std::size_t N>
std::uint32_t* append_host_read_instructions(std::vector<std::uint32_t>& instructions,
                                             const std::array<std::uint32_t, N>& fixed,
                                             std::uint32_t data_words, const HostReadSends& sends) {
    std::uint32_t* const words = append_words(instructions, fixed);
    words[A6_COUNT_POSITION] = setzi_format::compose(M8, data_words);
    words[REQUEST_SEND_POSITION] = sends.request;
    words[READ_HEADER_SEND_POSITION] = sends.read_header;
    return words;
}

// What a host read's checks give the words built after them: the read's header and its sends.
struct CheckedRead {
    HostPacketHeader header;
    HostReadSends sends;
};

// The checks of assemble_host_to_tile_program, in order. The transfer must plan to exactly one
// chunk; the plan runs to its end, so a transfer that does not plan is refused as the planner
// refuses it.
std::expected<CheckedRead, Diagnosis> check_host_to_tile_program(std::uint16_t physical_tile,
                                                                 std::uint32_t tile_address,
                                                                 std::uint32_t host_offset,
                                                                 std::uint32_t bytes,
                                                                 std::uint32_t packet_address) {
    if (auto admitted = admits_transfer<HostToTile>(tile_address, host_offset, bytes); !admitted) {
        return std::unexpected(admitted.error());
    }
    // The plan is counted, its one chunk kept: a transfer of many chunks is refused as fast as it
    // is counted.
    std::size_t chunks = 0;
    HostPacketHeader header{};
    if (auto planned =
            plan_host_transfer(tile_address, host_offset, bytes, HostToTile{physical_tile},
                               [&](const HostTransferChunk& chunk) {
                                   header = chunk.header;
                                   ++chunks;
                               });
        !planned) {
        return std::unexpected(planned.error());
    }
    if (chunks != 1) {
        return refuse({DiagnosisRule::PacketCount, chunks, 1});
    }
    if (const auto broken = packet_area_rule(packet_address)) {
        return refuse(*broken);
    }
    const auto sends = host_read_sends(packet_address);
    if (!sends) {
        return std::unexpected(sends.error());
    }
    return CheckedRead{.header = header, .sends = *sends};
}

// The words of a host-to-tile program of `bytes` whose checks gave `checked`, after what the
// lists hold.
void append_host_to_tile_words(std::vector<std::uint32_t>& instructions,
                               std::vector<std::uint32_t>& packet_words, std::uint32_t bytes,
                               const CheckedRead& checked) {
    append_host_read_instructions(instructions, HOST_TO_TILE_WORDS, bytes / 4, checked.sends);
    append_host_read_packet_words(packet_words, checked.header);
}

// assemble_host_to_tile_program, yielding the program or only the verdict.
std::expected<TileToHostProgram, Diagnosis>
host_to_tile_program(std::uint16_t physical_tile, std::uint32_t tile_address,
                     std::uint32_t host_offset, std::uint32_t bytes, std::uint32_t packet_address,
                     Yield yield) {
    const auto checked =
        check_host_to_tile_program(physical_tile, tile_address, host_offset, bytes, packet_address);
    if (!checked) {
        return std::unexpected(checked.error());
    }
    TileToHostProgram program;
    if (yield == Yield::VerdictOnly) {
        return program;
    }
    append_host_to_tile_words(program.instructions, program.packet_words, bytes, *checked);
    return program;
}

// What a command read's checks give the words built after them.
struct CheckedCommandRead {
    HostPacketHeader request;
    HostReadSends sends;
    std::uint32_t command_send;
};

// The checks of assemble_host_command_read_program, in order.
std::expected<CheckedCommandRead, Diagnosis>
check_command_read_program(std::uint32_t packet_address, std::uint32_t destination_address,
                           std::uint32_t host_offset) {
    if (const auto broken = packet_area_rule(packet_address)) {
        return refuse(*broken);
    }
    // Always tile 0: the header's routing bits stay clear whichever tile runs the program.
    const auto request =
        host_to_tile_header_or_rule(0, destination_address, host_offset, COMMAND_WORD_BYTES);
    if (!request) {
        return refuse(request.error(), DiagnosedPacket{.role = PacketRole::CommandRead,
                                                       .index = 0,
                                                       .tile_address = destination_address,
                                                       .host_offset = host_offset,
                                                       .bytes = COMMAND_WORD_BYTES});
    }
    const auto sends = host_read_sends(packet_address);
    if (!sends) {
        return std::unexpected(sends.error());
    }
    // Sends the one word that the read delivered at destination_address.
    const auto command_send = place_send(
        destination_address, 1,
        {.instruction = COMMAND_SEND_POSITION, .item = ProgramItem::ReadData, .chunk = 0});
    if (!command_send) {
        return std::unexpected(command_send.error());
    }
    return CheckedCommandRead{.request = *request, .sends = *sends, .command_send = *command_send};
}

// The words of a command read program whose checks gave `checked`, after what the lists hold.
void append_command_read_words(std::vector<std::uint32_t>& instructions,
                               std::vector<std::uint32_t>& packet_words,
                               const CheckedCommandRead& checked) {
    std::uint32_t* const words = append_host_read_instructions(
        instructions, COMMAND_READ_WORDS, COMMAND_WORD_BYTES / 4, checked.sends);
    words[COMMAND_SEND_POSITION] = checked.command_send;
    append_host_read_packet_words(packet_words, checked.request);
}

// assemble_host_command_read_program, yielding the program or only the verdict.
std::expected<TileToHostProgram, Diagnosis> command_read_program(std::uint32_t packet_address,
                                                                 std::uint32_t destination_address,
                                                                 std::uint32_t host_offset,
                                                                 Yield yield) {
    const auto checked =
        check_command_read_program(packet_address, destination_address, host_offset);
    if (!checked) {
        return std::unexpected(checked.error());
    }
    TileToHostProgram program;
    if (yield == Yield::VerdictOnly) {
        return program;
    }
    append_command_read_words(program.instructions, program.packet_words, *checked);
    return program;
}

} // namespace

[[gnu::flatten]] std::expected<TileToHostProgram, Diagnosis>
assemble_host_to_tile_program_diagnosed(std::uint16_t physical_tile, std::uint32_t tile_address,
                                        std::uint32_t host_offset, std::uint32_t bytes,
                                        std::uint32_t packet_address, Yield yield) {
    return host_to_tile_program(physical_tile, tile_address, host_offset, bytes, packet_address,
                                yield);
}

[[gnu::flatten]] std::expected<TileToHostProgram, Diagnosis>
assemble_host_command_read_program_diagnosed(std::uint32_t packet_address,
                                             std::uint32_t destination_address,
                                             std::uint32_t host_offset, Yield yield) {
    return command_read_program(packet_address, destination_address, host_offset, yield);
}

// The narrower entry points, each the one run of its body narrowed, and the diagnose_* ones, the
// run of its checks alone. The body is inlined into each, so that the narrowing reads
// the result where the body wrote it rather than through a copy.

[[gnu::flatten]] std::expected<TileToHostProgram, ExchangeError>
assemble_host_to_tile_program(std::uint16_t physical_tile, std::uint32_t tile_address,
                              std::uint32_t host_offset, std::uint32_t bytes,
                              std::uint32_t packet_address) {
    return narrow_refusal(host_to_tile_program(physical_tile, tile_address, host_offset, bytes,
                                               packet_address, Yield::Program));
}

[[gnu::flatten]] std::expected<TileToHostProgram, ExchangeError>
assemble_host_command_read_program(std::uint32_t packet_address, std::uint32_t destination_address,
                                   std::uint32_t host_offset) {
    return narrow_refusal(
        command_read_program(packet_address, destination_address, host_offset, Yield::Program));
}

[[gnu::flatten]] std::expected<void, Diagnosis> assemble_host_to_tile_program_into(
    std::vector<std::uint32_t>& instructions, std::vector<std::uint32_t>& packet_words,
    std::uint16_t physical_tile, std::uint32_t tile_address, std::uint32_t host_offset,
    std::uint32_t bytes, std::uint32_t packet_address) {
    const auto checked =
        check_host_to_tile_program(physical_tile, tile_address, host_offset, bytes, packet_address);
    if (!checked) {
        return std::unexpected(checked.error());
    }
    append_host_to_tile_words(instructions, packet_words, bytes, *checked);
    return {};
}

[[gnu::flatten]] std::expected<void, Diagnosis> assemble_host_command_read_program_into(
    std::vector<std::uint32_t>& instructions, std::vector<std::uint32_t>& packet_words,
    std::uint32_t packet_address, std::uint32_t destination_address, std::uint32_t host_offset) {
    const auto checked =
        check_command_read_program(packet_address, destination_address, host_offset);
    if (!checked) {
        return std::unexpected(checked.error());
    }
    append_command_read_words(instructions, packet_words, *checked);
    return {};
}

[[gnu::flatten]] std::optional<Diagnosis>
diagnose_host_to_tile_program(std::uint16_t physical_tile, std::uint32_t tile_address,
                              std::uint32_t host_offset, std::uint32_t bytes,
                              std::uint32_t packet_address) {
    return why(check_host_to_tile_program(physical_tile, tile_address, host_offset, bytes,
                                          packet_address));
}

[[gnu::flatten]] std::optional<Diagnosis>
diagnose_host_command_read_program(std::uint32_t packet_address, std::uint32_t destination_address,
                                   std::uint32_t host_offset) {
    return why(check_command_read_program(packet_address, destination_address, host_offset));
}

} // namespace morv_exchange
