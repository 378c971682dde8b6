// SPDX-License-Identifier: Apache-2.0
#pragma once

// The self-test executable's table of registered tests and the entry that hands such a table to
// the unit-test runner. A test-only executable can hand it a table of its own.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace morv_runtime::selftest {

// What the runner expects of a test. A registered test must return normally; a failed check
// inside it is the test's failure. No test of this program is expected to fail.
enum class ExpectedOutcome : std::uint8_t {
    ReturnsNormally,
};

// Where a test comes from.
enum class TestKind : std::uint8_t {
    // Defined inside the module's own source.
    Unit,
};

// The line and first and last column (both counted from 1) of the test function's name. The
// runner shows the file and line in its reports; nothing else reads them.
struct SourceSpan {
    const char* file;
    int line;
    int first_column;
    int last_column;
};

// One entry of a static, read-only test table.
struct RegisteredTest {
    // The test module and the test function's name, joined by "::"; the runner files the test
    // under the module as its suite.
    std::string_view name;
    // An ignored test is registered but skipped, and the reason, if any, is reported with it.
    bool ignored;
    std::optional<std::string_view> ignore_reason;
    ExpectedOutcome expected;
    TestKind kind;
    SourceSpan source;
    // The test itself; it fails by a failed check of the runner's own.
    void (*function)();
};

// Whether `name` is "<module>::<function>" with neither part empty, as the runner needs it.
[[nodiscard]] constexpr bool names_module_and_function(std::string_view name) noexcept {
    const std::string_view::size_type separator = name.rfind("::");
    return separator != std::string_view::npos && separator != 0 && separator + 2 != name.size();
}

// Registers every entry of `tests` with the unit-test runner, runs the tests that the command line
// selects and returns the runner's exit status: 0 when every selected test passed.
[[nodiscard]] int run_registered_tests(int argc, char** argv,
                                       std::span<const RegisteredTest> tests);

} // namespace morv_runtime::selftest
