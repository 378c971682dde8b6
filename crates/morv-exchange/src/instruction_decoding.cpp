// SPDX-License-Identifier: Apache-2.0
#include "instruction_format.hpp"
#include "instruction_text.hpp"
#include "program_words.hpp"

#include <morv/exchange/instruction_decoding.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <ostream>
#include <variant>

namespace morv_exchange {
namespace {

// The words an encoder produces: those whose bits under `mask` are its opcode.
struct Encoding {
    // Set for the bits that identify the instruction and clear for its operand bits, so operand
    // values have no effect on a match.
    std::uint32_t mask;
    std::uint32_t opcode;

    // The opcode must have no bit outside the mask, or no word could match; the format namespaces
    // assert this for their opcodes. For send, 0x7C000008 & 0xF8000000 gives 0x78000000, which is
    // the opcode, so the word matches whatever its lower 27 bits hold.
    [[nodiscard]] constexpr bool matches(std::uint32_t word) const noexcept {
        return (word & mask) == opcode;
    }
};

constexpr Encoding SEND{send_format::opcode_bits::mask, send_format::OPCODE};
constexpr Encoding PUT_SPECIAL{put_special_format::opcode_bits::mask, put_special_format::OPCODE};
constexpr Encoding SETZI{setzi_format::opcode_bits::mask, setzi_format::OPCODE};
constexpr Encoding SANS{sans_format::opcode_bits::mask, sans_format::OPCODE};
constexpr Encoding DELAY{delay_format::opcode_bits::mask, delay_format::OPCODE};
// The uniqueness check below sees only the encodings in this array. A new one has to be added here
// as well as given a branch in decode_instruction.
constexpr std::array ENCODINGS = {SEND, PUT_SPECIAL, SETZI, SANS, DELAY};

// No word matches two encodings, and no fixed word matches any: a word has at most one reading,
// whichever order the decoder tests them in.
consteval bool readings_are_unique() {
    for (std::size_t a = 0; a < ENCODINGS.size(); ++a) {
        for (std::size_t b = a + 1; b < ENCODINGS.size(); ++b) {
            // Two encodings can both match some word exactly when their opcodes agree on the bits
            // that both masks fix. Sans and delay share the mask 0xFFF80000, under which their
            // opcodes stay 0x40C00000 and 0x40A00000, so no word is both.
            const std::uint32_t common = ENCODINGS.at(a).mask & ENCODINGS.at(b).mask;
            if ((ENCODINGS.at(a).opcode & common) == (ENCODINGS.at(b).opcode & common)) {
                return false;
            }
        }
    }
    return std::ranges::none_of(FIXED_WORDS, [](std::uint32_t word) {
        return std::ranges::any_of(
            ENCODINGS, [word](const Encoding& encoding) { return encoding.matches(word); });
    });
}

// Evaluated at compile time, so an ambiguous encoding or fixed word stops the build instead of
// being decoded by whichever test comes first.
static_assert(readings_are_unique());

} // namespace

DecodedInstruction decode_instruction(std::uint32_t word) noexcept {
    // The casts to 8 bits below each take a field of at most 8 bits.
    if (SEND.matches(word)) {
        // The count stays in its encoded form, one less than the number of words: a field of 0
        // stands for one word.
        return SendInstruction{.count_minus_one = send_format::count_minus_one::get(word),
                               .direction = send_format::direction::get(word),
                               .base_word = send_format::base_word::get(word)};
    }
    if (PUT_SPECIAL.matches(word)) {
        return PutSpecialFromM8Instruction{.special_register = static_cast<std::uint8_t>(
                                               put_special_format::special_register::get(word))};
    }
    if (SETZI.matches(word)) {
        return SetziMInstruction{.m_register =
                                     static_cast<std::uint8_t>(setzi_format::m_register::get(word)),
                                 .immediate = setzi_format::immediate::get(word)};
    }
    if (SANS.matches(word)) {
        return SansInstruction{.selector =
                                   static_cast<std::uint8_t>(sans_format::selector::get(word))};
    }
    if (DELAY.matches(word)) {
        return DelayInstruction{.cycles = delay_format::cycles::get(word)};
    }
    // Fixed words have no operand fields, so they are compared whole, and the instruction keeps
    // the word itself.
    if (std::ranges::find(FIXED_WORDS, word) != FIXED_WORDS.end()) {
        return FixedInstruction{.word = word};
    }
    // Decoding has no failure result: a word that nothing above recognises is returned unchanged
    // inside this alternative.
    return UnknownInstruction{.word = word};
}

std::ostream& operator<<(std::ostream& out, const DecodedInstruction& instruction) {
    out << mnemonic(instruction) << ' ';
    write_operands(out, instruction);
    return out;
}

} // namespace morv_exchange
