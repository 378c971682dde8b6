// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// Turning one host transfer into the tile program that carries it out, every transfer of a layout
/// into its programs in one list of words, and measuring a transfer's host packet size.

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/tile_programs.hpp>
#include <morv/exchange/transfer_plan.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_transfer.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <span>
#include <vector>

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

/// Where a tile's host-exchange programs keep their words, the one record that every assembler,
/// checker and model of a whole layout takes. Every program of a layout lays its packet words at
/// `packet_address` on the tile that runs it, one program after another; a command read lands the
/// command word on tile `command_tile` at `command_address`, which the layout's command read
/// transfers fix. The defaults are the addresses host_packet_size measures with.
struct ProgramPlacement {
    /// Where every program's packet words begin, on the tile that runs it.
    std::uint32_t packet_address = MEASURE_PACKET_ADDRESS;
    /// The destination of the zero-byte read that closes a tile-to-host program; it receives no
    /// bytes.
    std::uint32_t zero_read_address = MEASURE_ZERO_READ_ADDRESS;
    /// The tile on which a command read lands the command word.
    static constexpr std::uint16_t command_tile = 0;
    /// Where on that tile the command word lands.
    static constexpr std::uint32_t command_address = COMMAND_WORD_ADDRESS;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const ProgramPlacement&, const ProgramPlacement&) = default;
};

/// Debug form, e.g. `ProgramPlacement{packet_address 0x50160, zero_read_address 0x50020,
/// command word on tile 0 at 0x50000}`.
std::ostream& operator<<(std::ostream& out, const ProgramPlacement& placement);

/// The tile program that plays `role` in carrying out `transfer`, placed as `placement` says.
[[nodiscard]] std::expected<morv_exchange::TileToHostProgram, Error>
assemble_host_program(const HostTransfer& transfer, HostProgramRole role,
                      const ProgramPlacement& placement);

/// One program of a layout, seen in the words of the HostPrograms that holds it: the views stay
/// valid while that HostPrograms lives and is not assigned to.
struct HostProgramView {
    /// The side whose transfer the program carries out.
    LayoutSide side;
    /// The transfer's index in that side's list.
    std::size_t transfer;
    /// The part the program plays.
    HostProgramRole role;
    /// The instruction words, in program order.
    std::span<const std::uint32_t> instructions;
    /// The words the program's sends read from tile memory, to lie from the packet address on.
    std::span<const std::uint32_t> packet_words;
};

/// Every program of a layout, in the order a loader places them, with all their instruction words
/// in one list and all their packet words in another.
class HostPrograms {
public:
    /// The number of programs.
    [[nodiscard]] std::size_t size() const noexcept { return programs_.size(); }

    /// The program at `index` in load order; `index` must be below size().
    [[nodiscard]] HostProgramView operator[](std::size_t index) const noexcept;

    /// Every program's instruction words, program after program.
    [[nodiscard]] std::span<const std::uint32_t> instruction_words() const noexcept {
        return instructions_;
    }

    /// Every program's packet words, program after program.
    [[nodiscard]] std::span<const std::uint32_t> packet_words() const noexcept {
        return packet_words_;
    }

    /// Equal when both hold the same programs.
    friend bool operator==(const HostPrograms&, const HostPrograms&) = default;

private:
    friend std::expected<void, Error>
    assemble_host_programs_into(HostPrograms& programs, const HostLayout& layout,
                                HostProgramRole role, const ProgramPlacement& placement);

    // Where one program's words lie: its instructions in `instructions_` up to
    // `instructions_end`, its packet words in `packet_words_` up to `packet_words_end`, each
    // list's words from where the program before it ends.
    struct Placed {
        LayoutSide side;
        HostProgramRole role;
        std::size_t transfer;
        std::size_t instructions_end;
        std::size_t packet_words_end;

        friend bool operator==(const Placed&, const Placed&) = default;
    };

    std::vector<std::uint32_t> instructions_;
    std::vector<std::uint32_t> packet_words_;
    std::vector<Placed> programs_;
};

/// Every program of `layout` at `placement`, in the order a loader places them: the input
/// transfers, then the output transfers, each side by transfer index. A ToHost transfer's program
/// plays `role`; every other transfer has only its complete program. Each program's words are
/// assemble_host_program(transfer, role it plays, placement)'s, and the refusal is the one it
/// returns for the first transfer it refuses. The instruction words of all the programs share one
/// list and their packet words another, each sized once for the usual plans.
[[nodiscard]] std::expected<HostPrograms, Error>
assemble_host_programs(const HostLayout& layout, HostProgramRole role,
                       const ProgramPlacement& placement);

/// assemble_host_programs into `programs`, in place of what it held, in the storage it already
/// has where that is large enough: a loader that loads graph after graph keeps one HostPrograms
/// and touches no new page for a graph that fits. A refusal leaves `programs` empty.
[[nodiscard]] std::expected<void, Error>
assemble_host_programs_into(HostPrograms& programs, const HostLayout& layout, HostProgramRole role,
                            const ProgramPlacement& placement);

/// Why the runtime refused to plan one transfer or to assemble one of its programs: the error the
/// refusing operation returns and, where the exchange layer refused, that layer's diagnosis. A
/// role that does not fit the direction, or a direction byte that names none, has no exchange
/// diagnosis: the error is the whole story.
struct TransferDiagnosis {
    /// What the refusing operation returns.
    Error error;
    /// The exchange layer's diagnosis: which rule, value and packet or send.
    std::optional<morv_exchange::Diagnosis> exchange;

    /// Equal when every field is equal.
    friend bool operator==(const TransferDiagnosis&, const TransferDiagnosis&) = default;
};

/// Debug form: `TransferDiagnosis{error ..., exchange ...}`, with `-` for no exchange diagnosis.
std::ostream& operator<<(std::ostream& out, const TransferDiagnosis& diagnosis);

/// assemble_host_program(transfer, role, placement), or why it refuses, in one run of the
/// assembler it picks. With Yield::VerdictOnly a passing run builds no word and gives an empty
/// program.
[[nodiscard]] std::expected<morv_exchange::TileToHostProgram, TransferDiagnosis>
assemble_host_program_diagnosed(const HostTransfer& transfer, HostProgramRole role,
                                const ProgramPlacement& placement,
                                morv_exchange::Yield yield = morv_exchange::Yield::Program);

/// As the overload above, for a command read that lands its word elsewhere than the placement's
/// command address.
[[nodiscard]] std::expected<morv_exchange::TileToHostProgram, TransferDiagnosis>
assemble_host_program_diagnosed(const HostTransfer& transfer, HostProgramRole role,
                                std::uint32_t packet_address, std::uint32_t command_address,
                                std::uint32_t zero_read_address,
                                morv_exchange::Yield yield = morv_exchange::Yield::Program);

/// Why assemble_host_program(transfer, role, placement) refuses, for callers who want only the
/// why: the exchange layer's diagnosis from one run of assemble_host_program_diagnosed that builds
/// no word; no value when it assembles, or when the refusal has no exchange diagnosis (a role
/// that does not fit the direction, whose error is the whole story).
[[nodiscard]] std::optional<morv_exchange::Diagnosis>
diagnose_host_program(const HostTransfer& transfer, HostProgramRole role,
                      const ProgramPlacement& placement);

/// Why assemble_host_program(transfer, role, packet_address, command_address, zero_read_address)
/// refuses, as the overload above: for a command read that lands its word elsewhere than the
/// placement's command address.
[[nodiscard]] std::optional<morv_exchange::Diagnosis>
diagnose_host_program(const HostTransfer& transfer, HostProgramRole role,
                      std::uint32_t packet_address, std::uint32_t command_address,
                      std::uint32_t zero_read_address);

/// The host packets of `transfer`, planned by the planner of its direction: the host-to-tile
/// planner for a command read and a ToTile transfer, the tile-to-host planner for a ToHost one;
/// or why it is refused. The one choice of planner by direction that every caller makes.
[[nodiscard]] std::expected<std::vector<morv_exchange::HostTransferChunk>, TransferDiagnosis>
plan_transfer_diagnosed(const HostTransfer& transfer);

/// The number of host packets plan_transfer_diagnosed gives, or why it refuses, without the list.
[[nodiscard]] std::expected<std::size_t, TransferDiagnosis>
count_transfer_packets_diagnosed(const HostTransfer& transfer);

/// The bytes of packet words that the largest of the transfer's programs lays at the packet
/// address: 24 for a command read and a ToTile transfer, 8n + 16 for a ToHost transfer of n
/// packets (its complete and coordinator programs). Fails as planning the transfer fails.
[[nodiscard]] std::expected<std::uint64_t, Error>
host_program_area_bytes(const HostTransfer& transfer);

} // namespace morv_runtime
