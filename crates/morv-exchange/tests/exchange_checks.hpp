#pragma once

// Assertion helpers that say where two device words differ. Headers are decoded with the masks
// written out below, independently of the library's own field declarations.

#include <morv/exchange.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

namespace morv_exchange {

struct HeaderFieldMask {
    std::string_view name;
    int word; // 0 or 1
    std::uint32_t mask;
    unsigned shift;
};

// Every field of both header words, high bit first.
inline constexpr HeaderFieldMask HEADER_FIELD_MASKS[] = {
    {.name = "word0 kind bits 31..27", .word = 0, .mask = 0xF800'0000, .shift = 27},
    {.name = "word0 tile >> 1", .word = 0, .mask = 0x07FF'0000, .shift = 16},
    {.name = "word0 tile & 1", .word = 0, .mask = 0x0000'8000, .shift = 15},
    {.name = "word0 fixed bits 14..9", .word = 0, .mask = 0x0000'7E00, .shift = 9},
    {.name = "word0 exchange address", .word = 0, .mask = 0x0000'01FF, .shift = 0},
    {.name = "word1 tile & 1", .word = 1, .mask = 0x8000'0000, .shift = 31},
    {.name = "word1 host offset units", .word = 1, .mask = 0x7FFF'FFF0, .shift = 4},
    {.name = "word1 length units", .word = 1, .mask = 0x0000'000F, .shift = 0},
};

[[nodiscard]] constexpr std::uint32_t header_field(const HostPacketHeader& header,
                                                   const HeaderFieldMask& field) {
    return ((field.word == 0 ? header.word0 : header.word1) & field.mask) >> field.shift;
}

// EXPECT_PRED_FORMAT2(SameHeader, actual, expected): names every field that differs.
::testing::AssertionResult SameHeader(const char* actual_text, const char* expected_text,
                                      const HostPacketHeader& actual,
                                      const HostPacketHeader& expected);

// EXPECT_PRED_FORMAT2(SameWords, actual, expected): names the first index that differs.
::testing::AssertionResult SameWords(const char* actual_text, const char* expected_text,
                                     std::span<const std::uint32_t> actual,
                                     std::span<const std::uint32_t> expected);

// The result is the given error.
template <typename T>
::testing::AssertionResult FailsWith(const std::expected<T, ExchangeError>& result,
                                     const ExchangeError& error) {
    if (result) {
        return ::testing::AssertionFailure() << "succeeded; expected " << error.debug();
    }
    if (result.error() != error) {
        return ::testing::AssertionFailure()
               << "failed with " << result.error().debug() << "; expected " << error.debug();
    }
    return ::testing::AssertionSuccess();
}

} // namespace morv_exchange
