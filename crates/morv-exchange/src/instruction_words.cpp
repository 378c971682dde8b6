// SPDX-License-Identifier: Apache-2.0
#include "instruction_format.hpp"
#include "send_operand_error.hpp"

#include <morv/exchange/instruction_words.hpp>

namespace morv_exchange {

// Each operand must fit its own field before anything is composed. A value that is too wide is
// refused rather than cut down, so the caller gets either a word with exactly the operands it
// passed or an error.
std::expected<std::uint32_t, ExchangeError> encode_send(std::uint32_t count_minus_one,
                                                        std::uint32_t direction,
                                                        std::uint32_t base_word) noexcept {
    namespace format = send_format;
    if (!format::count_minus_one::fits(count_minus_one) || !format::direction::fits(direction)
        || !format::base_word::fits(base_word)) {
        // The same error stands for all three operands, so the caller learns that one was out of
        // range but not which.
        return std::unexpected(SEND_OPERAND_ERROR);
    }
    return format::compose(count_minus_one, direction, base_word);
}

// Unlike encode_send, this has no error to return: whatever register number comes in, a word goes
// out.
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
    // The count goes through the masking put, unlike the plain one in setzi_m, so excess high bits
    // are dropped without any sign to the caller.
    return format::OPCODE | format::cycles::put_masked(cycles);
}

} // namespace morv_exchange
