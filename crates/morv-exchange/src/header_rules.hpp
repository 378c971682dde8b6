// SPDX-License-Identifier: Apache-2.0
#pragma once

// The rules that decide a host packet header, one function per rule, and the three header
// builders written on them: a builder gives the header, or reports the first rule its operands
// break, in the order it tests them. The public builders, the planning loop and every diagnosis
// build headers through these, so a refusal and the rule named for it come from one test.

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

// Each rule below passes, or hands the rule it breaks to `report` and fails. The planning loop
// passes a `report` that does nothing (IGNORE_RULE), so a rule there is its test alone: no rule
// value is built in the loop, where a union (an optional or expected rule) would be kept in
// memory with the values it names, and the loop's registers with it.

// A `report` that keeps nothing.
inline constexpr auto IGNORE_RULE = [](const BrokenRule& /*broken*/) noexcept {
};

// Headers name tiles 0 to HOST_TILE_MAX.
template <typename Report>
[[nodiscard]] constexpr bool check_tile(std::uint16_t physical_tile, Report&& report) {
    if (!is_host_tile(physical_tile)) {
        report(BrokenRule{DiagnosisRule::TileRange, physical_tile, HOST_TILE_MAX});
        return false;
    }
    return true;
}

// A host-to-tile header names one of the exchange window's 32-byte units. Only a packet's first
// address is tested; its bytes may run past the window's end.
template <typename Report>
[[nodiscard]] constexpr bool check_window(std::uint32_t tile_address, Report&& report) {
    if (tile_address < HOST_EXCHANGE_WINDOW_BASE) {
        report(BrokenRule{DiagnosisRule::WindowStart, tile_address, HOST_EXCHANGE_WINDOW_BASE});
        return false;
    }
    if (tile_address % HOST_PACKET_ALIGNMENT != 0) {
        report(BrokenRule{DiagnosisRule::WindowGrid, tile_address, HOST_PACKET_ALIGNMENT});
        return false;
    }
    if (tile_address >= HOST_EXCHANGE_WINDOW_END) {
        report(BrokenRule{DiagnosisRule::WindowEnd, tile_address, HOST_EXCHANGE_WINDOW_END});
        return false;
    }
    return true;
}

// Whether a host-to-tile header can name `tile_address`.
[[nodiscard]] constexpr bool names_exchange_unit(std::uint32_t tile_address) noexcept {
    return check_window(tile_address, IGNORE_RULE);
}

// The size class that admits `bytes` at `host_offset`, then the address-length field, which only
// a short packet's host offset can outgrow. On success `size` and `address_length` hold them.
template <typename Report>
[[nodiscard]] constexpr bool check_host_range(std::uint32_t host_offset, std::uint32_t bytes,
                                              Report&& report, HostPacketSize& size,
                                              std::uint32_t& address_length) {
    const std::optional<HostPacketSize> size_class = size_class_of(host_offset, bytes);
    if (!size_class) {
        report(BrokenRule{DiagnosisRule::SizeClass, bytes, 0});
        return false;
    }
    const std::optional<std::uint32_t> field = address_length_of(host_offset, bytes, *size_class);
    if (!field) {
        report(BrokenRule{DiagnosisRule::ShortHostOffset, host_offset, LAST_SHORT_HOST_OFFSET});
        return false;
    }
    size = *size_class;
    address_length = *field;
    return true;
}

// The builders below hand the rule they refuse on to `report` and return no header.

// The header of a host-to-tile packet: the tile, the destination, the size class and the
// address-length field are tested in that order.
template <typename Report>
[[nodiscard]] constexpr std::optional<HostPacketHeader>
build_host_to_tile_header(std::uint16_t physical_tile, std::uint32_t tile_address,
                          std::uint32_t host_offset, std::uint32_t bytes, Report&& report) {
    if (!check_tile(physical_tile, report) || !check_window(tile_address, report)) {
        return std::nullopt;
    }
    HostPacketSize size{};
    std::uint32_t address_length = 0;
    if (!check_host_range(host_offset, bytes, report, size, address_length)) {
        return std::nullopt;
    }
    return host_to_tile_header(physical_tile, exchange_unit(tile_address), size, address_length);
}

// The header of a tile-to-host packet: the tile, then the size class and the address-length field.
template <typename Report>
[[nodiscard]] constexpr std::optional<HostPacketHeader>
build_tile_to_host_header(std::uint16_t physical_tile, std::uint32_t host_offset,
                          std::uint32_t bytes, Report&& report) {
    if (!check_tile(physical_tile, report)) {
        return std::nullopt;
    }
    HostPacketSize size{};
    std::uint32_t address_length = 0;
    if (!check_host_range(host_offset, bytes, report, size, address_length)) {
        return std::nullopt;
    }
    return tile_to_host_header(physical_tile, size, address_length);
}

// The operands of the zero-byte read that closes a tile-to-host program: the tile, then the
// window.
template <typename Report>
[[nodiscard]] constexpr bool check_zero_byte_read(std::uint16_t physical_tile,
                                                  std::uint32_t dummy_tile_address,
                                                  Report&& report) {
    return check_tile(physical_tile, report) && check_window(dummy_tile_address, report);
}

// The zero-byte read's header, from operands that check_zero_byte_read passed: host offset 0 and
// length 0, a short read of nothing.
[[nodiscard]] constexpr HostPacketHeader
zero_byte_read_header(std::uint16_t physical_tile, std::uint32_t dummy_tile_address) noexcept {
    return host_to_tile_header(physical_tile, exchange_unit(dummy_tile_address),
                               HostPacketSize::Short, 0);
}

// What `build(report)` builds, or the rule it refused on: for callers off the planning loop.
template <typename Build>
[[nodiscard]] constexpr std::expected<HostPacketHeader, BrokenRule> header_or_rule(Build&& build) {
    BrokenRule refused{};
    const std::optional<HostPacketHeader> header =
        build([&refused](const BrokenRule& broken) { refused = broken; });
    if (!header) {
        return std::unexpected(refused);
    }
    return *header;
}

[[nodiscard]] constexpr std::expected<HostPacketHeader, BrokenRule>
host_to_tile_header_or_rule(std::uint16_t physical_tile, std::uint32_t tile_address,
                            std::uint32_t host_offset, std::uint32_t bytes) {
    return header_or_rule([&](auto&& report) {
        return build_host_to_tile_header(physical_tile, tile_address, host_offset, bytes, report);
    });
}

[[nodiscard]] constexpr std::expected<HostPacketHeader, BrokenRule>
tile_to_host_header_or_rule(std::uint16_t physical_tile, std::uint32_t host_offset,
                            std::uint32_t bytes) {
    return header_or_rule([&](auto&& report) {
        return build_tile_to_host_header(physical_tile, host_offset, bytes, report);
    });
}

} // namespace morv_exchange
