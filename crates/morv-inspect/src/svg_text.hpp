// SPDX-License-Identifier: Apache-2.0
#pragma once

// Text and numbers as an SVG document takes them.

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace morv_inspect {

// Text for XML character data and attribute values: escaped as the terminal shows it
// (terminal_text.hpp), which leaves no control character, noncharacter or byte that is not UTF-8
// (XML 1.0 allows none of them) and no bidirectional control to reorder the picture's text; then
// the markup escaped.
[[nodiscard]] std::string xml(std::string_view text);

// A length or coordinate in pixels, to two decimals, which are finer than any screen; whole
// numbers without a point. Kept in place, as a picture writes thousands of them.
class Pixels {
public:
    explicit Pixels(double value);

    [[nodiscard]] std::string_view text() const { return {digits_.data(), size_}; }

    friend std::ostream& operator<<(std::ostream& out, const Pixels& pixels) {
        return out << pixels.text();
    }

private:
    // The longest fixed form of a double with two decimals: 309 digits, a sign and a point.
    std::array<char, 320> digits_{};
    std::size_t size_ = 0;
};

[[nodiscard]] inline Pixels px(double value) {
    return Pixels(value);
}

} // namespace morv_inspect
