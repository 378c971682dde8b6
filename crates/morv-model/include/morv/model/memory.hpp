// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// The memories of the model: a sparse memory for every physical tile, and host memory as whole
/// host pages.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

namespace morv_model {

/// Bytes of one page of a tile memory: the unit in which a tile memory comes into being.
inline constexpr std::uint64_t TILE_PAGE_BYTES = 4096;

/// One tile's memory: a 64-bit byte address space of which only the pages written so far exist.
/// A byte that nothing wrote reads as zero.
class TileMemory {
public:
    /// Writes `bytes` from `address` on; the range must end within 64 bits.
    void write(std::uint64_t address, std::span<const std::byte> bytes);
    /// Reads `bytes.size()` bytes from `address` on into `bytes`; the range must end within 64
    /// bits.
    void read(std::uint64_t address, std::span<std::byte> bytes) const;
    /// The byte at `address`.
    [[nodiscard]] std::byte at(std::uint64_t address) const noexcept;

    /// How many pages have been written to.
    [[nodiscard]] std::size_t page_count() const noexcept { return pages_.size(); }

private:
    using Page = std::array<std::byte, TILE_PAGE_BYTES>;
    std::unordered_map<std::uint64_t, std::unique_ptr<Page>> pages_;
};

/// The tile memories of the device, each made on first use.
class TileMemories {
public:
    /// The memory of `physical_tile`, made empty on first use.
    [[nodiscard]] TileMemory& tile(std::uint16_t physical_tile);
    /// The memory of `physical_tile`, or none when nothing has used it.
    [[nodiscard]] const TileMemory* find(std::uint16_t physical_tile) const noexcept;

private:
    std::unordered_map<std::uint16_t, TileMemory> tiles_;
};

/// Host memory as the device sees it: whole host pages of 4096 bytes, page p at host offsets
/// p × 4096 to p × 4096 + 4095, every byte zero to begin with.
class HostMemory {
public:
    /// `page_count` pages.
    explicit HostMemory(std::size_t page_count);

    /// The pages, back to back.
    [[nodiscard]] std::span<std::byte> bytes() noexcept { return bytes_; }

    /// The pages, back to back.
    [[nodiscard]] std::span<const std::byte> bytes() const noexcept { return bytes_; }

    /// How many pages there are.
    [[nodiscard]] std::size_t page_count() const noexcept;

private:
    std::vector<std::byte> bytes_;
};

} // namespace morv_model
