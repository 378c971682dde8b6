// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// Instruction words read back into the encoder that made them and its operands.

#include <cstdint>
#include <iosfwd>
#include <variant>

namespace morv_exchange {

/// A word of encode_send.
struct SendInstruction {
    /// The words sent, less one: 0 to 63.
    std::uint32_t count_minus_one;
    /// 0 to 7.
    std::uint32_t direction;
    /// Word address of the first word sent, below 0x40000.
    std::uint32_t base_word;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const SendInstruction&, const SendInstruction&) = default;
};

/// A word of put_special_from_m8.
struct PutSpecialFromM8Instruction {
    /// The special register written.
    std::uint8_t special_register;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const PutSpecialFromM8Instruction&,
                                     const PutSpecialFromM8Instruction&) = default;
};

/// A word of setzi_m whose operands fit their fields (register 0 to 15, immediate below 0x100000).
struct SetziMInstruction {
    /// The m register set.
    std::uint8_t m_register;
    /// The value it is set to.
    std::uint32_t immediate;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const SetziMInstruction&, const SetziMInstruction&) = default;
};

/// A word of sans.
struct SansInstruction {
    /// The word's selector operand.
    std::uint8_t selector;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const SansInstruction&, const SansInstruction&) = default;
};

/// A word of delay; `cycles` is below 0x80000, as the encoder keeps it.
struct DelayInstruction {
    /// The cycles waited.
    std::uint32_t cycles;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const DelayInstruction&, const DelayInstruction&) = default;
};

/// One of the fixed words that the programs emit as they stand and that no encoder builds.
struct FixedInstruction {
    /// The fixed word.
    std::uint32_t word;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const FixedInstruction&, const FixedInstruction&) = default;
};

/// A word that neither an encoder nor the fixed words produce.
struct UnknownInstruction {
    /// The word as read.
    std::uint32_t word;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const UnknownInstruction&,
                                     const UnknownInstruction&) = default;
};

/// What decode_instruction reads a word as: the encoder that made it with its operands, a fixed
/// word, or unknown.
using DecodedInstruction =
    std::variant<SendInstruction, PutSpecialFromM8Instruction, SetziMInstruction, SansInstruction,
                 DelayInstruction, FixedInstruction, UnknownInstruction>;

/// The encoder that produces `word` and its operands, a fixed word, or unknown. Every word is one
/// of these, and encoding the operands of a decoded word gives the word back.
[[nodiscard]] DecodedInstruction decode_instruction(std::uint32_t word) noexcept;

/// The mnemonic (the encoder's name, or "fixed" or "unknown") and the operands in the encoder's
/// order in hexadecimal, e.g. "send 0x1, 0x3, 0x14058", "setzi_m m8, 0x600"; a fixed or unknown
/// word shows the word itself: "fixed 0x4180000F".
std::ostream& operator<<(std::ostream& out, const DecodedInstruction& instruction);

} // namespace morv_exchange
