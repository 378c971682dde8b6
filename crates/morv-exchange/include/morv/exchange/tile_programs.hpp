// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// Assemblers of the tile programs that start host packets: reads from host memory (one packet, or
/// the host's command word) and writes to host memory (complete, source and coordinator forms).
///
/// Each assembler comes in two forms that run the same body once: `name_diagnosed` returns the
/// program or, at the check that fails, the Diagnosis of the refusal (its rule, value, limit and
/// packet or send); `name` returns the program or that diagnosis's ExchangeError.

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/error.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <vector>

namespace morv_exchange {

/// One assembled tile program, in either direction. packet_words[i] is to lie at tile byte address
/// packet_address + 4 × i; the instructions rely on that.
struct TileToHostProgram {
    /// The instruction words, in program order.
    std::vector<std::uint32_t> instructions;
    /// The words that the program's sends read from tile memory.
    std::vector<std::uint32_t> packet_words;

    /// Equal when every field is equal.
    friend bool operator==(const TileToHostProgram&, const TileToHostProgram&) = default;
};

/// Debug form: `TileToHostProgram{instructions [0x...], packet_words [0x...]}`.
std::ostream& operator<<(std::ostream& out, const TileToHostProgram& program);

/// Fetches one host packet's worth of data (the transfer must plan to exactly one packet).
[[nodiscard]] std::expected<TileToHostProgram, ExchangeError>
assemble_host_to_tile_program(std::uint16_t physical_tile, std::uint32_t tile_address,
                              std::uint32_t host_offset, std::uint32_t bytes,
                              std::uint32_t packet_address);

/// Fetches the host's 4-byte command word at `host_offset` into `destination_address`.
[[nodiscard]] std::expected<TileToHostProgram, ExchangeError>
assemble_host_command_read_program(std::uint32_t packet_address, std::uint32_t destination_address,
                                   std::uint32_t host_offset);

/// Both sides of a tile-to-host transfer in one program: the coordinator's xreq pair, then every
/// packet's header and data, then the closing zero-byte read.
[[nodiscard]] std::expected<TileToHostProgram, ExchangeError>
assemble_tile_to_host_program(std::uint16_t physical_tile, std::uint32_t tile_address,
                              std::uint32_t host_offset, std::uint32_t bytes,
                              std::uint32_t packet_address, std::uint32_t dummy_tile_address);

/// The source side alone: headers, data and the closing packet, without the xreq pair.
[[nodiscard]] std::expected<TileToHostProgram, ExchangeError> assemble_tile_to_host_source_program(
    std::uint16_t physical_tile, std::uint32_t tile_address, std::uint32_t host_offset,
    std::uint32_t bytes, std::uint32_t packet_address, std::uint32_t dummy_tile_address);

/// The coordinator side alone, for a transfer of `header_count` packets: its xreq pair lies where
/// the complete program has it.
[[nodiscard]] std::expected<TileToHostProgram, ExchangeError>
assemble_tile_to_host_coordinator_program(std::uint32_t packet_address, std::size_t header_count);

/// What an assembler's one-run form yields when every check passes: the program, or only the
/// verdict (an empty program), for callers who want the why alone and so pay for the checks and
/// build no word. Either way the body runs once and a refusal is the same.
enum class Yield : bool {
    Program,     ///< the assembled program
    VerdictOnly, ///< an empty program: the checks alone
};

/// assemble_host_to_tile_program, or why it refuses.
[[nodiscard]] std::expected<TileToHostProgram, Diagnosis>
assemble_host_to_tile_program_diagnosed(std::uint16_t physical_tile, std::uint32_t tile_address,
                                        std::uint32_t host_offset, std::uint32_t bytes,
                                        std::uint32_t packet_address, Yield yield = Yield::Program);

/// assemble_host_command_read_program, or why it refuses.
[[nodiscard]] std::expected<TileToHostProgram, Diagnosis>
assemble_host_command_read_program_diagnosed(std::uint32_t packet_address,
                                             std::uint32_t destination_address,
                                             std::uint32_t host_offset,
                                             Yield yield = Yield::Program);

/// assemble_tile_to_host_program, or why it refuses.
[[nodiscard]] std::expected<TileToHostProgram, Diagnosis> assemble_tile_to_host_program_diagnosed(
    std::uint16_t physical_tile, std::uint32_t tile_address, std::uint32_t host_offset,
    std::uint32_t bytes, std::uint32_t packet_address, std::uint32_t dummy_tile_address,
    Yield yield = Yield::Program);

/// assemble_tile_to_host_source_program, or why it refuses.
[[nodiscard]] std::expected<TileToHostProgram, Diagnosis>
assemble_tile_to_host_source_program_diagnosed(std::uint16_t physical_tile,
                                               std::uint32_t tile_address,
                                               std::uint32_t host_offset, std::uint32_t bytes,
                                               std::uint32_t packet_address,
                                               std::uint32_t dummy_tile_address,
                                               Yield yield = Yield::Program);

/// assemble_tile_to_host_coordinator_program, or why it refuses.
[[nodiscard]] std::expected<TileToHostProgram, Diagnosis>
assemble_tile_to_host_coordinator_program_diagnosed(std::uint32_t packet_address,
                                                    std::size_t header_count,
                                                    Yield yield = Yield::Program);

/// The `_into` forms, for callers that keep many programs in a few lists: the same one run of
/// each assembler, appending the program's instruction words to `instructions` and its packet
/// words to `packet_words`, after what the lists hold, with no allocation of its own when the
/// lists have room. The refusal is the `_diagnosed` form's; a refused program leaves both lists as
/// they were.
[[nodiscard]] std::expected<void, Diagnosis> assemble_host_to_tile_program_into(
    std::vector<std::uint32_t>& instructions, std::vector<std::uint32_t>& packet_words,
    std::uint16_t physical_tile, std::uint32_t tile_address, std::uint32_t host_offset,
    std::uint32_t bytes, std::uint32_t packet_address);

/// assemble_host_command_read_program, appended to the lists.
[[nodiscard]] std::expected<void, Diagnosis> assemble_host_command_read_program_into(
    std::vector<std::uint32_t>& instructions, std::vector<std::uint32_t>& packet_words,
    std::uint32_t packet_address, std::uint32_t destination_address, std::uint32_t host_offset);

/// assemble_tile_to_host_program, appended to the lists.
[[nodiscard]] std::expected<void, Diagnosis> assemble_tile_to_host_program_into(
    std::vector<std::uint32_t>& instructions, std::vector<std::uint32_t>& packet_words,
    std::uint16_t physical_tile, std::uint32_t tile_address, std::uint32_t host_offset,
    std::uint32_t bytes, std::uint32_t packet_address, std::uint32_t dummy_tile_address);

/// assemble_tile_to_host_source_program, appended to the lists.
[[nodiscard]] std::expected<void, Diagnosis> assemble_tile_to_host_source_program_into(
    std::vector<std::uint32_t>& instructions, std::vector<std::uint32_t>& packet_words,
    std::uint16_t physical_tile, std::uint32_t tile_address, std::uint32_t host_offset,
    std::uint32_t bytes, std::uint32_t packet_address, std::uint32_t dummy_tile_address);

/// assemble_tile_to_host_coordinator_program, appended to the lists.
[[nodiscard]] std::expected<void, Diagnosis> assemble_tile_to_host_coordinator_program_into(
    std::vector<std::uint32_t>& instructions, std::vector<std::uint32_t>& packet_words,
    std::uint32_t packet_address, std::size_t header_count);

} // namespace morv_exchange
