// SPDX-License-Identifier: Apache-2.0
#pragma once

// Where bytes that should be equal first differ, and the complement that makes every byte differ
// from what should arrive in its place.

#include "paged_bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace morv_model {

// Where `want` and `found`, of the same length, first differ; want.size() when they do not. One
// memcmp settles the usual case, bytes that all arrived.
[[nodiscard]] inline std::size_t first_difference(std::span<const std::byte> want,
                                                  std::span<const std::byte> found) noexcept {
    if (want.empty() || std::memcmp(want.data(), found.data(), want.size()) == 0) {
        return want.size();
    }
    constexpr std::size_t STRIDE = 64;
    std::size_t at = 0;
    while (at + STRIDE <= want.size()
           && std::memcmp(want.data() + at, found.data() + at, STRIDE) == 0) {
        at += STRIDE;
    }
    while (want[at] == found[at]) {
        ++at;
    }
    return at;
}

// Where [want_at, want_at + size) of `want` and [found_at, found_at + size) of `found` first
// differ, counted from their starts; `size` when they do not.
[[nodiscard]] std::uint64_t first_difference(const PagedBytes& want, std::uint64_t want_at,
                                             const PagedBytes& found, std::uint64_t found_at,
                                             std::uint64_t size);

// Turns every byte into its complement, 16 at a time in a vector register, then eight at a time.
inline void complement(std::span<std::byte> bytes) noexcept {
    // Two words that the compiler keeps in vector registers, the width every x86-64 has.
    using Words = std::uint64_t __attribute__((vector_size(16)));
    std::size_t at = 0;
    for (; at + sizeof(Words) <= bytes.size(); at += sizeof(Words)) {
        Words words{};
        std::memcpy(&words, bytes.data() + at, sizeof(Words));
        words = ~words;
        std::memcpy(bytes.data() + at, &words, sizeof(Words));
    }
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        word = ~word;
        std::memcpy(bytes.data() + at, &word, 8);
    }
    for (; at < bytes.size(); ++at) {
        bytes[at] = ~bytes[at];
    }
}

} // namespace morv_model
