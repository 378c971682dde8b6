// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// The runtime's error type.

#include <morv/exchange/error.hpp>

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>

namespace morv_runtime {

/// The runtime's one error type: a small value that compares equal and prints its exact message.
class Error {
public:
    /// Which kind of error this is.
    enum class Kind : std::uint8_t {
        /// A fixed message of the runtime's own, e.g. "binding size overflow".
        Fixed,
        /// An exchange layer error, passed on unchanged with its own message.
        Exchange,
        /// A value had to be narrowed to a smaller width and did not fit.
        IntegerConversion,
    };

    /// A fixed message of the runtime's own.
    [[nodiscard]] static constexpr Error fixed(morv_exchange::StaticText message) noexcept {
        return Error(message);
    }

    /// Passes `error` on unchanged.
    [[nodiscard]] static constexpr Error exchange(morv_exchange::ExchangeError error) noexcept {
        return Error(error);
    }

    /// A value that did not fit the narrower width it had to take.
    [[nodiscard]] static constexpr Error integer_conversion() noexcept {
        return Error(IntegerConversion{});
    }

    /// Which kind of error this is.
    [[nodiscard]] constexpr Kind kind() const noexcept {
        return static_cast<Kind>(value_.index()); // the alternatives are declared in Kind's order
    }

    /// The exchange layer error that this error passes on, when it is one.
    [[nodiscard]] constexpr std::optional<morv_exchange::ExchangeError>
    exchange_error() const noexcept {
        if (const auto* error = std::get_if<morv_exchange::ExchangeError>(&value_)) {
            return *error;
        }
        return std::nullopt;
    }

    /// The exact message, e.g. "out of range integral type conversion attempted".
    [[nodiscard]] std::string message() const;

    /// Equal when the kinds are equal and so are their message or exchange error.
    friend constexpr bool operator==(const Error&, const Error&) = default;

    /// Writes the exact message.
    friend std::ostream& operator<<(std::ostream& out, const Error& error);

private:
    struct IntegerConversion {
        /// Equal when every field is equal.
        friend constexpr bool operator==(IntegerConversion, IntegerConversion) = default;
    };

    using Value =
        std::variant<morv_exchange::StaticText, morv_exchange::ExchangeError, IntegerConversion>;

    constexpr explicit Error(Value value) noexcept : value_(value) {}

    Value value_;
};

} // namespace morv_runtime
