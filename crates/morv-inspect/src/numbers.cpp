/*
 * Turns integers into text; hexadecimal goes through a stream printer whose output is captured as
 * a string.
 */
#include "numbers.hpp"

#include <printing.hpp>
#include <sstream>

namespace morv_inspect {

std::string hex(std::uint64_t value, int min_digits) {
    std::ostringstream out;
    morv_printing::write_hex(out, value, min_digits);
    return out.str();
}

std::string decimal(std::uint64_t value) {
    return std::to_string(value);
}

std::string word(std::uint32_t value) {
    // At four bits a digit, 32 bits need eight: 31 gives 0x0000001F.
    return hex(value, 8);
}

} // namespace morv_inspect
