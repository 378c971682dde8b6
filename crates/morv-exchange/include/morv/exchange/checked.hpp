// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// The one vocabulary for arithmetic that must not wrap. Each helper returns the exact result, or
/// no value when the result does not fit its type; callers turn "no value" into their own error.

#include <concepts>
#include <optional>
#include <utility>

namespace morv_exchange {

/// a + b, or no value when the sum does not fit in T.
template <std::unsigned_integral T>
[[nodiscard]] constexpr std::optional<T> checked_add(T a, T b) noexcept {
    T sum{};
    if (__builtin_add_overflow(a, b, &sum)) {
        return std::nullopt;
    }
    return sum;
}

/// a × b, or no value when the product does not fit in T.
template <std::unsigned_integral T>
[[nodiscard]] constexpr std::optional<T> checked_mul(T a, T b) noexcept {
    T product{};
    if (__builtin_mul_overflow(a, b, &product)) {
        return std::nullopt;
    }
    return product;
}

/// value converted to To, or no value when To cannot hold it exactly.
template <std::integral To, std::integral From>
[[nodiscard]] constexpr std::optional<To> checked_narrow(From value) noexcept {
    if (!std::in_range<To>(value)) {
        return std::nullopt;
    }
    return static_cast<To>(value); // in range: the round trip keeps the value
}

} // namespace morv_exchange
