// SPDX-License-Identifier: Apache-2.0
#pragma once

// The memories and streams that verify drives: a 64-bit byte address space of which only the pages
// written so far exist, so that time and memory follow the bytes that move, not the span of
// addresses they lie in.

#include "page_piece.hpp"
#include "seeded_bytes.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace morv_model {

// Bytes in pages made on first write. A byte that nothing wrote reads as the background: zero, or
// the seeded stream's byte at the same address. Not for use from several threads at once, not
// even to read: a read remembers the page it found.
class PagedBytes {
public:
    static constexpr std::uint64_t PAGE_BYTES = 4096;

    // Every byte zero to begin with.
    PagedBytes() = default;

    // Every byte the stream's byte at its address to begin with.
    explicit PagedBytes(SeededStream background) : background_(background) {}

    PagedBytes(const PagedBytes& other);
    PagedBytes& operator=(const PagedBytes& other);
    // The memory moved from is left empty, remembering no page.
    PagedBytes(PagedBytes&& other) noexcept;
    PagedBytes& operator=(PagedBytes&& other) noexcept;
    ~PagedBytes() = default;

    // Writes `bytes` from `address` on; the range must end within 64 bits.
    void write(std::uint64_t address, std::span<const std::byte> bytes);
    // Reads `bytes.size()` bytes from `address` on; the range must end within 64 bits.
    void read(std::uint64_t address, std::span<std::byte> bytes) const;
    // Copies `size` bytes from `from` at `address` into `to` at `to_address`; `to` is not `from`.
    static void copy(const PagedBytes& from, std::uint64_t address, PagedBytes& to,
                     std::uint64_t to_address, std::uint64_t size);
    // Makes the pages of [address, address + size) that do not exist, from the background: reads
    // of them then copy the bytes rather than lay the background again.
    void lay(std::uint64_t address, std::uint64_t size);
    // The byte at `address`.
    [[nodiscard]] std::byte at(std::uint64_t address) const;

    // Calls visit(bytes) for [address, address + size) piece by piece in order, each piece within
    // one page: the stored bytes where the page exists, the background laid out where it does not.
    template <typename Visit>
    void visit(std::uint64_t address, std::uint64_t size, Visit visit) const {
        std::array<std::byte, PAGE_BYTES> background;
        while (size > 0) {
            const PagePiece piece = page_piece<PAGE_BYTES>(address, size);
            if (const std::byte* const page = find(piece.page); page != nullptr) {
                visit(std::span<const std::byte>(page + piece.offset, piece.bytes));
            } else {
                const std::span<std::byte> laid(background.data(), piece.bytes);
                read(address, laid);
                visit(std::span<const std::byte>(laid));
            }
            address += piece.bytes;
            size -= piece.bytes;
        }
    }

    // Calls fill(bytes) for [address, address + size) piece by piece in order, each piece within
    // one page, to write every byte of it in place; what the piece held before is not kept.
    template <typename Fill>
    void overwrite(std::uint64_t address, std::uint64_t size, Fill fill) {
        while (size > 0) {
            const PagePiece piece = page_piece<PAGE_BYTES>(address, size);
            fill(std::span<std::byte>(make(piece.page, piece.bytes == PAGE_BYTES) + piece.offset,
                                      piece.bytes));
            address += piece.bytes;
            size -= piece.bytes;
        }
    }

    // The bytes [address, address + size) where they lie in one page that exists; none otherwise.
    [[nodiscard]] std::optional<std::span<const std::byte>> view(std::uint64_t address,
                                                                 std::uint64_t size) const {
        const std::uint64_t offset = address % PAGE_BYTES;
        const std::byte* const page =
            size <= PAGE_BYTES - offset ? find(address / PAGE_BYTES) : nullptr;
        if (page == nullptr) {
            return std::nullopt;
        }
        // Within the page.
        return std::span<const std::byte>(page + offset, static_cast<std::size_t>(size));
    }

private:
    // The page whose first byte is at page_index × PAGE_BYTES; none when it does not exist.
    [[nodiscard]] std::byte* find(std::uint64_t page_index) const;
    // The page, made from the background when it does not exist; `whole` when the caller is about
    // to write all of it, so that the background need not be laid first.
    [[nodiscard]] std::byte* make(std::uint64_t page_index, bool whole);

    // Empties the memory after its pages were moved away.
    void forget() noexcept;

    std::optional<SeededStream> background_;
    std::unordered_map<std::uint64_t, std::byte*> pages_;
    // The pages' storage, a block of several pages at a time.
    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::size_t block_pages_used_ = 0;
    // The page found last, which the next access most often wants again.
    mutable std::uint64_t last_index_ = 0;
    mutable std::byte* last_page_ = nullptr;
};

} // namespace morv_model
