// SPDX-License-Identifier: Apache-2.0
// The tile-to-host assemblers: complete, source and coordinator programs, each as a program of its
// own, appended to a caller's lists, or as the verdict alone. All of these forms run one body per
// program kind, which is why they stay together in one file past the usual length.
#include "diagnosis_rules.hpp"
#include "header_rules.hpp"
#include "plan_directions.hpp"
#include "plan_host_transfer.hpp"
#include "program_rules.hpp"
#include "program_words.hpp"
#include "tile_to_host_blocks.hpp"

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/packet_headers.hpp>
#include <morv/exchange/tile_programs.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

namespace morv_exchange {
namespace {

// The coordinator's words, with a zero where its send of the xreq pair stands.
constexpr std::array<std::uint32_t, COORDINATOR_WORDS> COORDINATOR_WORDS_AROUND_XREQ = [] {
    const auto set_a0 = set_special(SPECIAL_A0, A0_AT_START);
    return std::array<std::uint32_t, COORDINATOR_WORDS>{set_a0[0], set_a0[1],      FIXED_4180000F,
                                                        0,         FIXED_41800007, PROGRAM_END};
}();
static_assert(COORDINATOR_WORDS_AROUND_XREQ[XREQ_SEND_POSITION] == 0);

// The coordinator's words around its send of the xreq pair.
std::array<std::uint32_t, COORDINATOR_WORDS> coordinator_words(std::uint32_t xreq_send) noexcept {
    auto words = COORDINATOR_WORDS_AROUND_XREQ;
    words[XREQ_SEND_POSITION] = xreq_send;
    return words;
}

// A source program's words before its first chunk's header send, and the complete program's
// words up to there: the coordinator's before them, its xreq send written once it is checked.
constexpr std::array<std::uint32_t, SOURCE_HEAD_WORDS> SOURCE_HEAD = [] {
    const auto a0 = set_special(SPECIAL_A0, A0_AT_START);
    const auto a6 = set_special(SPECIAL_A6, 1);
    return std::array<std::uint32_t, SOURCE_HEAD_WORDS>{
        sans_format::compose(1), FIXED_41800001, a0[0], a0[1], a6[0], a6[1]};
}();
constexpr auto COMPLETE_HEAD = joined_words(COORDINATOR_WORDS_AROUND_XREQ, SOURCE_HEAD);

// A source program's words after its last data send, with a zero where the closing send stands.
constexpr std::array<std::uint32_t, SOURCE_TAIL_WORDS> SOURCE_TAIL = [] {
    const auto a0 = set_special(SPECIAL_A0, A0_AT_END);
    return std::array<std::uint32_t, SOURCE_TAIL_WORDS>{
        delay_format::compose(1), 0, FIXED_41800000, FIXED_41800007, a0[0], a0[1], PROGRAM_END};
}();
static_assert(SOURCE_TAIL[CLOSING_SEND_IN_TAIL] == 0);

static_assert(COORDINATOR_WORDS == XREQ_SEND_POSITION + 3);

// The coordinator's send of the xreq pair that follows `header_count` headers and the closing
// packet: the packet area's grid, the pair's address within 32 bits, then the send's reach.
std::expected<std::uint32_t, Diagnosis> xreq_send(std::uint32_t packet_address,
                                                  std::size_t header_count) {
    if (const auto broken = packet_area_rule(packet_address)) {
        return refuse(*broken);
    }
    const auto address = xreq_address_or_rule(packet_address, header_count);
    if (!address) {
        return refuse(address.error());
    }
    return place_send(
        *address, 2,
        {.instruction = XREQ_SEND_POSITION, .item = ProgramItem::XreqPair, .chunk = 0});
}

// A send of the source side that its reach rule refused, and where it stands.
struct SendFault {
    BrokenRule broken;
    DiagnosedSend send;
};

// The source side's instructions and the packet area's words, written chunk by chunk as the plan
// hands the chunks on: for each chunk its header (a word pair in the packet area and its send from
// there) and its data straight from tile memory. The first send out of reach is kept, with its
// place, and nothing more is written after it; chunks are still counted, as the refusal of a plan
// that fails later comes first. The words go after what the caller's lists hold; lists that hold
// nothing yet are sized for the program, lists that hold other programs are sized by their owner.
class SourceWriter {
public:
    // A writer that only checks the sends, a send being known to be out of reach whatever the
    // plan; `first_position` is where the source words start in the program.
    SourceWriter(std::uint32_t packet_address, std::size_t first_position)
        : position_(first_position + SOURCE_HEAD_WORDS), header_address_(packet_address) {}

    // A writer of the words: `first_position` is COORDINATOR_WORDS, the coordinator's words
    // coming first with their xreq send left zero for the caller, or 0. `chunk_room` is the most
    // chunks expected.
    SourceWriter(std::uint32_t packet_address, std::size_t first_position, std::size_t chunk_room,
                 std::vector<std::uint32_t>& instructions, std::vector<std::uint32_t>& packet_words)
        : position_(first_position + SOURCE_HEAD_WORDS), header_address_(packet_address),
          instructions_(&instructions), packet_words_(&packet_words),
          first_instruction_(instructions.size()) {
        if (instructions.empty()) {
            // One header send and, the chunks holding at most 64 words, one data send per chunk.
            instructions.reserve(first_position + SOURCE_HEAD_WORDS + (2 * chunk_room)
                                 + SOURCE_TAIL_WORDS);
        }
        if (packet_words.empty()) {
            // Every header, the closing packet and the xreq pair.
            packet_words.reserve(2 * (chunk_room + 2));
        }
        if (first_position == COORDINATOR_WORDS) {
            append_words(instructions, COMPLETE_HEAD);
        } else {
            append_words(instructions, SOURCE_HEAD);
        }
    }

    // Writes the chunk's header pair and its sends, and counts it.
    void take(const HostTransferChunk& chunk) {
        if (!failed_) {
            if (packet_words_ != nullptr) {
                packet_words_->push_back(chunk.header.word0);
                packet_words_->push_back(chunk.header.word1);
            }
            sends(chunk.tile_address, chunk.bytes);
        }
        ++chunks_;
    }

    // Checks the sends of the chunk at `tile_address`, writing them where words are written, and
    // counts it. Reads no header, so a plan that only checks composes none.
    void take_sends(std::uint32_t tile_address, std::uint32_t bytes) {
        if (!failed_) {
            sends(tile_address, bytes);
        }
        ++chunks_;
    }

    [[nodiscard]] std::size_t chunks() const noexcept { return chunks_; }

    // The closing send, after every chunk's sends: the first send out of reach, if any.
    [[nodiscard]] std::optional<SendFault> close() {
        if (!failed_) {
            const auto closing_send = host_send_or_rule(header_address_, 2);
            if (!closing_send) {
                failed_ = true;
                fault_ = SendFault{.broken = closing_send.error(),
                                   .send = {.instruction = position_ + CLOSING_SEND_IN_TAIL,
                                            .item = ProgramItem::ClosingPacket,
                                            .chunk = 0}};
            } else if (instructions_ != nullptr) {
                append_words(*instructions_, SOURCE_TAIL)[CLOSING_SEND_IN_TAIL] = *closing_send;
            }
        }
        return failed_ ? std::optional<SendFault>(fault_) : std::nullopt;
    }

    // Where in the caller's instruction list this program's words begin.
    [[nodiscard]] std::size_t first_instruction() const noexcept { return first_instruction_; }

private:
    // The sends of one chunk: its header pair from the packet area, then its data.
    void sends(std::uint32_t tile_address, std::uint32_t bytes) {
        send(header_address_, 2, ProgramItem::ChunkHeader, chunks_);
        header_address_ += PACKET_PAIR_BYTES;
        const std::uint32_t data_words = bytes / 4;
        for (std::uint32_t offset = 0; offset < data_words && !failed_; offset += MAX_SEND_WORDS) {
            send(std::uint64_t{tile_address} + (std::uint64_t{4} * offset),
                 std::min(data_words - offset, MAX_SEND_WORDS), ProgramItem::ChunkData, chunks_);
        }
    }

    void send(std::uint64_t address, std::uint32_t words, ProgramItem item, std::size_t chunk) {
        const auto word = host_send_or_rule(address, words);
        if (!word) {
            failed_ = true;
            fault_ = SendFault{.broken = word.error(),
                               .send = {.instruction = position_, .item = item, .chunk = chunk}};
            return;
        }
        ++position_;
        if (instructions_ != nullptr) {
            instructions_->push_back(*word);
        }
    }

    std::size_t position_;
    std::uint64_t header_address_;
    std::size_t chunks_ = 0;
    // The first send out of reach, when `failed_`.
    SendFault fault_{};
    bool failed_ = false;
    // The caller's lists, or none when the sends are only checked.
    std::vector<std::uint32_t>* instructions_ = nullptr;
    std::vector<std::uint32_t>* packet_words_ = nullptr;
    std::size_t first_instruction_ = 0;
};

// The room for the source side's words of a transfer, or none when one of its sends is out of
// reach whatever the plan, so that a transfer of millions of chunks that no program can send is
// refused without building anything. A chunk holds at most 256 bytes: the last chunk's data send
// starts at most 256 bytes before the transfer's end, and the plan has at least bytes / 256
// chunks, whose headers come before the closing packet's pair.
std::optional<std::size_t> source_room(std::uint32_t tile_address, std::uint32_t host_offset,
                                       std::uint32_t bytes, std::uint32_t packet_address) noexcept {
    constexpr std::uint32_t chunk_max = TileToHost::long_max_bytes;
    const std::uint64_t last_data = std::uint64_t{tile_address} + bytes - chunk_max;
    const std::uint64_t closing_pair =
        std::uint64_t{packet_address}
        + (std::uint64_t{PACKET_PAIR_BYTES} * ((std::uint64_t{bytes} + chunk_max - 1) / chunk_max));
    if ((std::uint64_t{tile_address} + bytes >= chunk_max && last_data >= SEND_REACH)
        || closing_pair >= SEND_REACH) {
        return std::nullopt;
    }
    return planned_chunk_bound(host_offset, bytes, chunk_max);
}

enum class SourceForm : std::uint8_t {
    Complete, // the coordinator's words, then the source's
    Source,   // the source's words alone
};

// The checks of a tile-to-host program after its plan of `chunks` chunks, in order: the packet
// area's grid and, Complete, the xreq pair's address and send; `unsent`, the first send of the
// source out of reach, the closing one included; the closing packet's header. Complete, sets
// `coordinator_send` to the coordinator's send: a plain word rather than an optional one in the
// result, which the caller would read back as a whole before its parts are stored.
std::expected<void, Diagnosis>
check_after_plan(SourceForm form, std::uint32_t packet_address, std::size_t chunks,
                 const std::optional<SendFault>& unsent, std::uint16_t physical_tile,
                 std::uint32_t dummy_tile_address, std::uint32_t& coordinator_send) {
    if (form == SourceForm::Complete) {
        const auto send = xreq_send(packet_address, chunks);
        if (!send) {
            return std::unexpected(send.error());
        }
        coordinator_send = *send;
    } else if (const auto broken = packet_area_rule(packet_address)) {
        return refuse(*broken);
    }
    if (unsent) {
        return refuse(unsent->broken, std::nullopt, unsent->send);
    }
    BrokenRule broken{};
    if (!check_zero_byte_read(physical_tile, dummy_tile_address,
                              [&broken](const BrokenRule& rule) noexcept { broken = rule; })) {
        return refuse(broken, DiagnosedPacket{.role = PacketRole::ClosingPacket,
                                              .index = 0,
                                              .tile_address = dummy_tile_address,
                                              .host_offset = 0,
                                              .bytes = 0});
    }
    return {};
}

// The checks of a tile-to-host program whose words are not written, all of them, in their order,
// the transfer's own first: for the verdict alone, and for a transfer with a send out of reach
// whatever the plan. Its chunks are handed on with headers nobody reads, so a transfer of millions
// of chunks that no program can send is refused about as fast as it is counted. Where the plan
// passes, its chunk count goes to `chunk_count`, if given, whatever the later checks say.
std::expected<void, Diagnosis>
check_tile_to_host_program(SourceForm form, std::uint16_t physical_tile, std::uint32_t tile_address,
                           std::uint32_t host_offset, std::uint32_t bytes,
                           std::uint32_t packet_address, std::uint32_t dummy_tile_address,
                           std::optional<std::size_t>* chunk_count = nullptr) {
    if (auto admitted = admits_transfer<TileToHost>(tile_address, host_offset, bytes); !admitted) {
        return std::unexpected(admitted.error());
    }
    const TileToHost packet{physical_tile};
    std::size_t chunks = 0;
    std::optional<SendFault> unsent;
    // Every data send starts below the transfer's end, and every header send, the closing one
    // included, at or below the closing pair, which the plan's bound on its chunks places: where
    // both lie within reach, so does every send, and the plan is only counted.
    const std::uint64_t closing_bound =
        std::uint64_t{packet_address}
        + (std::uint64_t{PACKET_PAIR_BYTES}
           * planned_chunk_bound(host_offset, bytes, TileToHost::long_max_bytes));
    if (std::uint64_t{tile_address} + bytes <= SEND_REACH && closing_bound < SEND_REACH) {
        if (auto planned = plan_host_transfer(tile_address, host_offset, bytes, packet,
                                              [&chunks](const HostTransferChunk&) { ++chunks; });
            !planned) {
            return std::unexpected(planned.error());
        }
    } else {
        const std::size_t first_position = form == SourceForm::Complete ? COORDINATOR_WORDS : 0;
        SourceWriter checker(packet_address, first_position);
        if (auto planned = plan_host_transfer(tile_address, host_offset, bytes, packet,
                                              [&checker](const HostTransferChunk& chunk) {
                                                  checker.take_sends(chunk.tile_address,
                                                                     chunk.bytes);
                                              });
            !planned) {
            return std::unexpected(planned.error());
        }
        chunks = checker.chunks();
        unsent = checker.close();
    }
    if (chunk_count != nullptr) {
        *chunk_count = chunks;
    }
    std::uint32_t coordinator_send = 0;
    if (auto checked = check_after_plan(form, packet_address, chunks, unsent, physical_tile,
                                        dummy_tile_address, coordinator_send);
        !checked) {
        return std::unexpected(checked.error());
    }
    return {};
}

// check_tile_to_host_program out of line, so that the assemblers' writing loop keeps its registers.
[[gnu::noinline, gnu::flatten]] std::expected<void, Diagnosis>
check_tile_to_host_program_apart(SourceForm form, std::uint16_t physical_tile,
                                 std::uint32_t tile_address, std::uint32_t host_offset,
                                 std::uint32_t bytes, std::uint32_t packet_address,
                                 std::uint32_t dummy_tile_address) {
    return check_tile_to_host_program(form, physical_tile, tile_address, host_offset, bytes,
                                      packet_address, dummy_tile_address);
}

// assemble_tile_to_host_program (Complete) and assemble_tile_to_host_source_program (Source),
// after what `instructions` and `packet_words` hold. The transfer is planned once, each chunk's
// header and sends written as the plan hands it on, and checked in order: the plan, then
// check_after_plan's checks. A run that yields only the verdict, or that has a send out of reach
// whatever the plan, writes no word: check_tile_to_host_program makes the same checks. A refused
// run may leave part of the program's words in the lists.
std::expected<void, Diagnosis> tile_to_host_words(std::vector<std::uint32_t>& instructions,
                                                  std::vector<std::uint32_t>& packet_words,
                                                  SourceForm form, std::uint16_t physical_tile,
                                                  std::uint32_t tile_address,
                                                  std::uint32_t host_offset, std::uint32_t bytes,
                                                  std::uint32_t packet_address,
                                                  std::uint32_t dummy_tile_address, Yield yield) {
    const std::optional<std::size_t> room =
        source_room(tile_address, host_offset, bytes, packet_address);
    if (yield == Yield::VerdictOnly || !room) {
        if (auto checked =
                check_tile_to_host_program_apart(form, physical_tile, tile_address, host_offset,
                                                 bytes, packet_address, dummy_tile_address);
            !checked) {
            return std::unexpected(checked.error());
        }
        if (yield == Yield::VerdictOnly) {
            return {};
        }
    } else if (auto admitted = admits_transfer<TileToHost>(tile_address, host_offset, bytes);
               !admitted) {
        return std::unexpected(admitted.error());
    }
    const std::size_t first_position = form == SourceForm::Complete ? COORDINATOR_WORDS : 0;
    // A transfer without room has a send out of reach, refused above; were one to pass, its words
    // are written all the same, into a list that grows.
    SourceWriter source(packet_address, first_position, room.value_or(0), instructions,
                        packet_words);
    if (auto planned =
            plan_host_transfer(tile_address, host_offset, bytes, TileToHost{physical_tile},
                               [&source](const HostTransferChunk& chunk) { source.take(chunk); });
        !planned) {
        return std::unexpected(planned.error());
    }
    std::uint32_t coordinator_send = 0;
    if (auto checked = check_after_plan(form, packet_address, source.chunks(), source.close(),
                                        physical_tile, dummy_tile_address, coordinator_send);
        !checked) {
        return std::unexpected(checked.error());
    }
    const HostPacketHeader closing = zero_byte_read_header(physical_tile, dummy_tile_address);
    packet_words.push_back(closing.word0);
    packet_words.push_back(closing.word1);
    if (form == SourceForm::Complete) {
        instructions[source.first_instruction() + XREQ_SEND_POSITION] = coordinator_send;
        packet_words.push_back(XREQ_WORD0);
        packet_words.push_back(XREQ_WORD1);
    }
    return {};
}

// tile_to_host_words into a program of its own.
std::expected<TileToHostProgram, Diagnosis>
tile_to_host_program(SourceForm form, std::uint16_t physical_tile, std::uint32_t tile_address,
                     std::uint32_t host_offset, std::uint32_t bytes, std::uint32_t packet_address,
                     std::uint32_t dummy_tile_address, Yield yield) {
    TileToHostProgram program;
    if (auto written = tile_to_host_words(program.instructions, program.packet_words, form,
                                          physical_tile, tile_address, host_offset, bytes,
                                          packet_address, dummy_tile_address, yield);
        !written) {
        return std::unexpected(written.error());
    }
    return program;
}

// assemble_tile_to_host_coordinator_program, after what `instructions` and `packet_words` hold.
std::expected<void, Diagnosis> coordinator_words_into(std::vector<std::uint32_t>& instructions,
                                                      std::vector<std::uint32_t>& packet_words,
                                                      std::uint32_t packet_address,
                                                      std::size_t header_count, Yield yield) {
    // Every check comes before the packet words are built: the words run to 2 × header_count, and
    // a count that cannot pass the checks would otherwise allocate gigabytes only to fail.
    const auto send = xreq_send(packet_address, header_count);
    if (!send) {
        return std::unexpected(send.error());
    }
    if (yield == Yield::VerdictOnly) {
        return {};
    }
    const auto coordinator = coordinator_words(*send);
    // The send accepted the xreq address, so it is below 0x100000 and header_count below 2^17:
    // the word count cannot wrap. Zero words stand where the complete program has its headers
    // and closing packet; this program never sends them.
    const std::size_t packet_word_count = 2 * (header_count + 2);
    if (instructions.empty()) {
        instructions.reserve(coordinator.size());
    }
    if (packet_words.empty()) {
        packet_words.reserve(packet_word_count);
    }
    instructions.insert(instructions.end(), coordinator.begin(), coordinator.end());
    packet_words.resize(packet_words.size() + packet_word_count, 0);
    packet_words.end()[-2] = XREQ_WORD0;
    packet_words.end()[-1] = XREQ_WORD1;
    return {};
}

// coordinator_words_into a program of its own.
std::expected<TileToHostProgram, Diagnosis>
coordinator_program(std::uint32_t packet_address, std::size_t header_count, Yield yield) {
    TileToHostProgram program;
    if (auto written = coordinator_words_into(program.instructions, program.packet_words,
                                              packet_address, header_count, yield);
        !written) {
        return std::unexpected(written.error());
    }
    return program;
}

// Runs `write`, which appends one program's words to the lists; a refusal takes back what it
// wrote, so that the lists hold only whole programs.
template <typename Write>
std::expected<void, Diagnosis> append_whole(std::vector<std::uint32_t>& instructions,
                                            std::vector<std::uint32_t>& packet_words,
                                            const Write& write) {
    const std::size_t instruction_count = instructions.size();
    const std::size_t packet_word_count = packet_words.size();
    auto written = write();
    if (!written) {
        instructions.resize(instruction_count);
        packet_words.resize(packet_word_count);
    }
    return written;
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
    if (chunks.empty() || packet_area_rule(packet_address)) {
        return std::unexpected(ExchangeError::host_packet());
    }
    std::vector<std::uint32_t> instructions;
    std::vector<std::uint32_t> packet_words;
    SourceWriter source(packet_address, 0, chunks.size(), instructions, packet_words);
    for (const HostTransferChunk& chunk : chunks) {
        source.take(chunk);
    }
    if (const std::optional<SendFault> fault = source.close()) {
        return std::unexpected(error_of(fault->broken.rule));
    }
    return instructions;
}

std::expected<std::vector<std::uint32_t>, ExchangeError>
tile_to_host_coordinator_instructions(std::uint32_t xreq_address) {
    if (packet_area_rule(xreq_address)) {
        return std::unexpected(ExchangeError::host_packet());
    }
    const auto send = host_send_or_rule(xreq_address, 2);
    if (!send) {
        return std::unexpected(error_of(send.error().rule));
    }
    const auto coordinator = coordinator_words(*send);
    return std::vector<std::uint32_t>(coordinator.begin(), coordinator.end());
}

[[gnu::flatten]] std::expected<TileToHostProgram, Diagnosis>
assemble_tile_to_host_program_diagnosed(std::uint16_t physical_tile, std::uint32_t tile_address,
                                        std::uint32_t host_offset, std::uint32_t bytes,
                                        std::uint32_t packet_address,
                                        std::uint32_t dummy_tile_address, Yield yield) {
    return tile_to_host_program(SourceForm::Complete, physical_tile, tile_address, host_offset,
                                bytes, packet_address, dummy_tile_address, yield);
}

[[gnu::flatten]] std::expected<TileToHostProgram, Diagnosis>
assemble_tile_to_host_source_program_diagnosed(std::uint16_t physical_tile,
                                               std::uint32_t tile_address,
                                               std::uint32_t host_offset, std::uint32_t bytes,
                                               std::uint32_t packet_address,
                                               std::uint32_t dummy_tile_address, Yield yield) {
    return tile_to_host_program(SourceForm::Source, physical_tile, tile_address, host_offset, bytes,
                                packet_address, dummy_tile_address, yield);
}

[[gnu::flatten]] std::expected<TileToHostProgram, Diagnosis>
assemble_tile_to_host_coordinator_program_diagnosed(std::uint32_t packet_address,
                                                    std::size_t header_count, Yield yield) {
    return coordinator_program(packet_address, header_count, yield);
}

[[gnu::flatten]] std::expected<void, Diagnosis> assemble_tile_to_host_program_into(
    std::vector<std::uint32_t>& instructions, std::vector<std::uint32_t>& packet_words,
    std::uint16_t physical_tile, std::uint32_t tile_address, std::uint32_t host_offset,
    std::uint32_t bytes, std::uint32_t packet_address, std::uint32_t dummy_tile_address) {
    return append_whole(instructions, packet_words, [&] {
        return tile_to_host_words(instructions, packet_words, SourceForm::Complete, physical_tile,
                                  tile_address, host_offset, bytes, packet_address,
                                  dummy_tile_address, Yield::Program);
    });
}

[[gnu::flatten]] std::expected<void, Diagnosis> assemble_tile_to_host_source_program_into(
    std::vector<std::uint32_t>& instructions, std::vector<std::uint32_t>& packet_words,
    std::uint16_t physical_tile, std::uint32_t tile_address, std::uint32_t host_offset,
    std::uint32_t bytes, std::uint32_t packet_address, std::uint32_t dummy_tile_address) {
    return append_whole(instructions, packet_words, [&] {
        return tile_to_host_words(instructions, packet_words, SourceForm::Source, physical_tile,
                                  tile_address, host_offset, bytes, packet_address,
                                  dummy_tile_address, Yield::Program);
    });
}

[[gnu::flatten]] std::expected<void, Diagnosis> assemble_tile_to_host_coordinator_program_into(
    std::vector<std::uint32_t>& instructions, std::vector<std::uint32_t>& packet_words,
    std::uint32_t packet_address, std::size_t header_count) {
    return coordinator_words_into(instructions, packet_words, packet_address, header_count,
                                  Yield::Program);
}

// The narrower entry points, each the one run of its body narrowed, and the diagnose_* ones, the
// same run yielding only the verdict. The body is inlined into each, so that the narrowing reads
// the result where the body wrote it rather than through a copy.

[[gnu::flatten]] std::expected<TileToHostProgram, ExchangeError>
assemble_tile_to_host_program(std::uint16_t physical_tile, std::uint32_t tile_address,
                              std::uint32_t host_offset, std::uint32_t bytes,
                              std::uint32_t packet_address, std::uint32_t dummy_tile_address) {
    return narrow_refusal(tile_to_host_program(SourceForm::Complete, physical_tile, tile_address,
                                               host_offset, bytes, packet_address,
                                               dummy_tile_address, Yield::Program));
}

[[gnu::flatten]] std::expected<TileToHostProgram, ExchangeError>
assemble_tile_to_host_source_program(std::uint16_t physical_tile, std::uint32_t tile_address,
                                     std::uint32_t host_offset, std::uint32_t bytes,
                                     std::uint32_t packet_address,
                                     std::uint32_t dummy_tile_address) {
    return narrow_refusal(tile_to_host_program(SourceForm::Source, physical_tile, tile_address,
                                               host_offset, bytes, packet_address,
                                               dummy_tile_address, Yield::Program));
}

[[gnu::flatten]] std::expected<TileToHostProgram, ExchangeError>
assemble_tile_to_host_coordinator_program(std::uint32_t packet_address, std::size_t header_count) {
    return narrow_refusal(coordinator_program(packet_address, header_count, Yield::Program));
}

[[gnu::flatten]] std::optional<Diagnosis>
diagnose_tile_to_host_program(std::uint16_t physical_tile, std::uint32_t tile_address,
                              std::uint32_t host_offset, std::uint32_t bytes,
                              std::uint32_t packet_address, std::uint32_t dummy_tile_address) {
    return why(check_tile_to_host_program(SourceForm::Complete, physical_tile, tile_address,
                                          host_offset, bytes, packet_address, dummy_tile_address));
}

[[gnu::flatten]] std::optional<Diagnosis> diagnose_tile_to_host_program_counted(
    std::uint16_t physical_tile, std::uint32_t tile_address, std::uint32_t host_offset,
    std::uint32_t bytes, std::uint32_t packet_address, std::uint32_t dummy_tile_address,
    std::optional<std::size_t>& chunks) {
    chunks.reset();
    return why(check_tile_to_host_program(SourceForm::Complete, physical_tile, tile_address,
                                          host_offset, bytes, packet_address, dummy_tile_address,
                                          &chunks));
}

[[gnu::flatten]] std::optional<Diagnosis> diagnose_tile_to_host_source_program(
    std::uint16_t physical_tile, std::uint32_t tile_address, std::uint32_t host_offset,
    std::uint32_t bytes, std::uint32_t packet_address, std::uint32_t dummy_tile_address) {
    return why(check_tile_to_host_program(SourceForm::Source, physical_tile, tile_address,
                                          host_offset, bytes, packet_address, dummy_tile_address));
}

[[gnu::flatten]] std::optional<Diagnosis>
diagnose_tile_to_host_coordinator_program(std::uint32_t packet_address, std::size_t header_count) {
    return why(coordinator_program(packet_address, header_count, Yield::VerdictOnly));
}

} // namespace morv_exchange
