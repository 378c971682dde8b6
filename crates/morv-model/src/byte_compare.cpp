// SPDX-License-Identifier: Apache-2.0
#include "byte_compare.hpp"

#include "paged_bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace morv_model {

// Compares two paged ranges whose pages need not line up: the outer visit yields pieces of `want`,
// and for each one an inner visit walks the matching stretch of `found`.
std::uint64_t first_difference(const PagedBytes& want, std::uint64_t want_at,
                               const PagedBytes& found, std::uint64_t found_at,
                               std::uint64_t size) {
    std::optional<std::uint64_t> differ;
    std::uint64_t done = 0;
    want.visit(want_at, size, [&](std::span<const std::byte> wanted) {
        std::size_t inner = 0;
        found.visit(found_at + done, wanted.size(), [&](std::span<const std::byte> piece) {
            if (!differ) {
                const std::size_t at = first_difference(wanted.subspan(inner, piece.size()), piece);
                if (at != piece.size()) {
                    // The offset adds up three levels: with 4096 bytes done, 100 into this wanted
                    // piece and a difference at 5, it is 4201. Later pieces are still visited, so
                    // the check on `differ` keeps the lowest offset.
                    differ = done + inner + at;
                }
            }
            inner += piece.size();
        });
        done += wanted.size();
    });
    return differ.value_or(size);
}

} // namespace morv_model
