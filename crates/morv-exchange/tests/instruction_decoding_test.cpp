// SPDX-License-Identifier: Apache-2.0
#include "exchange_checks.hpp"

#include <morv/exchange/instruction_decoding.hpp>
#include <morv/exchange/instruction_words.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <random>
#include <sstream>
#include <string_view>
#include <variant>
#include <vector>

namespace morv_exchange {
namespace {

// Checks decode_instruction from three sides: literal words, words the encoders make from random
// operands, and a sweep over every upper half-word plus one-bit neighbours of the known encodings.
// The last two feed expect_decodes_as_masked, where claimed_by picks the variant index a word
// should have, operands_of is compared with the fields cut out by INSTRUCTION_MASKS, and
// encode_decoded must give the word back. The alternatives of DecodedInstruction, the order of
// INSTRUCTION_MASKS and the result of claimed_by share one numbering, so they have to change
// together.
struct InstructionDecodeRow {
    std::string_view name;
    // In a send the count starts at bit 21, the base word at bit 3, and the direction fills the
    // low three bits. The packet pair is therefore 0x78000000 + (1 << 21) + (0x14058 << 3) + 3 =
    // 0x782A02C3.
    std::uint32_t word;
    DecodedInstruction want;
    // Exact stream output: operands print in unpadded hex, but the register number prints in
    // decimal after the m, so register 15 reads m15.
    std::string_view text;
};

// Words worked out by hand from the instruction layouts.
const InstructionDecodeRow instruction_decode_rows[] = {
    {.name = "send of a packet pair",
     .word = 0x782A'02C3,
     .want = SendInstruction{.count_minus_one = 1, .direction = 3, .base_word = 0x1'4058},
     .text = "send 0x1, 0x3, 0x14058"},
    {.name = "send with every operand at its maximum",
     .word = 0x7FFF'FFFF,
     .want = SendInstruction{.count_minus_one = 63, .direction = 7, .base_word = 0x3'FFFF},
     .text = "send 0x3F, 0x7, 0x3FFFF"},
    {.name = "send of nothing in particular",
     .word = 0x7800'0000,
     .want = SendInstruction{.count_minus_one = 0, .direction = 0, .base_word = 0},
     .text = "send 0x0, 0x0, 0x0"},
    {.name = "special register 0xA6",
     .word = 0x4380'80A6,
     .want = PutSpecialFromM8Instruction{.special_register = 0xA6},
     .text = "put_special_from_m8 0xA6"},
    {.name = "m8 = 0x600",
     .word = 0x1980'0600,
     .want = SetziMInstruction{.m_register = 8, .immediate = 0x600},
     .text = "setzi_m m8, 0x600"},
    {.name = "largest register and immediate",
     .word = 0x19FF'FFFF,
     .want = SetziMInstruction{.m_register = 15, .immediate = 0xF'FFFF},
     .text = "setzi_m m15, 0xFFFFF"},
    {.name = "sans 255",
     .word = 0x40C0'00FF,
     .want = SansInstruction{.selector = 255},
     .text = "sans 0xFF"},
    {.name = "longest delay",
     .word = 0x40A7'FFFF,
     .want = DelayInstruction{.cycles = 0x7'FFFF},
     .text = "delay 0x7FFFF"},
    {.name = "a fixed word",
     .word = 0x4180'000F,
     .want = FixedInstruction{.word = 0x4180'000F},
     .text = "fixed 0x4180000F"},
    {.name = "the program's end",
     .word = 0x43A0'0000,
     .want = FixedInstruction{.word = 0x43A0'0000},
     .text = "fixed 0x43A00000"},
    {.name = "setzi_m with register 0x20 spilled into its opcode",
     .word = 0x1B00'0000,
     .want = UnknownInstruction{.word = 0x1B00'0000},
     .text = "unknown 0x1B000000"},
    {.name = "send with bit 31 set",
     .word = 0xF800'0000,
     .want = UnknownInstruction{.word = 0xF800'0000},
     .text = "unknown 0xF8000000"},
    {.name = "delay with bit 19 set",
     .word = 0x40A8'0000,
     .want = UnknownInstruction{.word = 0x40A8'0000},
     .text = "unknown 0x40A80000"},
    {.name = "a fixed word's neighbour",
     .word = 0x4180'0002,
     .want = UnknownInstruction{.word = 0x4180'0002},
     .text = "unknown 0x41800002"},
};

// Literal expectations catch a layout mistake that encoder and decoder share, which a round trip
// alone would let through. A mismatch does not end the loop; the trace tells which row it came
// from.
TEST(InstructionDecoding, ReadsHandWorkedWordsBack) {
    for (const InstructionDecodeRow& row : instruction_decode_rows) {
        SCOPED_TRACE(row.name);
        const DecodedInstruction decoded = decode_instruction(row.word);
        EXPECT_EQ(decoded, row.want);
        // A new stream for each row keeps earlier rows' text out of the comparison.
        std::ostringstream text;
        text << decoded;
        EXPECT_EQ(text.str(), row.text);
    }
}

// The encoder's word for decoded operands; unknown words have none.
std::expected<std::uint32_t, ExchangeError> encode_decoded(const DecodedInstruction& instruction) {
    // std::visit needs an overload for every alternative, all with the same return type. An
    // alternative added to DecodedInstruction has to be handled here and in operands_of before the
    // tests compile.
    struct Encode {
        std::expected<std::uint32_t, ExchangeError> operator()(const SendInstruction& send) const {
            return encode_send(send.count_minus_one, send.direction, send.base_word);
        }

        std::expected<std::uint32_t, ExchangeError>
        operator()(const PutSpecialFromM8Instruction& put) const {
            // The encoders without an error path return a bare word, which converts to an expected
            // that holds it.
            return put_special_from_m8(put.special_register);
        }

        std::expected<std::uint32_t, ExchangeError>
        operator()(const SetziMInstruction& setzi) const {
            return setzi_m(setzi.m_register, setzi.immediate);
        }

        std::expected<std::uint32_t, ExchangeError> operator()(const SansInstruction& s) const {
            return sans(s.selector);
        }

        std::expected<std::uint32_t, ExchangeError> operator()(const DelayInstruction& d) const {
            return delay(d.cycles);
        }

        std::expected<std::uint32_t, ExchangeError> operator()(const FixedInstruction& f) const {
            // A fixed word has no operands to encode, so the round trip only shows that the
            // decoder kept the word unchanged.
            return f.word;
        }

        std::expected<std::uint32_t, ExchangeError>
        operator()(const UnknownInstruction& /*unknown*/) const {
            // No encoder makes these words, so there is no result to give.
            // expect_decodes_as_masked does not call this function for an unknown word.
            return std::unexpected(ExchangeError::host_packet());
        }
    };

    return std::visit(Encode{}, instruction);
}

// The decoded operands in the encoder's argument order.
std::vector<std::uint32_t> operands_of(const DecodedInstruction& instruction) {
    // The order of each list matters: it is compared element by element with the fields in
    // INSTRUCTION_MASKS. The narrower operands widen to 32 bits here so that both sides have the
    // same type.
    struct Operands {
        std::vector<std::uint32_t> operator()(const SendInstruction& send) const {
            return {send.count_minus_one, send.direction, send.base_word};
        }

        std::vector<std::uint32_t> operator()(const PutSpecialFromM8Instruction& put) const {
            return {put.special_register};
        }

        std::vector<std::uint32_t> operator()(const SetziMInstruction& setzi) const {
            return {setzi.m_register, setzi.immediate};
        }

        std::vector<std::uint32_t> operator()(const SansInstruction& s) const {
            // Braces make a list of one element. Parentheses would make a vector of that many
            // zeros instead.
            return {s.selector};
        }

        std::vector<std::uint32_t> operator()(const DelayInstruction& d) const {
            return {d.cycles};
        }

        std::vector<std::uint32_t> operator()(const FixedInstruction& /*fixed*/) const {
            // Neither this list nor the one for unknown words is compared, because operands are
            // only checked when an encoder claims the word.
            return {};
        }

        std::vector<std::uint32_t> operator()(const UnknownInstruction& /*unknown*/) const {
            return {};
        }
    };

    return std::visit(Operands{}, instruction);
}

// Which of the test's masks claims `word`: an encoder's index in INSTRUCTION_MASKS, the fixed
// words (one past the encoders) or none (two past).
std::size_t claimed_by(std::uint32_t word) {
    // A word belongs to an encoder when its bits under the opcode mask equal the opcode; the
    // remaining bits are ignored. Encoders are tried before the fixed words, and the first match
    // wins.
    const auto* const encoder = std::ranges::find_if(INSTRUCTION_MASKS, [word](const auto& masks) {
        return (word & masks.opcode_mask) == masks.opcode;
    });
    if (encoder != std::end(INSTRUCTION_MASKS)) {
        return static_cast<std::size_t>(encoder - std::begin(INSTRUCTION_MASKS));
    }
    // With n encoders this gives n for a word listed in FIXED_INSTRUCTION_WORDS and n + 1 for any
    // other, matching the last two variant alternatives.
    return std::size(INSTRUCTION_MASKS)
           + (std::ranges::find(FIXED_INSTRUCTION_WORDS, word) == std::end(FIXED_INSTRUCTION_WORDS)
                  ? 1
                  : 0);
}

// Checks one word against the test's masks: the decoder names the encoder whose opcode bits the
// word carries, with the operands that the masks read, and encoding those gives the word back.
void expect_decodes_as_masked(std::uint32_t word) {
    SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << word);
    const DecodedInstruction decoded = decode_instruction(word);
    // This answer comes from the mask tables alone, so it does not depend on what the decoder
    // returned.
    const std::size_t claim = claimed_by(word);
    // The variant lists the encoders in the masks' order, then fixed, then unknown.
    ASSERT_EQ(decoded.index(), claim);
    // Only encoder words have a row in INSTRUCTION_MASKS; indexing with the claim of a fixed or
    // unknown word would run past its end.
    if (claim < std::size(INSTRUCTION_MASKS)) {
        std::vector<std::uint32_t> masked;
        for (const InstructionFieldMask& field : INSTRUCTION_MASKS[claim].fields) {
            masked.push_back(instruction_field(word, field));
        }
        EXPECT_EQ(operands_of(decoded), masked) << INSTRUCTION_MASKS[claim].encoder;
    }
    // The bound is inclusive to let fixed words through to the round trip as well; only unknown
    // words are left out.
    if (claim <= std::size(INSTRUCTION_MASKS)) {
        // An expected equals a plain word only if it holds a value, so an encoder that refuses the
        // decoded operands fails here too.
        EXPECT_EQ(encode_decoded(decoded), word);
    }
}

// Every word an encoder makes from operands within its fields decodes to those operands.
TEST(InstructionDecoding, EncodedWordsDecodeToTheirOperands) {
    // A constant seed gives the same generator sequence on every run, so a failing iteration can
    // be repeated.
    std::mt19937 random{20240612};
    const auto pick = [&random](std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>{0, high}(random);
    };
    for (int i = 0; i < 5000; ++i) {
        const std::uint32_t count = pick(63);
        const std::uint32_t direction = pick(7);
        // Odd iterations stay within the top four base words, 0x3FFFC to 0x3FFFF, because a draw
        // over the whole range would rarely land on the upper limit.
        const std::uint32_t base_word = i % 2 == 0 ? pick(0x3'FFFF) : 0x3'FFFF - pick(3);
        const auto byte = static_cast<std::uint8_t>(pick(255));
        const auto m_register = static_cast<std::uint8_t>(pick(15));
        const std::uint32_t immediate = pick(0xF'FFFF);
        // Cycles cover all 32 bits on purpose, beyond the 19 that fit. A draw of 0x80001, for
        // example, is encoded as a delay of 1, and the expected value below is masked to match.
        const std::uint32_t cycles = pick(0xFFFF'FFFF);
        SCOPED_TRACE(i);

        const auto send = encode_send(count, direction, base_word);
        // The word is dereferenced below, so a refused send has to end the test here.
        ASSERT_TRUE(send.has_value());
        const DecodedInstruction want_send = SendInstruction{
            .count_minus_one = count, .direction = direction, .base_word = base_word};
        const DecodedInstruction want_put = PutSpecialFromM8Instruction{.special_register = byte};
        const DecodedInstruction want_setzi =
            SetziMInstruction{.m_register = m_register, .immediate = immediate};
        const DecodedInstruction want_sans = SansInstruction{.selector = byte};
        // delay keeps its cycles modulo 0x80000.
        const DecodedInstruction want_delay = DelayInstruction{.cycles = cycles & 0x7'FFFF};
        EXPECT_EQ(decode_instruction(*send), want_send);
        EXPECT_EQ(decode_instruction(put_special_from_m8(byte)), want_put);
        EXPECT_EQ(decode_instruction(setzi_m(m_register, immediate)), want_setzi);
        EXPECT_EQ(decode_instruction(sans(byte)), want_sans);
        EXPECT_EQ(decode_instruction(delay(cycles)), want_delay);
        for (const std::uint32_t word :
             {*send, put_special_from_m8(byte), setzi_m(m_register, immediate), sans(byte),
              delay(cycles)}) {
            expect_decodes_as_masked(word);
        }
        // An ASSERT inside expect_decodes_as_masked leaves only that helper, so the loop has to
        // look for failures itself. Stopping at the first bad iteration avoids thousands of
        // repeated messages.
        if (testing::Test::HasFailure()) {
            return;
        }
    }
}

// Every word has one reading, the one the test's masks give it: every value of the top 16 bits
// with assorted low halves, and encoder and fixed words with one bit flipped.
TEST(InstructionDecoding, EveryWordReadsAsTheMasksSay) {
    std::mt19937 random{20240613};
    // The counter is wider than 16 bits so that it can reach 0x10000 and end the loop; a 16-bit
    // one would wrap to 0 and run forever.
    for (std::uint32_t high = 0; high <= 0xFFFF; ++high) {
        // Three low halves for each of the 65536 high halves make 196608 words: all bits clear,
        // all bits set, and one random pattern. The cast gives the list a single element type.
        for (const std::uint32_t low :
             {0U, 0xFFFFU, static_cast<std::uint32_t>(random() & 0xFFFF)}) {
            expect_decodes_as_masked((high << 16) | low);
        }
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    std::vector<std::uint32_t> words(std::begin(FIXED_INSTRUCTION_WORDS),
                                     std::end(FIXED_INSTRUCTION_WORDS));
    for (const InstructionMasks& masks : INSTRUCTION_MASKS) {
        words.push_back(masks.opcode);
        // The opcode alone has every field at zero, and this word has every bit outside the opcode
        // mask set. For delay the two are 0x40A00000 and 0x40A7FFFF.
        words.push_back(masks.opcode | ~masks.opcode_mask);
    }
    for (const std::uint32_t word : words) {
        expect_decodes_as_masked(word);
        for (unsigned bit = 0; bit < 32; ++bit) {
            // One flipped bit either changes an operand or leaves the opcode. Flipping bit 25 of
            // 0x19000000 gives 0x1B000000, which must read as unknown and not as setzi_m. The
            // unsigned 1 keeps the shift to bit 31 well defined.
            expect_decodes_as_masked(word ^ (1U << bit));
        }
    }
}

} // namespace
} // namespace morv_exchange
