#include "plan_host_transfer.hpp"

#include <morv/exchange/transfer_plan.hpp>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

namespace morv_exchange {
namespace {

// Byte counts and host offsets of every transfer are multiples of this.
constexpr std::uint32_t TRANSFER_ALIGNMENT = 4;

// The address-length field of a long packet at a host offset that is a multiple of 64; a long
// field always fits its 31 bits.
std::uint32_t long_address_length(std::uint32_t host_offset, std::uint32_t bytes) noexcept {
    return static_cast<std::uint32_t>(
        address_length_bits(host_offset, bytes, HostPacketSize::Long));
}

struct HostToTile {
    static constexpr std::uint32_t long_max_bytes = 1024;
    static constexpr std::uint32_t tile_alignment = HOST_PACKET_ALIGNMENT;
    // Every chunk handed on has a header, so it starts on one of the window's 512 units of 32
    // bytes, and the chunks of a plan start at increasing tile addresses.
    static constexpr std::size_t max_chunks =
        (HOST_EXCHANGE_WINDOW_END - HOST_EXCHANGE_WINDOW_BASE) / HOST_PACKET_ALIGNMENT;

    std::uint16_t physical_tile;

    std::optional<HostPacketHeader> operator()(std::uint32_t tile_address,
                                               std::uint32_t host_offset,
                                               std::uint32_t bytes) const noexcept {
        return build_host_to_tile_header(physical_tile, tile_address, host_offset, bytes);
    }

    // Whether every long packet of a run whose first and last packets start at these tile
    // addresses has a header: the tile is one that headers name, and both packets start in the
    // window (the packets between start on its 32-byte units too).
    [[nodiscard]] bool builds_long_run(std::uint32_t first_tile_address,
                                       std::uint32_t last_tile_address) const noexcept {
        return is_host_tile(physical_tile) && names_exchange_unit(first_tile_address)
               && names_exchange_unit(last_tile_address);
    }

    // The header of a long packet of a run that builds_long_run admitted: `bytes` is a multiple
    // of 64 up to long_max_bytes and the host offset a multiple of 64.
    [[nodiscard]] HostPacketHeader long_header(std::uint32_t tile_address,
                                               std::uint32_t host_offset,
                                               std::uint32_t bytes) const noexcept {
        return host_to_tile_header(physical_tile, exchange_unit(tile_address), HostPacketSize::Long,
                                   long_address_length(host_offset, bytes));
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
    std::optional<HostPacketHeader> operator()(std::uint32_t /*tile_address*/,
                                               std::uint32_t host_offset,
                                               std::uint32_t bytes) const noexcept {
        return build_tile_to_host_header(physical_tile, host_offset, bytes);
    }

    // Whether every long packet of a run has a header: only the tile can fail.
    [[nodiscard]] bool builds_long_run(std::uint32_t /*first_tile_address*/,
                                       std::uint32_t /*last_tile_address*/) const noexcept {
        return is_host_tile(physical_tile);
    }

    [[nodiscard]] HostPacketHeader long_header(std::uint32_t /*tile_address*/,
                                               std::uint32_t host_offset,
                                               std::uint32_t bytes) const noexcept {
        return tile_to_host_header(physical_tile, HostPacketSize::Long,
                                   long_address_length(host_offset, bytes));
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

// Plans an admitted transfer into the empty list `chunks`, leaving it empty when the transfer is
// not encodable.
template <typename Direction>
bool fill_plan(std::vector<HostTransferChunk>& chunks, Direction packet, std::uint32_t tile_address,
               std::uint32_t host_offset, std::uint32_t bytes) {
    // Room for every chunk the loop can hand on, so the list never grows again.
    chunks.reserve(std::min(planned_chunk_bound(host_offset, bytes, Direction::long_max_bytes),
                            Direction::max_chunks));
    const bool planned =
        plan_host_transfer(tile_address, host_offset, bytes, packet,
                           [&chunks](const HostTransferChunk& chunk) { chunks.push_back(chunk); });
    if (!planned) {
        chunks.clear();
    }
    return planned;
}

// The two planners below are flattened so that the list's push_back is inlined into the planning
// loop: called out of line, it costs several times what the rest of a chunk in a run of long
// packets costs.

template <typename Direction>
[[gnu::flatten]] std::expected<std::vector<HostTransferChunk>, ExchangeError>
plan_transfer(Direction packet, std::uint32_t tile_address, std::uint32_t host_offset,
              std::uint32_t bytes) {
    if (!admits_transfer<Direction>(tile_address, host_offset, bytes)) {
        return std::unexpected(ExchangeError::host_packet());
    }
    std::vector<HostTransferChunk> chunks;
    if (!fill_plan(chunks, packet, tile_address, host_offset, bytes)) {
        return std::unexpected(ExchangeError::host_packet());
    }
    return chunks;
}

// Plans into `chunks`, replacing what it held; on an error `chunks` is left empty.
template <typename Direction>
[[gnu::flatten]] std::expected<void, ExchangeError>
plan_transfer_into(std::vector<HostTransferChunk>& chunks, Direction packet,
                   std::uint32_t tile_address, std::uint32_t host_offset, std::uint32_t bytes) {
    chunks.clear();
    if (!admits_transfer<Direction>(tile_address, host_offset, bytes)
        || !fill_plan(chunks, packet, tile_address, host_offset, bytes)) {
        return std::unexpected(ExchangeError::host_packet());
    }
    return {};
}

template <typename Direction>
std::expected<std::size_t, ExchangeError> count_chunks(Direction packet, std::uint32_t tile_address,
                                                       std::uint32_t host_offset,
                                                       std::uint32_t bytes) noexcept {
    if (!admits_transfer<Direction>(tile_address, host_offset, bytes)) {
        return std::unexpected(ExchangeError::host_packet());
    }
    std::size_t count = 0;
    const bool planned = plan_host_transfer(tile_address, host_offset, bytes, packet,
                                            [&count](const HostTransferChunk&) { ++count; });
    if (!planned) {
        return std::unexpected(ExchangeError::host_packet());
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

std::expected<void, ExchangeError>
plan_host_to_tile_into(std::vector<HostTransferChunk>& chunks, std::uint16_t physical_tile,
                       std::uint32_t tile_address, std::uint32_t host_offset, std::uint32_t bytes) {
    return plan_transfer_into(chunks, HostToTile{physical_tile}, tile_address, host_offset, bytes);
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

} // namespace morv_exchange
