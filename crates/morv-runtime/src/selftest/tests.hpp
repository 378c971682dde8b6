// SPDX-License-Identifier: Apache-2.0
#pragma once

// The runtime's self-test module: its one test and the table that registers it.

#include "selftest/registered_tests.hpp"

#include <array>

namespace morv_runtime::tests {

// Lays out a graph whose one 4096-byte binding is both a host input and a host output, and checks
// the layout end to end: standard pages, host slices off the command page and inside their pages,
// no planned packet across a host page, the phase count, and the output's packet size. Fails by
// the runner's failed checks.
void host_layout_pages_large_bindings_without_crossing_packets();

// The tests that the self-test executable registers: exactly the one above.
extern const std::array<selftest::RegisteredTest, 1> REGISTERED_TESTS;

} // namespace morv_runtime::tests
