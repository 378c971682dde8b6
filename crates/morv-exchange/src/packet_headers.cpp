// SPDX-License-Identifier: Apache-2.0
#include "header_rules.hpp"

#include <morv/exchange/packet_headers.hpp>

namespace morv_exchange {
namespace {

// The header, or the error of the rule that refused it.
std::expected<HostPacketHeader, ExchangeError>
header_or_error(const std::expected<HostPacketHeader, BrokenRule>& header) noexcept {
    if (!header) {
        return std::unexpected(error_of(header.error().rule));
    }
    return *header;
}

} // namespace

std::expected<HostPacketHeader, ExchangeError> host_to_tile_packet(std::uint16_t physical_tile,
                                                                   std::uint32_t tile_address,
                                                                   std::uint32_t host_offset,
                                                                   std::uint32_t bytes) noexcept {
    return header_or_error(
        host_to_tile_header_or_rule(physical_tile, tile_address, host_offset, bytes));
}

std::expected<HostPacketHeader, ExchangeError> tile_to_host_packet(std::uint16_t physical_tile,
                                                                   std::uint32_t host_offset,
                                                                   std::uint32_t bytes) noexcept {
    return header_or_error(tile_to_host_header_or_rule(physical_tile, host_offset, bytes));
}

std::expected<HostPacketHeader, ExchangeError>
zero_byte_read_packet(std::uint16_t physical_tile, std::uint32_t dummy_tile_address) noexcept {
    return header_or_error(zero_byte_read_header_or_rule(physical_tile, dummy_tile_address));
}

} // namespace morv_exchange
