// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// Whether a laid-out graph runs: every reason, found before anything is loaded, for which the
/// bytes of a layout that build_host_layout accepted would be lost or corrupted on the device, and
/// where the device's behaviour is not stated.
///
/// The builder checks what the host exchange can encode; it does not look at what shares a tile's
/// memory. The device runs a layout in two sides. On the input side every input program lays its
/// packet words at the placement's packet address on its tile, and the input packets land the
/// input bytes and the command word; on the output side every output program lays its packet words
/// over the tile's memory and sends the output bytes. A loader may load a side's programs in any
/// order and at any time before they run, so a byte that a side lands, or sends, within the packet
/// words of any program of that side on the same tile is lost. Input bytes that an output program's
/// words cover after the inputs were used are not a finding: the inputs had arrived.

#include <morv/exchange/diagnosis.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace morv_runtime {

/// Where a program of a laid-out graph comes from and why it could not be assembled or run.
struct ProgramDiagnosis {
    /// The side of its transfer (Input or Output).
    LayoutSide side;
    /// Index of the transfer in its side's list.
    std::size_t transfer;
    /// The transfer itself.
    HostTransfer host_transfer;
    /// The program's role.
    HostProgramRole role;
    /// The binding whose slice the transfer carries; none for a command read.
    std::optional<std::size_t> binding;
    /// That binding's name; empty for a command read.
    std::string binding_name;
    /// The slice of that binding.
    std::optional<std::size_t> slice;
    /// What assemble_host_program returned, for a program that was refused.
    std::optional<Error> error;
    /// The exchange layer's diagnosis of the refusal: chunk, rule, value and limit.
    std::optional<morv_exchange::Diagnosis> exchange;

    /// Equal when every field is equal.
    friend bool operator==(const ProgramDiagnosis&, const ProgramDiagnosis&) = default;
};

/// e.g. `output transfer 1 (host_outputs[0] "activations", slice 0, tile 3), complete program:
/// instruction 4623, the send of the data of chunk 2305: it sends from tile address 0x1000C0; a
/// send names only words below 0x100000 (error: exchange schedule is not encodable: send
/// instruction operand)`: the exchange layer's diagnosis, then the assembler's error.
std::ostream& operator<<(std::ostream& out, const ProgramDiagnosis& diagnosis);

/// Which binding and slice transfer `transfer` of `side` (Input or Output) carries, as
/// build_host_layout(graph) lays them out, with no refusal. An error when the transfer or the
/// layout does not match the graph.
[[nodiscard]] std::expected<ProgramDiagnosis, Error> locate_transfer(const ExecutableGraph& graph,
                                                                     const HostLayout& layout,
                                                                     LayoutSide side,
                                                                     std::size_t transfer);

/// The packet words that a side's programs lay on one tile. Every program lays its words at the
/// placement's packet address, so the largest program's words cover all the others'.
struct PacketWordsArea {
    /// The transfer whose program lays the most words (the earliest of equal ones).
    std::size_t transfer;
    /// Where the words begin in the tile's memory: the packet address.
    std::uint64_t begin;
    /// Where the largest program's words end.
    std::uint64_t end;

    /// Equal when every field is equal.
    friend constexpr bool operator==(const PacketWordsArea&, const PacketWordsArea&) = default;
};

/// The packet words of `side`'s programs (Input or Output) on `tile` at `placement`; none when no
/// program of that side runs there. The checker's packet-words findings name these areas.
[[nodiscard]] std::optional<PacketWordsArea> packet_words_on(const HostLayout& layout,
                                                             LayoutSide side, std::uint16_t tile,
                                                             const ProgramPlacement& placement);

/// The packet words of `side`'s programs (Input or Output) on every tile at `placement`, indexed by
/// tile up to the highest tile that runs a program of that side: packet_words_on of each tile, in
/// one pass over the side's transfers rather than one a tile.
[[nodiscard]] std::vector<std::optional<PacketWordsArea>>
packet_words_by_tile(const HostLayout& layout, LayoutSide side, const ProgramPlacement& placement);

/// The placement rules, by the name that the checker prints.
enum class CheckRule : std::uint8_t {
    /// "input-overlap": two input slices land different stream bytes on the same tile bytes; one
    /// overwrites the other.
    InputOverlap,
    /// "command-word": a slice shares bytes with the command word on its tile.
    CommandWord,
    /// "packet-words": a slice, or the command word, shares bytes with the packet words of a
    /// program of its own side on its tile.
    PacketWords,
    /// "program": a transfer's program cannot be assembled at the placement.
    Program,
    /// "window-end": a host-to-tile packet's bytes run past the exchange window's end; the packet
    /// rules test only its first address.
    WindowEnd,
    /// "output-overlap": two output slices read the same tile bytes into different stream bytes.
    OutputOverlap,
    /// "placement": the exchange layer refuses the placement itself, so that every program it
    /// applies to is refused whatever its transfer; one finding in place of one per transfer.
    Placement,
    /// "tile-alias": tiles t and t + 2048 both receive host-to-tile data, and host-to-tile packet
    /// words name the two tiles alike.
    TileAlias,
};

/// How bad a finding is.
enum class Severity : std::uint8_t {
    /// "error": bytes would be lost or corrupted.
    Error,
    /// "warning": the device's behaviour is not stated; the bytes may be fine.
    Warning,
};

/// What a finding's bytes clash with.
enum class PartyKind : std::uint8_t {
    /// "slice": another binding's slice (or another slice of the same binding).
    Slice,
    /// "command word": the command word on tile 0.
    CommandWord,
    /// "packet words": the packet words of a program on the tile.
    PacketWords,
    /// "send reach": the highest tile address a send can name.
    SendReach,
    /// "exchange rule": another rule of the exchange layer, which the program's diagnosis names.
    ExchangeRule,
    /// "window end": the end of the exchange window that host-to-tile headers name.
    WindowEnd,
};

/// The other party of a finding.
struct FindingParty {
    /// What it is.
    PartyKind kind;
    /// Slice and PacketWords: its side; Shared otherwise.
    LayoutSide side;
    /// Slice: its binding.
    std::optional<std::size_t> binding;
    /// Slice: that binding's name.
    std::string binding_name;
    /// Slice: its index in the binding.
    std::optional<std::size_t> slice;
    /// PacketWords: the transfer whose program's packet words these are (the largest on the
    /// tile, whose words cover those of every other program of the side there).
    std::optional<std::size_t> transfer;
    /// Its bytes in the tile's memory, [begin, end); for SendReach and WindowEnd, from the limit
    /// to the end of the 32-bit address space.
    std::uint64_t begin;
    /// See begin.
    std::uint64_t end;

    /// Equal when every field is equal.
    friend bool operator==(const FindingParty&, const FindingParty&) = default;
};

/// One reason why a laid-out graph would lose or corrupt bytes, or where the device's behaviour is
/// not stated.
struct LayoutFinding {
    /// The rule.
    CheckRule rule;
    /// Error or warning.
    Severity severity;
    /// The side of the slice or transfer at fault (Shared for the command word).
    LayoutSide side;
    /// The binding of the slice at fault; none for the command word or a command read.
    std::optional<std::size_t> binding;
    /// That binding's name.
    std::string binding_name;
    /// The slice at fault.
    std::optional<std::size_t> slice;
    /// The tile whose memory holds the bytes.
    std::uint16_t tile;
    /// The bytes at fault, [begin, end): those shared with the other party; for Program, the
    /// transfer's bytes; for WindowEnd, the bytes past the window; for TileAlias, the slice's
    /// bytes; for Placement, the placed words that the exchange refuses on the tile of the first
    /// program it refuses: the 32-byte unit that a refused zero-byte read names, or else the 24
    /// bytes of packet words of the smallest program.
    std::uint64_t begin;
    /// See begin.
    std::uint64_t end;
    /// What they clash with.
    FindingParty other;
    /// Program: the transfer, the role and the exchange layer's diagnosis. Placement: those of
    /// the first program that the placement's fault refuses, in side and transfer order. At most
    /// one, held out of line so that the many findings without one stay small; program() reads it.
    std::vector<ProgramDiagnosis> program_diagnosis;

    /// The program's diagnosis (see program_diagnosis); null when the finding has none.
    [[nodiscard]] const ProgramDiagnosis* program() const noexcept {
        return program_diagnosis.empty() ? nullptr : &program_diagnosis.front();
    }

    /// Equal when every field is equal.
    friend bool operator==(const LayoutFinding&, const LayoutFinding&) = default;
};

/// Every finding of check_host_layout, sorted by tile and address.
struct LayoutCheck {
    /// The findings.
    std::vector<LayoutFinding> findings;

    /// Whether any finding is an error: the layout would lose or corrupt bytes.
    [[nodiscard]] bool has_errors() const noexcept;

    /// Equal when every field is equal.
    friend bool operator==(const LayoutCheck&, const LayoutCheck&) = default;
};

/// The rule's printed name, e.g. "input-overlap"; any other value as "CheckRule(9)".
std::ostream& operator<<(std::ostream& out, CheckRule rule);
/// "error" or "warning"; any other value as "Severity(9)".
std::ostream& operator<<(std::ostream& out, Severity severity);
/// e.g. "packet words"; any other value as "PartyKind(9)".
std::ostream& operator<<(std::ostream& out, PartyKind kind);
/// e.g. `host_inputs[0] "a", slice 2 [0x50400, 0x50800)` or `the packet words of the input
/// programs, the largest input transfer 1's [0x50160, 0x50178)`; byte ranges are half open.
std::ostream& operator<<(std::ostream& out, const FindingParty& party);
/// One line, e.g. `error input-overlap: host_inputs[1] "b", slice 0 on tile 3, bytes [0x50440,
/// 0x50480): other stream bytes land there from host_inputs[0] "a", slice 0 [0x50400, 0x50480)`.
std::ostream& operator<<(std::ostream& out, const LayoutFinding& finding);
/// One finding per line; "no findings" when there is none.
std::ostream& operator<<(std::ostream& out, const LayoutCheck& check);

/// Every reason for which `layout`, which build_host_layout(graph) returned, would lose or
/// corrupt bytes when its programs run at `placement`, and where the device's behaviour is not
/// stated; sorted by tile, then address. A placement that the exchange refuses whatever the
/// transfer is one Placement finding, in place of a Program finding for each transfer it refuses.
/// O(n log n) in the slices and transfers. An error when `layout` does not match `graph`.
[[nodiscard]] std::expected<LayoutCheck, Error>
check_host_layout(const ExecutableGraph& graph, const HostLayout& layout,
                  const ProgramPlacement& placement);

} // namespace morv_runtime
