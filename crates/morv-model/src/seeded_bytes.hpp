// SPDX-License-Identifier: Apache-2.0
#pragma once

// The seeded bytes that verify writes and expects: a splitmix64 sequence, so that one seed always
// gives the same streams and words on every platform. Value k of the sequence depends on k alone,
// so a stream of such bytes can be read anywhere without drawing the values before it.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace morv_model {

// The splitmix64 state moves by this step per value; the state wraps modulo 2^64 by design.
inline constexpr std::uint64_t SEED_STEP = 0x9E37'79B9'7F4A'7C15;

// The value that follows `state`, after the state has moved by one step to `state`; `Word` is
// one 64-bit word or a vector of them, each lane on its own.
template <typename Word>
[[nodiscard]] constexpr Word seeded_value(Word state) noexcept {
    Word value = state;
    value = (value ^ (value >> 30)) * 0xBF58'476D'1CE4'E5B9;
    value = (value ^ (value >> 27)) * 0x94D0'49BB'1331'11EB;
    return value ^ (value >> 31);
}

// `value` with every zero byte made 1: a byte of memory that nothing wrote, which reads as zero,
// then never passes for one that was delivered.
template <typename Word>
[[nodiscard]] constexpr Word without_zero_bytes(Word value) noexcept {
    constexpr std::uint64_t low7 = 0x7F7F'7F7F'7F7F'7F7F;
    constexpr std::uint64_t high = 0x8080'8080'8080'8080;
    // The high bit of each byte of `nonzero` is set exactly where the byte of `value` is not 0.
    const Word nonzero = ((value & low7) + low7) | value;
    return value | ((~nonzero & high) >> 7);
}

// The bytes of a stream drawn from a sequence: byte i is byte i mod 8 (least significant first) of
// the sequence's value i / 8, with zero made 1.
class SeededStream {
public:
    // The stream whose first value follows `state`.
    explicit constexpr SeededStream(std::uint64_t state) noexcept : state_(state) {}

    // Fills `bytes` with the stream's bytes from `offset` on.
    void fill(std::uint64_t offset, std::span<std::byte> bytes) const noexcept {
        std::size_t done = 0;
        // A value's bytes that the range takes only in part: its first and last.
        const auto part = [&](std::size_t take) {
            const auto skip = static_cast<std::size_t>((offset + done) % 8); // below 8
            const std::uint64_t value = value_at((offset + done) / 8);
            for (std::size_t byte = 0; byte < take; ++byte) {
                // The low 8 bits of the shifted value.
                bytes[done + byte] = static_cast<std::byte>((value >> (8 * (skip + byte))) & 0xFF);
            }
            done += take;
        };
        if (const std::uint64_t lead = offset % 8; lead != 0) {
            part(std::min<std::size_t>(8 - static_cast<std::size_t>(lead), bytes.size()));
        }
        // Whole values, the state stepping on from value to value as the sequence does.
        std::uint64_t state = state_ + ((((offset + done) / 8) + 1) * SEED_STEP);
        if constexpr (std::endian::native == std::endian::little) {
            // Two values at a time side by side: each depends on its own state alone.
            Lanes states = {state, state + SEED_STEP};
            for (; done + sizeof(Lanes) <= bytes.size(); done += sizeof(Lanes)) {
                const Lanes values = without_zero_bytes(seeded_value(states));
                std::memcpy(bytes.data() + done, &values, sizeof(Lanes));
                states += LANES * SEED_STEP;
            }
            state = states[0];
        }
        for (; done + 8 <= bytes.size(); done += 8, state += SEED_STEP) {
            const std::uint64_t value = without_zero_bytes(seeded_value(state));
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(bytes.data() + done, &value, 8);
            } else {
                for (std::size_t byte = 0; byte < 8; ++byte) {
                    bytes[done + byte] = static_cast<std::byte>((value >> (8 * byte)) & 0xFF);
                }
            }
        }
        if (done < bytes.size()) {
            part(bytes.size() - done);
        }
    }

private:
    // Two states or values, which the compiler keeps in a vector register, the width every x86-64
    // has.
    using Lanes = std::uint64_t __attribute__((vector_size(16)));
    static constexpr std::uint64_t LANES = sizeof(Lanes) / sizeof(std::uint64_t);

    // Value `index` of the stream; the state wraps modulo 2^64, as the sequence does.
    [[nodiscard]] std::uint64_t value_at(std::uint64_t index) const noexcept {
        return without_zero_bytes(seeded_value(state_ + ((index + 1) * SEED_STEP)));
    }

    std::uint64_t state_;
};

class SeededBytes {
public:
    explicit constexpr SeededBytes(std::uint64_t seed) noexcept : state_(seed) {}

    [[nodiscard]] constexpr std::uint64_t next() noexcept {
        state_ += SEED_STEP;
        return seeded_value(state_);
    }

    // The stream of `size` bytes that the next values give, 8 bytes to a value; the sequence moves
    // past them.
    [[nodiscard]] SeededStream take_stream(std::uint64_t size) noexcept {
        const SeededStream stream(state_);
        // Whole values, however few bytes of the last are used; the state wraps by design.
        state_ += ((size / 8) + (size % 8 == 0 ? 0 : 1)) * SEED_STEP;
        return stream;
    }

    // Fills `bytes` with bytes that are never zero, as take_stream(bytes.size()) gives them.
    void fill_nonzero(std::span<std::byte> bytes) noexcept {
        take_stream(bytes.size()).fill(0, bytes);
    }

private:
    std::uint64_t state_;
};

} // namespace morv_model
