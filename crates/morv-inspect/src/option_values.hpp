// SPDX-License-Identifier: Apache-2.0
#pragma once

// The values of the tool's numeric options, each read whole by one parser: "0x" (or "0X") and
// hexadecimal digits, or decimal digits, and nothing else; no sign, no space, no empty value. A
// value its field cannot hold is refused, never narrowed.

#include <morv/exchange/checked.hpp>

#include <CLI/CLI.hpp>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace morv_inspect {

// How a refusal shows a field's largest value: addresses and offsets in hexadecimal, counts and
// indices in decimal.
enum class Shown : std::uint8_t { Hex, Decimal };

// The number `text` spells, whole, when it fits 64 bits.
[[nodiscard]] std::optional<std::uint64_t> parse_number(std::string_view text);

// What refuses `text` as a value of a field that holds 0 to `largest`:
// `"12abc": expected 0x... or decimal, 0 to 0xFFFFFFFF`. CLI11 puts the option's name before it.
[[nodiscard]] std::string refused_number(std::string_view text, std::uint64_t largest, Shown shown);

// The check of a value for a field of type T. The value passes on in decimal, which CLI11's own
// conversion then takes as it is (it would read "010" as octal).
template <std::unsigned_integral T>
[[nodiscard]] CLI::Validator number_value(Shown shown) {
    return CLI::Validator(
        [shown](std::string& text) {
            const auto value = parse_number(text);
            const auto narrowed =
                value ? morv_exchange::checked_narrow<T>(*value) : std::optional<T>{};
            if (!narrowed) {
                return refused_number(text, std::numeric_limits<T>::max(), shown);
            }
            text = std::to_string(*narrowed);
            return std::string{};
        },
        "");
}

// Adds the numeric option `name` to `command`, bound to `field` (a number, or an optional one
// that stays empty unless the option is given).
template <std::unsigned_integral T>
CLI::Option* add_number_option(CLI::App& command, const std::string& name, T& field,
                               const std::string& help, Shown shown) {
    return command.add_option(name, field, help)->transform(number_value<T>(shown));
}

template <std::unsigned_integral T>
CLI::Option* add_number_option(CLI::App& command, const std::string& name, std::optional<T>& field,
                               const std::string& help, Shown shown) {
    return command.add_option(name, field, help)->transform(number_value<T>(shown));
}

} // namespace morv_inspect
