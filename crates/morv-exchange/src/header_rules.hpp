// SPDX-License-Identifier: Apache-2.0
#pragma once

// The rules that decide a host packet header, one function per rule, and the three header
// builders written on them: a builder gives the header or the first rule its operands break, in
// the order it tests them. The public builders, the planning loop and every diagnosis build
// headers through these, so a refusal and the rule named for it come from one test.

#include "diagnosis_rules.hpp"
#include "host_packet_format.hpp"

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/packet_rules.hpp>

#include <cstdint>
#include <expected>
#include <optional>

namespace morv_exchange {

// The last host offset that the address-length field of a short packet can name.
inline constexpr std::uint32_t LAST_SHORT_HOST_OFFSET = header_word1::host_units::max
                                                        << SHORT_UNIT_SHIFT;
static_assert(LAST_SHORT_HOST_OFFSET == 0x1FFF'FFFC);

// Headers name tiles 0 to HOST_TILE_MAX.
[[nodiscard]] constexpr std::optional<BrokenRule> tile_rule(std::uint16_t physical_tile) noexcept {
    if (!is_host_tile(physical_tile)) {
        return BrokenRule{DiagnosisRule::TileRange, physical_tile, HOST_TILE_MAX};
    }
    return std::nullopt;
}

// A host-to-tile header names one of the exchange window's 32-byte units. Only a packet's first
// address is tested; its bytes may run past the window's end.
[[nodiscard]] constexpr std::optional<BrokenRule> window_rule(std::uint32_t tile_address) noexcept {
    if (tile_address < HOST_EXCHANGE_WINDOW_BASE) {
        return BrokenRule{DiagnosisRule::WindowStart, tile_address, HOST_EXCHANGE_WINDOW_BASE};
    }
    if (tile_address % HOST_PACKET_ALIGNMENT != 0) {
        return BrokenRule{DiagnosisRule::WindowGrid, tile_address, HOST_PACKET_ALIGNMENT};
    }
    if (tile_address >= HOST_EXCHANGE_WINDOW_END) {
        return BrokenRule{DiagnosisRule::WindowEnd, tile_address, HOST_EXCHANGE_WINDOW_END};
    }
    return std::nullopt;
}

// Whether a host-to-tile header can name `tile_address`.
[[nodiscard]] constexpr bool names_exchange_unit(std::uint32_t tile_address) noexcept {
    return !window_rule(tile_address);
}

// The size class of `bytes` at `host_offset` and the address-length field it gives them.
struct HostRange {
    HostPacketSize size;
    std::uint32_t address_length;
};

// The size class that admits `bytes` at `host_offset`, then the address-length field, which only
// a short packet's host offset can outgrow.
[[nodiscard]] constexpr std::expected<HostRange, BrokenRule>
host_range_rule(std::uint32_t host_offset, std::uint32_t bytes) noexcept {
    const std::optional<HostPacketSize> size = size_class_of(host_offset, bytes);
    if (!size) {
        return std::unexpected(BrokenRule{DiagnosisRule::SizeClass, bytes, 0});
    }
    const std::optional<std::uint32_t> field = address_length_of(host_offset, bytes, *size);
    if (!field) {
        return std::unexpected(
            BrokenRule{DiagnosisRule::ShortHostOffset, host_offset, LAST_SHORT_HOST_OFFSET});
    }
    return HostRange{.size = *size, .address_length = *field};
}

// The header of a host-to-tile packet: the tile, the destination, the size class and the
// address-length field are tested in that order.
[[nodiscard]] constexpr std::expected<HostPacketHeader, BrokenRule>
host_to_tile_header_or_rule(std::uint16_t physical_tile, std::uint32_t tile_address,
                            std::uint32_t host_offset, std::uint32_t bytes) noexcept {
    if (auto broken = tile_rule(physical_tile)) {
        return std::unexpected(*broken);
    }
    if (auto broken = window_rule(tile_address)) {
        return std::unexpected(*broken);
    }
    const auto range = host_range_rule(host_offset, bytes);
    if (!range) {
        return std::unexpected(range.error());
    }
    return host_to_tile_header(physical_tile, exchange_unit(tile_address), range->size,
                               range->address_length);
}

// The header of a tile-to-host packet: the tile, then the size class and the address-length field.
[[nodiscard]] constexpr std::expected<HostPacketHeader, BrokenRule>
tile_to_host_header_or_rule(std::uint16_t physical_tile, std::uint32_t host_offset,
                            std::uint32_t bytes) noexcept {
    if (auto broken = tile_rule(physical_tile)) {
        return std::unexpected(*broken);
    }
    const auto range = host_range_rule(host_offset, bytes);
    if (!range) {
        return std::unexpected(range.error());
    }
    return tile_to_host_header(physical_tile, range->size, range->address_length);
}

// The header of the zero-byte read that closes a tile-to-host program: the tile, then the window.
[[nodiscard]] constexpr std::expected<HostPacketHeader, BrokenRule>
zero_byte_read_header_or_rule(std::uint16_t physical_tile,
                              std::uint32_t dummy_tile_address) noexcept {
    if (auto broken = tile_rule(physical_tile)) {
        return std::unexpected(*broken);
    }
    if (auto broken = window_rule(dummy_tile_address)) {
        return std::unexpected(*broken);
    }
    // Host offset 0 and length 0: a short read of nothing.
    return host_to_tile_header(physical_tile, exchange_unit(dummy_tile_address),
                               HostPacketSize::Short, 0);
}

} // namespace morv_exchange
