// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// The planners that cut one transfer into host packets that never cross a host page.
///
/// Each operation comes in two forms that run the same body once: `name_diagnosed` returns the
/// result or, at the check that fails, the Diagnosis of the refusal (its rule, value, limit and
/// chunk); `name` returns the result or that diagnosis's ExchangeError.

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/error.hpp>
#include <morv/exchange/packet_rules.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <vector>

namespace morv_exchange {

/// One planned host packet. Consecutive chunks of a plan are contiguous on both sides.
struct HostTransferChunk {
    /// Destination for host-to-tile chunks, source for tile-to-host chunks.
    std::uint32_t tile_address;
    /// Source for host-to-tile chunks, destination for tile-to-host chunks.
    std::uint32_t host_offset;
    /// Never zero.
    std::uint32_t bytes;
    /// The packet's header.
    HostPacketHeader header;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const HostTransferChunk&, const HostTransferChunk&) = default;
};

/// Debug form: `HostTransferChunk{tile_address 0x..., host_offset 0x..., bytes N, header ...}`.
std::ostream& operator<<(std::ostream& out, const HostTransferChunk& chunk);

/// Host memory into tile memory, in packets of at most HOST_TO_TILE_MAX_PACKET_BYTES (1024) bytes.
[[nodiscard]] std::expected<std::vector<HostTransferChunk>, ExchangeError>
plan_host_to_tile(std::uint16_t physical_tile, std::uint32_t tile_address,
                  std::uint32_t host_offset, std::uint32_t bytes);

/// Tile memory into host memory, in packets of at most TILE_TO_HOST_MAX_PACKET_BYTES (256) bytes.
[[nodiscard]] std::expected<std::vector<HostTransferChunk>, ExchangeError>
plan_tile_to_host(std::uint16_t physical_tile, std::uint32_t tile_address,
                  std::uint32_t host_offset, std::uint32_t bytes);

/// plan_host_to_tile, or why it refuses: the first rule broken, where and with which value.
[[nodiscard]] std::expected<std::vector<HostTransferChunk>, Diagnosis>
plan_host_to_tile_diagnosed(std::uint16_t physical_tile, std::uint32_t tile_address,
                            std::uint32_t host_offset, std::uint32_t bytes);

/// plan_tile_to_host, or why it refuses.
[[nodiscard]] std::expected<std::vector<HostTransferChunk>, Diagnosis>
plan_tile_to_host_diagnosed(std::uint16_t physical_tile, std::uint32_t tile_address,
                            std::uint32_t host_offset, std::uint32_t bytes);

/// The plan of plan_host_to_tile, written into `chunks` in place of what it held. The list keeps
/// its room, so planning many transfers through one list allocates only when a plan needs more
/// room than any before it. On an error `chunks` is left empty.
[[nodiscard]] std::expected<void, ExchangeError>
plan_host_to_tile_into(std::vector<HostTransferChunk>& chunks, std::uint16_t physical_tile,
                       std::uint32_t tile_address, std::uint32_t host_offset, std::uint32_t bytes);

/// plan_host_to_tile_into, or why it refuses; on a refusal `chunks` is left empty.
[[nodiscard]] std::expected<void, Diagnosis>
plan_host_to_tile_into_diagnosed(std::vector<HostTransferChunk>& chunks,
                                 std::uint16_t physical_tile, std::uint32_t tile_address,
                                 std::uint32_t host_offset, std::uint32_t bytes);

/// Where one chunk of a plan lies, without its header: what a host layout keeps of a chunk.
struct HostChunkRange {
    /// Destination for host-to-tile chunks, source for tile-to-host chunks.
    std::uint32_t tile_address;
    /// Source for host-to-tile chunks, destination for tile-to-host chunks.
    std::uint32_t host_offset;
    /// Never zero.
    std::uint32_t bytes;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const HostChunkRange&, const HostChunkRange&) = default;
};

/// Debug form: `HostChunkRange{tile_address 0x..., host_offset 0x..., bytes N}`.
std::ostream& operator<<(std::ostream& out, const HostChunkRange& range);

/// The chunks of plan_host_to_tile without their headers, written into `ranges` in place of what
/// it held, or its error; on an error `ranges` is left empty. The same planning loop cuts them.
/// A transfer whose every chunk is known to have a header (a tile that headers name, a host offset
/// on 32 bytes, tile addresses inside the exchange window and host offsets that short packets can
/// name) is cut without building any header; any other is planned with its headers.
[[nodiscard]] std::expected<void, ExchangeError>
plan_host_to_tile_ranges_into(std::vector<HostChunkRange>& ranges, std::uint16_t physical_tile,
                              std::uint32_t tile_address, std::uint32_t host_offset,
                              std::uint32_t bytes);

/// plan_host_to_tile_ranges_into, or why it refuses; on a refusal `ranges` is left empty.
[[nodiscard]] std::expected<void, Diagnosis>
plan_host_to_tile_ranges_into_diagnosed(std::vector<HostChunkRange>& ranges,
                                        std::uint16_t physical_tile, std::uint32_t tile_address,
                                        std::uint32_t host_offset, std::uint32_t bytes);

/// The number of chunks plan_host_to_tile would return for the same arguments, or its error,
/// without building the list. Both run the same planning loop, so they cannot disagree.
[[nodiscard]] std::expected<std::size_t, ExchangeError>
count_host_to_tile_chunks(std::uint16_t physical_tile, std::uint32_t tile_address,
                          std::uint32_t host_offset, std::uint32_t bytes) noexcept;

/// The number of chunks plan_tile_to_host would return for the same arguments, or its error,
/// without building the list.
[[nodiscard]] std::expected<std::size_t, ExchangeError>
count_tile_to_host_chunks(std::uint16_t physical_tile, std::uint32_t tile_address,
                          std::uint32_t host_offset, std::uint32_t bytes) noexcept;

/// count_host_to_tile_chunks, or why plan_host_to_tile refuses.
[[nodiscard]] std::expected<std::size_t, Diagnosis>
count_host_to_tile_chunks_diagnosed(std::uint16_t physical_tile, std::uint32_t tile_address,
                                    std::uint32_t host_offset, std::uint32_t bytes) noexcept;

/// count_tile_to_host_chunks, or why plan_tile_to_host refuses.
[[nodiscard]] std::expected<std::size_t, Diagnosis>
count_tile_to_host_chunks_diagnosed(std::uint16_t physical_tile, std::uint32_t tile_address,
                                    std::uint32_t host_offset, std::uint32_t bytes) noexcept;

/// Whether plan_tile_to_host plans the transfer: nothing when it does, else its error. In constant
/// time for every valid transfer that ends at or below host offset 0x2000'0000, where every
/// packet's header fits; any other, refused ones included, the planning loop counts.
[[nodiscard]] std::expected<void, ExchangeError> check_tile_to_host(std::uint16_t physical_tile,
                                                                    std::uint32_t tile_address,
                                                                    std::uint32_t host_offset,
                                                                    std::uint32_t bytes) noexcept;

/// check_tile_to_host, or why plan_tile_to_host refuses. A transfer that the constant-time test
/// does not pass is counted by the planning loop, which names the rule it breaks.
[[nodiscard]] std::expected<void, Diagnosis>
check_tile_to_host_diagnosed(std::uint16_t physical_tile, std::uint32_t tile_address,
                             std::uint32_t host_offset, std::uint32_t bytes) noexcept;

} // namespace morv_exchange
