// SPDX-License-Identifier: Apache-2.0
#include "svg_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace morv_inspect {

std::string xml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return escaped;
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
