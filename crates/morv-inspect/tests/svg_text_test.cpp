// SPDX-License-Identifier: Apache-2.0
// Numbers in the picture: px against the C library's "%.2f" of the value rounded to hundredths,
// with the trailing zeros and a bare point dropped, at the edges and at random.

#include "svg_text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

// Builds the expected text without px, so the two can be compared; infinities come through as
// "inf" and "-inf", having no zeros or point to drop.
std::string printed(double value) {
    // A double can need over 300 digits before the point, as 1e300 does; the length snprintf
    // returns is used unchecked, so the text must fit.
    std::array<char, 512> text{};
    // Rounding first sends halves away from zero: 0.125 becomes 12.5, then 13, then 0.13.
    const int length =
        std::snprintf(text.data(), text.size(), "%.2f", std::round(value * 100) / 100);
    std::string shown(text.data(), static_cast<std::size_t>(length));
    // The point stops the stripping, so zeros before it survive: "100.00" becomes "100.", then
    // "100".
    shown.erase(shown.find_last_not_of('0') + 1);
    if (shown.back() == '.') {
        shown.pop_back();
    }
    return shown;
}

TEST(SvgText, PixelsAreTheValueToTwoDecimals) {
    // The largest double overflows to infinity when multiplied by 100, so "inf" is expected;
    // -0.001 rounds to negative zero and gives "-0".
    const double edges[] = {0.0,
                            -0.0,
                            0.001,
                            -0.001,
                            0.004999,
                            0.005,
                            0.125,
                            0.5,
                            -0.5,
                            1.0,
                            10.1,
                            1234.56,
                            99.995,
                            -99.995,
                            1e13,
                            1e15,
                            -1e15,
                            1e16,
                            1e300,
                            -1e300,
                            0.1 + 0.2,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::max()};
    for (const double value : edges) {
        EXPECT_EQ(morv_inspect::px(value).text(), printed(value)) << value;
    }
    // The fixed seed repeats the same engine sequence on each run.
    std::mt19937_64 random(30);
    std::uniform_real_distribution<double> coordinate(-40'000, 40'000);
    std::uniform_int_distribution<int> cents(-4'000'000, 4'000'000);
    for (int i = 0; i < 100'000; ++i) {
        const double value = coordinate(random);
        ASSERT_EQ(morv_inspect::px(value).text(), printed(value)) << value;
        // Values on and near the hundredths, where rounding turns.
        const double near = cents(random) / 100.0 + (i % 3 - 1) * 0.005;
        // For 1234 cents, the three offsets give about 12.335, 12.34 and 12.345.
        ASSERT_EQ(morv_inspect::px(near).text(), printed(near)) << near;
    }
}

} // namespace
