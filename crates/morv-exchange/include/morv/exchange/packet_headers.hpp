// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// Header builders for the three packet kinds: each checks its arguments against the host packet
/// rules and encodes the two header words.

#include <morv/exchange/error.hpp>
#include <morv/exchange/packet_rules.hpp>

#include <cstdint>
#include <expected>

namespace morv_exchange {

/// Header of a packet that moves `bytes` from `host_offset` to `tile_address` in the exchange
/// window of `physical_tile`.
[[nodiscard]] std::expected<HostPacketHeader, ExchangeError>
host_to_tile_packet(std::uint16_t physical_tile, std::uint32_t tile_address,
                    std::uint32_t host_offset, std::uint32_t bytes) noexcept;

/// Header of a packet that moves `bytes` from `physical_tile` to `host_offset`.
[[nodiscard]] std::expected<HostPacketHeader, ExchangeError>
tile_to_host_packet(std::uint16_t physical_tile, std::uint32_t host_offset,
                    std::uint32_t bytes) noexcept;

/// A short host-to-tile read of zero bytes whose destination is `dummy_tile_address`: the packet
/// that closes a tile-to-host program.
[[nodiscard]] std::expected<HostPacketHeader, ExchangeError>
zero_byte_read_packet(std::uint16_t physical_tile, std::uint32_t dummy_tile_address) noexcept;

} // namespace morv_exchange
