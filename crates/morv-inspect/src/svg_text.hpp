// SPDX-License-Identifier: Apache-2.0
#pragma once

// Text and numbers as an SVG document takes them.

#include <string>
#include <string_view>

namespace morv_inspect {

// Text for XML character data and attribute values: escaped as the terminal shows it
// (terminal_text.hpp), which leaves no control character, noncharacter or byte that is not UTF-8
// (XML 1.0 allows none of them) and no bidirectional control to reorder the picture's text; then
// the markup escaped.
[[nodiscard]] std::string xml(std::string_view text);

// A length or coordinate in pixels, to two decimals, which are finer than any screen; whole
// numbers without a point.
[[nodiscard]] std::string px(double value);

} // namespace morv_inspect
