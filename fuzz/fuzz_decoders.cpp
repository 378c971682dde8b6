// SPDX-License-Identifier: Apache-2.0
// The decoders on arbitrary words. A header pair decodes exactly when a header builder, given the
// fields that the masks below read out of it, builds that very pair, and then the decoded fields
// build it again. An instruction word decodes as the encoder whose opcode bits (masks below) it
// carries, with the operands the masks read, and those operands encode back to the word; the
// fixed words are fixed and every other word unknown. A program of arbitrary words disassembles
// into one line per word, with every send's range placed and every packet word in one entry.

#include "fuzz_check.hpp"

#include <morv/exchange.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <optional>
#include <sstream>
#include <variant>
#include <vector>

namespace {

using namespace morv_exchange;

// The pair that some builder makes from the fields the masks read out of `header`, if one makes
// exactly `header`; both size classes' units are tried.
bool built_by_a_builder(const HostPacketHeader& header) {
    // The tile number is split: its upper eleven bits start at bit 16 and its lowest bit sits at
    // bit 15. A field of 0x2'8000 gives 2 and 1, so tile 5.
    const std::uint32_t tile = (((header.word0 >> 16) & 0x7FFU) << 1) | ((header.word0 >> 15) & 1U);
    // Nine bits count steps of 32 bytes from 0x5'0000, so the highest address is 0x5'0000 + 511 *
    // 32 = 0x5'3FE0.
    const std::uint32_t tile_address = 0x5'0000U + ((header.word0 & 0x1FFU) * 32);
    const std::uint32_t host_units = (header.word1 >> 4) & 0x7FF'FFFFU;
    const std::uint32_t length = header.word1 & 0xFU;
    const auto physical_tile = static_cast<std::uint16_t>(tile); // 12 bits
    // The words are read once in units of 4 bytes and once in units of 64, because the fields
    // alone don't tell which class applies.
    for (const unsigned shift : {2U, 6U}) {
        // 27 bits shifted by 6 need 33, so the product is formed in 64 bits. An offset above 32
        // bits is skipped, since the cast below would turn it into a different, lower offset.
        const std::uint64_t host_offset = std::uint64_t{host_units} << shift;
        if (host_offset > 0xFFFF'FFFFU) {
            continue;
        }
        // Four bits hold 0 to 15, so sixteen units of 64 bytes are stored as 0 and read back as
        // 1024. With units of 4, length 0 stays zero bytes.
        const std::uint32_t bytes = shift == 6 && length == 0 ? 1024 : length << shift;
        const auto offset = static_cast<std::uint32_t>(host_offset);
        // Bits outside the masks are never examined singly. Comparing the whole built pair with
        // the header settles them, along with the packet kind.
        for (const auto& built : {host_to_tile_packet(physical_tile, tile_address, offset, bytes),
                                  tile_to_host_packet(physical_tile, offset, bytes),
                                  zero_byte_read_packet(physical_tile, tile_address)}) {
            if (built && *built == header) {
                return true;
            }
        }
    }
    return false;
}

void check_header(const HostPacketHeader& header) {
    const auto decoded = decode_host_packet_header(header);
    // The comparison runs both ways: the decoder may neither accept a pair that no builder makes
    // nor refuse one that a builder does.
    MORV_FUZZ_CHECK(decoded.has_value() == built_by_a_builder(header));
    if (!decoded) {
        MORV_FUZZ_CHECK(decoded.error() == ExchangeError::host_packet());
        return;
    }
    // The decoded kind selects the builder. A missing tile address is passed on as 0, and the
    // checks below then decide whether it was allowed to be missing.
    const auto rebuilt =
        decoded->kind == HostPacketKind::HostToTile
            ? host_to_tile_packet(decoded->tile.tile, decoded->tile_address.value_or(0),
                                  decoded->host_offset, decoded->bytes)
        : decoded->kind == HostPacketKind::TileToHost
            ? tile_to_host_packet(decoded->tile.tile, decoded->host_offset, decoded->bytes)
            : zero_byte_read_packet(decoded->tile.tile, decoded->tile_address.value_or(0));
    MORV_FUZZ_CHECK(rebuilt && *rebuilt == header);
    MORV_FUZZ_CHECK(decoded->tile_address.has_value()
                    == (decoded->kind != HostPacketKind::TileToHost));
}

struct Masks {
    std::uint32_t opcode_mask;
    std::uint32_t opcode;
};

// In the order of DecodedInstruction's alternatives.
constexpr Masks ENCODER_MASKS[] = {
    {0xF800'0000, 0x7800'0000}, // encode_send
    {0xFFFF'FF00, 0x4380'8000}, // put_special_from_m8
    {0xFF00'0000, 0x1900'0000}, // setzi_m
    {0xFFFF'FF00, 0x40C0'0000}, // sans
    {0xFFF8'0000, 0x40A0'0000}, // delay
};
// A word listed here belongs to the alternative that follows the encoders' five, at index 5;
// unknown words take index 6.
constexpr std::uint32_t FIXED_WORDS[] = {0x4180'000F, 0x4180'0000, 0x4180'0001,
                                         0x4180'0003, 0x4180'0007, 0x43A0'0000};

// The expected alternative is worked out from the masks first, then each operand is compared with
// its bits, and last the operands are encoded again and must give the word.
void check_instruction(std::uint32_t word) {
    const DecodedInstruction decoded = decode_instruction(word);
    std::size_t claim = std::size(ENCODER_MASKS);
    // The opcode patterns exclude one another, so at most one entry matches and the loop needs no
    // break.
    for (std::size_t i = 0; i < std::size(ENCODER_MASKS); ++i) {
        if ((word & ENCODER_MASKS[i].opcode_mask) == ENCODER_MASKS[i].opcode) {
            claim = i;
        }
    }
    // The claim still stands at 5 when no mask matched. It moves on to 6, unknown, unless the word
    // is one of the fixed ones.
    if (claim == std::size(ENCODER_MASKS)
        && std::ranges::find(FIXED_WORDS, word) == std::end(FIXED_WORDS)) {
        claim += 1;
    }
    MORV_FUZZ_CHECK(decoded.index() == claim);
    std::optional<std::uint32_t> encoded;
    if (const auto* send = std::get_if<SendInstruction>(&decoded)) {
        // Below the five opcode bits lie a 6-bit count, an 18-bit base word and a 3-bit direction.
        // 0x7820'000A reads as count field 1, base word 1 and direction 2.
        MORV_FUZZ_CHECK(send->count_minus_one == ((word >> 21) & 0x3FU)
                        && send->base_word == ((word >> 3) & 0x3'FFFFU)
                        && send->direction == (word & 7U));
        // If the encoder refuses, 0 takes its place. A send word has nonzero opcode bits, so the
        // closing comparison then fails instead of reading an error as a value.
        encoded = encode_send(send->count_minus_one, send->direction, send->base_word).value_or(0);
    } else if (const auto* put = std::get_if<PutSpecialFromM8Instruction>(&decoded)) {
        MORV_FUZZ_CHECK(put->special_register == (word & 0xFFU));
        encoded = put_special_from_m8(put->special_register);
    } else if (const auto* setzi = std::get_if<SetziMInstruction>(&decoded)) {
        MORV_FUZZ_CHECK(setzi->m_register == ((word >> 20) & 0xFU)
                        && setzi->immediate == (word & 0xF'FFFFU));
        encoded = setzi_m(setzi->m_register, setzi->immediate);
    } else if (const auto* s = std::get_if<SansInstruction>(&decoded)) {
        MORV_FUZZ_CHECK(s->selector == (word & 0xFFU));
        encoded = sans(s->selector);
    } else if (const auto* wait = std::get_if<DelayInstruction>(&decoded)) {
        MORV_FUZZ_CHECK(wait->cycles == (word & 0x7'FFFFU));
        encoded = delay(wait->cycles);
    } else if (const auto* fixed = std::get_if<FixedInstruction>(&decoded)) {
        encoded = fixed->word;
    } else {
        MORV_FUZZ_CHECK(std::get<UnknownInstruction>(decoded).word == word);
        encoded = word;
    }
    MORV_FUZZ_CHECK(encoded == word);
}

void check_disassembly(const TileToHostProgram& program, std::uint32_t packet_address) {
    const Disassembly disassembly = disassemble(program, packet_address);
    MORV_FUZZ_CHECK(disassembly.instructions.size() == program.instructions.size());
    MORV_FUZZ_CHECK(disassembly.packet_words == program.packet_words);
    // The cursor shows that the entries lie end to end: each must begin where the one before
    // stopped, so there is no gap or overlap, and the check after the loop rules out words left
    // over.
    std::size_t next_word = 0;
    for (const PacketAreaEntry& entry : disassembly.packet_area) {
        MORV_FUZZ_CHECK(entry.first_word == next_word && (entry.words == 2 || entry.words == 1));
        MORV_FUZZ_CHECK(entry.header.has_value()
                        == (entry.item == ProgramItem::ReadHeader
                            || entry.item == ProgramItem::ChunkHeader
                            || entry.item == ProgramItem::ClosingPacket));
        next_word += entry.words;
    }
    MORV_FUZZ_CHECK(next_word == program.packet_words.size());
    for (std::size_t i = 0; i < program.instructions.size(); ++i) {
        const DisassembledInstruction& line = disassembly.instructions[i];
        MORV_FUZZ_CHECK(line.word == program.instructions[i]);
        MORV_FUZZ_CHECK(line.target.has_value()
                        == std::holds_alternative<SendInstruction>(line.decoded));
        // A send may point at no entry. When it names one, the number is an index into packet_area
        // and must lie inside it.
        if (line.target && line.target->entry) {
            MORV_FUZZ_CHECK(*line.target->entry < disassembly.packet_area.size());
        }
    }
    std::ostringstream text;
    text << disassembly;
    MORV_FUZZ_CHECK(!text.str().empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // The order in which values are consumed defines the input format: header, packet address,
    // count, then words. Changing it gives saved inputs a different meaning.
    const HostPacketHeader header{.word0 = input.ConsumeIntegral<std::uint32_t>(),
                                  .word1 = input.ConsumeIntegral<std::uint32_t>()};
    const auto packet_address = input.ConsumeIntegral<std::uint32_t>();
    const auto instruction_count = input.ConsumeIntegralInRange<std::size_t>(0, 64);
    TileToHostProgram program;
    // The count is only an upper bound. Once the bytes run out the provider returns zeros, so the
    // second condition keeps the program from being padded with them.
    for (std::size_t i = 0; i < instruction_count && input.remaining_bytes() > 0; ++i) {
        program.instructions.push_back(input.ConsumeIntegral<std::uint32_t>());
    }
    // All remaining bytes become packet words. Each call takes at least one byte, so the loop ends
    // even when fewer than four are left.
    while (input.remaining_bytes() > 0) {
        program.packet_words.push_back(input.ConsumeIntegral<std::uint32_t>());
    }

    check_header(header);
    for (const std::uint32_t word : program.instructions) {
        check_instruction(word);
    }
    check_disassembly(program, packet_address);
    return 0;
}
