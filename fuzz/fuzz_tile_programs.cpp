// SPDX-License-Identifier: Apache-2.0
// The five program assemblers on arbitrary arguments: a program has exactly the size its form
// promises, the source form is the complete form without the coordinator's words, the coordinator
// form is the complete form's head, and a refusal is HostPacket or the send operand error. Every
// refusal has a diagnosis and every program none; a program disassembles into words that encode
// back, sends that each move a known item, and a packet area whose headers are the plan's.

#include "diagnosis_check.hpp"
#include "fuzz_check.hpp"

#include <morv/exchange.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <span>
#include <variant>

namespace {

using namespace morv_exchange;

// Accepts two error values, HostPacket and the schedule error for the send operand. The callers
// pass it errors from every assembler below, so an assembler that starts refusing with another
// error fails here until the value is added.
bool is_assembler_error(const ExchangeError& error) {
    return error == ExchangeError::host_packet()
           || error == ExchangeError::schedule("send instruction operand");
}

// Every word decodes to an encoder's or a fixed word, whose operands encode back to the word.
void check_words_encode_back(const Disassembly& disassembly) {
    // Rebuilds each word from its decoded operands alone, with the encoder that belongs to the
    // decoded alternative, and compares it with the word in the program. An operand decoded from
    // the wrong bits gives a different word.
    for (const DisassembledInstruction& instruction : disassembly.instructions) {
        const auto& d = instruction.decoded;
        // Stays empty when the decoded variant holds none of the alternatives tried below, and the
        // last check then fails. A new instruction kind therefore needs its own branch here.
        std::optional<std::uint32_t> word;
        if (const auto* send = std::get_if<SendInstruction>(&d)) {
            const auto encoded =
                encode_send(send->count_minus_one, send->direction, send->base_word);
            // The send encoder can refuse its operands, so its result is checked before it is
            // dereferenced.
            MORV_FUZZ_CHECK(encoded.has_value());
            word = *encoded;
            // sent_items passes over instructions without a target, so a send that lost its target
            // has to be caught here.
            MORV_FUZZ_CHECK(instruction.target.has_value());
        } else if (const auto* put = std::get_if<PutSpecialFromM8Instruction>(&d)) {
            word = put_special_from_m8(put->special_register);
        } else if (const auto* setzi = std::get_if<SetziMInstruction>(&d)) {
            word = setzi_m(setzi->m_register, setzi->immediate);
        } else if (const auto* s = std::get_if<SansInstruction>(&d)) {
            word = sans(s->selector);
        } else if (const auto* wait = std::get_if<DelayInstruction>(&d)) {
            word = delay(wait->cycles);
        } else if (const auto* fixed = std::get_if<FixedInstruction>(&d)) {
            // A fixed word has no operands to encode, so the word kept by the decoder is compared
            // directly.
            word = fixed->word;
        }
        MORV_FUZZ_CHECK(word && *word == instruction.word);
    }
}

// The items the sends of a program move, in order, with the chunk of each chunk item.
struct Sent {
    ProgramItem item;
    // Also 0 for a send that refers to no entry of the packet area, so 0 alone does not mean the
    // first chunk.
    std::size_t chunk;
};

// Keeps program order and drops the instructions without a target, which leaves the sequence of
// transfers that the callers compare with the one they expect.
std::vector<Sent> sent_items(const Disassembly& disassembly) {
    std::vector<Sent> sent;
    for (const DisassembledInstruction& instruction : disassembly.instructions) {
        if (const auto& target = instruction.target) {
            // The entry is an index into the packet area, and the chunk number is read from there.
            // at() throws on an index past the area, which ends the run as a failure too.
            const std::size_t chunk =
                target->entry ? disassembly.packet_area.at(*target->entry).chunk : 0;
            sent.push_back({target->item, chunk});
        }
    }
    return sent;
}

// The complete or source form sends, in order: [xreq pair,] for each chunk its header and data,
// then the closing packet; its packet area holds the plan's headers, the closing packet to the
// dummy address and [the xreq pair].
void check_tile_to_host_disassembly(const TileToHostProgram& program, std::uint32_t packet_address,
                                    const std::vector<HostTransferChunk>& plan, std::uint16_t tile,
                                    std::uint32_t dummy_tile_address, bool complete) {
    // The address must be the one the program was assembled for, because the disassembler relates
    // the sends to the packet area through it.
    const Disassembly disassembly = disassemble(program, packet_address);
    check_words_encode_back(disassembly);
    std::vector<Sent> want;
    // For a plan of two chunks the complete form expects six sends: the xreq pair, header 0, data
    // 0, header 1, data 1 and the closing packet. The source form expects the last five.
    if (complete) {
        want.push_back({ProgramItem::XreqPair, 0});
    }
    for (std::size_t i = 0; i < plan.size(); ++i) {
        want.push_back({ProgramItem::ChunkHeader, i});
        want.push_back({ProgramItem::ChunkData, i});
    }
    want.push_back({ProgramItem::ClosingPacket, 0});
    const std::vector<Sent> sent = sent_items(disassembly);
    // Equal sizes are required first, so that indexing sent by want's positions stays in range.
    MORV_FUZZ_CHECK(sent.size() == want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        MORV_FUZZ_CHECK(sent[i].item == want[i].item && sent[i].chunk == want[i].chunk);
    }
    const auto& area = disassembly.packet_area;
    // One entry per chunk header, one for the closing packet and, in the complete form, one for
    // the xreq pair: two chunks give 4 entries, or 3 in the source form. The indexing below relies
    // on this size.
    MORV_FUZZ_CHECK(area.size() == plan.size() + (complete ? 2 : 1));
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const auto& header = area[i].header;
        // The final operand tests that the entry has a decoded header, which the next two checks
        // dereference.
        MORV_FUZZ_CHECK(area[i].item == ProgramItem::ChunkHeader && area[i].chunk == i && header);
        MORV_FUZZ_CHECK(header->tile.tile == tile && !header->tile.ambiguous);
        MORV_FUZZ_CHECK(header->host_offset == plan[i].host_offset
                        && header->bytes == plan[i].bytes);
    }
    // The headers take entries 0 to plan.size() - 1, so the closing packet comes right after them
    // in both forms.
    const auto& closing = area[plan.size()];
    MORV_FUZZ_CHECK(closing.item == ProgramItem::ClosingPacket && closing.header
                    && closing.header->tile_address == dummy_tile_address);
    if (complete) {
        // Only the complete form ends with the pair; in the source form back() is the closing
        // packet.
        MORV_FUZZ_CHECK(area.back().item == ProgramItem::XreqPair);
    }
}

// A host read sends its request pair, then its read header [, then the word the read delivers].
void check_host_read_disassembly(const TileToHostProgram& program, std::uint32_t packet_address,
                                 bool command) {
    const Disassembly disassembly = disassemble(program, packet_address);
    check_words_encode_back(disassembly);
    const std::vector<Sent> sent = sent_items(disassembly);
    MORV_FUZZ_CHECK(sent.size() == (command ? 3U : 2U));
    MORV_FUZZ_CHECK(sent[0].item == ProgramItem::RequestPair);
    MORV_FUZZ_CHECK(sent[1].item == ProgramItem::ReadHeader);
    // The test of command comes first, so sent[2] is not read when there are only two sends.
    MORV_FUZZ_CHECK(!command || sent[2].item == ProgramItem::ReadData);
}

// Assembles the complete and source forms and the plan from the same arguments, then checks them
// against each other. Refusals are compared first, and the function returns early once there is no
// plan, or no complete program, left to compare.
void check_tile_to_host(std::uint16_t tile, std::uint32_t tile_address, std::uint32_t host_offset,
                        std::uint32_t bytes, std::uint32_t packet_address,
                        std::uint32_t dummy_tile_address) {
    const auto complete = assemble_tile_to_host_program(tile, tile_address, host_offset, bytes,
                                                        packet_address, dummy_tile_address);
    const auto source = assemble_tile_to_host_source_program(tile, tile_address, host_offset, bytes,
                                                             packet_address, dummy_tile_address);
    const auto plan = plan_tile_to_host(tile, tile_address, host_offset, bytes);
    const auto complete_diagnosis = diagnose_tile_to_host_program(
        tile, tile_address, host_offset, bytes, packet_address, dummy_tile_address);
    const auto source_diagnosis = diagnose_tile_to_host_source_program(
        tile, tile_address, host_offset, bytes, packet_address, dummy_tile_address);
    morv_fuzz::check_diagnosis(complete_diagnosis, complete);
    morv_fuzz::check_diagnosis(source_diagnosis, source);
    morv_fuzz::check_one_run(
        assemble_tile_to_host_program_diagnosed(tile, tile_address, host_offset, bytes,
                                                packet_address, dummy_tile_address),
        complete, complete_diagnosis);
    morv_fuzz::check_one_run(
        assemble_tile_to_host_source_program_diagnosed(tile, tile_address, host_offset, bytes,
                                                       packet_address, dummy_tile_address),
        source, source_diagnosis);
    // Comes before the return for a refused complete program, so a source program that assembles
    // when the complete one does not is still disassembled and checked.
    if (source) {
        MORV_FUZZ_CHECK(plan.has_value());
        check_tile_to_host_disassembly(*source, packet_address, *plan, tile, dummy_tile_address,
                                       false);
    }
    if (!complete) {
        MORV_FUZZ_CHECK(is_assembler_error(complete.error()));
        if (!plan) {
            // When the plan itself is refused, the complete assembler must report the plan's
            // error, whatever else is wrong with the packet or dummy address.
            MORV_FUZZ_CHECK(complete.error() == plan.error());
        }
    }
    if (!source) {
        MORV_FUZZ_CHECK(is_assembler_error(source.error()));
    }
    // Without a plan neither form may assemble, and there is no chunk count for the checks that
    // follow.
    if (!plan) {
        MORV_FUZZ_CHECK(!complete && !source);
        return;
    }
    const std::size_t n = plan->size();
    const auto coordinator = assemble_tile_to_host_coordinator_program(packet_address, n);
    morv_fuzz::check_diagnosis(diagnose_tile_to_host_coordinator_program(packet_address, n),
                               coordinator);
    if (!coordinator) {
        MORV_FUZZ_CHECK(is_assembler_error(coordinator.error()));
        // The complete program contains the coordinator's words, so it cannot assemble where they
        // do not.
        MORV_FUZZ_CHECK(!complete);
    } else {
        MORV_FUZZ_CHECK(coordinator->instructions.size() == 6);
        // Two words for each of the n headers, two for the closing packet and two for the xreq
        // pair: n = 3 gives 10.
        MORV_FUZZ_CHECK(coordinator->packet_words.size() == 2 * n + 4);
    }
    if (!complete) {
        return;
    }
    // The complete form is the coordinator's 6 instructions followed by the source's 2n + 13. With
    // n = 3 that is 6 + 19 = 25 instructions, with 10 packet words against the source's 8.
    MORV_FUZZ_CHECK(complete->instructions.size() == 2 * n + 19);
    MORV_FUZZ_CHECK(complete->packet_words.size() == 2 * n + 4);
    // A complete program implies that both parts assemble. This has to hold before either is
    // dereferenced below.
    MORV_FUZZ_CHECK(source.has_value() && coordinator.has_value());
    MORV_FUZZ_CHECK(source->instructions.size() == 2 * n + 13);
    MORV_FUZZ_CHECK(source->packet_words.size() == 2 * n + 2);
    // first(6) and subspan(6) need at least six instructions, which the size check above has
    // established.
    MORV_FUZZ_CHECK(
        std::ranges::equal(coordinator->instructions, std::span(complete->instructions).first(6)));
    MORV_FUZZ_CHECK(
        std::ranges::equal(source->instructions, std::span(complete->instructions).subspan(6)));
    // The first 2n + 2 words are the headers and the closing packet; the two left out are the xreq
    // pair, which the source form does not carry.
    MORV_FUZZ_CHECK(std::ranges::equal(source->packet_words,
                                       std::span(complete->packet_words).first(2 * n + 2)));
    for (std::size_t i = 0; i < n; ++i) {
        // Header i takes words 2i and 2i + 1, in plan order.
        MORV_FUZZ_CHECK(complete->packet_words[2 * i] == (*plan)[i].header.word0);
        MORV_FUZZ_CHECK(complete->packet_words[2 * i + 1] == (*plan)[i].header.word1);
    }
    // The xreq pair follows the closing packet's words 2n and 2n + 1, so for n = 3 it is words 8
    // and 9.
    MORV_FUZZ_CHECK(complete->packet_words[2 * n + 2] == 2
                    && complete->packet_words[2 * n + 3] == 0);
    // The source form was found equal to the tail of this program, so it ends in the same word.
    MORV_FUZZ_CHECK(complete->instructions.back() == 0x43A0'0000U);
    check_tile_to_host_disassembly(*complete, packet_address, *plan, tile, dummy_tile_address,
                                   true);
}

// Checks both kinds of host read from one set of arguments. The command read takes tile_address as
// the address of its command word and uses neither tile nor bytes.
void check_host_reads(std::uint16_t tile, std::uint32_t tile_address, std::uint32_t host_offset,
                      std::uint32_t bytes, std::uint32_t packet_address) {
    const auto read =
        assemble_host_to_tile_program(tile, tile_address, host_offset, bytes, packet_address);
    const auto read_diagnosis =
        diagnose_host_to_tile_program(tile, tile_address, host_offset, bytes, packet_address);
    morv_fuzz::check_diagnosis(read_diagnosis, read);
    morv_fuzz::check_one_run(assemble_host_to_tile_program_diagnosed(
                                 tile, tile_address, host_offset, bytes, packet_address),
                             read, read_diagnosis);
    const auto command =
        assemble_host_command_read_program(packet_address, tile_address, host_offset);
    const auto command_diagnosis =
        diagnose_host_command_read_program(packet_address, tile_address, host_offset);
    morv_fuzz::check_diagnosis(command_diagnosis, command);
    morv_fuzz::check_one_run(
        assemble_host_command_read_program_diagnosed(packet_address, tile_address, host_offset),
        command, command_diagnosis);
    if (const auto program =
            assemble_host_to_tile_program(tile, tile_address, host_offset, bytes, packet_address)) {
        check_host_read_disassembly(*program, packet_address, false);
        const auto plan = plan_host_to_tile(tile, tile_address, host_offset, bytes);
        // The program has room for a single read header, in words 4 and 5, so a transfer that
        // assembles must plan to exactly one packet.
        MORV_FUZZ_CHECK(plan && plan->size() == 1);
        MORV_FUZZ_CHECK(program->instructions.size() == 11 && program->packet_words.size() == 6);
        MORV_FUZZ_CHECK(program->packet_words[4] == plan->front().header.word0);
        MORV_FUZZ_CHECK(program->packet_words[5] == plan->front().header.word1);
    } else {
        MORV_FUZZ_CHECK(is_assembler_error(program.error()));
    }
    if (const auto program =
            assemble_host_command_read_program(packet_address, tile_address, host_offset)) {
        // Three instructions more than a plain host read, with the same six packet words: the
        // command form also sends on the word it has read.
        MORV_FUZZ_CHECK(program->instructions.size() == 14 && program->packet_words.size() == 6);
        check_host_read_disassembly(*program, packet_address, true);
        // The expected header is built apart from the program, for tile 0 and 4 bytes, whatever
        // tile and size the input gave.
        const auto header = host_to_tile_packet(0, tile_address, host_offset, 4);
        MORV_FUZZ_CHECK(header && program->packet_words[4] == header->word0
                        && program->packet_words[5] == header->word1);
    } else {
        MORV_FUZZ_CHECK(is_assembler_error(program.error()));
    }
}

// Takes a header count straight from the input, where check_tile_to_host passes the size of a real
// plan, so counts that no plan produced are covered as well.
void check_coordinator(std::uint32_t packet_address, std::size_t header_count) {
    const auto program = assemble_tile_to_host_coordinator_program(packet_address, header_count);
    const auto diagnosis = diagnose_tile_to_host_coordinator_program(packet_address, header_count);
    morv_fuzz::check_diagnosis(diagnosis, program);
    morv_fuzz::check_one_run(
        assemble_tile_to_host_coordinator_program_diagnosed(packet_address, header_count), program,
        diagnosis);
    if (!program) {
        MORV_FUZZ_CHECK(is_assembler_error(program.error()));
        return;
    }
    MORV_FUZZ_CHECK(program->instructions.size() == 6);
    MORV_FUZZ_CHECK(program->packet_words.size() == 2 * header_count + 4);
    // The coordinator fills in only the xreq pair and leaves zeros where the complete form has
    // headers and the closing packet, which keeps the pair at the same index in both. A count of 3
    // gives eight zero words, then the pair.
    MORV_FUZZ_CHECK(std::all_of(program->packet_words.begin(), program->packet_words.end() - 2,
                                [](std::uint32_t word) { return word == 0; }));
}

} // namespace

// The order of the draws fixes which input bytes become which argument, so changing it gives saved
// inputs another meaning. A short input is still valid: once the data run out, the provider
// returns the lowest value of the range.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Drawn from all 16 bits, so tile numbers above 4095, which the diagnosis checks treat as out
    // of range, are tried too.
    const auto tile = input.ConsumeIntegral<std::uint16_t>();
    const auto tile_address = input.ConsumeIntegral<std::uint32_t>();
    const auto host_offset = input.ConsumeIntegral<std::uint32_t>();
    // Up to 1 MiB keeps one run fast; larger transfers only repeat the same packets.
    const auto bytes = input.ConsumeIntegralInRange<std::uint32_t>(0, 1U << 20);
    const auto packet_address = input.ConsumeIntegral<std::uint32_t>();
    const auto dummy_tile_address = input.ConsumeIntegral<std::uint32_t>();
    // Used by check_coordinator alone; the other two checks take their packet counts from a plan.
    const auto header_count = input.ConsumeIntegral<std::size_t>();

    check_tile_to_host(tile, tile_address, host_offset, bytes, packet_address, dummy_tile_address);
    check_host_reads(tile, tile_address, host_offset, bytes, packet_address);
    check_coordinator(packet_address, header_count);
    return 0;
}
