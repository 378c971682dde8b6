// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// Proving a graph's layout end to end: the host writes a seeded input stream and command word
/// into host memory, every input program runs on its tile, every input binding's bytes and the
/// command word must then sit where the graph says; every output binding's slices are filled with
/// seeded bytes, the output programs run (as complete programs, and again as coordinator and
/// source pairs), and the output stream that the host reads back must hold exactly those bytes.

#include <morv/exchange/tile_programs.hpp>
#include <morv/model/run.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/layout_check.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <iosfwd>
#include <optional>
#include <variant>
#include <vector>

namespace morv_model {

/// Where every program lies by default: the default placement's packet address.
inline constexpr std::uint32_t PACKET_ADDRESS = morv_runtime::ProgramPlacement{}.packet_address;
/// Where a command read lands the command word (tile 0).
inline constexpr std::uint32_t COMMAND_ADDRESS = morv_runtime::ProgramPlacement::command_address;
/// The closing zero-byte read's destination by default, which receives no bytes.
inline constexpr std::uint32_t ZERO_READ_ADDRESS =
    morv_runtime::ProgramPlacement{}.zero_read_address;

/// The programs that carry out a layout's transfers, assembled at the addresses above.
struct ExchangePrograms {
    /// The complete program of every input transfer, in the layout's order.
    std::vector<morv_exchange::TileToHostProgram> inputs;
    /// The complete program of every output transfer, in the layout's order.
    std::vector<morv_exchange::TileToHostProgram> outputs;
    /// The coordinator program of every ToHost output transfer; none for a command read.
    std::vector<std::optional<morv_exchange::TileToHostProgram>> coordinators;
    /// The source program of every ToHost output transfer; none for a command read.
    std::vector<std::optional<morv_exchange::TileToHostProgram>> sources;

    /// Equal when every field is equal.
    friend bool operator==(const ExchangePrograms&, const ExchangePrograms&) = default;
};

/// Assembles every program of `layout` with morv_runtime::assemble_host_program at the default
/// placement.
[[nodiscard]] std::expected<ExchangePrograms, morv_runtime::Error>
assemble_exchange_programs(const morv_runtime::HostLayout& layout);

/// Assembles every program of `layout` at `placement`: complete, then coordinator, then source,
/// transfer by transfer; the first refusal with its place and the exchange layer's diagnosis.
[[nodiscard]] std::expected<ExchangePrograms, morv_runtime::ProgramDiagnosis>
assemble_exchange_programs(const morv_runtime::HostLayout& layout,
                           const morv_runtime::ProgramPlacement& placement);

/// The two sides of a layout: Input, the host's inputs carried to the tiles, and Output, the
/// tiles' outputs carried to the host. The layout's own side enum, so that a record of the model
/// and a diagnosis of the runtime name a side alike; no transfer lies on its Shared side.
using Side = morv_runtime::LayoutSide;

/// How the output transfers were run.
enum class OutputForm : std::uint8_t {
    /// One complete program per transfer.
    Complete,
    /// The coordinator program, then the source program, of each ToHost transfer.
    CoordinatorAndSource,
};

/// "complete programs" or "coordinator and source programs".
std::ostream& operator<<(std::ostream& out, OutputForm form);

/// The first byte of a binding that did not arrive.
struct ByteMismatch {
    /// Index of the binding in its list (host inputs or host outputs).
    std::size_t binding;
    /// Index of the region slice in the binding.
    std::size_t slice;
    /// The slice's tile.
    std::uint32_t tile;
    /// The byte's tile address.
    std::uint64_t address;
    /// The byte that should be there.
    std::uint8_t expected;
    /// The byte that is there: in the tile's memory for an input, in the output stream read back
    /// for an output.
    std::uint8_t found;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const ByteMismatch&, const ByteMismatch&) = default;
};

/// e.g. "binding 1, slice 0, tile 5, address 0x50400: expected 0x3C, found 0x00".
std::ostream& operator<<(std::ostream& out, const ByteMismatch& mismatch);

/// One binding's outcome on one side.
struct BindingCheck {
    /// Index of the binding in its list.
    std::size_t binding;
    /// The bytes compared: the sizes of all its slices.
    std::uint64_t bytes;
    /// None when every byte arrived.
    std::optional<ByteMismatch> first_mismatch;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const BindingCheck&, const BindingCheck&) = default;
};

/// e.g. "binding 0: 4096 bytes arrived".
std::ostream& operator<<(std::ostream& out, const BindingCheck& check);

/// A packet that landed outside the bytes of the transfer whose program carried it out.
struct StrayPacket {
    /// The side of the transfer.
    Side side;
    /// Index of the transfer in its side's list.
    std::size_t transfer;
    /// How the outputs were run (Complete on the input side).
    OutputForm form;
    /// Whether the packet wrote host memory (a write) rather than a tile's memory (a read).
    bool in_host_memory;
    /// The tile that ran the program.
    std::uint16_t tile;
    /// Where the packet's bytes began: a tile address or a host offset.
    std::uint64_t address;
    /// Its byte count.
    std::uint32_t bytes;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const StrayPacket&, const StrayPacket&) = default;
};

/// e.g. "input transfer 2 on tile 5: 64 bytes at tile address 0x53FC0 lie outside the transfer".
std::ostream& operator<<(std::ostream& out, const StrayPacket& stray);

/// Bytes that landed on the packet words of a program of the same side loaded on the tile. A
/// loader may load a side's programs in any order before they run, so the words may not yet have
/// been sent: the strict reading takes the bytes as lost.
struct ProgramOverwrite {
    /// The side of the transfer whose packet landed.
    Side side;
    /// Index of that transfer in its side's list.
    std::size_t transfer;
    /// How the outputs were run (Complete on the input side).
    OutputForm form;
    /// The tile.
    std::uint16_t tile;
    /// Where the packet's bytes began in the tile's memory.
    std::uint64_t address;
    /// Its byte count.
    std::uint32_t bytes;
    /// The packet words of the side's programs on the tile: [packet address, area_end).
    std::uint64_t area_end;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const ProgramOverwrite&, const ProgramOverwrite&) = default;
};

/// e.g. "input transfer 2 on tile 5: 64 bytes at tile address 0x50160 land on the packet words of
/// the side's programs, which end at 0x50178".
std::ostream& operator<<(std::ostream& out, const ProgramOverwrite& overwrite);

/// What verify found.
struct Verification {
    /// Every host input binding, after the input programs ran.
    std::vector<BindingCheck> inputs;
    /// Every host output binding, read back after the complete output programs ran.
    std::vector<BindingCheck> outputs;
    /// Every host output binding, read back after the coordinator and source programs ran.
    std::vector<BindingCheck> output_pairs;
    /// The command word that the host wrote into the command page.
    std::uint32_t command_word;
    /// The word found at COMMAND_ADDRESS on tile 0 after the input programs ran (read least
    /// significant byte first, as the host writes it); the command word itself when there are no
    /// input transfers to fetch it.
    std::uint32_t command_word_found;
    /// The first packet that landed outside its transfer's bytes, if any.
    std::optional<StrayPacket> first_stray;
    /// The first packet that landed on loaded packet words, if any.
    std::optional<ProgramOverwrite> first_overwrite = std::nullopt;
    /// Bytes compared in all: the bindings' on every check, and the command word's.
    std::uint64_t bytes_checked;

    /// Whether every byte arrived where it should, and nothing landed anywhere else.
    [[nodiscard]] bool all_arrived() const noexcept;

    /// Equal when every field is equal.
    friend bool operator==(const Verification&, const Verification&) = default;
};

/// One line per check: every binding on both sides, the command word and any stray packet.
std::ostream& operator<<(std::ostream& out, const Verification& verification);

/// A program that could not be run.
struct ProgramFault {
    /// The side of its transfer.
    Side side;
    /// Index of the transfer in its side's list.
    std::size_t transfer;
    /// The program's role.
    morv_runtime::HostProgramRole role;
    /// What stopped it.
    RunError error;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const ProgramFault&, const ProgramFault&) = default;
};

/// Why verify could not finish: the layout, a program or the host side refused the graph, or a
/// program could not be run.
struct VerifyError {
    /// The runtime's refusal, or the program that could not be run.
    std::variant<morv_runtime::Error, ProgramFault> cause;
    /// For a program that could not be assembled or run: its transfer, binding and slice, and for
    /// a refusal the exchange layer's diagnosis.
    std::optional<morv_runtime::ProgramDiagnosis> program = std::nullopt;
    /// For a graph that the layout builder refused: where and why it stopped, the diagnosis that
    /// lay_out_host gives, whose error is `cause`.
    std::optional<morv_runtime::LayoutDiagnosis> layout = std::nullopt;

    /// Equal when every field is equal.
    friend bool operator==(const VerifyError&, const VerifyError&) = default;
};

/// The runtime error's message, or e.g. "output transfer 1, source program: stream word ...";
/// the program's diagnosis, when there is one, is printed on its own (see ProgramDiagnosis).
std::ostream& operator<<(std::ostream& out, const VerifyError& error);

/// The steps that verify takes when it builds the layout and the programs itself, in order.
enum class VerifyStep : std::uint8_t {
    /// Laying the graph's host bindings out.
    LayOut,
    /// Assembling the programs of the layout's transfers.
    Assemble,
    /// Running the programs on the model and comparing the bytes.
    Run,
};

/// What verify tells its progress callback as it starts a step.
struct VerifyProgress {
    /// The step that starts.
    VerifyStep step;
    /// The layout's transfers, inputs and outputs, whose programs are assembled and run; 0 while
    /// the graph is laid out.
    std::size_t transfers;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const VerifyProgress&, const VerifyProgress&) = default;
};

/// The enumerator's name, e.g. "Assemble"; any other value as "VerifyStep(7)".
std::ostream& operator<<(std::ostream& out, VerifyStep step);

/// Debug form, e.g. `VerifyProgress{Assemble, transfers 12}`.
std::ostream& operator<<(std::ostream& out, const VerifyProgress& progress);

/// Hears each step of verify as it starts; called on the thread that calls verify.
using VerifyProgressCallback = std::function<void(const VerifyProgress&)>;

/// Builds the graph's layout, assembles its programs and verifies them: the same as the overload
/// below with build_host_layout(graph) and assemble_exchange_programs of it.
[[nodiscard]] std::expected<Verification, VerifyError>
verify(const morv_runtime::ExecutableGraph& graph, std::uint64_t seed);

/// Verifies `layout` and `programs` (which need not be the ones the runtime would build) for
/// `graph`, with the streams, the command word and the output bytes drawn from `seed`. The
/// programs lie at PACKET_ADDRESS on the tile of their transfer.
[[nodiscard]] std::expected<Verification, VerifyError>
verify(const morv_runtime::ExecutableGraph& graph, const morv_runtime::HostLayout& layout,
       const ExchangePrograms& programs, std::uint64_t seed);

/// As verify(graph, seed), with the programs assembled and run at `placement`. A graph that the
/// layout builder refuses gives its error with the builder's diagnosis (VerifyError::layout); a
/// program that cannot be assembled gives the assembler's error with the program's diagnosis.
[[nodiscard]] std::expected<Verification, VerifyError>
verify(const morv_runtime::ExecutableGraph& graph, const morv_runtime::ProgramPlacement& placement,
       std::uint64_t seed);

/// As the overload above, telling `progress` (when it holds a target) each step as it starts:
/// LayOut, then Assemble and Run with the layout's number of transfers. A step that fails ends
/// the calls.
[[nodiscard]] std::expected<Verification, VerifyError>
verify(const morv_runtime::ExecutableGraph& graph, const morv_runtime::ProgramPlacement& placement,
       std::uint64_t seed, const VerifyProgressCallback& progress);

/// As the overload above, with the programs lying at `placement`'s packet address.
[[nodiscard]] std::expected<Verification, VerifyError>
verify(const morv_runtime::ExecutableGraph& graph, const morv_runtime::HostLayout& layout,
       const ExchangePrograms& programs, const morv_runtime::ProgramPlacement& placement,
       std::uint64_t seed);

/// As verify(graph, placement, seed, progress) with `layout`, which build_host_layout(graph)
/// returned, in place of laying the graph out again: for a caller that already holds the layout
/// (and has told of its refusal). Tells `progress` Assemble, then Run.
[[nodiscard]] std::expected<Verification, VerifyError>
verify(const morv_runtime::ExecutableGraph& graph, const morv_runtime::HostLayout& layout,
       const morv_runtime::ProgramPlacement& placement, std::uint64_t seed,
       const VerifyProgressCallback& progress);

} // namespace morv_model
