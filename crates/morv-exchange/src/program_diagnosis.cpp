// SPDX-License-Identifier: Apache-2.0
#include "diagnosis_rules.hpp"
#include "instruction_format.hpp"
#include "plan_directions.hpp"
#include "plan_host_transfer.hpp"
#include "program_words.hpp"
#include "transfer_diagnosis.hpp"

#include <morv/exchange/checked.hpp>
#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/transfer_plan.hpp>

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
// packet's, met chunk by chunk as the plan hands them on; the first that breaks the reach rule.
class SourceSends {
public:
    // `first_position` is where the source words start in the program.
    SourceSends(std::uint32_t packet_address, std::size_t first_position)
        : position_(first_position + SOURCE_HEAD_WORDS), header_address_(packet_address) {}

    void take(const HostTransferChunk& chunk) {
        if (found_) {
            return;
        }
        found_ = send_rule(position_++, ProgramItem::ChunkHeader, index_, header_address_);
        header_address_ += PACKET_PAIR_BYTES;
        const std::uint32_t data_words = chunk.bytes / 4;
        for (std::uint32_t offset = 0; offset < data_words && !found_; offset += MAX_SEND_WORDS) {
            found_ = send_rule(position_++, ProgramItem::ChunkData, index_,
                               std::uint64_t{chunk.tile_address} + (std::uint64_t{4} * offset));
        }
        ++index_;
    }

    [[nodiscard]] std::optional<Diagnosis> close() const {
        if (found_) {
            return found_;
        }
        return send_rule(position_ + CLOSING_SEND_IN_TAIL, ProgramItem::ClosingPacket, 0,
                         header_address_);
    }

private:
    std::size_t position_;
    std::uint64_t header_address_;
    std::size_t index_ = 0;
    std::optional<Diagnosis> found_;
};

// The source side's sends of a transfer that plans: the plan runs again, handing each chunk on as
// it is cut, so no list of chunks is kept.
std::optional<Diagnosis> source_send_rule(std::uint16_t physical_tile, std::uint32_t tile_address,
                                          std::uint32_t host_offset, std::uint32_t bytes,
                                          std::uint32_t packet_address, std::size_t first_position,
                                          std::size_t chunk_count) {
    // Every data send starts below the transfer's end and every header below the closing
    // packet's pair, which follows the chunks' headers: when both lie below the reach, so does
    // every send, and the plan need not run again.
    const std::uint64_t closing_address =
        std::uint64_t{packet_address} + (std::uint64_t{PACKET_PAIR_BYTES} * chunk_count);
    if (std::uint64_t{tile_address} + bytes <= SEND_REACH && closing_address < SEND_REACH) {
        return std::nullopt;
    }
    SourceSends sends(packet_address, first_position);
    // The caller counted the chunks, so the plan completes.
    [[maybe_unused]] const bool planned =
        plan_host_transfer(tile_address, host_offset, bytes, TileToHost{physical_tile},
                           [&sends](const HostTransferChunk& chunk) { sends.take(chunk); });
    return sends.close();
}

// The chunk count of a tile-to-host plan, or the first rule it breaks.
std::expected<std::size_t, Diagnosis> tile_to_host_chunks_or_diagnose(std::uint16_t physical_tile,
                                                                      std::uint32_t tile_address,
                                                                      std::uint32_t host_offset,
                                                                      std::uint32_t bytes) {
    const auto count = count_tile_to_host_chunks(physical_tile, tile_address, host_offset, bytes);
    if (count) {
        return *count;
    }
    // Both run the planner's own loop: the count fails exactly when the diagnosing plan does.
    return std::unexpected(
        plan_tile_to_host_or_diagnose(physical_tile, tile_address, host_offset, bytes).error());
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
    const auto chunks = count_host_to_tile_chunks(physical_tile, tile_address, host_offset, bytes);
    if (!chunks) {
        // The count runs the planner's own loop: it fails exactly when the diagnosing plan does.
        return plan_host_to_tile_or_diagnose(physical_tile, tile_address, host_offset, bytes)
            .error();
    }
    if (*chunks != 1) {
        return diagnosis_of({DiagnosisRule::PacketCount, *chunks, 1});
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
        tile_to_host_chunks_or_diagnose(physical_tile, tile_address, host_offset, bytes);
    if (!chunks) {
        return chunks.error();
    }
    const auto xreq_address = xreq_address_or_diagnose(packet_address, *chunks);
    if (!xreq_address) {
        return xreq_address.error();
    }
    // The xreq pair lies on the packet area's 8-byte grid, which was checked above.
    if (auto diagnosis = send_rule(XREQ_SEND_POSITION, ProgramItem::XreqPair, 0, *xreq_address)) {
        return diagnosis;
    }
    if (auto diagnosis = source_send_rule(physical_tile, tile_address, host_offset, bytes,
                                          packet_address, COORDINATOR_WORDS, *chunks)) {
        return diagnosis;
    }
    return closing_packet_rule(physical_tile, dummy_tile_address);
}

std::optional<Diagnosis> diagnose_tile_to_host_source_program(
    std::uint16_t physical_tile, std::uint32_t tile_address, std::uint32_t host_offset,
    std::uint32_t bytes, std::uint32_t packet_address, std::uint32_t dummy_tile_address) {
    const auto chunks =
        tile_to_host_chunks_or_diagnose(physical_tile, tile_address, host_offset, bytes);
    if (!chunks) {
        return chunks.error();
    }
    // A plan has at least one chunk.
    if (auto diagnosis = packet_address_rule(packet_address)) {
        return diagnosis;
    }
    if (auto diagnosis = source_send_rule(physical_tile, tile_address, host_offset, bytes,
                                          packet_address, 0, *chunks)) {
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
