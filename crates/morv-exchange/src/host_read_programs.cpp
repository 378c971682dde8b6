// SPDX-License-Identifier: Apache-2.0
#include "program_words.hpp"

#include <morv/exchange/packet_headers.hpp>
#include <morv/exchange/tile_programs.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace morv_exchange {
namespace {

constexpr std::uint32_t HOST_READ_INSTRUCTIONS = 11;
constexpr std::uint32_t COMMAND_READ_INSTRUCTIONS = 14;

// Cycles the command read waits before it passes the delivered word on.
constexpr std::uint32_t COMMAND_READ_DELAY = 72;

std::vector<std::uint32_t> host_read_packet_words(const HostPacketHeader& request) {
    return {REQUEST_WORD0, REQUEST_WORD1, 0, 0, request.word0, request.word1};
}

// The first ten words of every host read program: it requests `data_words` words by sending the
// request pair and then the read header from the packet area at `packet_address`. `capacity` is
// the length of the whole program, so the caller appends its last words without a new allocation.
std::expected<std::vector<std::uint32_t>, ExchangeError>
host_read_instructions(std::uint32_t data_words, std::uint32_t packet_address,
                       std::uint32_t capacity) {
    const auto request_send = send_pair(packet_address);
    if (!request_send) {
        return std::unexpected(request_send.error());
    }
    // The request pair's send accepted packet_address, so it is below 0x100000 and the sum fits.
    const auto header_send = send_pair(packet_address + READ_HEADER_OFFSET);
    if (!header_send) {
        return std::unexpected(header_send.error());
    }
    std::vector<std::uint32_t> words;
    words.reserve(capacity);
    append_set_special(words, SPECIAL_A0, A0_AT_START);
    words.push_back(FIXED_4180000F);
    append_set_special(words, SPECIAL_A6, data_words);
    words.push_back(*request_send);
    words.push_back(*header_send);
    words.push_back(FIXED_41800000);
    append_set_special(words, SPECIAL_A0, A0_AT_END);
    return words;
}

} // namespace

std::expected<TileToHostProgram, ExchangeError>
assemble_host_to_tile_program(std::uint16_t physical_tile, std::uint32_t tile_address,
                              std::uint32_t host_offset, std::uint32_t bytes,
                              std::uint32_t packet_address) {
    const auto chunks = plan_host_to_tile(physical_tile, tile_address, host_offset, bytes);
    if (!chunks) {
        return std::unexpected(chunks.error());
    }
    if (chunks->size() != 1 || packet_address % PACKET_AREA_ALIGNMENT != 0) {
        return std::unexpected(ExchangeError::host_packet());
    }
    const HostTransferChunk& chunk = chunks->front();
    auto instructions =
        host_read_instructions(chunk.bytes / 4, packet_address, HOST_READ_INSTRUCTIONS);
    if (!instructions) {
        return std::unexpected(instructions.error());
    }
    instructions->push_back(PROGRAM_END);
    return TileToHostProgram{.instructions = std::move(*instructions),
                             .packet_words = host_read_packet_words(chunk.header)};
}

std::expected<TileToHostProgram, ExchangeError>
assemble_host_command_read_program(std::uint32_t packet_address, std::uint32_t destination_address,
                                   std::uint32_t host_offset) {
    if (packet_address % PACKET_AREA_ALIGNMENT != 0) {
        return std::unexpected(ExchangeError::host_packet());
    }
    // Always tile 0: the header's routing bits stay clear whichever tile runs the program.
    const auto request =
        host_to_tile_packet(0, destination_address, host_offset, COMMAND_WORD_BYTES);
    if (!request) {
        return std::unexpected(request.error());
    }
    auto instructions =
        host_read_instructions(COMMAND_WORD_BYTES / 4, packet_address, COMMAND_READ_INSTRUCTIONS);
    if (!instructions) {
        return std::unexpected(instructions.error());
    }
    // Sends the one word that the read delivered at destination_address.
    const auto command_send = encode_send(0, HOST_SEND_DIRECTION, destination_address / 4);
    if (!command_send) {
        return std::unexpected(command_send.error());
    }
    instructions->push_back(FIXED_41800003);
    instructions->push_back(delay(COMMAND_READ_DELAY));
    instructions->push_back(*command_send);
    instructions->push_back(PROGRAM_END);
    return TileToHostProgram{.instructions = std::move(*instructions),
                             .packet_words = host_read_packet_words(*request)};
}

} // namespace morv_exchange
