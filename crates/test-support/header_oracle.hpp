// SPDX-License-Identifier: Apache-2.0
#pragma once

// Host packet headers read with masks written out here, independently of the library's own field
// declarations: the oracle against which the tests, fuzz targets and benchmarks check the words
// that the header builders, planners and decoders produce or read.

#include <cstdint>
#include <string_view>

namespace morv_test {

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

[[nodiscard]] constexpr std::uint32_t header_field(std::uint32_t word0, std::uint32_t word1,
                                                   const HeaderFieldMask& field) {
    return ((field.word == 0 ? word0 : word1) & field.mask) >> field.shift;
}

// The kind bits 31..27 of the four packet kinds: host-to-tile short and long (a zero-byte read is
// a short host-to-tile header), tile-to-host short and long.
inline constexpr std::uint32_t KIND_HOST_TO_TILE_SHORT = 0b11001;
inline constexpr std::uint32_t KIND_HOST_TO_TILE_LONG = 0b11101;
inline constexpr std::uint32_t KIND_TILE_TO_HOST_SHORT = 0b10000;
inline constexpr std::uint32_t KIND_TILE_TO_HOST_LONG = 0b10100;
// Bits 14..9 of a host-to-tile word0.
inline constexpr std::uint32_t HOST_TO_TILE_FIXED_BITS = 0b000001;

// A header's fields, each read through its mask above.
struct OracleHeader {
    std::uint32_t kind;
    std::uint32_t tile_high;
    std::uint32_t tile_low_word0;
    std::uint32_t fixed_bits;
    std::uint32_t exchange_address;
    std::uint32_t tile_low_word1;
    std::uint32_t host_offset_units;
    std::uint32_t length_units;

    // The header's host offset and byte count in bytes: units of 64 for a long packet, of 4 for a
    // short one; a long length of 0 stands for 16 units.
    [[nodiscard]] constexpr bool is_long() const {
        return kind == KIND_HOST_TO_TILE_LONG || kind == KIND_TILE_TO_HOST_LONG;
    }

    [[nodiscard]] constexpr std::uint64_t host_offset() const {
        return std::uint64_t{host_offset_units} << (is_long() ? 6U : 2U);
    }

    [[nodiscard]] constexpr std::uint64_t bytes() const {
        const std::uint32_t units = is_long() && length_units == 0 ? 16 : length_units;
        return std::uint64_t{units} << (is_long() ? 6U : 2U);
    }
};

[[nodiscard]] constexpr OracleHeader read_header(std::uint32_t word0, std::uint32_t word1) {
    const auto field = [word0, word1](int index) {
        return header_field(word0, word1, HEADER_FIELD_MASKS[index]);
    };
    return {.kind = field(0),
            .tile_high = field(1),
            .tile_low_word0 = field(2),
            .fixed_bits = field(3),
            .exchange_address = field(4),
            .tile_low_word1 = field(5),
            .host_offset_units = field(6),
            .length_units = field(7)};
}

} // namespace morv_test
