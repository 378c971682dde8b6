// SPDX-License-Identifier: Apache-2.0
#include "selftest/registered_tests.hpp"
#include "selftest/tests.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace morv_runtime::selftest {
namespace {

// Checks the self-test's registration table. The assertions here fix at compile time that a test
// name needs a non-empty module and function around "::". The first test then compares the one
// registered entry with its expected fields, and the second opens the source file it names to
// confirm that its line and columns enclose the function's name.
static_assert(names_module_and_function("tests::f"));
static_assert(names_module_and_function("a::b::f"));
static_assert(!names_module_and_function("f"));
static_assert(!names_module_and_function("::f"));
static_assert(!names_module_and_function("tests::"));

TEST(RegisteredTests, HoldExactlyTheHostPagingTest) {
    // Must stop the test if it fails, since front() on an empty table is undefined.
    ASSERT_EQ(tests::REGISTERED_TESTS.size(), 1U);
    const RegisteredTest& test = tests::REGISTERED_TESTS.front();
    EXPECT_EQ(test.name, "tests::host_layout_pages_large_bindings_without_crossing_packets");
    EXPECT_FALSE(test.ignored);
    EXPECT_EQ(test.ignore_reason, std::nullopt);
    EXPECT_EQ(test.expected, ExpectedOutcome::ReturnsNormally);
    EXPECT_EQ(test.kind, TestKind::Unit);
    EXPECT_EQ(test.function, &tests::host_layout_pages_large_bindings_without_crossing_packets);
}

// The runner reports the test at the line of its function's name, and the columns frame that
// name: reading the source file there finds it.
TEST(RegisteredTests, SourceSpanFramesTheFunctionName) {
    const RegisteredTest& test = tests::REGISTERED_TESTS.front();
    std::ifstream source(test.source.file);
    ASSERT_TRUE(source) << "cannot open " << test.source.file;
    std::string line;
    // Lines count from 1. With a line number below 1 nothing is read, and the empty string then
    // fails the column check below.
    for (int number = 1; number <= test.source.line; ++number) {
        ASSERT_TRUE(std::getline(source, line)) << test.source.file << " has no line " << number;
    }
    ASSERT_GE(test.source.first_column, 1);
    ASSERT_GE(test.source.last_column, test.source.first_column);
    // Both columns are at least 1, as asserted above.
    const std::size_t first = static_cast<std::size_t>(test.source.first_column) - 1;
    // The last column is 1-based and inclusive, so it equals the 0-based exclusive end: columns 6
    // to 10 give first 5, end 10 and length 5.
    const auto end = static_cast<std::size_t>(test.source.last_column);
    ASSERT_LE(end, line.size()) << line;
    EXPECT_EQ(line.substr(first, end - first),
              "host_layout_pages_large_bindings_without_crossing_packets")
        << "line " << test.source.line << ": " << line;
}

} // namespace
} // namespace morv_runtime::selftest
