// SPDX-License-Identifier: Apache-2.0
#pragma once

// Text and numbers as an SVG document takes them.

#include <string>
#include <string_view>

namespace morv_inspect {

// Text for XML character data and attribute values: markup escaped, control characters (which
// XML 1.0 does not allow) replaced.
[[nodiscard]] std::string xml(std::string_view text);

// A length or coordinate in pixels, to two decimals, which are finer than any screen; whole
// numbers without a point.
[[nodiscard]] std::string px(double value);

} // namespace morv_inspect
