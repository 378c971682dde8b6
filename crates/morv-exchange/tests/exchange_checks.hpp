// SPDX-License-Identifier: Apache-2.0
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

// Every instruction word the programs use: the bits that make an encoder's word its own, and its
// operand fields in the encoder's argument order, high bit first.
struct InstructionFieldMask {
    std::string_view name;
    std::uint32_t mask;
    unsigned shift;
};

struct InstructionMasks {
    std::string_view encoder;
    std::uint32_t opcode_mask;
    std::uint32_t opcode;
    std::span<const InstructionFieldMask> fields;
};

inline constexpr InstructionFieldMask SEND_FIELDS[] = {
    {.name = "count_minus_one", .mask = 0x07E0'0000, .shift = 21},
    {.name = "direction", .mask = 0x0000'0007, .shift = 0},
    {.name = "base_word", .mask = 0x001F'FFF8, .shift = 3},
};
inline constexpr InstructionFieldMask PUT_SPECIAL_FIELDS[] = {
    {.name = "register", .mask = 0x0000'00FF, .shift = 0},
};
inline constexpr InstructionFieldMask SETZI_FIELDS[] = {
    {.name = "register", .mask = 0x00F0'0000, .shift = 20},
    {.name = "immediate", .mask = 0x000F'FFFF, .shift = 0},
};
inline constexpr InstructionFieldMask SANS_FIELDS[] = {
    {.name = "selector", .mask = 0x0000'00FF, .shift = 0},
};
inline constexpr InstructionFieldMask DELAY_FIELDS[] = {
    {.name = "cycles", .mask = 0x0007'FFFF, .shift = 0},
};

inline constexpr InstructionMasks INSTRUCTION_MASKS[] = {
    {.encoder = "encode_send",
     .opcode_mask = 0xF800'0000,
     .opcode = 0x7800'0000,
     .fields = SEND_FIELDS},
    {.encoder = "put_special_from_m8",
     .opcode_mask = 0xFFFF'FF00,
     .opcode = 0x4380'8000,
     .fields = PUT_SPECIAL_FIELDS},
    {.encoder = "setzi_m",
     .opcode_mask = 0xFF00'0000,
     .opcode = 0x1900'0000,
     .fields = SETZI_FIELDS},
    {.encoder = "sans", .opcode_mask = 0xFFFF'FF00, .opcode = 0x40C0'0000, .fields = SANS_FIELDS},
    {.encoder = "delay", .opcode_mask = 0xFFF8'0000, .opcode = 0x40A0'0000, .fields = DELAY_FIELDS},
};

// The words that the programs emit as they stand.
inline constexpr std::uint32_t FIXED_INSTRUCTION_WORDS[] = {
    0x4180'000F, 0x4180'0000, 0x4180'0001, 0x4180'0003, 0x4180'0007, 0x43A0'0000,
};

[[nodiscard]] constexpr std::uint32_t instruction_field(std::uint32_t word,
                                                        const InstructionFieldMask& field) {
    return (word & field.mask) >> field.shift;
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
