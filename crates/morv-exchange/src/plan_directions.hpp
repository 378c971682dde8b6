// SPDX-License-Identifier: Apache-2.0
#pragma once

// The two directions of a host transfer as the planning loop (plan_host_transfer.hpp) sees them:
// the largest long packet, the tile address grid, and how each chunk's header is built.

#include "diagnosis_rules.hpp"
#include "header_rules.hpp"
#include "host_packet_format.hpp"

#include <morv/exchange/packet_rules.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>

namespace morv_exchange {

// Byte counts and host offsets of every transfer are multiples of this.
inline constexpr std::uint32_t TRANSFER_ALIGNMENT = 4;

// The address-length field of a long packet at a host offset that is a multiple of 64; a long
// field always fits its 31 bits.
inline std::uint32_t long_address_length(std::uint32_t host_offset, std::uint32_t bytes) noexcept {
    return static_cast<std::uint32_t>(
        address_length_bits(host_offset, bytes, HostPacketSize::Long));
}

// The address-length field of a short packet at a host offset up to LAST_SHORT_HOST_OFFSET, where
// the field fits its 31 bits.
inline std::uint32_t short_address_length(std::uint32_t host_offset, std::uint32_t bytes) noexcept {
    return static_cast<std::uint32_t>(
        address_length_bits(host_offset, bytes, HostPacketSize::Short));
}

struct HostToTile {
    static constexpr std::uint32_t long_max_bytes = HOST_TO_TILE_MAX_PACKET_BYTES;
    static constexpr std::uint32_t tile_alignment = HOST_PACKET_ALIGNMENT;
    // Every chunk handed on has a header, so it starts on one of the window's 512 units of 32
    // bytes, and the chunks of a plan start at increasing tile addresses.
    static constexpr std::size_t max_chunks =
        (HOST_EXCHANGE_WINDOW_END - HOST_EXCHANGE_WINDOW_BASE) / HOST_PACKET_ALIGNMENT;
    static constexpr bool addresses_fit = false;

    std::uint16_t physical_tile;

    // The chunk's header; `report` hears the rule it breaks.
    template <typename Report>
    std::optional<HostPacketHeader> operator()(std::uint32_t tile_address,
                                               std::uint32_t host_offset, std::uint32_t bytes,
                                               Report&& report) const {
        return build_host_to_tile_header(physical_tile, tile_address, host_offset, bytes, report);
    }

    // Whether every long packet of a run whose first and last packets start at these tile
    // addresses has a header: the tile is one that headers name, and both packets start in the
    // window (the packets between start on its 32-byte units too).
    [[nodiscard]] bool builds_long_run(std::uint32_t first_tile_address,
                                       std::uint32_t last_tile_address) const noexcept {
        return is_host_tile(physical_tile) && names_exchange_unit(first_tile_address)
               && names_exchange_unit(last_tile_address);
    }

    // The header of a long packet of a run that builds_long_run admitted: `bytes` is a multiple
    // of 64 up to long_max_bytes and the host offset a multiple of 64.
    [[nodiscard]] HostPacketHeader long_header(std::uint32_t tile_address,
                                               std::uint32_t host_offset,
                                               std::uint32_t bytes) const noexcept {
        return host_to_tile_header(physical_tile, exchange_unit(tile_address), HostPacketSize::Long,
                                   long_address_length(host_offset, bytes));
    }

    // Whether every short packet of a run of steps whose first and last packets start at these
    // addresses has a header: the tile is one that headers name, both packets start in the window
    // (the packets between start on its 32-byte units too), and the last host offset is one that
    // a short header can name (the ones before are lower).
    [[nodiscard]] bool builds_step_run(std::uint32_t first_tile_address,
                                       std::uint32_t last_tile_address,
                                       std::uint32_t last_host_offset) const noexcept {
        return is_host_tile(physical_tile) && names_exchange_unit(first_tile_address)
               && names_exchange_unit(last_tile_address)
               && last_host_offset <= LAST_SHORT_HOST_OFFSET;
    }

    // The header of a short packet of a run that builds_step_run admitted: the host offset is a
    // multiple of 4.
    [[nodiscard]] HostPacketHeader short_header(std::uint32_t tile_address,
                                                std::uint32_t host_offset,
                                                std::uint32_t bytes) const noexcept {
        return host_to_tile_header(physical_tile, exchange_unit(tile_address),
                                   HostPacketSize::Short, short_address_length(host_offset, bytes));
    }
};

// Whether every chunk that the planning loop cuts from an admitted host-to-tile transfer has a
// header, known in constant time for the common case; false says only that it is not known. From
// a host offset on 32 bytes every chunk but the last holds a multiple of 32 bytes (long packets
// hold multiples of 64, steps 32, and a short remainder that is not the transfer's end fills a
// page to its end, 32 bytes after a multiple of 64), so every chunk starts on the window's 32-byte
// grid when the transfer does. Chunks start before the transfer's end, so when its last byte lies
// inside the window and below the last host offset that a short packet can name, every chunk
// starts where a header can name it, and neither address can overflow. The test is written in the
// header rules' own constants: the window, its 32-byte unit and the last short host offset.
[[nodiscard]] constexpr bool host_to_tile_builds_every_header(std::uint16_t physical_tile,
                                                              std::uint32_t tile_address,
                                                              std::uint32_t host_offset,
                                                              std::uint32_t bytes) noexcept {
    return is_host_tile(physical_tile) && host_offset % HOST_PACKET_ALIGNMENT == 0
           && tile_address % HOST_PACKET_ALIGNMENT == 0 && tile_address >= HOST_EXCHANGE_WINDOW_BASE
           && std::uint64_t{tile_address} + bytes <= HOST_EXCHANGE_WINDOW_END
           && std::uint64_t{host_offset} + bytes <= std::uint64_t{LAST_SHORT_HOST_OFFSET} + 4;
}

// A host-to-tile transfer that host_to_tile_builds_every_header admitted: the planning loop cuts
// it as HostToTile does, and tests no header rule again. With `Headers`, each chunk's header is
// composed as HostToTile composes it, a short one for a chunk of at most SHORT_MAX_BYTES (the
// loop's short packets and 32-byte steps) and a long one otherwise; without, each is left zero.
template <bool Headers>
struct HostToTileAdmitted {
    static constexpr std::uint32_t long_max_bytes = HostToTile::long_max_bytes;
    static constexpr std::uint32_t tile_alignment = HostToTile::tile_alignment;
    static constexpr std::size_t max_chunks = HostToTile::max_chunks;
    // Every chunk ends inside the window and at or below the last short host offset, as
    // host_to_tile_builds_every_header admitted, so neither address can pass 32 bits.
    static constexpr bool addresses_fit = true;

    std::uint16_t physical_tile;

    template <typename Report>
    std::optional<HostPacketHeader> operator()(std::uint32_t tile_address,
                                               std::uint32_t host_offset, std::uint32_t bytes,
                                               Report&& /*report*/) const noexcept {
        return bytes <= SHORT_MAX_BYTES ? short_header(tile_address, host_offset, bytes)
                                        : long_header(tile_address, host_offset, bytes);
    }

    [[nodiscard]] bool builds_long_run(std::uint32_t /*first_tile_address*/,
                                       std::uint32_t /*last_tile_address*/) const noexcept {
        return true;
    }

    [[nodiscard]] HostPacketHeader long_header(std::uint32_t tile_address,
                                               std::uint32_t host_offset,
                                               std::uint32_t bytes) const noexcept {
        if constexpr (Headers) {
            return HostToTile{physical_tile}.long_header(tile_address, host_offset, bytes);
        } else {
            return {};
        }
    }

    [[nodiscard]] bool builds_step_run(std::uint32_t /*first_tile_address*/,
                                       std::uint32_t /*last_tile_address*/,
                                       std::uint32_t /*last_host_offset*/) const noexcept {
        return true;
    }

    [[nodiscard]] HostPacketHeader short_header(std::uint32_t tile_address,
                                                std::uint32_t host_offset,
                                                std::uint32_t bytes) const noexcept {
        if constexpr (Headers) {
            return HostToTile{physical_tile}.short_header(tile_address, host_offset, bytes);
        } else {
            return {};
        }
    }
};

struct TileToHost {
    static constexpr std::uint32_t long_max_bytes = TILE_TO_HOST_MAX_PACKET_BYTES;
    static constexpr std::uint32_t tile_alignment = 4;
    // No window limits the source side; planned_chunk_bound alone keeps the list within the
    // size of the largest plan.
    static constexpr std::size_t max_chunks = std::numeric_limits<std::size_t>::max();
    static constexpr bool addresses_fit = false;

    std::uint16_t physical_tile;

    // The tile address is not part of a tile-to-host header.
    template <typename Report>
    std::optional<HostPacketHeader> operator()(std::uint32_t /*tile_address*/,
                                               std::uint32_t host_offset, std::uint32_t bytes,
                                               Report&& report) const {
        return build_tile_to_host_header(physical_tile, host_offset, bytes, report);
    }

    // Whether every long packet of a run has a header: only the tile can fail.
    [[nodiscard]] bool builds_long_run(std::uint32_t /*first_tile_address*/,
                                       std::uint32_t /*last_tile_address*/) const noexcept {
        return is_host_tile(physical_tile);
    }

    [[nodiscard]] HostPacketHeader long_header(std::uint32_t /*tile_address*/,
                                               std::uint32_t host_offset,
                                               std::uint32_t bytes) const noexcept {
        return tile_to_host_header(physical_tile, HostPacketSize::Long,
                                   long_address_length(host_offset, bytes));
    }

    // Whether every short packet of a run of steps has a header: the tile, and the last host
    // offset, the highest, can fail.
    [[nodiscard]] bool builds_step_run(std::uint32_t /*first_tile_address*/,
                                       std::uint32_t /*last_tile_address*/,
                                       std::uint32_t last_host_offset) const noexcept {
        return is_host_tile(physical_tile) && last_host_offset <= LAST_SHORT_HOST_OFFSET;
    }

    [[nodiscard]] HostPacketHeader short_header(std::uint32_t /*tile_address*/,
                                                std::uint32_t host_offset,
                                                std::uint32_t bytes) const noexcept {
        return tile_to_host_header(physical_tile, HostPacketSize::Short,
                                   short_address_length(host_offset, bytes));
    }
};

static_assert(HOST_PAGE_BYTES % HostToTile::long_max_bytes == 0
              && HOST_PAGE_BYTES % TileToHost::long_max_bytes == 0);

// The transfer's own arguments, tested before any packet in this order: a byte count that is not
// zero and a multiple of 4, a tile address on the direction's grid, a host offset on 4 bytes. The
// rule they break, if any.
template <typename Direction>
[[nodiscard]] constexpr std::optional<BrokenRule>
transfer_rule(std::uint32_t tile_address, std::uint32_t host_offset, std::uint32_t bytes) noexcept {
    if (bytes == 0) {
        return BrokenRule{DiagnosisRule::ZeroBytes, bytes, TRANSFER_ALIGNMENT};
    }
    if (bytes % TRANSFER_ALIGNMENT != 0) {
        return BrokenRule{DiagnosisRule::BytesAlignment, bytes, TRANSFER_ALIGNMENT};
    }
    if (tile_address % Direction::tile_alignment != 0) {
        return BrokenRule{DiagnosisRule::TileAddressAlignment, tile_address,
                          Direction::tile_alignment};
    }
    if (host_offset % TRANSFER_ALIGNMENT != 0) {
        return BrokenRule{DiagnosisRule::HostOffsetAlignment, host_offset, TRANSFER_ALIGNMENT};
    }
    return std::nullopt;
}

// The transfer's own arguments pass, or the refusal of the rule they break.
template <typename Direction>
[[nodiscard]] constexpr std::expected<void, Diagnosis>
admits_transfer(std::uint32_t tile_address, std::uint32_t host_offset, std::uint32_t bytes) {
    if (const std::optional<BrokenRule> broken =
            transfer_rule<Direction>(tile_address, host_offset, bytes)) {
        return refuse(*broken);
    }
    return {};
}

} // namespace morv_exchange
