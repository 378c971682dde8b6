// SPDX-License-Identifier: Apache-2.0
#pragma once

// The one planning loop behind both planners and both chunk counters, so a plan and its count
// cannot disagree.

#include "diagnosis_rules.hpp"
#include "header_rules.hpp"
#include "host_packet_format.hpp"

#include <morv/exchange/checked.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>

namespace morv_exchange {

// The step that brings a host offset that is 32 past a multiple of 64 to a multiple of 64, where
// long packets can start; it also keeps host-to-tile tile addresses on 32-byte units.
inline constexpr std::uint32_t STEP_CHUNK_BYTES = 32;

// Size of the chunk at `host_offset` when `available` bytes (1 up to the page remainder) are left:
// a long packet as large as allowed when the offset admits one, else the whole remainder when a
// short packet holds it, else one step.
[[nodiscard]] constexpr std::uint32_t next_chunk_bytes(std::uint32_t host_offset,
                                                       std::uint32_t available,
                                                       std::uint32_t long_max_bytes) noexcept {
    if (host_offset % LONG_UNIT_BYTES == 0 && available >= LONG_UNIT_BYTES) {
        return std::min(available, long_max_bytes) / LONG_UNIT_BYTES * LONG_UNIT_BYTES;
    }
    if (available <= SHORT_MAX_BYTES) {
        return available;
    }
    return STEP_CHUNK_BYTES;
}

// The refusal at chunk `index` of a plan, which breaks `broken`.
[[nodiscard, gnu::cold]] constexpr std::unexpected<Diagnosis>
refuse_chunk(const BrokenRule& broken, std::size_t index, std::uint32_t tile_address,
             std::uint32_t host_offset, std::uint32_t bytes) {
    return refuse(broken, DiagnosedPacket{.role = PacketRole::Chunk,
                                          .index = index,
                                          .tile_address = tile_address,
                                          .host_offset = host_offset,
                                          .bytes = bytes});
}

// Whether both addresses can advance by `bytes` in 32 bits: always, for a direction that admits
// only transfers whose every chunk starts where both addresses stay in range
// (`Direction::addresses_fit`), else tested.
template <typename Direction>
[[nodiscard]] constexpr bool addresses_advance(std::uint32_t tile_address,
                                               std::uint32_t host_offset,
                                               std::uint32_t bytes) noexcept {
    if constexpr (Direction::addresses_fit) {
        return true;
    } else {
        return checked_add(tile_address, bytes) && checked_add(host_offset, bytes);
    }
}

// The long packets of plan_host_transfer's step from a host offset that is a multiple of 64, with
// their headers composed straight from the addresses, handed on to `take`; both addresses advance
// past them. Returns the bytes they cover, at most `available`, or 0 when that step must go chunk
// by chunk: the offset is off the 64-byte grid, fewer than 64 bytes are left, the direction cannot
// confirm that all their headers build, or an address would overflow by their end. Kept apart from
// the loop for reading only: always inlined, it compiles as if written there.
template <typename Direction, typename TakeChunk>
[[gnu::always_inline]] inline std::uint32_t
take_long_run(std::uint32_t& tile_address, std::uint32_t& host_offset, std::uint32_t available,
              const Direction& packet, TakeChunk& take, std::size_t& planned) {
    constexpr std::uint32_t long_max_bytes = Direction::long_max_bytes;
    if (host_offset % LONG_UNIT_BYTES != 0 || available < LONG_UNIT_BYTES) {
        return 0;
    }
    const std::uint32_t whole = available / long_max_bytes;
    const std::uint32_t rest = (available % long_max_bytes) / LONG_UNIT_BYTES * LONG_UNIT_BYTES;
    // At most the page's 4096 bytes, and at least one packet of 64.
    const std::uint32_t run_bytes = (whole * long_max_bytes) + rest;
    const std::uint32_t last_bytes = rest != 0 ? rest : long_max_bytes;
    if (!addresses_advance<Direction>(tile_address, host_offset, run_bytes)
        || !packet.builds_long_run(tile_address, tile_address + (run_bytes - last_bytes))) {
        return 0;
    }
    // Neither address can wrap below: both advance by run_bytes in all, tested above.
    for (std::uint32_t index = 0; index < whole; ++index) {
        take(HostTransferChunk{.tile_address = tile_address,
                               .host_offset = host_offset,
                               .bytes = long_max_bytes,
                               .header =
                                   packet.long_header(tile_address, host_offset, long_max_bytes)});
        tile_address += long_max_bytes;
        host_offset += long_max_bytes;
    }
    if (rest != 0) {
        take(HostTransferChunk{.tile_address = tile_address,
                               .host_offset = host_offset,
                               .bytes = rest,
                               .header = packet.long_header(tile_address, host_offset, rest)});
        tile_address += rest;
        host_offset += rest;
    }
    planned += whole + (rest != 0 ? 1 : 0);
    return run_bytes;
}

// The 32-byte steps of plan_host_transfer's step from a host offset off the 64-byte grid, with
// their short headers composed straight from the addresses, handed on to `take`; both addresses
// advance past them. From an offset 32 past the grid one step reaches it; from any other the steps
// go on until at most SHORT_MAX_BYTES are left, which the next chunk takes whole. Returns the bytes
// they cover, or 0 when that step must go chunk by chunk: the offset is on the grid or off the
// 4-byte one, at most SHORT_MAX_BYTES are left, the direction cannot confirm that all their
// headers build, or an address would overflow by their end. Always inlined, as take_long_run.
template <typename Direction, typename TakeChunk>
[[gnu::always_inline]] inline std::uint32_t
take_step_run(std::uint32_t& tile_address, std::uint32_t& host_offset, std::uint32_t available,
              const Direction& packet, TakeChunk& take, std::size_t& planned) {
    if (host_offset % LONG_UNIT_BYTES == 0 || host_offset % SHORT_UNIT_BYTES != 0
        || available <= SHORT_MAX_BYTES) {
        return 0;
    }
    // available exceeds SHORT_MAX_BYTES, so at least one step is taken, and at most a page's.
    const std::uint32_t steps =
        host_offset % STEP_CHUNK_BYTES == 0
            ? 1
            : (available - SHORT_MAX_BYTES + STEP_CHUNK_BYTES - 1) / STEP_CHUNK_BYTES;
    const std::uint32_t run_bytes = steps * STEP_CHUNK_BYTES;
    const std::uint32_t last = run_bytes - STEP_CHUNK_BYTES;
    if (!addresses_advance<Direction>(tile_address, host_offset, run_bytes)
        || !packet.builds_step_run(tile_address, tile_address + last, host_offset + last)) {
        return 0;
    }
    // Neither address can wrap below: both advance by run_bytes in all, tested above.
    for (std::uint32_t index = 0; index < steps; ++index) {
        take(HostTransferChunk{
            .tile_address = tile_address,
            .host_offset = host_offset,
            .bytes = STEP_CHUNK_BYTES,
            .header = packet.short_header(tile_address, host_offset, STEP_CHUNK_BYTES)});
        tile_address += STEP_CHUNK_BYTES;
        host_offset += STEP_CHUNK_BYTES;
    }
    planned += steps;
    return run_bytes;
}

// Cuts `bytes` from `tile_address` / `host_offset` into chunks that never cross a host page and
// hands each chunk, with the header that `packet(tile address, host offset, count, report)` builds
// for it, to `take`. Refuses, the transfer being not encodable, at the first chunk that has no
// header, or after handing on a chunk past which the tile address or the host offset cannot
// advance in 32 bits; the refusal names the rule, the chunk and its index.
// `Direction::long_max_bytes` is a multiple of 64 that divides HOST_PAGE_BYTES, so every chunk
// holds at least one byte and the loop always advances.
//
// From a host offset that is a multiple of 64, the chunks up to the last 64 bytes of the page or
// the transfer are long packets: whole ones of long_max_bytes, then at most one of the rest rounded
// down to 64. When the direction confirms that all their headers build (`packet.builds_long_run`)
// and neither address overflows by their end, their headers are composed straight from the
// addresses (`packet.long_header`), with no header call each; otherwise they go one by one below,
// which meets the failing chunk where it lies. From a host offset off that grid, the 32-byte steps
// go the same way (take_step_run, `packet.builds_step_run`, `packet.short_header`). Either way
// each chunk and header is the one that the chunk-by-chunk rule gives.
template <typename Direction, typename TakeChunk>
[[nodiscard]] std::expected<void, Diagnosis>
plan_host_transfer(std::uint32_t tile_address, std::uint32_t host_offset, std::uint32_t bytes,
                   const Direction& packet, TakeChunk&& take) {
    constexpr std::uint32_t long_max_bytes = Direction::long_max_bytes;
    static_assert(long_max_bytes % LONG_UNIT_BYTES == 0 && HOST_PAGE_BYTES % long_max_bytes == 0);
    // The chunks handed on so far: a refusal names the chunk it stops at.
    std::size_t planned = 0;
    while (bytes != 0) {
        const std::uint32_t page_bytes = HOST_PAGE_BYTES - (host_offset % HOST_PAGE_BYTES);
        const std::uint32_t available = std::min(bytes, page_bytes);
        if (const std::uint32_t run_bytes =
                take_long_run(tile_address, host_offset, available, packet, take, planned);
            run_bytes != 0) {
            bytes -= run_bytes; // run_bytes never exceeds the bytes left
            continue;
        }
        if (const std::uint32_t run_bytes =
                take_step_run(tile_address, host_offset, available, packet, take, planned);
            run_bytes != 0) {
            bytes -= run_bytes; // below the bytes left: more than SHORT_MAX_BYTES stay
            continue;
        }
        const std::uint32_t count = next_chunk_bytes(host_offset, available, long_max_bytes);
        // Written only by a rule that breaks, on the way to the refusal below.
        BrokenRule broken{};
        const std::optional<HostPacketHeader> header =
            packet(tile_address, host_offset, count,
                   [&broken](const BrokenRule& rule) noexcept { broken = rule; });
        if (!header) {
            return refuse_chunk(broken, planned, tile_address, host_offset, count);
        }
        take(HostTransferChunk{.tile_address = tile_address,
                               .host_offset = host_offset,
                               .bytes = count,
                               .header = *header});
        // Past the chunk just handed on, the tile address is tested before the host offset.
        if constexpr (!Direction::addresses_fit) {
            if (!checked_add(tile_address, count)) {
                return refuse_chunk({DiagnosisRule::TileAddressWraps,
                                     std::uint64_t{tile_address} + count,
                                     std::numeric_limits<std::uint32_t>::max()},
                                    planned, tile_address, host_offset, count);
            }
            if (!checked_add(host_offset, count)) {
                return refuse_chunk({DiagnosisRule::HostOffsetWraps,
                                     std::uint64_t{host_offset} + count,
                                     std::numeric_limits<std::uint32_t>::max()},
                                    planned, tile_address, host_offset, count);
            }
        }
        ++planned;
        tile_address += count; // tested above, or known to fit
        host_offset += count;
        bytes -= count; // count never exceeds the bytes left
    }
    return {};
}

// An upper bound, in O(1), on the chunks that plan_host_transfer hands on for one transfer,
// whether it completes or stops early (it then hands on a prefix of the same chunks).
//
// Cut the transfer at host page boundaries. The first piece, `first` = min(bytes, page remainder)
// bytes, may start anywhere; every later piece starts at a multiple of 4096.
// - In the first piece every chunk but the last holds at least 32 bytes: a long chunk holds 64 or
//   more, a step chunk 32, and a chunk of at most 60 bytes takes all that is available, so it ends
//   the piece. That gives at most first / 32 + 1 chunks.
// - A later piece starts at a multiple of 64 and long chunks (multiples of 64) keep it there, so it
//   takes long_max_bytes chunks, then at most one long chunk of the rest rounded down to 64, then
//   at most one chunk under 64. long_max_bytes divides 4096, so each full page takes exactly
//   4096 / long_max_bytes chunks and only the last piece adds up to two more: all later pieces
//   take at most (bytes - first) / long_max_bytes + 2 chunks.
// So first / 32 + (bytes - first) / long_max_bytes + 3 bounds the count. A completed plan has at
// least bytes / long_max_bytes chunks, so the bound exceeds its size by at most 4096 / 32 + 3 =
// 131 entries: a request never reserves much more than the list it would return on success.
[[nodiscard]] constexpr std::size_t planned_chunk_bound(std::uint32_t host_offset,
                                                        std::uint32_t bytes,
                                                        std::uint32_t long_max_bytes) noexcept {
    const std::uint32_t first = std::min(bytes, HOST_PAGE_BYTES - host_offset % HOST_PAGE_BYTES);
    return std::size_t{first} / STEP_CHUNK_BYTES + std::size_t{bytes - first} / long_max_bytes + 3;
}

} // namespace morv_exchange
