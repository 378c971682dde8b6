// SPDX-License-Identifier: Apache-2.0
#pragma once

// The checked arithmetic of the runtime: the exchange layer's helpers, with their "no value"
// turned into the runtime's error.

#include <morv/exchange/checked.hpp>
#include <morv/exchange/error.hpp>
#include <morv/runtime/error.hpp>

#include <concepts>
#include <expected>
#include <optional>

namespace morv_runtime {

// value converted to To, or the integer-conversion error when To cannot hold it exactly.
template <std::integral To, std::integral From>
[[nodiscard]] constexpr std::expected<To, Error> narrow(From value) noexcept {
    if (const std::optional<To> narrowed = morv_exchange::checked_narrow<To>(value)) {
        return *narrowed;
    }
    return std::unexpected(Error::integer_conversion());
}

// a + b, or the fixed message `overflow` when the sum does not fit in T.
template <std::unsigned_integral T>
[[nodiscard]] constexpr std::expected<T, Error>
checked_sum(T a, T b, morv_exchange::StaticText overflow) noexcept {
    if (const std::optional<T> sum = morv_exchange::checked_add(a, b)) {
        return *sum;
    }
    return std::unexpected(Error::fixed(overflow));
}

} // namespace morv_runtime
