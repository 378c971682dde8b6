// SPDX-License-Identifier: Apache-2.0
#include "numbers.hpp"

#include <printing.hpp>

namespace morv_inspect {

// Turns numbers into display text; a word pads to eight digits, the most 32 bits can need, and a
// count of zero takes the plural, as in "0 slices".
std::string hex(std::uint64_t value, int min_digits) {
    return morv_printing::hex_string(value, min_digits);
}

std::string decimal(std::uint64_t value) {
    return std::to_string(value);
}

std::string word(std::uint32_t value) {
    return hex(value, 8);
}

std::string plural(std::uint64_t count, std::string_view noun) {
    return decimal(count) + ' ' + std::string(noun) + (count == 1 ? "" : "s");
}

} // namespace morv_inspect
