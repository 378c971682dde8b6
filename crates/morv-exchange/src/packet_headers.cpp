#include "host_packet_format.hpp"

#include <morv/exchange/transfer_plan.hpp>

namespace morv_exchange {

std::expected<HostPacketHeader, ExchangeError> host_to_tile_packet(std::uint16_t physical_tile,
                                                                   std::uint32_t tile_address,
                                                                   std::uint32_t host_offset,
                                                                   std::uint32_t bytes) noexcept {
    if (auto valid = validate_host_tile(physical_tile); !valid) {
        return std::unexpected(valid.error());
    }
    if (!names_exchange_unit(tile_address)) {
        return std::unexpected(ExchangeError::host_packet());
    }
    const auto size = host_packet_size(host_offset, bytes);
    if (!size) {
        return std::unexpected(size.error());
    }
    const auto address_length = host_address_length(host_offset, bytes, *size);
    if (!address_length) {
        return std::unexpected(address_length.error());
    }
    return host_to_tile_header(physical_tile, exchange_unit(tile_address), *size, *address_length);
}

std::expected<HostPacketHeader, ExchangeError> tile_to_host_packet(std::uint16_t physical_tile,
                                                                   std::uint32_t host_offset,
                                                                   std::uint32_t bytes) noexcept {
    if (auto valid = validate_host_tile(physical_tile); !valid) {
        return std::unexpected(valid.error());
    }
    const auto size = host_packet_size(host_offset, bytes);
    if (!size) {
        return std::unexpected(size.error());
    }
    const auto address_length = host_address_length(host_offset, bytes, *size);
    if (!address_length) {
        return std::unexpected(address_length.error());
    }
    return tile_to_host_header(physical_tile, *size, *address_length);
}

std::expected<HostPacketHeader, ExchangeError>
zero_byte_read_packet(std::uint16_t physical_tile, std::uint32_t dummy_tile_address) noexcept {
    if (auto valid = validate_host_tile(physical_tile); !valid) {
        return std::unexpected(valid.error());
    }
    if (!names_exchange_unit(dummy_tile_address)) {
        return std::unexpected(ExchangeError::host_packet());
    }
    // Host offset 0 and length 0: a short read of nothing.
    return host_to_tile_header(physical_tile, exchange_unit(dummy_tile_address),
                               HostPacketSize::Short, 0);
}

} // namespace morv_exchange
