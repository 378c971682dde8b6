// SPDX-License-Identifier: Apache-2.0
#pragma once

// Text from the input (binding and host call names, paths, and the library's messages that quote
// them) as the tool shows it: every character that would act on the terminal, reorder or hide the
// text around it, or is not UTF-8 at all, written as a visible escape; and the columns such text
// takes.
//
// The escapes: a control character (C0 or DEL) or a byte that is not part of valid UTF-8 as
// `\xHH`; any other such character as `\u{HHHH}` (more digits above U+FFFF): C1 controls,
// bidirectional controls, the invisible format characters (zero-width space, word joiner, byte
// order mark, tags...), the line and paragraph separators, and noncharacters. The zero-width joiner
// and non-joiner stay, as the scripts and emoji that use them need. A backslash is doubled only
// where it would otherwise read as the start of an escape: before another backslash, `x` and two
// hex digits, `u{`, or an escaped character. So plain ASCII and printable UTF-8 stay as they are (a
// path's `C:\dir` too), and every escaped text reads back one way.

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>

namespace morv_inspect {

// `text` as the tool shows it.
[[nodiscard]] std::string escaped(std::string_view text);

// The columns that `text` takes on a terminal once escaped: an East Asian wide or fullwidth
// character 2, a combining mark or a joiner 0, an escape its length, any other character 1.
[[nodiscard]] std::size_t display_width(std::string_view text);

// The longest start of `text`, cut at a character boundary of UTF-8, whose display width is at most
// `columns`.
[[nodiscard]] std::string_view cut_to_columns(std::string_view text, std::size_t columns);

// Text escaped and the columns it takes, in one pass.
struct ShownText {
    std::string text;
    std::size_t width = 0;
};

[[nodiscard]] ShownText shown(std::string_view text);

// What `value` prints, escaped: for the library's texts, which quote names as they are.
template <typename T>
[[nodiscard]] std::string escaped_text(const T& value) {
    std::ostringstream out;
    out << value;
    return escaped(out.str());
}

// JSON text with each character that `escaped` writes as an escape written as a JSON escape
// instead (`\u202e`, a surrogate pair above U+FFFF), and a byte that is not UTF-8 as U+FFFD. The
// JSON means what it meant: such characters can only be inside its strings, and the writer has
// escaped the controls below U+0020 there already, so those outside (the layout's newlines) stay.
[[nodiscard]] std::string json_escaped(std::string_view json);

} // namespace morv_inspect
