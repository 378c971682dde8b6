// SPDX-License-Identifier: Apache-2.0
#include "paged_bytes.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

namespace morv_model {
namespace {

// Pages are handed out from blocks of this many: one allocation per 64 KiB, not per page.
constexpr std::size_t BLOCK_PAGES = 16;

} // namespace

// The other memory's map points into its own blocks, so each page is made afresh in blocks of this
// memory and its bytes are copied over. The remembered page is not taken from other; make sets it
// here.
PagedBytes::PagedBytes(const PagedBytes& other) : background_(other.background_) {
    pages_.reserve(other.pages_.size());
    for (const auto& [index, page] : other.pages_) {
        std::memcpy(make(index, true), page, PAGE_BYTES);
    }
}

// Moving the blocks hands over their arrays without moving the bytes, so the page pointers in the
// map and last_page_ stay valid here.
PagedBytes::PagedBytes(PagedBytes&& other) noexcept
    : background_(other.background_), pages_(std::move(other.pages_)),
      blocks_(std::move(other.blocks_)), block_pages_used_(other.block_pages_used_),
      last_index_(other.last_index_), last_page_(other.last_page_) {
    // Without this, other could still reach pages through last_page_ that this memory now owns.
    other.forget();
}

PagedBytes& PagedBytes::operator=(PagedBytes&& other) noexcept {
    if (this != &other) {
        background_ = other.background_;
        pages_ = std::move(other.pages_);
        blocks_ = std::move(other.blocks_);
        block_pages_used_ = other.block_pages_used_;
        last_index_ = other.last_index_;
        last_page_ = other.last_page_;
        other.forget();
    }
    return *this;
}

// last_index_ may keep its old value, since find trusts it only while last_page_ is not null. The
// background stays too, so the emptied memory still reads as it.
void PagedBytes::forget() noexcept {
    pages_.clear();
    blocks_.clear();
    block_pages_used_ = 0;
    last_page_ = nullptr;
}

PagedBytes& PagedBytes::operator=(const PagedBytes& other) {
    if (this != &other) {
        // The copy is finished before anything here changes: if an allocation throws, this memory
        // keeps its old contents.
        PagedBytes copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// A miss is not remembered, so a page made later is found.
std::byte* PagedBytes::find(std::uint64_t page_index) const {
    if (last_page_ != nullptr && last_index_ == page_index) {
        return last_page_;
    }
    const auto page = pages_.find(page_index);
    if (page == pages_.end()) {
        return nullptr;
    }
    last_index_ = page_index;
    last_page_ = page->second;
    return last_page_;
}

std::byte* PagedBytes::make(std::uint64_t page_index, bool whole) {
    if (std::byte* const found = find(page_index); found != nullptr) {
        return found;
    }
    // Growing blocks_ moves the owning pointers, not the arrays, so pages handed out earlier stay
    // where they are.
    if (blocks_.empty() || block_pages_used_ == BLOCK_PAGES) {
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(BLOCK_PAGES * PAGE_BYTES));
        block_pages_used_ = 0;
    }
    // With 3 pages used, the next one starts 3 × 4096 = 12288 bytes into the block.
    std::byte* const page = blocks_.back().get() + (block_pages_used_ * PAGE_BYTES);
    ++block_pages_used_;
    // The block's storage comes uninitialised, so a page that the caller will fill only in part
    // must be laid first.
    if (!whole) {
        if (background_) {
            background_->fill(page_index * PAGE_BYTES, std::span<std::byte>(page, PAGE_BYTES));
        } else {
            std::memset(page, 0, PAGE_BYTES);
        }
    }
    pages_.emplace(page_index, page);
    last_index_ = page_index;
    last_page_ = page;
    return page;
}

// Ten bytes at address 4090 go out as 6 bytes at offset 4090 of page 0, then 4 bytes at offset 0
// of page 1.
void PagedBytes::write(std::uint64_t address, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const PagePiece piece = page_piece<PAGE_BYTES>(address, bytes.size());
        std::byte* const page = make(piece.page, piece.bytes == PAGE_BYTES);
        std::memcpy(page + piece.offset, bytes.data(), piece.bytes);
        bytes = bytes.subspan(piece.bytes);
        address += piece.bytes;
    }
}

void PagedBytes::read(std::uint64_t address, std::span<std::byte> bytes) const {
    while (!bytes.empty()) {
        const PagePiece piece = page_piece<PAGE_BYTES>(address, bytes.size());
        if (const std::byte* const page = find(piece.page); page != nullptr) {
            std::memcpy(bytes.data(), page + piece.offset, piece.bytes);
        } else if (background_) {
            // Filled by the bytes' own address and without making the page, so reading does not
            // grow the memory.
            background_->fill(address, bytes.first(piece.bytes));
        } else {
            std::memset(bytes.data(), 0, piece.bytes);
        }
        bytes = bytes.subspan(piece.bytes);
        address += piece.bytes;
    }
}

void PagedBytes::lay(std::uint64_t address, std::uint64_t size) {
    // The last address is address + size - 1, which for size 0 at address 0 would wrap round to
    // the top of the address space.
    if (size == 0) {
        return;
    }
    // The range ends within 64 bits.
    for (std::uint64_t page = address / PAGE_BYTES; page <= (address + size - 1) / PAGE_BYTES;
         ++page) {
        static_cast<void>(make(page, false));
    }
}

std::byte PagedBytes::at(std::uint64_t address) const {
    std::array<std::byte, 1> byte{};
    read(address, byte);
    return byte[0];
}

void PagedBytes::copy(const PagedBytes& from, std::uint64_t address, PagedBytes& to,
                      std::uint64_t to_address, std::uint64_t size) {
    // Read straight into the destination's pages, one of them at a time.
    while (size > 0) {
        // Pieces are cut at the destination's page boundaries only; read cuts each again at the
        // source's. Copying 200 bytes from 4000 to 100 is one piece here, read as 96 and 104
        // bytes.
        const PagePiece piece = page_piece<PAGE_BYTES>(to_address, size);
        std::byte* const page = to.make(piece.page, piece.bytes == PAGE_BYTES);
        from.read(address, std::span<std::byte>(page + piece.offset, piece.bytes));
        address += piece.bytes;
        to_address += piece.bytes;
        size -= piece.bytes;
    }
}

} // namespace morv_model
