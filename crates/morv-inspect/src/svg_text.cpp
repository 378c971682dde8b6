// SPDX-License-Identifier: Apache-2.0
#include "svg_text.hpp"

#include "terminal_text.hpp"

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
    std::string text = std::to_string(std::round(value * 100) / 100);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

} // namespace morv_inspect
