// SPDX-License-Identifier: Apache-2.0
#include <morv/exchange/instruction_words.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <string_view>

namespace morv_exchange {
namespace {

// Pins the exact words that the instruction encoders produce, and the one error they are expected
// to report. Each table row names an encoder and its operands, encode passes them to the matching
// function, and the first test compares the result with the row's word or error. A second test
// ties the published send limits to what encode_send accepts. Only sends are refused for operands
// out of range; the other encoders let oversized values spill over or drop their high bits.
constexpr std::unexpected<ExchangeError> WORDS_SEND_OPERAND{
    ExchangeError::schedule("send instruction operand")};

enum class Encoder : std::uint8_t { Send, PutSpecialFromM8, SetziM, Sans, Delay };

// Rows name only the operands that matter to them. A row without a want would expect the word 0,
// since that is what a default expected holds.
struct EncoderRow {
    std::string_view name;
    // Decides how a, b and c are read: for a send they are count minus one, direction and base
    // word, while setzi_m takes a register and an immediate.
    Encoder encoder;
    // Operands in the encoder's order; unused ones stay 0.
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t c = 0;
    std::expected<std::uint32_t, ExchangeError> want;
};

// Spilled operands change neighbouring bits: register 0x20 shifted to bit 20 adds 0x02000000 to
// 0x19000000 and gives 0x1B000000. Immediate 0x100000 sets the lowest register bit and gives
// 0x19100000, the same word as register 1 with immediate 0.
constexpr EncoderRow encoder_rows[] = {
    {.name = "send of nothing", .encoder = Encoder::Send, .want = 0x7800'0000},
    {.name = "send with every operand at its maximum",
     .encoder = Encoder::Send,
     .a = 63,
     .b = 7,
     .c = 0x3'FFFF,
     .want = 0x7FFF'FFFF},
    {.name = "send of a packet pair",
     .encoder = Encoder::Send,
     .a = 1,
     .b = 3,
     .c = 0x1'4058,
     .want = 0x782A'02C3},
    {.name = "send of 65 words", .encoder = Encoder::Send, .a = 64, .want = WORDS_SEND_OPERAND},
    {.name = "send count far out of range",
     .encoder = Encoder::Send,
     .a = 0xFFFF'FFFF,
     .want = WORDS_SEND_OPERAND},
    {.name = "send direction 8", .encoder = Encoder::Send, .b = 8, .want = WORDS_SEND_OPERAND},
    {.name = "send from word 0x40000",
     .encoder = Encoder::Send,
     .c = 0x4'0000,
     .want = WORDS_SEND_OPERAND},
    {.name = "special register 0xA0",
     .encoder = Encoder::PutSpecialFromM8,
     .a = 0xA0,
     .want = 0x4380'80A0},
    {.name = "special register 0xA6",
     .encoder = Encoder::PutSpecialFromM8,
     .a = 0xA6,
     .want = 0x4380'80A6},
    {.name = "m8 = 0x600", .encoder = Encoder::SetziM, .a = 8, .b = 0x600, .want = 0x1980'0600},
    {.name = "m8 = 1", .encoder = Encoder::SetziM, .a = 8, .b = 1, .want = 0x1980'0001},
    {.name = "m0 = 0", .encoder = Encoder::SetziM, .a = 0, .b = 0, .want = 0x1900'0000},
    {.name = "largest register and immediate",
     .encoder = Encoder::SetziM,
     .a = 15,
     .b = 0xF'FFFF,
     .want = 0x19FF'FFFF},
    {.name = "register 0x20 spills into the opcode",
     .encoder = Encoder::SetziM,
     .a = 0x20,
     .want = 0x1B00'0000},
    {.name = "immediate 0x100000 spills into the register",
     .encoder = Encoder::SetziM,
     .b = 0x10'0000,
     .want = 0x1910'0000},
    {.name = "sans 0", .encoder = Encoder::Sans, .a = 0, .want = 0x40C0'0000},
    {.name = "sans 255", .encoder = Encoder::Sans, .a = 255, .want = 0x40C0'00FF},
    {.name = "delay 1", .encoder = Encoder::Delay, .a = 1, .want = 0x40A0'0001},
    {.name = "longest delay", .encoder = Encoder::Delay, .a = 0x7'FFFF, .want = 0x40A7'FFFF},
    {.name = "delay kept modulo 0x80000",
     .encoder = Encoder::Delay,
     .a = 0x8'0000,
     .want = 0x40A0'0000},
    {.name = "delay drops its high bits",
     .encoder = Encoder::Delay,
     .a = 0xFFFF'FFFF,
     .want = 0x40A7'FFFF},
};

std::expected<std::uint32_t, ExchangeError> encode(const EncoderRow& row) {
    // The rows keep the 8-bit operands below 256.
    const auto byte = static_cast<std::uint8_t>(row.a);
    switch (row.encoder) {
    case Encoder::Send:
        // Sends take the full 32-bit operands, so a count of 0xFFFFFFFF reaches the range check
        // uncut.
        return encode_send(row.a, row.b, row.c);
    case Encoder::PutSpecialFromM8:
        return put_special_from_m8(byte);
    case Encoder::SetziM:
        // The register goes through the 8-bit value: 0x20 arrives whole, but a row with 0x120
        // would silently test 0x20.
        return setzi_m(byte, row.b);
    case Encoder::Sans:
        return sans(byte);
    case Encoder::Delay:
        return delay(row.a);
    }
    // All enumerators return above, so this is reached only by a value outside the enum.
    return WORDS_SEND_OPERAND;
}

TEST(InstructionWords, EncodeEveryOperandBitForBit) {
    for (const EncoderRow& row : encoder_rows) {
        SCOPED_TRACE(row.name);
        const auto word = encode(row);
        if (row.want) {
            // The word is read on the next line, so a missing one must stop the test, which leaves
            // later rows unchecked.
            ASSERT_TRUE(word.has_value()) << word.error();
            EXPECT_EQ(*word, *row.want) << std::hex << *word << " expected " << *row.want;
        } else {
            ASSERT_FALSE(word.has_value()) << std::hex << *word;
            EXPECT_EQ(word.error(), row.want.error());
            // The text is the same for every failing row, so a row expecting another error would
            // also need its own message.
            EXPECT_EQ(word.error().message(),
                      "exchange schedule is not encodable: send instruction operand");
        }
    }
}

// The limits the exchange publishes for other layers to check words against are the encoder's own.
TEST(InstructionWords, PublishedSendLimitsAreTheEncoders) {
    EXPECT_EQ(MAX_SEND_WORDS, 64U);
    EXPECT_EQ(HOST_SEND_DIRECTION, 3U);
    // The instruction stores count minus one: 64 words go in as 63, the largest value that fits,
    // and passing 64 would mean 65 words and is refused.
    EXPECT_TRUE(encode_send(MAX_SEND_WORDS - 1, HOST_SEND_DIRECTION, 0).has_value());
    EXPECT_EQ(encode_send(MAX_SEND_WORDS, HOST_SEND_DIRECTION, 0), WORDS_SEND_OPERAND);
}

} // namespace
} // namespace morv_exchange
