// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// Turning one host transfer into the tile program that carries it out, and measuring a transfer's
/// host packet size.

#include <morv/exchange/tile_programs.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>

namespace morv_runtime {

/// Where host_packet_size, which assembles a program only to measure it, puts the packet words.
inline constexpr std::uint32_t MEASURE_PACKET_ADDRESS = 0x5'0160;
/// Where host_packet_size lands the command word of a command read transfer.
inline constexpr std::uint32_t MEASURE_COMMAND_ADDRESS = COMMAND_WORD_ADDRESS;
/// Where host_packet_size points the closing zero-byte read.
inline constexpr std::uint32_t MEASURE_ZERO_READ_ADDRESS = 0x5'0020;

static_assert(MEASURE_COMMAND_ADDRESS == 0x5'0000);

/// The tile program that plays `role` in carrying out `transfer`, with its packet words at
/// `packet_address`. A command read lands the command word at `command_address`; the complete and
/// source tile-to-host programs close with a zero-byte read to `zero_read_address`. Only a ToHost
/// transfer has coordinator and source programs; any other role than Complete for a CommandRead or
/// ToTile transfer is refused before anything is planned or assembled.
[[nodiscard]] std::expected<morv_exchange::TileToHostProgram, Error>
assemble_host_program(HostTransfer transfer, HostProgramRole role, std::uint32_t packet_address,
                      std::uint32_t command_address, std::uint32_t zero_read_address);

/// The bytes of packet words that the transfer's complete program carries.
[[nodiscard]] std::expected<std::size_t, Error> host_packet_size(const HostTransfer& transfer);

} // namespace morv_runtime
