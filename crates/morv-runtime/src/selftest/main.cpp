// SPDX-License-Identifier: Apache-2.0
// The self-test executable: hands its command line and its one registered test to the unit-test
// runner and ends with the runner's status.

#include "selftest/registered_tests.hpp"
#include "selftest/tests.hpp"

int main(int argc, char** argv) {
    return morv_runtime::selftest::run_registered_tests(argc, argv,
                                                        morv_runtime::tests::REGISTERED_TESTS);
}
