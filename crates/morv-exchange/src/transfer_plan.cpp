#include "number_text.hpp"
#include "plan_host_transfer.hpp"

#include <morv/exchange/transfer_plan.hpp>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <ostream>
#include <vector>

namespace morv_exchange {
namespace {

// Byte counts and host offsets of every transfer are multiples of this.
constexpr std::uint32_t TRANSFER_ALIGNMENT = 4;

// The address-length field of a long packet of long_max_bytes at a host offset that is a multiple
// of 64; a long field always fits its 31 bits.
template <std::uint32_t long_max_bytes>
std::uint32_t long_address_length(std::uint32_t host_offset) noexcept {
    return static_cast<std::uint32_t>(
        address_length_bits(host_offset, long_max_bytes, HostPacketSize::Long));
}

struct HostToTile {
    static constexpr std::uint32_t long_max_bytes = 1024;
    static constexpr std::uint32_t tile_alignment = HOST_PACKET_ALIGNMENT;
    // Every chunk handed on has a header, so it starts on one of the window's 512 units of 32
    // bytes, and the chunks of a plan start at increasing tile addresses.
    static constexpr std::size_t max_chunks =
        (HOST_EXCHANGE_WINDOW_END - HOST_EXCHANGE_WINDOW_BASE) / HOST_PACKET_ALIGNMENT;

    std::uint16_t physical_tile;

    std::expected<HostPacketHeader, ExchangeError> operator()(std::uint32_t tile_address,
                                                              std::uint32_t host_offset,
                                                              std::uint32_t bytes) const noexcept {
        return host_to_tile_packet(physical_tile, tile_address, host_offset, bytes);
    }

    // Whether every packet of `chunks` long packets of long_max_bytes from `tile_address` has a
    // header: the tile is one that headers name, and the first and the last packet start in the
    // window (the packets between start on its 32-byte units too). The caller has made sure that
    // the run's addresses do not pass 32 bits.
    [[nodiscard]] bool builds_long_run(std::uint32_t tile_address,
                                       std::uint32_t chunks) const noexcept {
        return physical_tile <= HOST_TILE_MAX && names_exchange_unit(tile_address)
               && names_exchange_unit(tile_address + (chunks - 1) * long_max_bytes);
    }

    // The header of a long packet of long_max_bytes in a run that builds_long_run admitted; its
    // host offset is a multiple of 64.
    [[nodiscard]] HostPacketHeader long_header(std::uint32_t tile_address,
                                               std::uint32_t host_offset) const noexcept {
        return host_to_tile_header(physical_tile, exchange_unit(tile_address), HostPacketSize::Long,
                                   long_address_length<long_max_bytes>(host_offset));
    }
};

struct TileToHost {
    static constexpr std::uint32_t long_max_bytes = 256;
    static constexpr std::uint32_t tile_alignment = 4;
    // No window limits the source side; planned_chunk_bound alone keeps the list within the
    // size of the largest plan.
    static constexpr std::size_t max_chunks = std::numeric_limits<std::size_t>::max();

    std::uint16_t physical_tile;

    // The tile address is not part of a tile-to-host header.
    std::expected<HostPacketHeader, ExchangeError> operator()(std::uint32_t /*tile_address*/,
                                                              std::uint32_t host_offset,
                                                              std::uint32_t bytes) const noexcept {
        return tile_to_host_packet(physical_tile, host_offset, bytes);
    }

    // Whether every packet of a run of long packets has a header: only the tile can fail.
    [[nodiscard]] bool builds_long_run(std::uint32_t /*tile_address*/,
                                       std::uint32_t /*chunks*/) const noexcept {
        return physical_tile <= HOST_TILE_MAX;
    }

    [[nodiscard]] HostPacketHeader long_header(std::uint32_t /*tile_address*/,
                                               std::uint32_t host_offset) const noexcept {
        return tile_to_host_header(physical_tile, HostPacketSize::Long,
                                   long_address_length<long_max_bytes>(host_offset));
    }
};

static_assert(HOST_PAGE_BYTES % HostToTile::long_max_bytes == 0
              && HOST_PAGE_BYTES % TileToHost::long_max_bytes == 0);

template <typename Direction>
bool admits_transfer(std::uint32_t tile_address, std::uint32_t host_offset,
                     std::uint32_t bytes) noexcept {
    return bytes != 0 && bytes % TRANSFER_ALIGNMENT == 0
           && tile_address % Direction::tile_alignment == 0
           && host_offset % TRANSFER_ALIGNMENT == 0;
}

// Flattened so that the list's push_back is inlined into the planning loop: called out of line, it
// costs several times what the rest of a chunk in a run of long packets costs.
template <typename Direction>
[[gnu::flatten]] std::expected<std::vector<HostTransferChunk>, ExchangeError>
plan_transfer(Direction packet, std::uint32_t tile_address, std::uint32_t host_offset,
              std::uint32_t bytes) {
    if (!admits_transfer<Direction>(tile_address, host_offset, bytes)) {
        return std::unexpected(ExchangeError::host_packet());
    }
    std::vector<HostTransferChunk> chunks;
    // Room for every chunk the loop can hand on, so the list never grows again.
    chunks.reserve(std::min(planned_chunk_bound(host_offset, bytes, Direction::long_max_bytes),
                            Direction::max_chunks));
    const auto planned =
        plan_host_transfer(tile_address, host_offset, bytes, packet,
                           [&chunks](const HostTransferChunk& chunk) { chunks.push_back(chunk); });
    if (!planned) {
        return std::unexpected(planned.error());
    }
    return chunks;
}

template <typename Direction>
std::expected<std::size_t, ExchangeError> count_chunks(Direction packet, std::uint32_t tile_address,
                                                       std::uint32_t host_offset,
                                                       std::uint32_t bytes) noexcept {
    if (!admits_transfer<Direction>(tile_address, host_offset, bytes)) {
        return std::unexpected(ExchangeError::host_packet());
    }
    std::size_t count = 0;
    const auto planned = plan_host_transfer(tile_address, host_offset, bytes, packet,
                                            [&count](const HostTransferChunk&) { ++count; });
    if (!planned) {
        return std::unexpected(planned.error());
    }
    return count;
}

} // namespace

std::expected<std::vector<HostTransferChunk>, ExchangeError>
plan_host_to_tile(std::uint16_t physical_tile, std::uint32_t tile_address,
                  std::uint32_t host_offset, std::uint32_t bytes) {
    return plan_transfer(HostToTile{physical_tile}, tile_address, host_offset, bytes);
}

std::expected<std::vector<HostTransferChunk>, ExchangeError>
plan_tile_to_host(std::uint16_t physical_tile, std::uint32_t tile_address,
                  std::uint32_t host_offset, std::uint32_t bytes) {
    return plan_transfer(TileToHost{physical_tile}, tile_address, host_offset, bytes);
}

std::expected<std::size_t, ExchangeError> count_host_to_tile_chunks(std::uint16_t physical_tile,
                                                                    std::uint32_t tile_address,
                                                                    std::uint32_t host_offset,
                                                                    std::uint32_t bytes) noexcept {
    return count_chunks(HostToTile{physical_tile}, tile_address, host_offset, bytes);
}

std::expected<std::size_t, ExchangeError> count_tile_to_host_chunks(std::uint16_t physical_tile,
                                                                    std::uint32_t tile_address,
                                                                    std::uint32_t host_offset,
                                                                    std::uint32_t bytes) noexcept {
    return count_chunks(TileToHost{physical_tile}, tile_address, host_offset, bytes);
}

std::ostream& operator<<(std::ostream& out, const HostTransferChunk& chunk) {
    out << "{tile_address ";
    write_hex(out, chunk.tile_address);
    out << ", host_offset ";
    write_hex(out, chunk.host_offset);
    out << ", bytes ";
    write_decimal(out, chunk.bytes);
    return out << ", header " << chunk.header << '}';
}

} // namespace morv_exchange
