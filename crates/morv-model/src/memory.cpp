// SPDX-License-Identifier: Apache-2.0
#include "page_piece.hpp"

#include <morv/exchange/packet_rules.hpp>
#include <morv/model/memory.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace morv_model {

// Keeps tile bytes in 4096-byte pages keyed by address / 4096, and host bytes in one flat vector.
// Writing creates the pages it touches, while reading treats an absent page as zeros and creates
// nothing. Both loops advance page by page, so 8 bytes at address 4092 split into 4 on page 0 and
// 4 on page 1.
void TileMemory::write(std::uint64_t address, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const PagePiece piece = page_piece<TILE_PAGE_BYTES>(address, bytes.size());
        // Indexing inserts a null pointer for a new page, and the reference lets the allocation
        // below fill that same slot.
        std::unique_ptr<Page>& page = pages_[piece.page];
        if (!page) {
            page = std::make_unique<Page>(); // value-initialised: every byte zero
        }
        std::memcpy(page->data() + piece.offset, bytes.data(), piece.bytes);
        bytes = bytes.subspan(piece.bytes);
        address += piece.bytes;
    }
}

void TileMemory::read(std::uint64_t address, std::span<std::byte> bytes) const {
    while (!bytes.empty()) {
        const PagePiece piece = page_piece<TILE_PAGE_BYTES>(address, bytes.size());
        const auto page = pages_.find(piece.page);
        if (page == pages_.end()) {
            // The caller's buffer may hold old bytes, so the zeros must be written out.
            std::fill_n(bytes.data(), piece.bytes, std::byte{0});
        } else {
            std::memcpy(bytes.data(), page->second->data() + piece.offset, piece.bytes);
        }
        bytes = bytes.subspan(piece.bytes);
        address += piece.bytes;
    }
}

std::byte TileMemory::at(std::uint64_t address) const noexcept {
    const auto page = pages_.find(address / TILE_PAGE_BYTES);
    // Below the page size.
    return page == pages_.end()
               ? std::byte{0}
               : (*page->second)[static_cast<std::size_t>(address % TILE_PAGE_BYTES)];
}

// The returned reference stays valid when later tiles are added, since unordered_map rehashing
// does not move its elements.
TileMemory& TileMemories::tile(std::uint16_t physical_tile) {
    return tiles_[physical_tile];
}

const TileMemory* TileMemories::find(std::uint16_t physical_tile) const noexcept {
    const auto tile = tiles_.find(physical_tile);
    return tile == tiles_.end() ? nullptr : &tile->second;
}

HostMemory::HostMemory(std::size_t page_count)
    : bytes_(page_count * morv_exchange::HOST_PAGE_BYTES) {}

// Divides exactly, because the constructor sizes the vector in whole pages and spans cannot resize
// it.
std::size_t HostMemory::page_count() const noexcept {
    return bytes_.size() / morv_exchange::HOST_PAGE_BYTES;
}

} // namespace morv_model
