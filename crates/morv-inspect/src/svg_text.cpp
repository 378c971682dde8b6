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
    markup.reserve(shown.size() + 16);
    // What needs no markup is copied a run at a time.
    for (std::size_t kept = 0;;) {
        std::size_t at = kept;
        while (at < shown.size() && shown[at] != '&' && shown[at] != '<' && shown[at] != '>'
               && shown[at] != '"') {
            ++at;
        }
        if (at == shown.size()) {
            at = std::string::npos;
        }
        markup.append(shown, kept, at == std::string::npos ? std::string::npos : at - kept);
        if (at == std::string::npos) {
            return markup;
        }
        switch (shown[at]) {
        case '&':
            markup += "&amp;";
            break;
        case '<':
            markup += "&lt;";
            break;
        case '>':
            markup += "&gt;";
            break;
        default:
            markup += "&quot;";
        }
        kept = at + 1;
    }
}

Pixels::Pixels(double value) {
    // Two decimals of the value rounded to hundredths, as "%f" writes its six and the trailing
    // zeros go; to_chars spares the C library's formatting.
    const double rounded = std::round(value * 100) / 100;
    const char* const end = std::to_chars(digits_.data(), digits_.data() + digits_.size(), rounded,
                                          std::chars_format::fixed, 2)
                                .ptr;
    std::string_view text(digits_.data(), static_cast<std::size_t>(end - digits_.data()));
    text = text.substr(0, text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.remove_suffix(1);
    }
    size_ = text.size();
}

} // namespace morv_inspect
