// SPDX-License-Identifier: Apache-2.0
#pragma once

// Bit layouts of the instruction words that the host exchange programs use: each word's fields,
// high bit first, and its fixed opcode bits. The encoders and the decoder both go through these;
// the assemblers compose their words here, inline.

#include "bit_field.hpp"

#include <morv/exchange/instruction_words.hpp>

#include <cstdint>

namespace morv_exchange {

// send: 0 1111 | count_minus_one (6) | base_word (18) | direction (3)
namespace send_format {
using opcode_bits = Field<31, 27>;
// As wide as the count field that instruction_words.hpp publishes.
using count_minus_one = Field<26, 27 - SEND_COUNT_BITS>;
using base_word = Field<20, 3>;
using direction = Field<2, 0>;
inline constexpr std::uint32_t OPCODE = 0x7800'0000;
static_assert(tiles_word<opcode_bits, count_minus_one, base_word, direction>());
static_assert(lies_within<opcode_bits>(OPCODE));
static_assert(count_minus_one::max + 1 == MAX_SEND_WORDS && direction::fits(HOST_SEND_DIRECTION));

// The word of a send whose operands fit their fields; encode_send and the program assemblers check
// them first.
[[nodiscard]] constexpr std::uint32_t compose(std::uint32_t count_minus_one_value,
                                              std::uint32_t direction_value,
                                              std::uint32_t base_word_value) noexcept {
    return OPCODE | count_minus_one::put_masked(count_minus_one_value)
           | base_word::put_masked(base_word_value) | direction::put(direction_value);
}
} // namespace send_format

// put_special_from_m8: 0100 0011 1000 0000 1000 0000 | special register (8)
namespace put_special_format {
using opcode_bits = Field<31, 8>;
using special_register = Field<7, 0>;
inline constexpr std::uint32_t OPCODE = 0x4380'8000;
static_assert(tiles_word<opcode_bits, special_register>());
static_assert(lies_within<opcode_bits>(OPCODE));

[[nodiscard]] constexpr std::uint32_t compose(std::uint8_t special_register_value) noexcept {
    return OPCODE | special_register::put(std::uint32_t{special_register_value});
}
} // namespace put_special_format

// setzi_m: 0001 1001 | m register (4) | immediate (20)
namespace setzi_format {
using opcode_bits = Field<31, 24>;
using m_register = Field<23, 20>;
using immediate = Field<19, 0>;
inline constexpr std::uint32_t OPCODE = 0x1900'0000;
static_assert(tiles_word<opcode_bits, m_register, immediate>());
static_assert(lies_within<opcode_bits>(OPCODE));

// Unchecked and unmasked: a register above 15 or an immediate of 20 bits or more spills into the
// neighbouring bits, as the instruction is defined.
[[nodiscard]] constexpr std::uint32_t compose(std::uint8_t m_register_value,
                                              std::uint32_t immediate_value) noexcept {
    return OPCODE | m_register::put(std::uint32_t{m_register_value})
           | immediate::put(immediate_value);
}
} // namespace setzi_format

// sans: 0100 0000 1100 0000 0000 0000 | selector (8)
namespace sans_format {
using opcode_bits = Field<31, 8>;
using selector = Field<7, 0>;
inline constexpr std::uint32_t OPCODE = 0x40C0'0000;
static_assert(tiles_word<opcode_bits, selector>());
static_assert(lies_within<opcode_bits>(OPCODE));

[[nodiscard]] constexpr std::uint32_t compose(std::uint8_t selector_value) noexcept {
    return OPCODE | selector::put(std::uint32_t{selector_value});
}
} // namespace sans_format

// delay: 0100 0000 1010 0 | cycles (19)
namespace delay_format {
using opcode_bits = Field<31, 19>;
using cycles = Field<18, 0>;
inline constexpr std::uint32_t OPCODE = 0x40A0'0000;
static_assert(tiles_word<opcode_bits, cycles>());
static_assert(lies_within<opcode_bits>(OPCODE));

// Keeps `cycles_value` modulo 0x80000.
[[nodiscard]] constexpr std::uint32_t compose(std::uint32_t cycles_value) noexcept {
    return OPCODE | cycles::put_masked(cycles_value);
}
} // namespace delay_format

} // namespace morv_exchange
