// SPDX-License-Identifier: Apache-2.0
// The three packet header builders and the five instruction word encoders: one word or header per
// call, with operands that change from call to call.

#include <morv/exchange/instruction_words.hpp>
#include <morv/exchange/packet_headers.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <benchmark/benchmark.h>

#include <cstdint>

namespace morv_bench {
namespace {

// Operands walk through `mask` + 1 values in steps of `step`, so that no call repeats the last.
struct Operands {
    // The step is added before the mask, so the first call returns `step` and 0 comes up only
    // after the wrap: with step 1 and mask 0x1FF the values run 1, 2, ... 511, 0. The AND acts as
    // a modulo only while `mask` is one less than a power of two.
    std::uint32_t next(std::uint32_t step, std::uint32_t mask) {
        value = (value + step) & mask;
        return value;
    }

    std::uint32_t value = 0;
};

void host_to_tile_packet(benchmark::State& state) {
    Operands operands;
    for (auto _ : state) {
        // Nine bits keep the last tile address at 0x5'0000 + 32 * 511 = 0x5'3FE0. Consecutive
        // units differ in parity, so the size alternates between 60 and 1024 bytes.
        const std::uint32_t unit = operands.next(1, 0x1FF);
        auto header = morv_exchange::host_to_tile_packet(
            static_cast<std::uint16_t>(unit), 0x5'0000 + (32 * unit), 0x1000 + (64 * unit),
            unit % 2 == 0 ? 1024 : 60);
        // Without this use of the result, the compiler could drop the work being timed.
        benchmark::DoNotOptimize(header);
    }
}

BENCHMARK(host_to_tile_packet);

void tile_to_host_packet(benchmark::State& state) {
    Operands operands;
    for (auto _ : state) {
        // Twelve bits fit the 16-bit cast without loss, and the second operand reaches at most 64
        // * 4095 = 0x3'FFC0.
        const std::uint32_t unit = operands.next(1, 0xFFF);
        auto header = morv_exchange::tile_to_host_packet(static_cast<std::uint16_t>(unit),
                                                         64 * unit, unit % 2 == 0 ? 256 : 60);
        benchmark::DoNotOptimize(header);
    }
}

BENCHMARK(tile_to_host_packet);

void zero_byte_read_packet(benchmark::State& state) {
    Operands operands;
    for (auto _ : state) {
        const std::uint32_t unit = operands.next(1, 0x1FF);
        auto header = morv_exchange::zero_byte_read_packet(static_cast<std::uint16_t>(unit),
                                                           0x5'0000 + (32 * unit));
        benchmark::DoNotOptimize(header);
    }
}

BENCHMARK(zero_byte_read_packet);

void encode_send(benchmark::State& state) {
    Operands operands;
    for (auto _ : state) {
        // Eighteen bits of `word` go in whole as the last operand and modulo 64 as the first: 65
        // gives 1 and 65.
        const std::uint32_t word = operands.next(1, 0x3'FFFF);
        auto encoded = morv_exchange::encode_send(word % 64, 3, word);
        benchmark::DoNotOptimize(encoded);
    }
}

BENCHMARK(encode_send);

void put_special_from_m8(benchmark::State& state) {
    Operands operands;
    for (auto _ : state) {
        auto encoded =
            morv_exchange::put_special_from_m8(static_cast<std::uint8_t>(operands.next(1, 0xFF)));
        benchmark::DoNotOptimize(encoded);
    }
}

BENCHMARK(put_special_from_m8);

void setzi_m(benchmark::State& state) {
    Operands operands;
    for (auto _ : state) {
        // The low four bits of the 20-bit immediate double as the first operand: 0x12345 is passed
        // as 5 and 0x12345.
        const std::uint32_t immediate = operands.next(1, 0xF'FFFF);
        auto encoded = morv_exchange::setzi_m(static_cast<std::uint8_t>(immediate % 16), immediate);
        benchmark::DoNotOptimize(encoded);
    }
}

BENCHMARK(setzi_m);

void sans(benchmark::State& state) {
    Operands operands;
    for (auto _ : state) {
        // The mask matches the 8-bit parameter, so the cast loses nothing and all 256 values take
        // their turn.
        auto encoded = morv_exchange::sans(static_cast<std::uint8_t>(operands.next(1, 0xFF)));
        benchmark::DoNotOptimize(encoded);
    }
}

BENCHMARK(sans);

void delay(benchmark::State& state) {
    Operands operands;
    for (auto _ : state) {
        // Nineteen bits: the operand climbs from 1 to 524,287, then passes through 0.
        auto encoded = morv_exchange::delay(operands.next(1, 0x7'FFFF));
        benchmark::DoNotOptimize(encoded);
    }
}

BENCHMARK(delay);

} // namespace
} // namespace morv_bench
