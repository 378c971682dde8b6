// SPDX-License-Identifier: Apache-2.0
#pragma once

// How the runtime's results read in a failed check.

#include <morv/runtime/error.hpp>
#include <morv/runtime/host_layout.hpp>

#include <gtest/gtest.h>

#include <expected>
#include <ostream>
#include <type_traits>

namespace morv_runtime {

inline void PrintTo(const HostLayout& layout, std::ostream* out) {
    *out << "HostLayout{inputs " << testing::PrintToString(layout.inputs) << ", outputs "
         << testing::PrintToString(layout.outputs) << ", protocol " << layout.protocol << '}';
}

// A result by its value, or by its error's message.
template <typename T>
void PrintTo(const std::expected<T, Error>& result, std::ostream* out) {
    if (!result) {
        *out << "error \"" << result.error() << '"';
    } else if constexpr (std::is_void_v<T>) {
        *out << "success";
    } else {
        *out << testing::PrintToString(*result);
    }
}

inline void PrintTo(const std::unexpected<Error>& unexpected, std::ostream* out) {
    *out << "error \"" << unexpected.error() << '"';
}

} // namespace morv_runtime
