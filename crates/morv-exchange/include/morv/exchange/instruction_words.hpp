// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// Encoders of the tile instruction words that the host exchange programs use. Each places its
/// operands beside fixed opcode bits; only encode_send checks its operands.

#include <morv/exchange/error.hpp>

#include <cstdint>
#include <expected>

namespace morv_exchange {

/// Width of a send's count field, which holds the words sent less one.
inline constexpr unsigned SEND_COUNT_BITS = 6;
/// The most words one send moves: all that its count field can name.
inline constexpr std::uint32_t MAX_SEND_WORDS = std::uint32_t{1} << SEND_COUNT_BITS;
/// The direction in which every send of the host exchange programs goes out.
inline constexpr std::uint32_t HOST_SEND_DIRECTION = 3;

/// Sends count_minus_one + 1 words (1 to 64) from word address `base_word` (below 0x40000) in
/// `direction` (0 to 7). Schedule "send instruction operand" when an operand is out of range.
[[nodiscard]] std::expected<std::uint32_t, ExchangeError>
encode_send(std::uint32_t count_minus_one, std::uint32_t direction,
            std::uint32_t base_word) noexcept;

/// Copies m register 8 into special register `special_register`.
[[nodiscard]] std::uint32_t put_special_from_m8(std::uint8_t special_register) noexcept;

/// Sets m register `m_register` (0 to 15) to `immediate` (below 0x100000). Neither operand is
/// checked or masked: callers keep them within their fields.
[[nodiscard]] std::uint32_t setzi_m(std::uint8_t m_register, std::uint32_t immediate) noexcept;

/// The sans word with `selector` in its low 8 bits.
[[nodiscard]] std::uint32_t sans(std::uint8_t selector) noexcept;

/// Waits `cycles`, kept modulo 0x80000.
[[nodiscard]] std::uint32_t delay(std::uint32_t cycles) noexcept;

} // namespace morv_exchange
