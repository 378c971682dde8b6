// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// Why a transfer or a program was refused: the first rule it broke, where, and with which value.
/// Every operation of the planners and assemblers has a one-run form, `name_diagnosed`
/// (`<morv/exchange/transfer_plan.hpp>`, `<morv/exchange/tile_programs.hpp>`), that returns its
/// result or the Diagnosis of its first failure, whose `error` is the error the operation returns.
/// Each diagnose_* function below serves callers who want only the why: it runs the same body once,
/// building no list or word, and gives the diagnosis, or no value when the operation succeeds.

#include <morv/exchange/error.hpp>
#include <morv/exchange/program_items.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <type_traits>
#include <utility>

namespace morv_exchange {

// The enumerators, their order and their documentation come from the table of rules.
#define MORV_DIAGNOSIS_RULE(name, place, error) name,
/// What `value` is and what `limit` bounds it to, per rule.
enum class DiagnosisRule : std::uint8_t {
#include <morv/exchange/diagnosis_rules.def>
};
#undef MORV_DIAGNOSIS_RULE

/// The enumerator's name, e.g. "WindowGrid".
std::ostream& operator<<(std::ostream& out, DiagnosisRule rule);

/// Which packet of a transfer or program a DiagnosedPacket is.
enum class PacketRole : std::uint8_t {
    Chunk,         ///< a chunk of the transfer's plan
    CommandRead,   ///< the header of a command read
    ClosingPacket, ///< the zero-byte read that closes a tile-to-host program
};

/// The packet whose header broke the rule, or the chunk past which an address wraps.
struct DiagnosedPacket {
    /// Which packet it is.
    PacketRole role;
    /// Chunk: its position in the plan, from 0; 0 otherwise.
    std::size_t index;
    /// The chunk's first byte in tile memory, or where a read lands.
    std::uint32_t tile_address;
    /// The packet's host offset.
    std::uint32_t host_offset;
    /// The bytes the packet moves.
    std::uint32_t bytes;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const DiagnosedPacket&, const DiagnosedPacket&) = default;
};

/// The send whose operand broke the rule.
struct DiagnosedSend {
    /// Its position in the program's instruction words.
    std::size_t instruction;
    /// What it sends.
    ProgramItem item;
    /// ChunkHeader and ChunkData: the chunk's index; 0 otherwise.
    std::size_t chunk;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const DiagnosedSend&, const DiagnosedSend&) = default;
};

/// Why an operation refused its arguments: the first rule they broke, the value that broke it and
/// its limit, and where.
struct Diagnosis {
    /// The rule broken.
    DiagnosisRule rule;
    /// What the refusing operation returns.
    ExchangeError error;
    /// The value that broke the rule, as DiagnosisRule says per rule.
    std::uint64_t value;
    /// What bounds `value`, as DiagnosisRule says per rule.
    std::uint64_t limit;
    /// Header rules and wraps: the packet. None for the transfer's and the program's own checks.
    std::optional<DiagnosedPacket> packet;
    /// SendReach: the send.
    std::optional<DiagnosedSend> send;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const Diagnosis&, const Diagnosis&) = default;
};

/// `result` with its refusal narrowed to the refusal's own `error`: what an entry point whose error
/// type is the narrower one returns from its one-run form, e.g. a Diagnosis to its ExchangeError.
template <typename T, typename Refusal>
[[nodiscard]] constexpr auto narrow_refusal(std::expected<T, Refusal>&& result) noexcept(
    std::is_void_v<T> || std::is_nothrow_move_constructible_v<T>)
    -> std::expected<T, std::remove_cvref_t<decltype(result.error().error)>> {
    if (!result) {
        return std::unexpected(result.error().error);
    }
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

/// In plain words: where, which value broke which rule, and the legal values, e.g. "chunk 2 (tile
/// address 0x50040, host offset 0x20000040, 32 bytes): host offset 0x20000040 is past 0x1FFFFFFC,
/// the last host offset a short packet can name".
std::ostream& operator<<(std::ostream& out, const Diagnosis& diagnosis);

/// Why plan_host_to_tile refuses these arguments; no value when it accepts them.
[[nodiscard]] std::optional<Diagnosis> diagnose_host_to_tile(std::uint16_t physical_tile,
                                                             std::uint32_t tile_address,
                                                             std::uint32_t host_offset,
                                                             std::uint32_t bytes);

/// Why plan_tile_to_host refuses these arguments; no value when it accepts them.
[[nodiscard]] std::optional<Diagnosis> diagnose_tile_to_host(std::uint16_t physical_tile,
                                                             std::uint32_t tile_address,
                                                             std::uint32_t host_offset,
                                                             std::uint32_t bytes);

/// Why assemble_host_to_tile_program refuses these arguments; no value when it accepts them.
[[nodiscard]] std::optional<Diagnosis> diagnose_host_to_tile_program(std::uint16_t physical_tile,
                                                                     std::uint32_t tile_address,
                                                                     std::uint32_t host_offset,
                                                                     std::uint32_t bytes,
                                                                     std::uint32_t packet_address);

/// Why assemble_host_command_read_program refuses these arguments; no value when it accepts them.
[[nodiscard]] std::optional<Diagnosis>
diagnose_host_command_read_program(std::uint32_t packet_address, std::uint32_t destination_address,
                                   std::uint32_t host_offset);

/// Why assemble_tile_to_host_program refuses these arguments; no value when it accepts them.
[[nodiscard]] std::optional<Diagnosis>
diagnose_tile_to_host_program(std::uint16_t physical_tile, std::uint32_t tile_address,
                              std::uint32_t host_offset, std::uint32_t bytes,
                              std::uint32_t packet_address, std::uint32_t dummy_tile_address);

/// diagnose_tile_to_host_program and count_tile_to_host_chunks from one planning of the transfer:
/// the verdict, and in `chunks` the plan's chunk count where the plan passes, whatever the
/// program's later checks say (none where it fails).
[[nodiscard]] std::optional<Diagnosis> diagnose_tile_to_host_program_counted(
    std::uint16_t physical_tile, std::uint32_t tile_address, std::uint32_t host_offset,
    std::uint32_t bytes, std::uint32_t packet_address, std::uint32_t dummy_tile_address,
    std::optional<std::size_t>& chunks);

/// Why assemble_tile_to_host_source_program refuses these arguments; no value when it accepts
/// them.
[[nodiscard]] std::optional<Diagnosis> diagnose_tile_to_host_source_program(
    std::uint16_t physical_tile, std::uint32_t tile_address, std::uint32_t host_offset,
    std::uint32_t bytes, std::uint32_t packet_address, std::uint32_t dummy_tile_address);

/// Why assemble_tile_to_host_coordinator_program refuses these arguments; no value when it
/// accepts them.
[[nodiscard]] std::optional<Diagnosis>
diagnose_tile_to_host_coordinator_program(std::uint32_t packet_address, std::size_t header_count);

} // namespace morv_exchange
