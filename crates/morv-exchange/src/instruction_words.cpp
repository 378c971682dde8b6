// SPDX-License-Identifier: Apache-2.0
#include "instruction_format.hpp"
#include "send_operand_error.hpp"

#include <morv/exchange/instruction_words.hpp>

namespace morv_exchange {

// Composes instruction words from the layouts in instruction_format.hpp; only the send can be
// refused, the other four encoders give a word for whatever they are passed.
std::expected<std::uint32_t, ExchangeError> encode_send(std::uint32_t count_minus_one,
                                                        std::uint32_t direction,
                                                        std::uint32_t base_word) noexcept {
    namespace format = send_format;
    // Must come before compose, which masks the count: 64 would become 0, a send of one word.
    if (!format::count_minus_one::fits(count_minus_one) || !format::direction::fits(direction)
        || !format::base_word::fits(base_word)) {
        return std::unexpected(SEND_OPERAND_ERROR);
    }
    return format::compose(count_minus_one, direction, base_word);
}

// An 8-bit argument exactly fills its field, so no check is needed.
std::uint32_t put_special_from_m8(std::uint8_t special_register) noexcept {
    return put_special_format::compose(special_register);
}

// Immediate 0x100000 sets the register field's lowest bit, turning register 8 into 9.
std::uint32_t setzi_m(std::uint8_t m_register, std::uint32_t immediate) noexcept {
    return setzi_format::compose(m_register, immediate);
}

std::uint32_t sans(std::uint8_t selector) noexcept {
    return sans_format::compose(selector);
}

// Wraps silently: 0x80001 encodes as 1.
std::uint32_t delay(std::uint32_t cycles) noexcept {
    return delay_format::compose(cycles);
}

} // namespace morv_exchange
