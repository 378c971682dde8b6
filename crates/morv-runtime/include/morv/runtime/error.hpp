#pragma once

#include <morv/exchange/error.hpp>

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <variant>

namespace morv_runtime {

// The runtime's one error type: a small value that compares equal and prints its exact message.
class Error {
public:
    enum class Kind : std::uint8_t {
        // A fixed message of the runtime's own, e.g. "binding size overflow".
        Fixed,
        // An exchange layer error, passed on unchanged with its own message.
        Exchange,
        // A value had to be narrowed to a smaller width and did not fit.
        IntegerConversion,
    };

    [[nodiscard]] static constexpr Error fixed(morv_exchange::StaticText message) noexcept {
        return Error(message);
    }

    [[nodiscard]] static constexpr Error exchange(morv_exchange::ExchangeError error) noexcept {
        return Error(error);
    }

    [[nodiscard]] static constexpr Error integer_conversion() noexcept {
        return Error(IntegerConversion{});
    }

    [[nodiscard]] constexpr Kind kind() const noexcept {
        return static_cast<Kind>(value_.index()); // the alternatives are declared in Kind's order
    }

    // The exchange layer error that this error passes on, when it is one.
    [[nodiscard]] constexpr std::optional<morv_exchange::ExchangeError>
    exchange_error() const noexcept {
        if (const auto* error = std::get_if<morv_exchange::ExchangeError>(&value_)) {
            return *error;
        }
        return std::nullopt;
    }

    // The exact message, e.g. "out of range integral type conversion attempted".
    [[nodiscard]] std::string message() const;

    friend constexpr bool operator==(const Error&, const Error&) = default;

    // Writes the exact message.
    friend std::ostream& operator<<(std::ostream& out, const Error& error);

private:
    struct IntegerConversion {
        friend constexpr bool operator==(IntegerConversion, IntegerConversion) = default;
    };

    using Value =
        std::variant<morv_exchange::StaticText, morv_exchange::ExchangeError, IntegerConversion>;

    constexpr explicit Error(Value value) noexcept : value_(value) {}

    Value value_;
};

} // namespace morv_runtime
