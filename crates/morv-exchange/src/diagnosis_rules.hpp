// SPDX-License-Identifier: Apache-2.0
#pragma once

// The pieces of a diagnosis: a broken rule, the error each rule stands for, and the checks of the
// three header builders one by one, in the order the builders make them. The builders test the
// same predicates, some of them combined; the tests and the fuzz targets hold the two to agreement.

#include "host_packet_format.hpp"
#include "send_operand_error.hpp"

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/packet_rules.hpp>

#include <cstdint>
#include <optional>
#include <utility>

namespace morv_exchange {

// A rule broken, the value that broke it and the bound the rule holds it to.
struct BrokenRule {
    DiagnosisRule rule;
    std::uint64_t value;
    std::uint64_t limit;
};

// What the refusing operation returns when `rule` breaks.
[[nodiscard]] constexpr ExchangeError error_of(DiagnosisRule rule) noexcept {
    using enum DiagnosisRule;
    switch (rule) {
    case ZeroBytes:
    case BytesAlignment:
    case TileAddressAlignment:
    case HostOffsetAlignment:
    case TileRange:
    case WindowStart:
    case WindowGrid:
    case WindowEnd:
    case SizeClass:
    case ShortHostOffset:
    case TileAddressWraps:
    case HostOffsetWraps:
    case PacketCount:
    case PacketAddressAlignment:
        return ExchangeError::host_packet();
    case XreqAddressWraps:
    case SendReach:
        return SEND_OPERAND_ERROR;
    }
    // Only the diagnosis makes rules, each one of the enumerators above.
    std::unreachable();
}

[[nodiscard]] constexpr Diagnosis diagnosis_of(const BrokenRule& broken,
                                               std::optional<DiagnosedPacket> packet = std::nullopt,
                                               std::optional<DiagnosedSend> send = std::nullopt) {
    return Diagnosis{.rule = broken.rule,
                     .error = error_of(broken.rule),
                     .value = broken.value,
                     .limit = broken.limit,
                     .packet = packet,
                     .send = send};
}

// The last host offset that the address-length field of a short packet can name.
inline constexpr std::uint32_t LAST_SHORT_HOST_OFFSET = header_word1::host_units::max
                                                        << SHORT_UNIT_SHIFT;
static_assert(LAST_SHORT_HOST_OFFSET == 0x1FFF'FFFC);

[[nodiscard]] constexpr std::optional<BrokenRule> tile_rule(std::uint16_t physical_tile) noexcept {
    if (!is_host_tile(physical_tile)) {
        return BrokenRule{DiagnosisRule::TileRange, physical_tile, HOST_TILE_MAX};
    }
    return std::nullopt;
}

// names_exchange_unit, one condition at a time.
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

// The size class and the address-length field of `bytes` at `host_offset`.
[[nodiscard]] constexpr std::optional<BrokenRule> host_range_rule(std::uint32_t host_offset,
                                                                  std::uint32_t bytes) noexcept {
    const std::optional<HostPacketSize> size = size_class_of(host_offset, bytes);
    if (!size) {
        return BrokenRule{DiagnosisRule::SizeClass, bytes, 0};
    }
    // Only a short packet's field can outgrow its 31 bits.
    if (!address_length_of(host_offset, bytes, *size)) {
        return BrokenRule{DiagnosisRule::ShortHostOffset, host_offset, LAST_SHORT_HOST_OFFSET};
    }
    return std::nullopt;
}

// What host_to_tile_packet refuses first.
[[nodiscard]] constexpr std::optional<BrokenRule>
host_to_tile_header_rule(std::uint16_t physical_tile, std::uint32_t tile_address,
                         std::uint32_t host_offset, std::uint32_t bytes) noexcept {
    if (auto broken = tile_rule(physical_tile)) {
        return broken;
    }
    if (auto broken = window_rule(tile_address)) {
        return broken;
    }
    return host_range_rule(host_offset, bytes);
}

// What tile_to_host_packet refuses first.
[[nodiscard]] constexpr std::optional<BrokenRule>
tile_to_host_header_rule(std::uint16_t physical_tile, std::uint32_t host_offset,
                         std::uint32_t bytes) noexcept {
    if (auto broken = tile_rule(physical_tile)) {
        return broken;
    }
    return host_range_rule(host_offset, bytes);
}

// What zero_byte_read_packet refuses first.
[[nodiscard]] constexpr std::optional<BrokenRule>
zero_byte_read_rule(std::uint16_t physical_tile, std::uint32_t dummy_tile_address) noexcept {
    if (auto broken = tile_rule(physical_tile)) {
        return broken;
    }
    return window_rule(dummy_tile_address);
}

} // namespace morv_exchange
