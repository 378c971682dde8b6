// SPDX-License-Identifier: Apache-2.0
#include "terminal_text.hpp"

#include "character_ranges.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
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
    // The tables do not overlap; the shorter first.
    if (c < 0x300) {
        return 1;
    }
    if (in_ranges(WIDE_RANGES, c)) {
        return 2;
    }
    return in_ranges(ZERO_WIDTH_RANGES, c) ? 0 : 1;
}

// What `escaped` does with the text at one place, the one rule that `escaped` writes by and
// `display_width` counts by.
struct Step {
    enum class Action : std::uint8_t { Keep, EscapeByte, EscapeCodePoint, DoubleBackslash };
    Action action;
    // The bytes of the text it takes.
    std::size_t length;
    // The code point kept or escaped, or the byte escaped.
    char32_t value;
};

Step step_at(std::string_view text, std::size_t at) {
    using enum Step::Action;
    if (const auto byte = static_cast<unsigned char>(text[at]);
        byte >= 0x20 && byte < 0x7F && byte != '\\') {
        return {Keep, 1, byte};
    }
    const auto c = decode(text, at);
    if (!c) {
        return {EscapeByte, 1, static_cast<unsigned char>(text[at])};
    }
    if (escapes(c->value)) {
        return {c->value < 0x80 ? EscapeByte : EscapeCodePoint, c->length, c->value};
    }
    if (c->value == '\\' && reads_as_escape(text, at + 1)) {
        return {DoubleBackslash, 1, c->value};
    }
    return {Keep, c->length, c->value};
}

// The columns that what `step` writes takes.
std::size_t width_of(const Step& step) {
    switch (step.action) {
    case Step::Action::Keep:
        return columns(step.value);
    case Step::Action::EscapeByte:
        return 4;
    case Step::Action::EscapeCodePoint:
        return 4 + static_cast<std::size_t>(digits_of(step.value));
    case Step::Action::DoubleBackslash:
        return 2;
    }
    return 1;
}

} // namespace

ShownText shown(std::string_view text) {
    if (plain(text)) {
        return {.text = std::string(text), .width = text.size()};
    }
    ShownText out;
    out.text.reserve(text.size() + 8);
    // Kept characters are copied a run at a time.
    std::size_t kept = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Step step = step_at(text, at);
        if (step.action != Step::Action::Keep) {
            out.text.append(text.substr(kept, at - kept));
            kept = at + step.length;
        }
        switch (step.action) {
        case Step::Action::Keep:
            break;
        case Step::Action::EscapeByte:
            out.text += "\\x";
            append_hex(out.text, step.value, 2, UPPER);
            break;
        case Step::Action::EscapeCodePoint:
            out.text += "\\u{";
            append_hex(out.text, step.value, digits_of(step.value), UPPER);
            out.text += '}';
            break;
        case Step::Action::DoubleBackslash:
            out.text += "\\\\";
            break;
        }
        out.width += width_of(step);
        at += step.length;
    }
    out.text.append(text.substr(kept));
    return out;
}

std::string escaped(std::string_view text) {
    return shown(text).text;
}

std::size_t display_width(std::string_view text) {
    if (plain(text)) {
        return text.size();
    }
    std::size_t width = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Step step = step_at(text, at);
        width += width_of(step);
        at += step.length;
    }
    return width;
}

std::string json_escaped(std::string_view json) {
    if (std::ranges::all_of(json, [](char c) { return static_cast<unsigned char>(c) < 0x7F; })) {
        return std::string(json);
    }
    std::string out;
    out.reserve(json.size());
    // What stays is copied a run at a time.
    std::size_t kept = 0;
    for (std::size_t at = 0; at < json.size();) {
        if (static_cast<unsigned char>(json[at]) < 0x7F) {
            ++at;
            continue;
        }
        const auto c = decode(json, at);
        const std::size_t length = c ? c->length : 1;
        if (c && !escapes(c->value)) {
            at += length;
            continue;
        }
        out.append(json.substr(kept, at - kept));
        if (!c) {
            out += "\\ufffd";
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
        at += length;
        kept = at;
    }
    out.append(json.substr(kept));
    return out;
}

std::string_view cut_to_columns(std::string_view text, std::size_t columns) {
    std::size_t cut = 0;
    std::size_t taken = 0;
    while (cut < text.size()) {
        std::size_t next = cut + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0U) == 0x80U) {
            ++next;
        }
        const std::size_t width = display_width(text.substr(cut, next - cut));
        if (taken + width > columns) {
            break;
        }
        taken += width;
        cut = next;
    }
    return text.substr(0, cut);
}

} // namespace morv_inspect
