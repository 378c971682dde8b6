// SPDX-License-Identifier: Apache-2.0
#include "diagnosis_rules.hpp"
#include "instruction_format.hpp"
#include "program_words.hpp"
#include "transfer_diagnosis.hpp"

#include <morv/exchange/checked.hpp>
#include <morv/exchange/diagnosis.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <span>

namespace morv_exchange {
namespace {

// The first byte address that a send's word address cannot reach.
constexpr std::uint64_t SEND_REACH = (std::uint64_t{send_format::base_word::max} + 1) * 4;

std::optional<Diagnosis> packet_address_rule(std::uint32_t packet_address) {
    if (packet_address % PACKET_AREA_ALIGNMENT != 0) {
        return diagnosis_of(
            {DiagnosisRule::PacketAddressAlignment, packet_address, PACKET_AREA_ALIGNMENT});
    }
    return std::nullopt;
}

// The send at `position` of the words from byte address `address`. The assemblers' sends move 1 to
// 64 words in direction 3, so only the word address can be out of range.
std::optional<Diagnosis> send_rule(std::size_t position, ProgramItem item, std::size_t chunk,
                                   std::uint64_t address) {
    if (send_format::base_word::fits(address / 4)) {
        return std::nullopt;
    }
    return diagnosis_of({DiagnosisRule::SendReach, address, SEND_REACH}, std::nullopt,
                        DiagnosedSend{.instruction = position, .item = item, .chunk = chunk});
}

// The address of the xreq pair after `header_count` header pairs and the closing packet, or the
// refusal of a packet area off the 8-byte grid or a pair beyond 32 bits, as the assemblers give.
std::expected<std::uint32_t, Diagnosis> xreq_address_or_diagnose(std::uint32_t packet_address,
                                                                 std::size_t header_count) {
    if (auto diagnosis = packet_address_rule(packet_address)) {
        return std::unexpected(*diagnosis);
    }
    const auto address =
        checked_add(header_count, std::size_t{1})
            .and_then([](std::size_t pairs) {
                return checked_mul(pairs, std::size_t{PACKET_PAIR_BYTES});
            })
            .and_then([packet_address](std::size_t pair_bytes) {
                return checked_add(std::size_t{packet_address}, pair_bytes);
            })
            .and_then([](std::size_t sum) { return checked_narrow<std::uint32_t>(sum); });
    if (!address) {
        return std::unexpected(diagnosis_of({DiagnosisRule::XreqAddressWraps, header_count,
                                             std::numeric_limits<std::uint32_t>::max()}));
    }
    return *address;
}

// The source side's sends in word order (each chunk's header, then its data), then the closing
// packet's; `first_position` is where the source words start in the program.
std::optional<Diagnosis> source_send_rule(std::span<const HostTransferChunk> chunks,
                                          std::uint32_t packet_address,
                                          std::size_t first_position) {
    std::size_t position = first_position + SOURCE_HEAD_WORDS;
    std::uint64_t header_address = packet_address;
    for (std::size_t index = 0; index < chunks.size(); ++index) {
        const HostTransferChunk& chunk = chunks[index];
        if (auto diagnosis =
                send_rule(position++, ProgramItem::ChunkHeader, index, header_address)) {
            return diagnosis;
        }
        header_address += PACKET_PAIR_BYTES;
        const std::uint32_t data_words = chunk.bytes / 4;
        for (std::uint32_t offset = 0; offset < data_words; offset += MAX_SEND_WORDS) {
            if (auto diagnosis =
                    send_rule(position++, ProgramItem::ChunkData, index,
                              std::uint64_t{chunk.tile_address} + (std::uint64_t{4} * offset))) {
                return diagnosis;
            }
        }
    }
    return send_rule(position + CLOSING_SEND_IN_TAIL, ProgramItem::ClosingPacket, 0,
                     header_address);
}

std::optional<Diagnosis> closing_packet_rule(std::uint16_t physical_tile,
                                             std::uint32_t dummy_tile_address) {
    if (const auto broken = zero_byte_read_rule(physical_tile, dummy_tile_address)) {
        return diagnosis_of(*broken, DiagnosedPacket{.role = PacketRole::ClosingPacket,
                                                     .index = 0,
                                                     .tile_address = dummy_tile_address,
                                                     .host_offset = 0,
                                                     .bytes = 0});
    }
    return std::nullopt;
}

} // namespace

std::optional<Diagnosis> diagnose_host_to_tile_program(std::uint16_t physical_tile,
                                                       std::uint32_t tile_address,
                                                       std::uint32_t host_offset,
                                                       std::uint32_t bytes,
                                                       std::uint32_t packet_address) {
    const auto chunks =
        plan_host_to_tile_or_diagnose(physical_tile, tile_address, host_offset, bytes);
    if (!chunks) {
        return chunks.error();
    }
    if (chunks->size() != 1) {
        return diagnosis_of({DiagnosisRule::PacketCount, chunks->size(), 1});
    }
    if (auto diagnosis = packet_address_rule(packet_address)) {
        return diagnosis;
    }
    if (auto diagnosis =
            send_rule(REQUEST_SEND_POSITION, ProgramItem::RequestPair, 0, packet_address)) {
        return diagnosis;
    }
    return send_rule(READ_HEADER_SEND_POSITION, ProgramItem::ReadHeader, 0,
                     std::uint64_t{packet_address} + READ_HEADER_OFFSET);
}

std::optional<Diagnosis> diagnose_host_command_read_program(std::uint32_t packet_address,
                                                            std::uint32_t destination_address,
                                                            std::uint32_t host_offset) {
    if (auto diagnosis = packet_address_rule(packet_address)) {
        return diagnosis;
    }
    // The request names tile 0, whichever tile runs the program.
    if (const auto broken =
            host_to_tile_header_rule(0, destination_address, host_offset, COMMAND_WORD_BYTES)) {
        return diagnosis_of(*broken, DiagnosedPacket{.role = PacketRole::CommandRead,
                                                     .index = 0,
                                                     .tile_address = destination_address,
                                                     .host_offset = host_offset,
                                                     .bytes = COMMAND_WORD_BYTES});
    }
    if (auto diagnosis =
            send_rule(REQUEST_SEND_POSITION, ProgramItem::RequestPair, 0, packet_address)) {
        return diagnosis;
    }
    if (auto diagnosis = send_rule(READ_HEADER_SEND_POSITION, ProgramItem::ReadHeader, 0,
                                   std::uint64_t{packet_address} + READ_HEADER_OFFSET)) {
        return diagnosis;
    }
    return send_rule(COMMAND_SEND_POSITION, ProgramItem::ReadData, 0, destination_address);
}

std::optional<Diagnosis>
diagnose_tile_to_host_program(std::uint16_t physical_tile, std::uint32_t tile_address,
                              std::uint32_t host_offset, std::uint32_t bytes,
                              std::uint32_t packet_address, std::uint32_t dummy_tile_address) {
    const auto chunks =
        plan_tile_to_host_or_diagnose(physical_tile, tile_address, host_offset, bytes);
    if (!chunks) {
        return chunks.error();
    }
    const auto xreq_address = xreq_address_or_diagnose(packet_address, chunks->size());
    if (!xreq_address) {
        return xreq_address.error();
    }
    // The xreq pair lies on the packet area's 8-byte grid, which was checked above.
    if (auto diagnosis = send_rule(XREQ_SEND_POSITION, ProgramItem::XreqPair, 0, *xreq_address)) {
        return diagnosis;
    }
    if (auto diagnosis = source_send_rule(*chunks, packet_address, COORDINATOR_WORDS)) {
        return diagnosis;
    }
    return closing_packet_rule(physical_tile, dummy_tile_address);
}

std::optional<Diagnosis> diagnose_tile_to_host_source_program(
    std::uint16_t physical_tile, std::uint32_t tile_address, std::uint32_t host_offset,
    std::uint32_t bytes, std::uint32_t packet_address, std::uint32_t dummy_tile_address) {
    const auto chunks =
        plan_tile_to_host_or_diagnose(physical_tile, tile_address, host_offset, bytes);
    if (!chunks) {
        return chunks.error();
    }
    // A plan has at least one chunk.
    if (auto diagnosis = packet_address_rule(packet_address)) {
        return diagnosis;
    }
    if (auto diagnosis = source_send_rule(*chunks, packet_address, 0)) {
        return diagnosis;
    }
    return closing_packet_rule(physical_tile, dummy_tile_address);
}

std::optional<Diagnosis> diagnose_tile_to_host_coordinator_program(std::uint32_t packet_address,
                                                                   std::size_t header_count) {
    const auto xreq_address = xreq_address_or_diagnose(packet_address, header_count);
    if (!xreq_address) {
        return xreq_address.error();
    }
    return send_rule(XREQ_SEND_POSITION, ProgramItem::XreqPair, 0, *xreq_address);
}

} // namespace morv_exchange
