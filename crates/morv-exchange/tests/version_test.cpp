// SPDX-License-Identifier: Apache-2.0
#include <morv/version.hpp>

#include <gtest/gtest.h>

#include <string>

namespace morv_exchange {
namespace {

// The library, the generated header and the CMake project (handed to this test by its own
// definition, not through the header) must all tell the same version.
TEST(Version, LibraryHeaderAndProjectAgree) {
    const std::string compiled{VERSION};
    EXPECT_EQ(version(), VERSION);
    EXPECT_EQ(compiled, MORV_TEST_PROJECT_VERSION);
    // major.minor.patch, each a number of its own.
    EXPECT_GE(VERSION_MAJOR, 0);
    EXPECT_GE(VERSION_MINOR, 0);
    EXPECT_GE(VERSION_PATCH, 0);
    EXPECT_EQ(compiled, std::to_string(VERSION_MAJOR) + '.' + std::to_string(VERSION_MINOR) + '.'
                            + std::to_string(VERSION_PATCH));
}

} // namespace
} // namespace morv_exchange
