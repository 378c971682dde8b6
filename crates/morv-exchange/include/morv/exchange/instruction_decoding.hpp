#pragma once

// Instruction words read back into the encoder that made them and its operands.

#include <cstdint>
#include <iosfwd>
#include <variant>

namespace morv_exchange {

// A word of encode_send.
struct SendInstruction {
    std::uint32_t count_minus_one;
    std::uint32_t direction;
    std::uint32_t base_word;

    friend constexpr bool operator==(const SendInstruction&, const SendInstruction&) = default;
};

// A word of put_special_from_m8.
struct PutSpecialFromM8Instruction {
    std::uint8_t special_register;

    friend constexpr bool operator==(const PutSpecialFromM8Instruction&,
                                     const PutSpecialFromM8Instruction&) = default;
};

// A word of setzi_m whose operands fit their fields (register 0 to 15, immediate below 0x100000).
struct SetziMInstruction {
    std::uint8_t m_register;
    std::uint32_t immediate;

    friend constexpr bool operator==(const SetziMInstruction&, const SetziMInstruction&) = default;
};

// A word of sans.
struct SansInstruction {
    std::uint8_t selector;

    friend constexpr bool operator==(const SansInstruction&, const SansInstruction&) = default;
};

// A word of delay; `cycles` is below 0x80000, as the encoder keeps it.
struct DelayInstruction {
    std::uint32_t cycles;

    friend constexpr bool operator==(const DelayInstruction&, const DelayInstruction&) = default;
};

// One of the fixed words that the programs emit as they stand and that no encoder builds.
struct FixedInstruction {
    std::uint32_t word;

    friend constexpr bool operator==(const FixedInstruction&, const FixedInstruction&) = default;
};

// A word that neither an encoder nor the fixed words produce.
struct UnknownInstruction {
    std::uint32_t word;

    friend constexpr bool operator==(const UnknownInstruction&,
                                     const UnknownInstruction&) = default;
};

using DecodedInstruction =
    std::variant<SendInstruction, PutSpecialFromM8Instruction, SetziMInstruction, SansInstruction,
                 DelayInstruction, FixedInstruction, UnknownInstruction>;

// The encoder that produces `word` and its operands, a fixed word, or unknown. Every word is one
// of these, and encoding the operands of a decoded word gives the word back.
[[nodiscard]] DecodedInstruction decode_instruction(std::uint32_t word) noexcept;

// The mnemonic (the encoder's name, or "fixed" or "unknown") and the operands in the encoder's
// order in hexadecimal, e.g. "send 0x1, 0x3, 0x14058", "setzi_m m8, 0x600"; a fixed or unknown
// word shows the word itself: "fixed 0x4180000F".
std::ostream& operator<<(std::ostream& out, const DecodedInstruction& instruction);

} // namespace morv_exchange
