// SPDX-License-Identifier: Apache-2.0
#include "header_rules.hpp"
#include "host_packet_format.hpp"

#include <morv/exchange/packet_rules.hpp>

#include <optional>

namespace morv_exchange {

// Gives the size class for this offset and byte count. An empty result becomes the general host
// packet error, which does not tell which of the two arguments ruled it out.
std::expected<HostPacketSize, ExchangeError> host_packet_size(std::uint32_t host_offset,
                                                              std::uint32_t bytes) noexcept {
    if (const std::optional<HostPacketSize> size = size_class_of(host_offset, bytes)) {
        return *size;
    }
    return std::unexpected(ExchangeError::host_packet());
}

// The size is taken as the caller states it and not worked out again, so it should be the one
// host_packet_size gave for the same offset and bytes.
std::expected<std::uint32_t, ExchangeError>
host_address_length(std::uint32_t host_offset, std::uint32_t bytes, HostPacketSize size) noexcept {
    if (const std::optional<std::uint32_t> field = address_length_of(host_offset, bytes, size)) {
        return *field;
    }
    return std::unexpected(ExchangeError::host_packet());
}

// Reports no failure for a tile that headers cannot name; validate_host_tile is the separate test
// for that.
std::uint32_t host_route_word0(std::uint16_t physical_tile) noexcept {
    return route_bits_word0(physical_tile);
}

std::uint32_t host_route_word1(std::uint16_t physical_tile) noexcept {
    return route_bits_word1(physical_tile);
}

std::expected<void, ExchangeError> validate_host_tile(std::uint16_t physical_tile) noexcept {
    // Has meaning only once check_tile has returned false.
    DiagnosisRule broken{};
    if (!check_tile(physical_tile, [&broken](const BrokenRule& rule) { broken = rule.rule; })) {
        return std::unexpected(error_of(broken));
    }
    return {};
}

} // namespace morv_exchange
