// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// The exchange layer's error type, and the static text that some of its errors carry.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace morv_exchange {

/// Text with static storage duration. Only a string literal can make one (the constructor runs at
/// compile time), so an error that carries it never owns, copies or frees the characters.
class StaticText {
public:
    /// Views `literal`, without its terminating NUL.
    template <std::size_t N>
    consteval StaticText(const char (&literal)[N]) noexcept : text_(literal, N - 1) {}

    /// The characters.
    [[nodiscard]] constexpr std::string_view view() const noexcept { return text_; }

    /// Equal when the characters are equal.
    friend constexpr bool operator==(StaticText, StaticText) noexcept = default;

private:
    std::string_view text_;
};

/// The one error type of the exchange layer: a small value that compares equal field by field and
/// prints its exact message. Only HostPacket and Schedule are raised by this library; the other
/// variants are part of the vocabulary that callers and neighbouring layers share.
class ExchangeError {
public:
    /// Which error this is; each variant has its own message.
    enum class Variant : std::uint8_t {
        Tile,          ///< "logical tile <value> is out of range"
        DuplicateTile, ///< "exchange endpoints must be distinct"
        Count,         ///< "exchange count <value> is outside 1..=4148"
        ReceiverSet,   ///< "invalid multicast receiver set"
        Schedule,      ///< "exchange schedule is not encodable: <text>"
        Address,       ///< "tile address 0x<value> is not encodable"
        HostPacket,    ///< "host exchange address or length is not encodable"
    };

    /// The largest exchange count, named at the end of every Count message.
    static constexpr std::uint32_t COUNT_MAX = 4148;

    /// Tile: `logical_tile` is out of range.
    [[nodiscard]] static constexpr ExchangeError tile(std::uint16_t logical_tile) noexcept {
        return {Variant::Tile, logical_tile, ""};
    }

    /// DuplicateTile: an exchange names the same tile at both ends.
    [[nodiscard]] static constexpr ExchangeError duplicate_tile() noexcept {
        return {Variant::DuplicateTile, 0, ""};
    }

    /// Count: `count` is outside 1 to COUNT_MAX.
    [[nodiscard]] static constexpr ExchangeError count(std::uint32_t count) noexcept {
        return {Variant::Count, count, ""};
    }

    /// ReceiverSet: a multicast receiver set is invalid.
    [[nodiscard]] static constexpr ExchangeError receiver_set() noexcept {
        return {Variant::ReceiverSet, 0, ""};
    }

    /// Schedule: `what` of an exchange schedule cannot be encoded.
    [[nodiscard]] static constexpr ExchangeError schedule(StaticText what) noexcept {
        return {Variant::Schedule, 0, what};
    }

    /// Address: `tile_address` cannot be encoded.
    [[nodiscard]] static constexpr ExchangeError address(std::uint32_t tile_address) noexcept {
        return {Variant::Address, tile_address, ""};
    }

    /// HostPacket: a host packet's address or length cannot be encoded.
    [[nodiscard]] static constexpr ExchangeError host_packet() noexcept {
        return {Variant::HostPacket, 0, ""};
    }

    /// Which error this is.
    [[nodiscard]] constexpr Variant variant() const noexcept { return variant_; }

    /// The number that Tile, Count and Address carry; 0 for the other variants.
    [[nodiscard]] constexpr std::uint32_t value() const noexcept { return value_; }

    /// The text that Schedule carries; empty for the other variants.
    [[nodiscard]] constexpr std::string_view text() const noexcept { return text_.view(); }

    /// Display form, e.g. "tile address 0x50010 is not encodable".
    [[nodiscard]] std::string message() const;

    /// Debug form: the variant's name, followed by its value in parentheses when it carries one,
    /// e.g. HostPacket, Count(5000), Schedule("send instruction operand").
    [[nodiscard]] std::string debug() const;

    /// Equal when the variant, the value and the text are equal.
    friend constexpr bool operator==(const ExchangeError&, const ExchangeError&) noexcept = default;

private:
    constexpr ExchangeError(Variant variant, std::uint32_t value, StaticText text) noexcept
        : variant_(variant), value_(value), text_(text) {}

    Variant variant_;
    std::uint32_t value_;
    StaticText text_;
};

/// Writes the display form.
std::ostream& operator<<(std::ostream& out, const ExchangeError& error);

} // namespace morv_exchange
