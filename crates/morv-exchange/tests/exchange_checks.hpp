#pragma once

// Assertion helpers that say where two device words differ. Headers are read with the shared
// oracle's masks, independently of the library's own field declarations.

#include "header_oracle.hpp"

#include <morv/exchange.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <span>

namespace morv_exchange {

using morv_test::HEADER_FIELD_MASKS;
using morv_test::HeaderFieldMask;

[[nodiscard]] constexpr std::uint32_t header_field(const HostPacketHeader& header,
                                                   const HeaderFieldMask& field) {
    return morv_test::header_field(header.word0, header.word1, field);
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
