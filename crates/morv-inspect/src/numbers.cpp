// SPDX-License-Identifier: Apache-2.0
#include "numbers.hpp"

#include <printing.hpp>

namespace morv_inspect {

std::string hex(std::uint64_t value, int min_digits) {
    return morv_printing::hex_string(value, min_digits);
}

std::string decimal(std::uint64_t value) {
    return std::to_string(value);
}

std::string word(std::uint32_t value) {
    return hex(value, 8);
}

} // namespace morv_inspect
