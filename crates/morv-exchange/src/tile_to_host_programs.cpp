// SPDX-License-Identifier: Apache-2.0
#include "program_words.hpp"
#include "send_operand_error.hpp"
#include "tile_to_host_blocks.hpp"

#include <morv/exchange/checked.hpp>
#include <morv/exchange/packet_headers.hpp>
#include <morv/exchange/tile_programs.hpp>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace morv_exchange {
namespace {

// Where the packet area's pairs lie: every header from index 0, the closing packet at index
// header_count, the xreq pair right after it.
constexpr std::size_t CLOSING_PAIR = 0;
constexpr std::size_t XREQ_PAIR = 1;

// The byte address of the pair `trailing_pair` places after the last of `header_count` headers,
// checked as the send that names it will check it: HostPacket for an area off the 8-byte grid,
// the send's operand error for an address the send cannot name (at or above 0x100000, or beyond
// 32 bits, which is reported so instead of being cut to 32 bits).
std::expected<std::uint32_t, ExchangeError>
reachable_pair_address(std::uint32_t packet_address, std::size_t header_count,
                       std::size_t trailing_pair) noexcept {
    if (packet_address % PACKET_AREA_ALIGNMENT != 0) {
        return std::unexpected(ExchangeError::host_packet());
    }
    const auto address =
        checked_add(header_count, trailing_pair)
            .and_then([](std::size_t index) {
                return checked_mul(index, std::size_t{PACKET_PAIR_BYTES});
            })
            .and_then([packet_address](std::size_t pair_bytes) {
                return checked_add(std::size_t{packet_address}, pair_bytes);
            })
            .and_then([](std::size_t sum) { return checked_narrow<std::uint32_t>(sum); });
    if (!address) {
        return std::unexpected(SEND_OPERAND_ERROR);
    }
    if (const auto send = send_pair(*address); !send) {
        return std::unexpected(send.error());
    }
    return *address;
}

// Refuses, without building the plan, a tile-to-host transfer that the planner would refuse or
// whose pair `trailing_pair` (the last pair its program sends) no send can reach, with the error
// the assembler would give. Counting runs the planner's own loop without the list, so a transfer
// of millions of chunks that no program can send is refused in a fraction of the time and memory.
std::expected<void, ExchangeError> check_sendable(std::uint16_t physical_tile,
                                                  std::uint32_t tile_address,
                                                  std::uint32_t host_offset, std::uint32_t bytes,
                                                  std::uint32_t packet_address,
                                                  std::size_t trailing_pair) noexcept {
    const auto count = count_tile_to_host_chunks(physical_tile, tile_address, host_offset, bytes);
    if (!count) {
        return std::unexpected(count.error());
    }
    if (const auto reach = reachable_pair_address(packet_address, *count, trailing_pair); !reach) {
        return std::unexpected(reach.error());
    }
    return {};
}

} // namespace

std::expected<std::vector<std::uint32_t>, ExchangeError>
tile_to_host_packet_words(std::uint16_t physical_tile, std::uint32_t tile_address,
                          std::uint32_t host_offset, std::uint32_t bytes,
                          std::uint32_t dummy_tile_address, bool include_xreq) {
    const auto chunks = plan_tile_to_host(physical_tile, tile_address, host_offset, bytes);
    if (!chunks) {
        return std::unexpected(chunks.error());
    }
    const auto close = zero_byte_read_packet(physical_tile, dummy_tile_address);
    if (!close) {
        return std::unexpected(close.error());
    }
    std::vector<std::uint32_t> words;
    words.reserve(2 * (chunks->size() + 2));
    for (const HostTransferChunk& chunk : *chunks) {
        words.push_back(chunk.header.word0);
        words.push_back(chunk.header.word1);
    }
    words.push_back(close->word0);
    words.push_back(close->word1);
    if (include_xreq) {
        words.push_back(XREQ_WORD0);
        words.push_back(XREQ_WORD1);
    }
    return words;
}

std::expected<std::vector<std::uint32_t>, ExchangeError>
tile_to_host_source_instructions(std::span<const HostTransferChunk> chunks,
                                 std::uint32_t packet_address) {
    if (chunks.empty() || packet_address % PACKET_AREA_ALIGNMENT != 0) {
        return std::unexpected(ExchangeError::host_packet());
    }
    std::vector<std::uint32_t> words;
    // A planned chunk holds at most 64 words, so it takes one header send and one data send.
    words.reserve(SOURCE_HEAD_WORDS + 2 * chunks.size() + SOURCE_TAIL_WORDS);
    words.push_back(sans(1));
    words.push_back(FIXED_41800001);
    append_set_special(words, SPECIAL_A0, A0_AT_START);
    append_set_special(words, SPECIAL_A6, 1);

    std::uint32_t header_address = packet_address;
    for (const HostTransferChunk& chunk : chunks) {
        const auto header_send = send_pair(header_address);
        if (!header_send) {
            return std::unexpected(header_send.error());
        }
        words.push_back(*header_send);
        // The send accepted header_address, so it is below 0x100000 and the next one fits.
        header_address += PACKET_PAIR_BYTES;

        const std::uint32_t data_words = chunk.bytes >> 2;
        for (std::uint32_t offset = 0; offset < data_words; offset += MAX_SEND_WORDS) {
            // Both terms are below 2^30, so the word address cannot wrap.
            const auto data_send =
                encode_send(std::min(data_words - offset, MAX_SEND_WORDS) - 1, HOST_SEND_DIRECTION,
                            chunk.tile_address / 4 + offset);
            if (!data_send) {
                return std::unexpected(data_send.error());
            }
            words.push_back(*data_send);
        }
    }

    // header_address now names the closing packet, after the last header.
    const auto close_send = send_pair(header_address);
    if (!close_send) {
        return std::unexpected(close_send.error());
    }
    words.push_back(delay(1));
    words.push_back(*close_send);
    words.push_back(FIXED_41800000);
    words.push_back(FIXED_41800007);
    append_set_special(words, SPECIAL_A0, A0_AT_END);
    words.push_back(PROGRAM_END);
    return words;
}

std::expected<std::vector<std::uint32_t>, ExchangeError>
tile_to_host_coordinator_instructions(std::uint32_t xreq_address) {
    if (xreq_address % PACKET_AREA_ALIGNMENT != 0) {
        return std::unexpected(ExchangeError::host_packet());
    }
    const auto xreq_send = send_pair(xreq_address);
    if (!xreq_send) {
        return std::unexpected(xreq_send.error());
    }
    std::vector<std::uint32_t> words;
    words.reserve(COORDINATOR_WORDS);
    append_set_special(words, SPECIAL_A0, A0_AT_START);
    words.push_back(FIXED_4180000F);
    words.push_back(*xreq_send);
    words.push_back(FIXED_41800007);
    words.push_back(PROGRAM_END);
    return words;
}

std::expected<TileToHostProgram, ExchangeError>
assemble_tile_to_host_program(std::uint16_t physical_tile, std::uint32_t tile_address,
                              std::uint32_t host_offset, std::uint32_t bytes,
                              std::uint32_t packet_address, std::uint32_t dummy_tile_address) {
    // The xreq pair is the last pair the program sends, and the coordinator's send of it is the
    // first send checked.
    if (const auto sendable = check_sendable(physical_tile, tile_address, host_offset, bytes,
                                             packet_address, XREQ_PAIR);
        !sendable) {
        return std::unexpected(sendable.error());
    }
    const auto chunks = plan_tile_to_host(physical_tile, tile_address, host_offset, bytes);
    if (!chunks) {
        return std::unexpected(chunks.error());
    }
    const auto xreq_address = reachable_pair_address(packet_address, chunks->size(), XREQ_PAIR);
    if (!xreq_address) {
        return std::unexpected(xreq_address.error());
    }
    const auto coordinator = tile_to_host_coordinator_instructions(*xreq_address);
    if (!coordinator) {
        return std::unexpected(coordinator.error());
    }
    const auto source = tile_to_host_source_instructions(*chunks, packet_address);
    if (!source) {
        return std::unexpected(source.error());
    }
    std::vector<std::uint32_t> instructions;
    instructions.reserve(coordinator->size() + source->size());
    instructions.insert(instructions.end(), coordinator->begin(), coordinator->end());
    instructions.insert(instructions.end(), source->begin(), source->end());
    // Plans the transfer again; it yields the chunks above.
    auto packet_words = tile_to_host_packet_words(physical_tile, tile_address, host_offset, bytes,
                                                  dummy_tile_address, true);
    if (!packet_words) {
        return std::unexpected(packet_words.error());
    }
    return TileToHostProgram{.instructions = std::move(instructions),
                             .packet_words = std::move(*packet_words)};
}

std::expected<TileToHostProgram, ExchangeError> assemble_tile_to_host_source_program(
    std::uint16_t physical_tile, std::uint32_t tile_address, std::uint32_t host_offset,
    std::uint32_t bytes, std::uint32_t packet_address, std::uint32_t dummy_tile_address) {
    // The closing packet is the last pair the source sends; every failing send of the source
    // reports the same operand error, so refusing on the closing packet first changes no result.
    if (const auto sendable = check_sendable(physical_tile, tile_address, host_offset, bytes,
                                             packet_address, CLOSING_PAIR);
        !sendable) {
        return std::unexpected(sendable.error());
    }
    const auto chunks = plan_tile_to_host(physical_tile, tile_address, host_offset, bytes);
    if (!chunks) {
        return std::unexpected(chunks.error());
    }
    auto instructions = tile_to_host_source_instructions(*chunks, packet_address);
    if (!instructions) {
        return std::unexpected(instructions.error());
    }
    auto packet_words = tile_to_host_packet_words(physical_tile, tile_address, host_offset, bytes,
                                                  dummy_tile_address, false);
    if (!packet_words) {
        return std::unexpected(packet_words.error());
    }
    return TileToHostProgram{.instructions = std::move(*instructions),
                             .packet_words = std::move(*packet_words)};
}

std::expected<TileToHostProgram, ExchangeError>
assemble_tile_to_host_coordinator_program(std::uint32_t packet_address, std::size_t header_count) {
    // Every check comes before the packet words are built: the words run to 2 × header_count, and
    // a count that cannot pass the checks would otherwise allocate gigabytes only to fail.
    const auto xreq_address = reachable_pair_address(packet_address, header_count, XREQ_PAIR);
    if (!xreq_address) {
        return std::unexpected(xreq_address.error());
    }
    auto instructions = tile_to_host_coordinator_instructions(*xreq_address);
    if (!instructions) {
        return std::unexpected(instructions.error());
    }
    // The send accepted the xreq address, so it is below 0x100000 and header_count below 2^17:
    // the word count cannot wrap. Zero words stand where the complete program has its headers
    // and closing packet; this program never sends them.
    const std::size_t xreq_index = 2 * (header_count + 1);
    std::vector<std::uint32_t> packet_words(xreq_index + 2, 0);
    packet_words[xreq_index] = XREQ_WORD0;
    packet_words[xreq_index + 1] = XREQ_WORD1;
    return TileToHostProgram{.instructions = std::move(*instructions),
                             .packet_words = std::move(packet_words)};
}

} // namespace morv_exchange
