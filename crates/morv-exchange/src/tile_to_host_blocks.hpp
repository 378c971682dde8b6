// SPDX-License-Identifier: Apache-2.0
#pragma once

// The parts from which the three forms of a tile-to-host program are put together.

#include <morv/exchange/error.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace morv_exchange {

// The packet area of the complete form (`include_xreq`) or the source form: every chunk's header,
// the closing zero-byte read to `dummy_tile_address`, and, for the complete form, the xreq pair.
[[nodiscard]] std::expected<std::vector<std::uint32_t>, ExchangeError>
tile_to_host_packet_words(std::uint16_t physical_tile, std::uint32_t tile_address,
                          std::uint32_t host_offset, std::uint32_t bytes,
                          std::uint32_t dummy_tile_address, bool include_xreq);

// The source side: for each chunk its header (packet word pairs from `packet_address` on) and its
// data straight from tile memory, then the closing packet. HostPacket for no chunks or a packet
// area off the 8-byte grid.
[[nodiscard]] std::expected<std::vector<std::uint32_t>, ExchangeError>
tile_to_host_source_instructions(std::span<const HostTransferChunk> chunks,
                                 std::uint32_t packet_address);

// The coordinator side: sends the xreq pair at `xreq_address`. HostPacket off the 8-byte grid.
[[nodiscard]] std::expected<std::vector<std::uint32_t>, ExchangeError>
tile_to_host_coordinator_instructions(std::uint32_t xreq_address);

} // namespace morv_exchange
