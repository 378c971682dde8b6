// SPDX-License-Identifier: Apache-2.0
#include "option_values.hpp"

#include "numbers.hpp"

#include <charconv>
#include <memory>
#include <system_error>

namespace morv_inspect {

namespace {

// `text` in double quotes, a quote in it escaped; the line's control characters are escaped where
// bad input is told, so that the refusal stays one line whatever the value held.
std::string quoted(std::string_view text) {
    std::string line = "\"";
    for (const char c : text) {
        if (c == '"') {
            line += '\\';
        }
        line += c;
    }
    return line + '"';
}

} // namespace

std::optional<std::uint64_t> parse_number(std::string_view text) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    // from_chars takes no sign for an unsigned type, nor a space, and stops at the first other
    // character: the end check refuses what follows the digits.
    std::uint64_t value = 0;
    const char* begin = std::to_address(text.begin());
    const char* end = std::to_address(text.end());
    const auto [stop, error] = std::from_chars(begin, end, value, base);
    if (text.empty() || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::string refused_number(std::string_view text, std::uint64_t largest, Shown shown) {
    return quoted(text) + ": expected 0x... or decimal, 0 to "
           + (shown == Shown::Hex ? hex(largest) : decimal(largest));
}

} // namespace morv_inspect
