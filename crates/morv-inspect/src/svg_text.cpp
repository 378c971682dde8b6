// SPDX-License-Identifier: Apache-2.0
#include "svg_text.hpp"

#include "terminal_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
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
    // The value in hundredths, rounded half away from zero; what "%f" writes of that, with its
    // trailing zeros and a bare point gone.
    const double hundredths = std::round(value * 100);
    char* const begin = digits_.data();
    char* const limit = begin + digits_.size();
    // Below 2^53 the hundredths are exact and their digits are the decimal ones; beyond (and for
    // what is not a number) to_chars writes the quotient, rounded to two decimals.
    if (std::abs(hundredths) >= 1e15 || std::isnan(hundredths)) {
        const char* const end =
            std::to_chars(begin, limit, hundredths / 100, std::chars_format::fixed, 2).ptr;
        std::string_view text(begin, static_cast<std::size_t>(end - begin));
        text = text.substr(0, text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.remove_suffix(1);
        }
        size_ = text.size();
        return;
    }
    std::size_t at = 0;
    if (std::signbit(hundredths)) {
        digits_[at++] = '-';
    }
    const auto cents = static_cast<std::uint64_t>(std::abs(hundredths));
    at = static_cast<std::size_t>(std::to_chars(begin + at, limit, cents / 100).ptr - begin);
    if (const std::uint64_t fraction = cents % 100; fraction != 0) {
        digits_[at++] = '.';
        digits_[at++] = static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) {
            digits_[at++] = static_cast<char>('0' + fraction % 10);
        }
    }
    size_ = at;
}

} // namespace morv_inspect
