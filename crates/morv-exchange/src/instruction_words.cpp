#include "bit_field.hpp"
#include "send_operand_error.hpp"

#include <morv/exchange/instruction_words.hpp>

namespace morv_exchange {
namespace {

// send: 0 1111 | count_minus_one (6) | base_word (18) | direction (3)
namespace send_format {
using opcode_bits = Field<31, 27>;
using count_minus_one = Field<26, 21>;
using base_word = Field<20, 3>;
using direction = Field<2, 0>;
inline constexpr std::uint32_t OPCODE = 0x7800'0000;
static_assert(tiles_word<opcode_bits, count_minus_one, base_word, direction>());
static_assert(lies_within<opcode_bits>(OPCODE));
} // namespace send_format

// put_special_from_m8: 0100 0011 1000 0000 1000 0000 | special register (8)
namespace put_special_format {
using opcode_bits = Field<31, 8>;
using special_register = Field<7, 0>;
inline constexpr std::uint32_t OPCODE = 0x4380'8000;
static_assert(tiles_word<opcode_bits, special_register>());
static_assert(lies_within<opcode_bits>(OPCODE));
} // namespace put_special_format

// setzi_m: 0001 1001 | m register (4) | immediate (20)
namespace setzi_format {
using opcode_bits = Field<31, 24>;
using m_register = Field<23, 20>;
using immediate = Field<19, 0>;
inline constexpr std::uint32_t OPCODE = 0x1900'0000;
static_assert(tiles_word<opcode_bits, m_register, immediate>());
static_assert(lies_within<opcode_bits>(OPCODE));
} // namespace setzi_format

// sans: 0100 0000 1100 0000 0000 0000 | selector (8)
namespace sans_format {
using opcode_bits = Field<31, 8>;
using selector = Field<7, 0>;
inline constexpr std::uint32_t OPCODE = 0x40C0'0000;
static_assert(tiles_word<opcode_bits, selector>());
static_assert(lies_within<opcode_bits>(OPCODE));
} // namespace sans_format

// delay: 0100 0000 1010 0 | cycles (19)
namespace delay_format {
using opcode_bits = Field<31, 19>;
using cycles = Field<18, 0>;
inline constexpr std::uint32_t OPCODE = 0x40A0'0000;
static_assert(tiles_word<opcode_bits, cycles>());
static_assert(lies_within<opcode_bits>(OPCODE));
} // namespace delay_format

} // namespace

std::expected<std::uint32_t, ExchangeError> encode_send(std::uint32_t count_minus_one,
                                                        std::uint32_t direction,
                                                        std::uint32_t base_word) noexcept {
    namespace format = send_format;
    if (!format::count_minus_one::fits(count_minus_one) || !format::direction::fits(direction)
        || !format::base_word::fits(base_word)) {
        return std::unexpected(SEND_OPERAND_ERROR);
    }
    return format::OPCODE | format::count_minus_one::put_masked(count_minus_one)
           | format::base_word::put_masked(base_word) | format::direction::put(direction);
}

std::uint32_t put_special_from_m8(std::uint8_t special_register) noexcept {
    namespace format = put_special_format;
    return format::OPCODE | format::special_register::put(std::uint32_t{special_register});
}

// Unchecked and unmasked: a register above 15 or an immediate of 20 bits or more spills into the
// neighbouring bits, as the instruction is defined.
std::uint32_t setzi_m(std::uint8_t m_register, std::uint32_t immediate) noexcept {
    namespace format = setzi_format;
    return format::OPCODE | format::m_register::put(std::uint32_t{m_register})
           | format::immediate::put(immediate);
}

std::uint32_t sans(std::uint8_t selector) noexcept {
    namespace format = sans_format;
    return format::OPCODE | format::selector::put(std::uint32_t{selector});
}

std::uint32_t delay(std::uint32_t cycles) noexcept {
    namespace format = delay_format;
    return format::OPCODE | format::cycles::put_masked(cycles);
}

} // namespace morv_exchange
