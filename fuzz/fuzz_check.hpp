// SPDX-License-Identifier: Apache-2.0
#pragma once

// A failed property stops the fuzzer at once, with the line that found it, so libFuzzer keeps the
// input that broke it.

#include <cstdio>
#include <cstdlib>

#define MORV_FUZZ_CHECK(condition)                                                                 \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
