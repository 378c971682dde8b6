#pragma once

// Numbers for the printers of device words, addresses and sizes, written with to_chars so that
// the stream's own number flags never change what a value looks like.

#include <array>
#include <charconv>
#include <cstdint>
#include <ostream>

namespace morv_exchange {

// `value` in `base` (2 to 36), lower-case and without prefix.
inline void write_digits(std::ostream& out, std::uint32_t value, int base) {
    std::array<char, 32> digits{};
    const char* const end =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, base).ptr;
    out.write(digits.data(), end - digits.data());
}

inline void write_decimal(std::ostream& out, std::uint32_t value) {
    write_digits(out, value, 10);
}

// "0x" and `value` in upper-case hexadecimal, zero-padded to at least `min_digits` digits.
inline void write_hex(std::ostream& out, std::uint32_t value, int min_digits = 1) {
    std::array<char, 8> digits{};
    const char* const end =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, 16).ptr;
    out << "0x";
    for (auto pad = min_digits - (end - digits.data()); pad > 0; --pad) {
        out << '0';
    }
    for (const char* digit = digits.data(); digit != end; ++digit) {
        // A hexadecimal letter moved to upper case is still a character.
        out << static_cast<char>(*digit >= 'a' ? *digit - 'a' + 'A' : *digit);
    }
}

} // namespace morv_exchange
