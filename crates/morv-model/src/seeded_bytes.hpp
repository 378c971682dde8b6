#pragma once

// The seeded bytes that verify writes and expects: a splitmix64 sequence, so that one seed always
// gives the same streams and words on every platform.

#include <cstddef>
#include <cstdint>
#include <span>

namespace morv_model {

class SeededBytes {
public:
    explicit constexpr SeededBytes(std::uint64_t seed) noexcept : state_(seed) {}

    [[nodiscard]] constexpr std::uint64_t next() noexcept {
        state_ += 0x9E37'79B9'7F4A'7C15;
        std::uint64_t value = state_;
        value = (value ^ (value >> 30)) * 0xBF58'476D'1CE4'E5B9;
        value = (value ^ (value >> 27)) * 0x94D0'49BB'1331'11EB;
        return value ^ (value >> 31);
    }

    // Fills `bytes` with bytes that are never zero: a byte of memory that nothing wrote, which
    // reads as zero, then never passes for one that was delivered.
    void fill_nonzero(std::span<std::byte> bytes) noexcept {
        std::uint64_t value = 0;
        for (std::size_t index = 0; index < bytes.size(); ++index) {
            if (index % 8 == 0) {
                value = next();
            }
            const auto byte = static_cast<std::uint8_t>(value & 0xFF); // the low 8 bits
            bytes[index] = static_cast<std::byte>(byte == 0 ? 1 : byte);
            value >>= 8;
        }
    }

private:
    std::uint64_t state_;
};

} // namespace morv_model
