// SPDX-License-Identifier: Apache-2.0
#pragma once

// One bit field of a 32-bit device word, written high bit first as the word layouts are drawn:
// Field<26, 16> is bits 26 down to 16. Mask, width and shift all derive from the two bounds, so a
// field's placement, its range check and its read-back cannot disagree.

#include <concepts>
#include <cstdint>

namespace morv_exchange {

template <unsigned High, unsigned Low>
struct Field {
    static_assert(Low <= High && High < 32, "a field lies within one 32-bit word");

    static constexpr unsigned shift = Low;
    static constexpr unsigned width = High - Low + 1;
    // The largest value the field holds; width is at most 32, so it fits in 32 bits.
    static constexpr std::uint32_t max =
        static_cast<std::uint32_t>((std::uint64_t{1} << width) - 1);
    static constexpr std::uint32_t mask = max << shift;

    [[nodiscard]] static constexpr bool fits(std::uint64_t value) noexcept { return value <= max; }

    // value << shift, unmasked: bits of an out-of-range value land above the field, exactly as
    // the encoders that do not check their operands are defined. A 64-bit value stays 64-bit so
    // that a caller can test the placed value before narrowing it.
    template <std::unsigned_integral T>

    requires(sizeof(T) >= sizeof(std::uint32_t)) [[nodiscard]] static constexpr T
        put(T value) noexcept {
        return value << shift;
    }

    // value << shift, cut to the field: keeps value modulo 2^width.
    [[nodiscard]] static constexpr std::uint32_t put_masked(std::uint32_t value) noexcept {
        return (value << shift) & mask;
    }

    // The field's value in `word`: the inverse of put for every value that fits.
    [[nodiscard]] static constexpr std::uint32_t get(std::uint32_t word) noexcept {
        return (word & mask) >> shift;
    }
};

// The bits that any of the given fields (or fixed-bit regions) occupy.
template <typename... Fields>
[[nodiscard]] consteval std::uint32_t covered_bits() noexcept {
    return (std::uint32_t{0} | ... | Fields::mask);
}

// The bits that two or more of the given fields occupy.
template <typename... Fields>
[[nodiscard]] consteval std::uint32_t overlapping_bits() noexcept {
    std::uint32_t seen = 0;
    std::uint32_t twice = 0;
    ((twice |= seen & Fields::mask, seen |= Fields::mask), ...);
    return twice;
}

// The fields cover all 32 bits and no bit belongs to two of them.
template <typename... Fields>
[[nodiscard]] consteval bool tiles_word() noexcept {
    return covered_bits<Fields...>() == 0xFFFF'FFFF && overlapping_bits<Fields...>() == 0;
}

// `bits` (an opcode constant) has no bit outside the given fixed-bit regions.
template <typename... Regions>
[[nodiscard]] consteval bool lies_within(std::uint32_t bits) noexcept {
    return (bits & ~covered_bits<Regions...>()) == 0;
}

} // namespace morv_exchange
