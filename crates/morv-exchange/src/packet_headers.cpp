// SPDX-License-Identifier: Apache-2.0
#include "host_packet_format.hpp"

#include <morv/exchange/packet_headers.hpp>

#include <optional>

namespace morv_exchange {

std::expected<HostPacketHeader, ExchangeError> host_to_tile_packet(std::uint16_t physical_tile,
                                                                   std::uint32_t tile_address,
                                                                   std::uint32_t host_offset,
                                                                   std::uint32_t bytes) noexcept {
    if (const std::optional<HostPacketHeader> header =
            build_host_to_tile_header(physical_tile, tile_address, host_offset, bytes)) {
        return *header;
    }
    return std::unexpected(ExchangeError::host_packet());
}

std::expected<HostPacketHeader, ExchangeError> tile_to_host_packet(std::uint16_t physical_tile,
                                                                   std::uint32_t host_offset,
                                                                   std::uint32_t bytes) noexcept {
    if (const std::optional<HostPacketHeader> header =
            build_tile_to_host_header(physical_tile, host_offset, bytes)) {
        return *header;
    }
    return std::unexpected(ExchangeError::host_packet());
}

std::expected<HostPacketHeader, ExchangeError>
zero_byte_read_packet(std::uint16_t physical_tile, std::uint32_t dummy_tile_address) noexcept {
    if (!is_host_tile(physical_tile) || !names_exchange_unit(dummy_tile_address)) {
        return std::unexpected(ExchangeError::host_packet());
    }
    // Host offset 0 and length 0: a short read of nothing.
    return host_to_tile_header(physical_tile, exchange_unit(dummy_tile_address),
                               HostPacketSize::Short, 0);
}

} // namespace morv_exchange
