// SPDX-License-Identifier: Apache-2.0
#include "svg_text.hpp"

#include "terminal_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace morv_inspect {

std::string xml(std::string_view text) {
    const std::string shown = escaped(text);
    std::string markup;
    markup.reserve(shown.size());
    for (const char c : shown) {
        switch (c) {
        case '&':
            markup += "&amp;";
            break;
        case '<':
            markup += "&lt;";
            break;
        case '>':
            markup += "&gt;";
            break;
        case '"':
            markup += "&quot;";
            break;
        default:
            markup += c;
        }
    }
    return markup;
}

std::string px(double value) {
    // Two decimals of the value rounded to hundredths, as "%f" writes its six and the trailing
    // zeros go; to_chars spares the C library's formatting.
    std::array<char, 512> digits{};
    const double rounded = std::round(value * 100) / 100;
    char* const end = std::to_chars(digits.data(), digits.data() + digits.size(), rounded,
                                    std::chars_format::fixed, 2)
                          .ptr;
    std::string text(digits.data(), end);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

} // namespace morv_inspect
