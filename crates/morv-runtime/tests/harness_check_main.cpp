// SPDX-License-Identifier: Apache-2.0
// Hands the self-test harness one of the tables below, named by the first argument; the rest of
// the command line goes to the runner. ctest runs it to see the harness turn a failed check into a
// failing exit status, skip an ignored test, and refuse a name without its module.

#include "selftest/registered_tests.hpp"

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <optional>
#include <span>
#include <string_view>

namespace {

using morv_runtime::selftest::ExpectedOutcome;
using morv_runtime::selftest::RegisteredTest;
using morv_runtime::selftest::TestKind;

// The function's definition below starts its line with "void " and then its name.
constexpr int FAILS_LINE = __LINE__ + 2;

void fails_its_one_check() {
    EXPECT_EQ(1 + 1, 3) << "check 1: the failure that this table shows";
}

constexpr RegisteredTest entry(std::string_view name, bool ignored,
                               std::optional<std::string_view> ignore_reason) {
    return {.name = name,
            .ignored = ignored,
            .ignore_reason = ignore_reason,
            .expected = ExpectedOutcome::ReturnsNormally,
            .kind = TestKind::Unit,
            .source = {.file = __FILE__, .line = FAILS_LINE, .first_column = 6, .last_column = 24},
            .function = &fails_its_one_check};
}

constexpr std::array FAILING{entry("tests::fails_its_one_check", false, std::nullopt)};
constexpr std::array IGNORED{
    entry("tests::fails_its_one_check", true, "kept out of the run on purpose")};
constexpr std::array MISNAMED{entry("fails_its_one_check", false, std::nullopt)};

std::optional<std::span<const RegisteredTest>> table(std::string_view name) {
    if (name == "failing") {
        return FAILING;
    }
    if (name == "ignored") {
        return IGNORED;
    }
    if (name == "misnamed") {
        return MISNAMED;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<std::span<const RegisteredTest>> tests =
        argc > 1 ? table(argv[1]) : std::nullopt;
    if (!tests) {
        std::cerr << "usage: " << argv[0] << " failing|ignored|misnamed [runner arguments]\n";
        return 2;
    }
    // The runner takes the table's name for the program's.
    return morv_runtime::selftest::run_registered_tests(argc - 1, argv + 1, *tests);
}
