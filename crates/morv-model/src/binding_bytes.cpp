// SPDX-License-Identifier: Apache-2.0
#include "binding_bytes.hpp"

#include "byte_compare.hpp"
#include "paged_bytes.hpp"

#include <morv/package/binding.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/host_memory.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <unordered_map>

namespace morv_model {
namespace {

// Memories are keyed by 16-bit tile numbers, so a larger number is refused before the cast could
// wrap it: 65541 would otherwise land on tile 5.
std::expected<std::uint16_t, morv_runtime::Error>
slice_tile(const morv_package::RegionSlice& slice) noexcept {
    if (slice.tile > UINT16_MAX) {
        return std::unexpected(morv_runtime::Error::integer_conversion());
    }
    return static_cast<std::uint16_t>(slice.tile); // checked above
}

} // namespace

// `ranges` must hold an entry for every binding, in the same order. On an error the slices already
// placed stay in `tiles`.
std::expected<void, morv_runtime::Error>
place_slices(std::unordered_map<std::uint16_t, PagedBytes>& tiles,
             std::span<const morv_package::Binding> bindings,
             std::span<const morv_runtime::StreamRange> ranges, const PagedBytes& stream,
             bool complemented) {
    for (std::size_t binding = 0; binding < bindings.size(); ++binding) {
        for (const morv_package::RegionSlice& slice : bindings[binding].slices) {
            const auto tile = slice_tile(slice);
            if (!tile) {
                return std::unexpected(tile.error());
            }
            // A slice's file offset counts from its binding's range: offset 4096 plus file offset
            // 64 reads from 4160.
            std::uint64_t from = ranges[binding].offset + slice.file_offset;
            // `from` is captured by reference and moves on with each piece, which relies on the
            // pieces coming in address order.
            tiles[*tile].overwrite(slice.tile_address, slice.size, [&](std::span<std::byte> piece) {
                stream.read(from, piece);
                // A complemented byte, such as 0xC3 for 0x3C, never equals the stream's, so
                // check_bindings can tell it from one that arrived.
                if (complemented) {
                    complement(piece);
                }
                from += piece.size();
            });
        }
    }
    return {};
}

} // namespace morv_model
