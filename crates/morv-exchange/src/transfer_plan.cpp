// SPDX-License-Identifier: Apache-2.0
#include "diagnosis_rules.hpp"
#include "plan_directions.hpp"
#include "plan_host_transfer.hpp"

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <type_traits>
#include <vector>

namespace morv_exchange {
namespace {

// What a list of `Entry` keeps of a chunk: all of it, or where it lies.
template <typename Entry>
constexpr Entry entry_of(const HostTransferChunk& chunk) noexcept {
    if constexpr (std::is_same_v<Entry, HostChunkRange>) {
        return {.tile_address = chunk.tile_address,
                .host_offset = chunk.host_offset,
                .bytes = chunk.bytes};
    } else {
        return chunk;
    }
}

// Plans an admitted transfer into the empty list `chunks`, leaving it empty when the transfer is
// not encodable.
template <typename Entry, typename Direction, typename Faults>
bool fill_plan(std::vector<Entry>& chunks, Direction packet, std::uint32_t tile_address,
               std::uint32_t host_offset, std::uint32_t bytes, Faults&& faults) {
    // Room for every chunk the loop can hand on, so the list never grows again.
    chunks.reserve(std::min(planned_chunk_bound(host_offset, bytes, Direction::long_max_bytes),
                            Direction::max_chunks));
    const bool planned = plan_host_transfer(
        tile_address, host_offset, bytes, packet, faults,
        [&chunks](const HostTransferChunk& chunk) { chunks.push_back(entry_of<Entry>(chunk)); });
    if (!planned) {
        chunks.clear();
    }
    return planned;
}

// Each planner below is one body for its plain entry point (NoFaults) and its diagnosis
// (FirstFault). They are flattened so that the list's push_back is inlined into the planning loop:
// called out of line, it costs several times what the rest of a chunk in a run of long packets
// costs.

template <typename Direction, typename Faults>
[[gnu::flatten]] std::expected<std::vector<HostTransferChunk>, ExchangeError>
plan_transfer(Direction packet, std::uint32_t tile_address, std::uint32_t host_offset,
              std::uint32_t bytes, Faults&& faults) {
    if (!admits_transfer<Direction>(tile_address, host_offset, bytes, faults)) {
        return std::unexpected(ExchangeError::host_packet());
    }
    std::vector<HostTransferChunk> chunks;
    if (!fill_plan(chunks, packet, tile_address, host_offset, bytes, faults)) {
        return std::unexpected(ExchangeError::host_packet());
    }
    return chunks;
}

// Plans into `chunks`, replacing what it held; on an error `chunks` is left empty.
template <typename Entry, typename Direction, typename Faults>
[[gnu::flatten]] std::expected<void, ExchangeError>
plan_transfer_into(std::vector<Entry>& chunks, Direction packet, std::uint32_t tile_address,
                   std::uint32_t host_offset, std::uint32_t bytes, Faults&& faults) {
    chunks.clear();
    if (!admits_transfer<Direction>(tile_address, host_offset, bytes, faults)
        || !fill_plan(chunks, packet, tile_address, host_offset, bytes, faults)) {
        return std::unexpected(ExchangeError::host_packet());
    }
    return {};
}

template <typename Direction, typename Faults>
std::expected<std::size_t, ExchangeError> count_chunks(Direction packet, std::uint32_t tile_address,
                                                       std::uint32_t host_offset,
                                                       std::uint32_t bytes, Faults&& faults) {
    if (!admits_transfer<Direction>(tile_address, host_offset, bytes, faults)) {
        return std::unexpected(ExchangeError::host_packet());
    }
    std::size_t count = 0;
    const bool planned = plan_host_transfer(tile_address, host_offset, bytes, packet, faults,
                                            [&count](const HostTransferChunk&) { ++count; });
    if (!planned) {
        return std::unexpected(ExchangeError::host_packet());
    }
    return count;
}

// The diagnosis of a refused plan; counting keeps no list, and a diagnosis needs only the chunk it
// names.
template <typename Direction>
std::optional<Diagnosis> diagnose_plan(Direction packet, std::uint32_t tile_address,
                                       std::uint32_t host_offset, std::uint32_t bytes) {
    return diagnose_run([&](auto& faults) {
        return count_chunks(packet, tile_address, host_offset, bytes, faults);
    });
}

// Calls plan(direction) with the direction that plans a read from `physical_tile`: one that tests
// no header rule again where every header is known to build, else HostToTile.
template <bool Headers, typename Plan>
decltype(auto) with_read_direction(std::uint16_t physical_tile, std::uint32_t tile_address,
                                   std::uint32_t host_offset, std::uint32_t bytes, Plan&& plan) {
    if (host_to_tile_builds_every_header(physical_tile, tile_address, host_offset, bytes)) {
        return plan(HostToTileAdmitted<Headers>{physical_tile});
    }
    return plan(HostToTile{physical_tile});
}

} // namespace

std::expected<std::vector<HostTransferChunk>, ExchangeError>
plan_host_to_tile(std::uint16_t physical_tile, std::uint32_t tile_address,
                  std::uint32_t host_offset, std::uint32_t bytes) {
    return with_read_direction<true>(
        physical_tile, tile_address, host_offset, bytes, [&](auto packet) {
            return plan_transfer(packet, tile_address, host_offset, bytes, NoFaults{});
        });
}

std::expected<std::vector<HostTransferChunk>, ExchangeError>
plan_tile_to_host(std::uint16_t physical_tile, std::uint32_t tile_address,
                  std::uint32_t host_offset, std::uint32_t bytes) {
    return plan_transfer(TileToHost{physical_tile}, tile_address, host_offset, bytes, NoFaults{});
}

std::expected<void, ExchangeError>
plan_host_to_tile_into(std::vector<HostTransferChunk>& chunks, std::uint16_t physical_tile,
                       std::uint32_t tile_address, std::uint32_t host_offset, std::uint32_t bytes) {
    return with_read_direction<true>(
        physical_tile, tile_address, host_offset, bytes, [&](auto packet) {
            return plan_transfer_into(chunks, packet, tile_address, host_offset, bytes, NoFaults{});
        });
}

std::expected<void, ExchangeError>
plan_host_to_tile_ranges_into(std::vector<HostChunkRange>& ranges, std::uint16_t physical_tile,
                              std::uint32_t tile_address, std::uint32_t host_offset,
                              std::uint32_t bytes) {
    return with_read_direction<false>(
        physical_tile, tile_address, host_offset, bytes, [&](auto packet) {
            return plan_transfer_into(ranges, packet, tile_address, host_offset, bytes, NoFaults{});
        });
}

std::expected<std::size_t, ExchangeError> count_host_to_tile_chunks(std::uint16_t physical_tile,
                                                                    std::uint32_t tile_address,
                                                                    std::uint32_t host_offset,
                                                                    std::uint32_t bytes) noexcept {
    return count_chunks(HostToTile{physical_tile}, tile_address, host_offset, bytes, NoFaults{});
}

std::expected<std::size_t, ExchangeError> count_tile_to_host_chunks(std::uint16_t physical_tile,
                                                                    std::uint32_t tile_address,
                                                                    std::uint32_t host_offset,
                                                                    std::uint32_t bytes) noexcept {
    return count_chunks(TileToHost{physical_tile}, tile_address, host_offset, bytes, NoFaults{});
}

std::expected<void, ExchangeError> check_tile_to_host(std::uint16_t physical_tile,
                                                      std::uint32_t tile_address,
                                                      std::uint32_t host_offset,
                                                      std::uint32_t bytes) noexcept {
    NoFaults faults;
    // The planning loop refuses a transfer that fails these, or one whose first packet names a
    // tile that headers cannot, or one past whose last byte either address cannot advance in 32
    // bits. Any other plan's packets all have headers: each long packet's always fits, and a short
    // packet's fits when it starts at or below LAST_SHORT_HOST_OFFSET, as every packet of a
    // transfer that ends at or below 0x2000'0000 does.
    if (!admits_transfer<TileToHost>(tile_address, host_offset, bytes, faults)
        || !is_host_tile(physical_tile)
        || std::uint64_t{tile_address} + bytes > std::numeric_limits<std::uint32_t>::max()
        || std::uint64_t{host_offset} + bytes > std::numeric_limits<std::uint32_t>::max()) {
        return std::unexpected(ExchangeError::host_packet());
    }
    if (std::uint64_t{host_offset} + bytes <= std::uint64_t{LAST_SHORT_HOST_OFFSET} + 4) {
        return {};
    }
    if (const auto counted =
            count_tile_to_host_chunks(physical_tile, tile_address, host_offset, bytes);
        !counted) {
        return std::unexpected(counted.error());
    }
    return {};
}

std::optional<Diagnosis> diagnose_host_to_tile(std::uint16_t physical_tile,
                                               std::uint32_t tile_address,
                                               std::uint32_t host_offset, std::uint32_t bytes) {
    return diagnose_plan(HostToTile{physical_tile}, tile_address, host_offset, bytes);
}

std::optional<Diagnosis> diagnose_tile_to_host(std::uint16_t physical_tile,
                                               std::uint32_t tile_address,
                                               std::uint32_t host_offset, std::uint32_t bytes) {
    return diagnose_plan(TileToHost{physical_tile}, tile_address, host_offset, bytes);
}

} // namespace morv_exchange
