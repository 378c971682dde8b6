// SPDX-License-Identifier: Apache-2.0
#pragma once

// How the model's paged memories cut a range of addresses at their page boundaries.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace morv_model {

// The part of [address, address + size) that lies in address's page: its page number, offset in
// the page and length.
struct PagePiece {
    std::uint64_t page;
    std::size_t offset;
    std::size_t bytes;
};

template <std::uint64_t page_bytes>
[[nodiscard]] constexpr PagePiece page_piece(std::uint64_t address, std::uint64_t size) noexcept {
    const std::uint64_t offset = address % page_bytes;
    // Both below the page size.
    return {.page = address / page_bytes,
            .offset = static_cast<std::size_t>(offset),
            .bytes = static_cast<std::size_t>(std::min(size, page_bytes - offset))};
}

} // namespace morv_model
