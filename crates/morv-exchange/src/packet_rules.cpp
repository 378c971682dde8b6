#include "host_packet_format.hpp"
#include "number_text.hpp"

#include <morv/exchange/packet_rules.hpp>

#include <ostream>
#include <utility>

namespace morv_exchange {

std::expected<HostPacketSize, ExchangeError> host_packet_size(std::uint32_t host_offset,
                                                              std::uint32_t bytes) noexcept {
    if (bytes >= SHORT_UNIT_BYTES && bytes <= SHORT_MAX_BYTES && host_offset % SHORT_UNIT_BYTES == 0
        && bytes % SHORT_UNIT_BYTES == 0) {
        return HostPacketSize::Short;
    }
    if (bytes >= LONG_UNIT_BYTES && bytes <= LONG_MAX_BYTES && host_offset % LONG_UNIT_BYTES == 0
        && bytes % LONG_UNIT_BYTES == 0) {
        return HostPacketSize::Long;
    }
    return std::unexpected(ExchangeError::host_packet());
}

std::expected<std::uint32_t, ExchangeError>
host_address_length(std::uint32_t host_offset, std::uint32_t bytes, HostPacketSize size) noexcept {
    namespace format = header_word1;
    const unsigned shift = unit_shift(size);
    const std::uint32_t units = bytes >> shift;
    // Sixteen long units do not fit the 4-bit length: 1024 bytes are written as 0.
    const std::uint32_t length =
        size == HostPacketSize::Long && bytes == LONG_MAX_BYTES ? 0 : units;
    // Placed in 64 bits, so that a host offset too large for the field is seen, not cut off.
    const std::uint64_t field =
        format::host_units::put(std::uint64_t{host_offset >> shift}) | length;
    if (!format::address_length::fits(field)) {
        return std::unexpected(ExchangeError::host_packet());
    }
    return static_cast<std::uint32_t>(field); // at most 31 bits, tested just above
}

std::uint32_t host_route_word0(std::uint16_t physical_tile) noexcept {
    namespace format = route_word0;
    const std::uint32_t tile = physical_tile;
    return format::tile_high::put(tile >> 1) | format::tile_low::put(tile & 1);
}

std::uint32_t host_route_word1(std::uint16_t physical_tile) noexcept {
    const std::uint32_t tile = physical_tile;
    return header_word1::tile_low::put(tile & 1);
}

std::expected<void, ExchangeError> validate_host_tile(std::uint16_t physical_tile) noexcept {
    if (physical_tile > HOST_TILE_MAX) {
        return std::unexpected(ExchangeError::host_packet());
    }
    return {};
}

std::ostream& operator<<(std::ostream& out, HostPacketSize size) {
    switch (size) {
    case HostPacketSize::Short:
        return out << "Short";
    case HostPacketSize::Long:
        return out << "Long";
    }
    // A byte that names no enumerator: show the byte.
    out << "HostPacketSize(";
    write_decimal(out, std::to_underlying(size));
    return out << ')';
}

std::ostream& operator<<(std::ostream& out, const HostPacketHeader& header) {
    out << "{word0 ";
    write_hex(out, header.word0, 8);
    out << ", word1 ";
    write_hex(out, header.word1, 8);
    return out << '}';
}

} // namespace morv_exchange
