// SPDX-License-Identifier: Apache-2.0
#pragma once

// Numbers as the tool shows them: offsets, addresses and words in upper-case hexadecimal with
// "0x", counts and sizes in decimal, the way the libraries' own printers write them.

#include <cstdint>
#include <string>
#include <string_view>

namespace morv_inspect {

[[nodiscard]] std::string hex(std::uint64_t value, int min_digits = 1);
[[nodiscard]] std::string decimal(std::uint64_t value);
// A 32-bit device word, all eight digits.
[[nodiscard]] std::string word(std::uint32_t value);
// "1 slice", "2 slices": a count and its noun, with an s unless the count is one.
[[nodiscard]] std::string plural(std::uint64_t count, std::string_view noun);

} // namespace morv_inspect
