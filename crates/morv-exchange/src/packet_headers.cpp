#include "host_packet_format.hpp"

#include <morv/exchange/transfer_plan.hpp>

namespace morv_exchange {
namespace {

// The exchange address of a host-to-tile destination: its 32-byte unit within the exchange
// window. Only the first address of a packet is tested; its bytes may run past the window's end.
std::expected<std::uint32_t, ExchangeError>
exchange_address_of(std::uint32_t tile_address) noexcept {
    if (tile_address < HOST_EXCHANGE_WINDOW_BASE || tile_address >= HOST_EXCHANGE_WINDOW_END
        || tile_address % HOST_PACKET_ALIGNMENT != 0) {
        return std::unexpected(ExchangeError::host_packet());
    }
    return (tile_address - HOST_EXCHANGE_WINDOW_BASE) / HOST_PACKET_ALIGNMENT;
}

} // namespace

std::expected<HostPacketHeader, ExchangeError> host_to_tile_packet(std::uint16_t physical_tile,
                                                                   std::uint32_t tile_address,
                                                                   std::uint32_t host_offset,
                                                                   std::uint32_t bytes) noexcept {
    namespace format = host_to_tile_word0;
    if (auto valid = validate_host_tile(physical_tile); !valid) {
        return std::unexpected(valid.error());
    }
    const auto unit = exchange_address_of(tile_address);
    if (!unit) {
        return std::unexpected(unit.error());
    }
    const auto size = host_packet_size(host_offset, bytes);
    if (!size) {
        return std::unexpected(size.error());
    }
    const std::uint32_t opcode =
        *size == HostPacketSize::Short ? format::SHORT_OPCODE : format::LONG_OPCODE;
    const std::uint32_t word0 =
        opcode | host_route_word0(physical_tile) | format::exchange_address::put(*unit);
    const auto address_length = host_address_length(host_offset, bytes, *size);
    if (!address_length) {
        return std::unexpected(address_length.error());
    }
    return HostPacketHeader{.word0 = word0,
                            .word1 = host_route_word1(physical_tile) | *address_length};
}

std::expected<HostPacketHeader, ExchangeError> tile_to_host_packet(std::uint16_t physical_tile,
                                                                   std::uint32_t host_offset,
                                                                   std::uint32_t bytes) noexcept {
    namespace format = tile_to_host_word0;
    if (auto valid = validate_host_tile(physical_tile); !valid) {
        return std::unexpected(valid.error());
    }
    const auto size = host_packet_size(host_offset, bytes);
    if (!size) {
        return std::unexpected(size.error());
    }
    const std::uint32_t opcode =
        *size == HostPacketSize::Short ? format::SHORT_OPCODE : format::LONG_OPCODE;
    const auto address_length = host_address_length(host_offset, bytes, *size);
    if (!address_length) {
        return std::unexpected(address_length.error());
    }
    return HostPacketHeader{.word0 = opcode | host_route_word0(physical_tile),
                            .word1 = host_route_word1(physical_tile) | *address_length};
}

std::expected<HostPacketHeader, ExchangeError>
zero_byte_read_packet(std::uint16_t physical_tile, std::uint32_t dummy_tile_address) noexcept {
    namespace format = host_to_tile_word0;
    if (auto valid = validate_host_tile(physical_tile); !valid) {
        return std::unexpected(valid.error());
    }
    const auto unit = exchange_address_of(dummy_tile_address);
    if (!unit) {
        return std::unexpected(unit.error());
    }
    // Host offset 0 and length 0: a short read of nothing.
    return HostPacketHeader{.word0 = format::SHORT_OPCODE | host_route_word0(physical_tile)
                                     | format::exchange_address::put(*unit),
                            .word1 = host_route_word1(physical_tile)};
}

} // namespace morv_exchange
