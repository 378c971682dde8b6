// SPDX-License-Identifier: Apache-2.0
#include "plan_directions.hpp"
#include "plan_host_transfer.hpp"

#include <morv/exchange/transfer_plan.hpp>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace morv_exchange {
namespace {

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
