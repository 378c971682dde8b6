# SPDX-License-Identifier: Apache-2.0
# The tests' build settings: their debug information, and one precompiled header of GoogleTest and
# the standard headers that the test sources include most, parsed once per build instead of once
# per file. Making the header costs about as much as ten files save with it (about a second each:
# the files' time goes to optimising, not to parsing), so only the tests, some fifty files that all
# include GoogleTest, share one; the tool and the Python module, with a handful of files each, do
# without. Only headers from outside the project go in, so a change to morv's own headers rebuilds
# what it did before, and a source still has to include what it uses: the tidy preset, which turns
# precompiled headers off (CMAKE_DISABLE_PRECOMPILE_HEADERS), compiles every file without them.
#
# A precompiled header is used only by compilations whose flags agree with the one that made it
# (the same -fPIC, -O, -g and definitions it reads); CMake adds -Winvalid-pch, which -Werror makes
# an error, so a mismatch fails the build instead of going unnoticed.

# The standard headers that the tests include most.
set(MORV_PCH_STD_HEADERS
    <algorithm>
    <array>
    <cstddef>
    <cstdint>
    <expected>
    <iostream>
    <limits>
    <map>
    <optional>
    <ostream>
    <random>
    <span>
    <sstream>
    <string>
    <string_view>
    <utility>
    <variant>
    <vector>)

# The tests' debug information: line tables only (-g1) where the build type asks for more. Their
# table-driven bodies made full variable locations most of what -g cost them, and a failing test
# still has file and line in a backtrace and a debugger. The tool (crates/morv-inspect) takes the
# same: full locations of its nlohmann-json and CLI11 instances were a quarter of its compile. The
# libraries and the benchmarks keep the build type's -g.
string(TOUPPER "${CMAKE_BUILD_TYPE}" morv_build_type)
if(morv_build_type AND CMAKE_CXX_FLAGS_${morv_build_type} MATCHES "(^| )-g( |$)")
    set(MORV_TEST_DEBUG_OPTIONS -g1)
else()
    set(MORV_TEST_DEBUG_OPTIONS "")
endif()

# morv_test_build_settings(<target>)
#
# Gives a target that includes GoogleTest the tests' debug information (above) and their
# precompiled header: GoogleTest and the standard headers above. The header is made once, by the
# target morv_test_pch, and every test target reuses it; they all compile with the same flags (no
# -fPIC, the build type's -O, the tests' -g).
function(morv_test_build_settings target)
    target_compile_options(${target} PRIVATE ${MORV_TEST_DEBUG_OPTIONS})
    if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
        return()
    endif()
    if(NOT TARGET morv_test_pch)
        set(source "${PROJECT_BINARY_DIR}/morv_test_pch.cpp")
        file(CONFIGURE OUTPUT "${source}"
             CONTENT "// The tests' precompiled header is made with this file's flags.\n")
        add_library(morv_test_pch OBJECT "${source}")
        target_compile_options(morv_test_pch PRIVATE ${MORV_TEST_DEBUG_OPTIONS})
        target_link_libraries(morv_test_pch PRIVATE GTest::gtest)
        target_precompile_headers(morv_test_pch PRIVATE <gtest/gtest.h> ${MORV_PCH_STD_HEADERS})
    endif()
    target_precompile_headers(${target} REUSE_FROM morv_test_pch)
endfunction()
