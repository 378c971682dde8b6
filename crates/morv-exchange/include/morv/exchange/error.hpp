#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace morv_exchange {

// Text with static storage duration. Only a string literal can make one (the constructor runs at
// compile time), so an error that carries it never owns, copies or frees the characters.
class StaticText {
public:
    template <std::size_t N>
    consteval StaticText(const char (&literal)[N]) noexcept : text_(literal, N - 1) {}

    [[nodiscard]] constexpr std::string_view view() const noexcept { return text_; }

    friend constexpr bool operator==(StaticText, StaticText) noexcept = default;

private:
    std::string_view text_;
};

// The one error type of the exchange layer: a small value that compares equal field by field and
// prints its exact message. Only HostPacket and Schedule are raised by this library; the other
// variants are part of the vocabulary that callers and neighbouring layers share.
class ExchangeError {
public:
    enum class Variant : std::uint8_t {
        Tile,
        DuplicateTile,
        Count,
        ReceiverSet,
        Schedule,
        Address,
        HostPacket,
    };

    // The largest exchange count, named at the end of every Count message.
    static constexpr std::uint32_t COUNT_MAX = 4148;

    [[nodiscard]] static constexpr ExchangeError tile(std::uint16_t logical_tile) noexcept {
        return {Variant::Tile, logical_tile, ""};
    }

    [[nodiscard]] static constexpr ExchangeError duplicate_tile() noexcept {
        return {Variant::DuplicateTile, 0, ""};
    }

    [[nodiscard]] static constexpr ExchangeError count(std::uint32_t count) noexcept {
        return {Variant::Count, count, ""};
    }

    [[nodiscard]] static constexpr ExchangeError receiver_set() noexcept {
        return {Variant::ReceiverSet, 0, ""};
    }

    [[nodiscard]] static constexpr ExchangeError schedule(StaticText what) noexcept {
        return {Variant::Schedule, 0, what};
    }

    [[nodiscard]] static constexpr ExchangeError address(std::uint32_t tile_address) noexcept {
        return {Variant::Address, tile_address, ""};
    }

    [[nodiscard]] static constexpr ExchangeError host_packet() noexcept {
        return {Variant::HostPacket, 0, ""};
    }

    [[nodiscard]] constexpr Variant variant() const noexcept { return variant_; }

    // The number that Tile, Count and Address carry; 0 for the other variants.
    [[nodiscard]] constexpr std::uint32_t value() const noexcept { return value_; }

    // The text that Schedule carries; empty for the other variants.
    [[nodiscard]] constexpr std::string_view text() const noexcept { return text_.view(); }

    // Display form, e.g. "tile address 0x50010 is not encodable".
    [[nodiscard]] std::string message() const;

    // Debug form: the variant's name, followed by its value in parentheses when it carries one,
    // e.g. HostPacket, Count(5000), Schedule("send instruction operand").
    [[nodiscard]] std::string debug() const;

    friend constexpr bool operator==(const ExchangeError&, const ExchangeError&) noexcept = default;

private:
    constexpr ExchangeError(Variant variant, std::uint32_t value, StaticText text) noexcept
        : variant_(variant), value_(value), text_(text) {}

    Variant variant_;
    std::uint32_t value_;
    StaticText text_;
};

// Writes the display form.
std::ostream& operator<<(std::ostream& out, const ExchangeError& error);

} // namespace morv_exchange
