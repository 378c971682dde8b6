// SPDX-License-Identifier: Apache-2.0
#pragma once

// The check every printer test makes: a record prints as the expected text, and prints the same
// text into a stream set to hexadecimal with a base, upper case and a plus sign, leaving that
// stream's flags as they were.

#include <gtest/gtest.h>

#include <ios>
#include <ostream>
#include <sstream>
#include <string_view>

namespace morv_printing {

struct PrintRow {
    std::string_view name;
    void (*print)(std::ostream&);
    std::string_view text;
};

inline void expect_prints(const PrintRow& row) {
    SCOPED_TRACE(row.name);
    std::ostringstream plain;
    row.print(plain);
    EXPECT_EQ(plain.str(), row.text);

    std::ostringstream flagged;
    flagged << std::hex << std::showbase << std::uppercase << std::showpos;
    const std::ios_base::fmtflags flags = flagged.flags();
    row.print(flagged);
    EXPECT_EQ(flagged.str(), row.text);
    EXPECT_EQ(flagged.flags(), flags);
}

} // namespace morv_printing
