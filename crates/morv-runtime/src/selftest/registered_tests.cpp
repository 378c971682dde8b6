// SPDX-License-Identifier: Apache-2.0
#include "selftest/registered_tests.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <span>
#include <string>
#include <string_view>

namespace morv_runtime::selftest {
namespace {

// Runs one table entry as a runner test.
class RegisteredTestCase : public testing::Test {
public:
    explicit RegisteredTestCase(const RegisteredTest& test) : test_(test) {}

    void TestBody() override {
        if (test_.ignored) {
            // The skip returns from TestBody, so the test function is not called.
            GTEST_SKIP() << test_.ignore_reason.value_or("");
        }
        test_.function();
    }

private:
    // Refers into the caller's table, which therefore has to stay alive until RUN_ALL_TESTS
    // returns.
    const RegisteredTest& test_;
};

} // namespace

int run_registered_tests(int argc, char** argv, std::span<const RegisteredTest> tests) {
    // Names are checked in a pass of their own, so one bad name ends the program before a test is
    // registered or run.
    for (const RegisteredTest& test : tests) {
        if (!names_module_and_function(test.name)) {
            std::cerr << "registered test name \"" << test.name
                      << "\" is not <module>::<function>\n";
            return 1;
        }
    }
    testing::InitGoogleTest(&argc, argv);
    for (const RegisteredTest& test : tests) {
        // The runner copies both names, so they need to outlive only this call.
        const std::string_view::size_type separator = test.name.rfind("::");
        // The split is at the last separator: "a::b::c" gives the suite "a::b" and the function
        // "c".
        const std::string suite(test.name.substr(0, separator));
        const std::string function(test.name.substr(separator + 2));
        // The runner calls the lambda when the test's turn comes, and deletes the object it
        // returns.
        testing::RegisterTest(suite.c_str(), function.c_str(), nullptr, nullptr, test.source.file,
                              test.source.line, [&test] { return new RegisteredTestCase(test); });
    }
    return RUN_ALL_TESTS();
}

} // namespace morv_runtime::selftest
