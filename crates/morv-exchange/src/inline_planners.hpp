// SPDX-License-Identifier: Apache-2.0
#pragma once

// The planning bodies that the runtime's host layout builder runs once per slice, in a header that
// it includes (through morv::exchange_planning) so that it inlines them: a read's chunks go
// straight into the builder's own list, with no list between and no call for each slice.
// check_tile_to_host runs confirm_tile_to_host itself, and plan_host_to_tile_ranges_into picks its
// direction with with_read_direction and cuts with the same planning loop.

#include "plan_directions.hpp"
#include "plan_host_transfer.hpp"

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <cstdint>
#include <expected>
#include <limits>

namespace morv_exchange {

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

// Hands the chunks of plan_host_to_tile, without their headers, to `take` in order, or refuses as
// plan_host_to_tile_ranges_into_diagnosed does; on a refusal `take` has had the chunks before the
// one refused.
template <typename TakeRange>
[[nodiscard]] std::expected<void, Diagnosis>
plan_read_ranges(std::uint16_t physical_tile, std::uint32_t tile_address, std::uint32_t host_offset,
                 std::uint32_t bytes, TakeRange&& take) {
    return with_read_direction<false>(
        physical_tile, tile_address, host_offset, bytes,
        [&](auto packet) -> std::expected<void, Diagnosis> {
            if (auto admitted = admits_transfer<decltype(packet)>(tile_address, host_offset, bytes);
                !admitted) {
                return admitted;
            }
            return plan_host_transfer(tile_address, host_offset, bytes, packet,
                                      [&take](const HostTransferChunk& chunk) {
                                          take(HostChunkRange{.tile_address = chunk.tile_address,
                                                              .host_offset = chunk.host_offset,
                                                              .bytes = chunk.bytes});
                                      });
        });
}

// Whether every packet of a tile-to-host transfer has a header, known in constant time: the
// transfer passes its own checks, comes from a tile that headers name, and ends at or below the
// last host offset a short packet can name. Then a long packet's header always fits, a short
// packet's fits when it starts at or below LAST_SHORT_HOST_OFFSET, and neither address can pass 32
// bits. False says only that it is not known.
[[nodiscard]] constexpr bool tile_to_host_builds_every_header(std::uint16_t physical_tile,
                                                              std::uint32_t tile_address,
                                                              std::uint32_t host_offset,
                                                              std::uint32_t bytes) noexcept {
    return !transfer_rule<TileToHost>(tile_address, host_offset, bytes)
           && is_host_tile(physical_tile)
           && std::uint64_t{tile_address} + bytes <= std::numeric_limits<std::uint32_t>::max()
           && std::uint64_t{host_offset} + bytes <= std::uint64_t{LAST_SHORT_HOST_OFFSET} + 4;
}

// The body of check_tile_to_host_diagnosed: a transfer that tile_to_host_builds_every_header does
// not admit is counted by the planning loop, which decides and names the rule it breaks.
[[nodiscard]] inline std::expected<void, Diagnosis>
confirm_tile_to_host(std::uint16_t physical_tile, std::uint32_t tile_address,
                     std::uint32_t host_offset, std::uint32_t bytes) noexcept {
    if (tile_to_host_builds_every_header(physical_tile, tile_address, host_offset, bytes)) {
        return {};
    }
    if (auto counted =
            count_tile_to_host_chunks_diagnosed(physical_tile, tile_address, host_offset, bytes);
        !counted) {
        return std::unexpected(counted.error());
    }
    return {};
}

} // namespace morv_exchange
