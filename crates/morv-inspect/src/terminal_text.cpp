// SPDX-License-Identifier: Apache-2.0
#include "terminal_text.hpp"

#include "character_ranges.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

namespace morv_inspect {

namespace {

bool in_ranges(std::span<const CodePointRange> ranges, char32_t c) {
    const auto found = std::ranges::upper_bound(ranges, c, {}, &CodePointRange::first);
    return found != ranges.begin() && c <= std::prev(found)->last;
}

// Whether `c`, a valid code point, is shown as an escape.
bool escapes(char32_t c) {
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    const bool noncharacter = (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
    return control || noncharacter || in_ranges(ESCAPED_RANGES, c);
}

struct CodePoint {
    char32_t value;
    std::size_t length;
};

// The code point that starts at `text[at]`, or nothing where the bytes there are not UTF-8 (an
// overlong form, a surrogate, past U+10FFFF, a sequence cut short or a stray continuation byte).
std::optional<CodePoint> decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(text[at + i]);
    };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return CodePoint{lead, 1};
    }
    std::size_t length = 0;
    // The second byte's range, narrower than 0x80..0xBF where it excludes overlong forms,
    // surrogates and code points past U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return std::nullopt;
    }
    if (text.size() - at < length || byte(1) < low || byte(1) > high) {
        return std::nullopt;
    }
    // The lead's payload bits: 5, 4 or 3 of them.
    char32_t value = lead & (0x7FU >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return std::nullopt;
        }
        value = (value << 6) | (byte(i) & 0x3FU);
    }
    return CodePoint{value, length};
}

void append_hex(std::string& out, std::uint32_t value, int digits, const char* alphabet) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out += alphabet[(value >> shift) & 0xF];
    }
}

constexpr const char* UPPER = "0123456789ABCDEF";
constexpr const char* LOWER = "0123456789abcdef";

// Hex digits of `c`: four at least, as many as it needs above U+FFFF.
int digits_of(char32_t c) {
    int digits = 4;
    while (digits < 6 && (c >> (4 * digits)) != 0) {
        ++digits;
    }
    return digits;
}

bool hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Whether what starts at `text[at]`, shown after a backslash, would make it read as an escape: a
// backslash, `x` and two hex digits, `u{`, or a character shown as an escape.
bool reads_as_escape(std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(at);
    if (rest.empty()) {
        return false;
    }
    if (rest[0] == '\\' || rest.starts_with("u{")
        || (rest.size() >= 3 && rest[0] == 'x' && hex_digit(rest[1]) && hex_digit(rest[2]))) {
        return true;
    }
    const auto next = decode(text, at);
    return !next || escapes(next->value);
}

// Text that `escaped` leaves as it is: printable ASCII without a backslash.
bool plain(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; });
}

std::size_t columns(char32_t c) {
    if (in_ranges(ZERO_WIDTH_RANGES, c)) {
        return 0;
    }
    return in_ranges(WIDE_RANGES, c) ? 2 : 1;
}

} // namespace

std::string escaped(std::string_view text) {
    if (plain(text)) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t at = 0; at < text.size();) {
        const auto c = decode(text, at);
        if (!c || (c->value < 0x80 && escapes(c->value))) {
            out += "\\x";
            append_hex(out, static_cast<unsigned char>(text[at]), 2, UPPER);
            ++at;
        } else if (escapes(c->value)) {
            out += "\\u{";
            append_hex(out, c->value, digits_of(c->value), UPPER);
            out += '}';
            at += c->length;
        } else if (c->value == '\\') {
            out += reads_as_escape(text, at + 1) ? "\\\\" : "\\";
            ++at;
        } else {
            out.append(text.substr(at, c->length));
            at += c->length;
        }
    }
    return out;
}

std::size_t display_width(std::string_view text) {
    if (plain(text)) {
        return text.size();
    }
    // What `escaped` writes is valid UTF-8 of shown characters only.
    const std::string shown = escaped(text);
    std::size_t width = 0;
    for (std::size_t at = 0; at < shown.size();) {
        const CodePoint c = decode(shown, at).value_or(CodePoint{.value = 0xFFFD, .length = 1});
        width += columns(c.value);
        at += c.length;
    }
    return width;
}

std::string json_escaped(std::string_view json) {
    if (std::ranges::all_of(json, [](char c) { return static_cast<unsigned char>(c) < 0x7F; })) {
        return std::string(json);
    }
    std::string out;
    out.reserve(json.size());
    for (std::size_t at = 0; at < json.size();) {
        const auto c = decode(json, at);
        if (!c) {
            out += "\\ufffd";
            ++at;
            continue;
        }
        if (c->value < 0x7F || !escapes(c->value)) {
            out.append(json.substr(at, c->length));
        } else if (c->value <= 0xFFFF) {
            out += "\\u";
            append_hex(out, c->value, 4, LOWER);
        } else {
            const char32_t above = c->value - 0x10000;
            out += "\\u";
            append_hex(out, 0xD800 + (above >> 10), 4, LOWER);
            out += "\\u";
            append_hex(out, 0xDC00 + (above & 0x3FF), 4, LOWER);
        }
        at += c->length;
    }
    return out;
}

} // namespace morv_inspect
