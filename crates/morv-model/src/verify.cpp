// SPDX-License-Identifier: Apache-2.0
#include "paged_bytes.hpp"
#include "paged_host_io.hpp"
#include "paged_run.hpp"
#include "seeded_bytes.hpp"

#include <morv/exchange/packet_rules.hpp>
#include <morv/exchange/program_items.hpp>
#include <morv/model/run.hpp>
#include <morv/model/verify.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_memory.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morv_model {
namespace {

using morv_exchange::ProgramItem;
using morv_exchange::TileToHostProgram;
using morv_package::Binding;
using morv_runtime::Error;
using morv_runtime::HostDirection;
using morv_runtime::HostLayout;
using morv_runtime::HostProgramRole;
using morv_runtime::HostTransfer;
using morv_runtime::StreamRange;

constexpr morv_exchange::StaticText PROGRAMS_MISMATCH =
    "the programs do not match the layout's transfers";
using morv_runtime::COMMAND_WORD_BYTES;

using morv_runtime::LayoutSide;
using morv_runtime::ProgramDiagnosis;
using morv_runtime::ProgramPlacement;

// Which program of the layout: the binding and slice are filled in where the graph is known.
ProgramDiagnosis program_place(LayoutSide side, std::size_t index, const HostTransfer& transfer,
                               HostProgramRole role) {
    return ProgramDiagnosis{.side = side,
                            .transfer = index,
                            .host_transfer = transfer,
                            .role = role,
                            .binding = std::nullopt,
                            .binding_name = {},
                            .slice = std::nullopt,
                            .error = std::nullopt,
                            .exchange = std::nullopt};
}

// Names the binding and slice that the program's transfer carries, where the layout is the
// graph's.
void name_origin(const morv_runtime::ExecutableGraph& graph, const HostLayout& layout,
                 ProgramDiagnosis& place) {
    if (const auto origin =
            morv_runtime::locate_transfer(graph, layout, place.side, place.transfer)) {
        place.binding = origin->binding;
        place.binding_name = origin->binding_name;
        place.slice = origin->slice;
    }
}

// A program that could not be assembled: where, and the exchange layer's reason.
ProgramDiagnosis refusal(LayoutSide side, std::size_t index, const HostTransfer& transfer,
                         HostProgramRole role, const ProgramPlacement& placement, Error error) {
    ProgramDiagnosis refused = program_place(side, index, transfer, role);
    refused.error = error;
    refused.exchange = morv_runtime::diagnose_host_program(transfer, role, placement);
    return refused;
}

// The program, or where and why it was refused.
std::expected<TileToHostProgram, ProgramDiagnosis> assemble(LayoutSide side, std::size_t index,
                                                            const HostTransfer& transfer,
                                                            HostProgramRole role,
                                                            const ProgramPlacement& placement) {
    auto program = morv_runtime::assemble_host_program(transfer, role, placement);
    if (!program) {
        return std::unexpected(refusal(side, index, transfer, role, placement, program.error()));
    }
    return std::move(*program);
}

// Where `want` and `found`, of the same length, first differ; want.size() when they do not. One
// memcmp settles the usual case, bytes that all arrived.
std::size_t first_difference(std::span<const std::byte> want,
                             std::span<const std::byte> found) noexcept {
    if (want.empty() || std::memcmp(want.data(), found.data(), want.size()) == 0) {
        return want.size();
    }
    constexpr std::size_t STRIDE = 64;
    std::size_t at = 0;
    while (at + STRIDE <= want.size()
           && std::memcmp(want.data() + at, found.data() + at, STRIDE) == 0) {
        at += STRIDE;
    }
    while (want[at] == found[at]) {
        ++at;
    }
    return at;
}

// Turns every byte into its complement, eight at a time.
void complement(std::span<std::byte> bytes) noexcept {
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        word = ~word;
        std::memcpy(bytes.data() + at, &word, 8);
    }
    for (; at < bytes.size(); ++at) {
        bytes[at] = ~bytes[at];
    }
}

LayoutSide layout_side(Side side) noexcept {
    return side == Side::Input ? LayoutSide::Input : LayoutSide::Output;
}

// Where the packets of a transfer's programs may land: the bytes of the transfer, in its tile's
// memory for a read and in host memory for a write; a command read's in the command word.
struct Landing {
    bool in_host_memory;
    std::uint64_t start;
    std::uint64_t bytes;
};

Landing landing(const HostTransfer& transfer) noexcept {
    switch (transfer.direction) {
    case HostDirection::CommandRead:
        return {.in_host_memory = false, .start = COMMAND_ADDRESS, .bytes = COMMAND_WORD_BYTES};
    case HostDirection::ToTile:
        return {.in_host_memory = false, .start = transfer.tile_address, .bytes = transfer.bytes};
    case HostDirection::ToHost:
        return {.in_host_memory = true, .start = transfer.host_offset, .bytes = transfer.bytes};
    }
    return {.in_host_memory = false, .start = 0, .bytes = 0};
}

// The first packet of `items` that moved bytes outside the transfer's.
std::optional<StrayPacket> first_stray(std::span<const StreamItem> items,
                                       const HostTransfer& transfer, Side side, std::size_t index,
                                       OutputForm form) {
    const Landing allowed = landing(transfer);
    for (const StreamItem& item : items) {
        if (!item.header || item.header->bytes == 0) {
            continue;
        }
        const bool write = item.item == ProgramItem::ChunkHeader;
        const std::uint64_t start =
            write ? item.header->host_offset : item.header->tile_address.value_or(0);
        const std::uint64_t bytes = item.header->bytes;
        if (write != allowed.in_host_memory || start < allowed.start
            || start + bytes > allowed.start + allowed.bytes) {
            return StrayPacket{.side = side,
                               .transfer = index,
                               .form = form,
                               .in_host_memory = write,
                               .tile = transfer.physical_tile,
                               .address = start,
                               .bytes = item.header->bytes};
        }
    }
    return std::nullopt;
}

// The machine that verify drives: the tiles' memories, each made on first use, and host memory
// of host_size bytes, in pages that exist where bytes were written.
struct Machine {
    std::uint32_t packet_address;
    std::unordered_map<std::uint16_t, PagedBytes> tiles;
    PagedBytes host;
    std::uint64_t host_size;
    std::optional<StrayPacket> stray;
    std::optional<ProgramOverwrite> overwrite;
    // Per tile, the end of the packet words that the running side's programs laid there.
    std::unordered_map<std::uint16_t, std::uint64_t> loaded;

    // Lays the packet words of a side's programs on their tiles before any of them runs, as a
    // loader that loads a whole side at once would: bytes that then land on them are lost.
    void load(const TileToHostProgram& program, std::uint16_t tile) {
        const std::uint64_t laid = lay_packet_words(program, packet_address, tiles[tile]);
        std::uint64_t& end = loaded[tile];
        end = std::max(end, laid);
    }

    // The first read of `items`, run on `tile`, that landed on loaded packet words.
    void note_overwrite(std::span<const StreamItem> items, std::uint16_t tile, Side side,
                        std::size_t index, OutputForm form) {
        const auto area = loaded.find(tile);
        if (overwrite || area == loaded.end()) {
            return;
        }
        for (const StreamItem& item : items) {
            if (!item.header || item.header->bytes == 0 || item.item == ProgramItem::ChunkHeader
                || !item.header->tile_address) {
                continue;
            }
            const std::uint64_t start = *item.header->tile_address;
            if (start < area->second && packet_address < start + item.header->bytes) {
                overwrite = ProgramOverwrite{.side = side,
                                             .transfer = index,
                                             .form = form,
                                             .tile = tile,
                                             .address = start,
                                             .bytes = item.header->bytes,
                                             .area_end = area->second};
                return;
            }
        }
    }

    // Runs `program` for `transfer` and notes the first stray packet and the first packet that
    // landed on loaded packet words.
    std::expected<void, VerifyError> run(const TileToHostProgram& program,
                                         const HostTransfer& transfer, Side side, std::size_t index,
                                         HostProgramRole role, OutputForm form) {
        const auto items = run_program(program, packet_address, transfer.physical_tile,
                                       tiles[transfer.physical_tile], host, host_size);
        if (!items) {
            return std::unexpected(VerifyError{
                ProgramFault{.side = side, .transfer = index, .role = role, .error = items.error()},
                program_place(layout_side(side), index, transfer, role)});
        }
        if (!stray) {
            stray = first_stray(*items, transfer, side, index, form);
        }
        note_overwrite(*items, transfer.physical_tile, side, index, form);
        return {};
    }
};

std::uint64_t stream_bytes(std::span<const StreamRange> ranges) noexcept {
    return ranges.empty() ? 0 : ranges.back().offset + ranges.back().size;
}

std::expected<std::uint16_t, Error> slice_tile(const morv_package::RegionSlice& slice) noexcept {
    if (slice.tile > UINT16_MAX) {
        return std::unexpected(Error::integer_conversion());
    }
    return static_cast<std::uint16_t>(slice.tile); // checked above
}

// Writes every slice's stream bytes, or their complement, into its tile's memory.
std::expected<void, Error> place_slices(std::unordered_map<std::uint16_t, PagedBytes>& tiles,
                                        std::span<const Binding> bindings,
                                        std::span<const StreamRange> ranges,
                                        const PagedBytes& stream, bool complemented) {
    for (std::size_t binding = 0; binding < bindings.size(); ++binding) {
        for (const morv_package::RegionSlice& slice : bindings[binding].slices) {
            const auto tile = slice_tile(slice);
            if (!tile) {
                return std::unexpected(tile.error());
            }
            std::uint64_t from = ranges[binding].offset + slice.file_offset;
            tiles[*tile].overwrite(slice.tile_address, slice.size, [&](std::span<std::byte> piece) {
                stream.read(from, piece);
                if (complemented) {
                    complement(piece);
                }
                from += piece.size();
            });
        }
    }
    return {};
}

// Where [want_at, want_at + size) of `want` and [found_at, found_at + size) of `found` first
// differ, counted from their starts; `size` when they do not.
std::uint64_t first_difference(const PagedBytes& want, std::uint64_t want_at,
                               const PagedBytes& found, std::uint64_t found_at,
                               std::uint64_t size) {
    std::optional<std::uint64_t> differ;
    std::uint64_t done = 0;
    want.visit(want_at, size, [&](std::span<const std::byte> wanted) {
        std::size_t inner = 0;
        found.visit(found_at + done, wanted.size(), [&](std::span<const std::byte> piece) {
            if (!differ) {
                const std::size_t at = first_difference(wanted.subspan(inner, piece.size()), piece);
                if (at != piece.size()) {
                    differ = done + inner + at;
                }
            }
            inner += piece.size();
        });
        done += wanted.size();
    });
    return differ.value_or(size);
}

// Compares every binding's slices with the stream: `found(range, slice)` says where what arrived
// of that slice lies, as the memory and the address of its first byte.
template <typename Found>
std::vector<BindingCheck>
check_bindings(std::span<const Binding> bindings, std::span<const StreamRange> ranges,
               const PagedBytes& expected, Found found, std::uint64_t& bytes_checked) {
    std::vector<BindingCheck> checks;
    checks.reserve(bindings.size());
    for (std::size_t binding = 0; binding < bindings.size(); ++binding) {
        BindingCheck check{.binding = binding, .bytes = 0, .first_mismatch = std::nullopt};
        const std::vector<morv_package::RegionSlice>& slices = bindings[binding].slices;
        for (std::size_t index = 0; index < slices.size(); ++index) {
            const morv_package::RegionSlice& slice = slices[index];
            check.bytes += slice.size;
            if (check.first_mismatch) {
                continue; // only the first is told
            }
            const std::uint64_t want_at = ranges[binding].offset + slice.file_offset;
            const auto [memory, found_at] = found(ranges[binding], slice);
            const std::uint64_t differ =
                first_difference(expected, want_at, *memory, found_at, slice.size);
            if (differ != slice.size) {
                check.first_mismatch = ByteMismatch{
                    .binding = binding,
                    .slice = index,
                    .tile = slice.tile,
                    .address = slice.tile_address + differ,
                    .expected = std::to_integer<std::uint8_t>(expected.at(want_at + differ)),
                    .found = std::to_integer<std::uint8_t>(memory->at(found_at + differ))};
            }
        }
        bytes_checked += check.bytes;
        checks.push_back(check);
    }
    return checks;
}

struct Streams {
    std::vector<StreamRange> input_ranges;
    std::vector<StreamRange> output_ranges;
};

std::expected<Streams, Error> stream_ranges(const morv_runtime::ExecutableGraph& graph) {
    auto inputs = morv_runtime::input_stream_ranges(graph);
    if (!inputs) {
        return std::unexpected(inputs.error());
    }
    auto outputs = morv_runtime::output_stream_ranges(graph);
    if (!outputs) {
        return std::unexpected(outputs.error());
    }
    return Streams{.input_ranges = std::move(*inputs), .output_ranges = std::move(*outputs)};
}

// Writes ~expected into host memory wherever the output slices will read it: a byte that no
// write packet delivers then never passes for one that arrived. Slices that do not fit are left
// to read_host_outputs to refuse.
void poison_output_slices(Machine& machine, const morv_package::HostExchange& protocol,
                          const PagedBytes& expected, std::uint64_t expected_size) {
    const std::uint64_t memory_size = machine.host_size;
    for (const morv_package::HostSlice& slice : protocol.calls.front().outputs) {
        const std::optional<std::uint64_t> offset = morv_runtime::host_slice_offset(slice);
        if (slice.page_offset > morv_exchange::HOST_PAGE_BYTES || !offset || *offset > memory_size
            || slice.size > memory_size - *offset || slice.file_offset > expected_size
            || slice.size > expected_size - slice.file_offset) {
            continue;
        }
        std::uint64_t from = slice.file_offset;
        machine.host.overwrite(*offset, slice.size, [&](std::span<std::byte> piece) {
            expected.read(from, piece);
            complement(piece);
            from += piece.size();
        });
    }
}

// The first byte of output transfer `index` that did not reach host memory, checked right after
// the transfer ran, against `bytes`, what it had to send.
std::optional<ByteMismatch> first_unsent(const morv_runtime::ExecutableGraph& graph,
                                         const HostLayout& layout, const Machine& machine,
                                         std::size_t index, std::span<const std::byte> bytes) {
    const HostTransfer& transfer = layout.outputs[index];
    if (transfer.direction != HostDirection::ToHost) {
        return std::nullopt;
    }
    const std::uint64_t memory_size = machine.host_size;
    if (transfer.host_offset > memory_size || bytes.size() > memory_size - transfer.host_offset) {
        return std::nullopt; // read_host_outputs refuses such a layout
    }
    std::optional<std::size_t> differ;
    std::size_t done = 0;
    machine.host.visit(transfer.host_offset, bytes.size(), [&](std::span<const std::byte> piece) {
        if (!differ) {
            const std::size_t at = first_difference(bytes.subspan(done, piece.size()), piece);
            if (at != piece.size()) {
                differ = done + at;
            }
        }
        done += piece.size();
    });
    if (!differ) {
        return std::nullopt;
    }
    const auto origin =
        morv_runtime::locate_transfer(graph, layout, morv_runtime::LayoutSide::Output, index);
    const std::optional<std::size_t> binding = origin ? origin->binding : std::nullopt;
    const std::optional<std::size_t> slice = origin ? origin->slice : std::nullopt;
    if (!binding || !slice) {
        return std::nullopt;
    }
    const std::uint64_t offset = *differ;
    return ByteMismatch{
        .binding = *binding,
        .slice = *slice,
        .tile = transfer.physical_tile,
        .address = transfer.tile_address + offset,
        .expected = std::to_integer<std::uint8_t>(bytes[*differ]),
        .found = std::to_integer<std::uint8_t>(machine.host.at(transfer.host_offset + offset))};
}

// Runs output transfer `index` in `form`: its complete program, or its coordinator program and
// then its source program; a command read has only its complete program.
std::expected<void, VerifyError> run_output(Machine& machine, const ExchangePrograms& programs,
                                            const HostTransfer& transfer, std::size_t index,
                                            OutputForm form) {
    const std::optional<TileToHostProgram>& coordinator = programs.coordinators[index];
    const std::optional<TileToHostProgram>& source = programs.sources[index];
    if (form == OutputForm::Complete || !coordinator || !source) {
        return machine.run(programs.outputs[index], transfer, Side::Output, index,
                           HostProgramRole::Complete, form);
    }
    if (auto run = machine.run(*coordinator, transfer, Side::Output, index,
                               HostProgramRole::Coordinator, form);
        !run) {
        return run;
    }
    return machine.run(*source, transfer, Side::Output, index, HostProgramRole::Source, form);
}

} // namespace

std::expected<ExchangePrograms, ProgramDiagnosis>
assemble_exchange_programs(const HostLayout& layout, const ProgramPlacement& placement) {
    ExchangePrograms programs;
    programs.inputs.reserve(layout.inputs.size());
    for (std::size_t index = 0; index < layout.inputs.size(); ++index) {
        auto program = assemble(LayoutSide::Input, index, layout.inputs[index],
                                HostProgramRole::Complete, placement);
        if (!program) {
            return std::unexpected(std::move(program.error()));
        }
        programs.inputs.push_back(std::move(*program));
    }
    for (std::size_t index = 0; index < layout.outputs.size(); ++index) {
        const HostTransfer& transfer = layout.outputs[index];
        auto program =
            assemble(LayoutSide::Output, index, transfer, HostProgramRole::Complete, placement);
        if (!program) {
            return std::unexpected(std::move(program.error()));
        }
        programs.outputs.push_back(std::move(*program));
        if (transfer.direction != HostDirection::ToHost) {
            programs.coordinators.emplace_back();
            programs.sources.emplace_back();
            continue;
        }
        auto coordinator =
            assemble(LayoutSide::Output, index, transfer, HostProgramRole::Coordinator, placement);
        if (!coordinator) {
            return std::unexpected(std::move(coordinator.error()));
        }
        auto source =
            assemble(LayoutSide::Output, index, transfer, HostProgramRole::Source, placement);
        if (!source) {
            return std::unexpected(std::move(source.error()));
        }
        programs.coordinators.emplace_back(std::move(*coordinator));
        programs.sources.emplace_back(std::move(*source));
    }
    return programs;
}

std::expected<ExchangePrograms, Error> assemble_exchange_programs(const HostLayout& layout) {
    auto programs = assemble_exchange_programs(layout, ProgramPlacement{});
    if (!programs) {
        // Every refusal carries the assembler's error.
        return std::unexpected(programs.error().error.value_or(Error::fixed(PROGRAMS_MISMATCH)));
    }
    return std::move(*programs);
}

bool Verification::all_arrived() const noexcept {
    const auto arrived = [](const BindingCheck& check) {
        return !check.first_mismatch;
    };
    return std::ranges::all_of(inputs, arrived) && std::ranges::all_of(outputs, arrived)
           && std::ranges::all_of(output_pairs, arrived) && command_word_found == command_word
           && !first_stray && !first_overwrite;
}

namespace {

// The input side: the complements of the input bytes and the command word where they must
// arrive, every input program loaded and then run, every input binding and the command word
// checked.
std::expected<void, VerifyError>
run_inputs(Machine& machine, const morv_runtime::ExecutableGraph& graph, const HostLayout& layout,
           const ExchangePrograms& programs, const Streams& streams, const PagedBytes& input_stream,
           Verification& result) {
    // Complements first, where the bytes must arrive, so that none passes for delivered unless
    // a packet delivered it.
    if (auto placed = place_slices(machine.tiles, graph.host_inputs, streams.input_ranges,
                                   input_stream, true);
        !placed) {
        return std::unexpected(VerifyError{placed.error(), std::nullopt});
    }
    std::array<std::byte, COMMAND_WORD_BYTES> command{};
    for (std::uint32_t byte = 0; byte < COMMAND_WORD_BYTES; ++byte) {
        command[byte] = ~static_cast<std::byte>((result.command_word >> (8 * byte)) & 0xFF);
    }
    machine.tiles[ProgramPlacement::command_tile].write(COMMAND_ADDRESS, command);

    for (std::size_t index = 0; index < layout.inputs.size(); ++index) {
        machine.load(programs.inputs[index], layout.inputs[index].physical_tile);
    }
    for (std::size_t index = 0; index < layout.inputs.size(); ++index) {
        if (auto run = machine.run(programs.inputs[index], layout.inputs[index], Side::Input, index,
                                   HostProgramRole::Complete, OutputForm::Complete);
            !run) {
            return std::unexpected(run.error());
        }
    }
    result.inputs = check_bindings(
        graph.host_inputs, streams.input_ranges, input_stream,
        [&](const StreamRange&, const morv_package::RegionSlice& slice) {
            // Every slice's tile narrowed when its complement was placed.
            return std::pair<const PagedBytes*, std::uint64_t>(
                &machine.tiles[static_cast<std::uint16_t>(slice.tile)], slice.tile_address);
        },
        result.bytes_checked);
    machine.tiles[0].read(COMMAND_ADDRESS, command);
    for (std::uint32_t byte = 0; byte < COMMAND_WORD_BYTES; ++byte) {
        result.command_word_found |= std::to_integer<std::uint32_t>(command[byte]) << (8 * byte);
    }
    if (layout.inputs.empty()) {
        // No program was to fetch it.
        result.command_word_found = result.command_word;
    } else {
        result.bytes_checked += COMMAND_WORD_BYTES;
    }

    return {};
}

// What every form of the output side reads: the graph, its layout and programs, the streams, the
// bytes the host must read back and what each ToHost transfer must send.
struct OutputRun {
    const morv_runtime::ExecutableGraph& graph;
    const HostLayout& layout;
    const ExchangePrograms& programs;
    const Streams& streams;
    const PagedBytes& expected;
    std::uint64_t expected_size;
    const std::vector<std::vector<std::byte>>& to_send;
};

// One form of the output side on host memory as the inputs left it: every output program loaded
// and run, every output binding read back and checked into `result`.
std::expected<void, VerifyError> run_output_form(Machine& machine, const OutputRun& run,
                                                 OutputForm form, Verification& result) {
    const morv_runtime::ExecutableGraph& graph = run.graph;
    const HostLayout& layout = run.layout;
    const ExchangePrograms& programs = run.programs;
    const Streams& streams = run.streams;
    const PagedBytes& expected = run.expected;
    const std::uint64_t expected_size = run.expected_size;
    const std::vector<std::vector<std::byte>>& to_send = run.to_send;
    PagedBytes output_stream;
    machine.stray = std::nullopt;
    machine.overwrite = std::nullopt;
    machine.loaded.clear();
    for (std::size_t index = 0; index < layout.outputs.size(); ++index) {
        const std::uint16_t tile = layout.outputs[index].physical_tile;
        if (form == OutputForm::Complete || !programs.coordinators[index]
            || !programs.sources[index]) {
            machine.load(programs.outputs[index], tile);
        } else {
            machine.load(*programs.coordinators[index], tile);
            machine.load(*programs.sources[index], tile);
        }
    }
    if (!layout.protocol.calls.empty()) {
        poison_output_slices(machine, layout.protocol, expected, expected_size);
    }
    std::optional<ByteMismatch> unsent;
    for (std::size_t index = 0; index < layout.outputs.size(); ++index) {
        if (auto ran = run_output(machine, programs, layout.outputs[index], index, form); !ran) {
            return std::unexpected(ran.error());
        }
        if (!unsent) {
            unsent = first_unsent(graph, layout, machine, index, to_send[index]);
        }
    }
    if (auto read = read_paged_outputs(layout.protocol, machine.host, machine.host_size,
                                       output_stream, expected_size);
        !read) {
        return std::unexpected(VerifyError{read.error(), std::nullopt});
    }
    auto checks = check_bindings(
        graph.host_outputs, streams.output_ranges, expected,
        [&](const StreamRange& range, const morv_package::RegionSlice& slice) {
            return std::pair<const PagedBytes*, std::uint64_t>(&output_stream,
                                                               range.offset + slice.file_offset);
        },
        result.bytes_checked);
    if (unsent) {
        std::optional<ByteMismatch>& first = checks.at(unsent->binding).first_mismatch;
        if (!first
            || std::pair(unsent->slice, unsent->address)
                   < std::pair(first->slice, first->address)) {
            first = unsent;
        }
    }
    (form == OutputForm::Complete ? result.outputs : result.output_pairs) = std::move(checks);
    return {};
}

// The output side: the output bytes placed on their tiles, then for each form every output
// program loaded and run and every output binding read back and checked.
std::expected<void, VerifyError>
run_outputs(Machine& machine, const morv_runtime::ExecutableGraph& graph, const HostLayout& layout,
            const ExchangePrograms& programs, const Streams& streams, SeededBytes& random,
            Verification& result) {
    const std::uint64_t expected_size = stream_bytes(streams.output_ranges);
    PagedBytes expected(random.take_stream(expected_size));
    if (auto placed =
            place_slices(machine.tiles, graph.host_outputs, streams.output_ranges, expected, false);
        !placed) {
        return std::unexpected(VerifyError{placed.error(), std::nullopt});
    }
    // What the host must read back is what the tiles hold: where output slices share tile bytes,
    // the later slice's bytes are there for both.
    for (std::size_t binding = 0; binding < graph.host_outputs.size(); ++binding) {
        for (const morv_package::RegionSlice& slice : graph.host_outputs[binding].slices) {
            // Every slice's tile narrowed when it was placed.
            PagedBytes::copy(machine.tiles[static_cast<std::uint16_t>(slice.tile)],
                             slice.tile_address, expected,
                             streams.output_ranges[binding].offset + slice.file_offset, slice.size);
        }
    }
    // What each ToHost transfer must send: its tile bytes before any output program was loaded.
    // Checked right after the transfer, so a slice whose host bytes a later slice writes again
    // still has to arrive itself.
    std::vector<std::vector<std::byte>> to_send(layout.outputs.size());
    for (std::size_t index = 0; index < layout.outputs.size(); ++index) {
        const HostTransfer& transfer = layout.outputs[index];
        if (transfer.direction == HostDirection::ToHost) {
            to_send[index].resize(transfer.bytes);
            machine.tiles[transfer.physical_tile].read(transfer.tile_address, to_send[index]);
        }
    }
    PagedBytes inputs_done = std::move(machine.host);
    std::optional<StrayPacket> stray = machine.stray;
    std::optional<ProgramOverwrite> overwrite = machine.overwrite;
    const OutputRun run{.graph = graph,
                        .layout = layout,
                        .programs = programs,
                        .streams = streams,
                        .expected = expected,
                        .expected_size = expected_size,
                        .to_send = to_send};
    // The first form takes a copy of host memory as the inputs left it; the last, host memory
    // itself.
    for (const OutputForm form : {OutputForm::Complete, OutputForm::CoordinatorAndSource}) {
        if (form == OutputForm::Complete) {
            machine.host = inputs_done;
        } else {
            machine.host = std::exchange(inputs_done, PagedBytes{});
        }
        if (auto ran = run_output_form(machine, run, form, result); !ran) {
            return ran;
        }
        if (!stray) {
            stray = machine.stray;
        }
        if (!overwrite) {
            overwrite = machine.overwrite;
        }
    }
    result.first_stray = stray;
    result.first_overwrite = overwrite;
    return {};
}

std::expected<Verification, VerifyError> run_layout(const morv_runtime::ExecutableGraph& graph,
                                                    const HostLayout& layout,
                                                    const ExchangePrograms& programs,
                                                    const ProgramPlacement& placement,
                                                    std::uint64_t seed) {
    if (programs.inputs.size() != layout.inputs.size()
        || programs.outputs.size() != layout.outputs.size()
        || programs.coordinators.size() != layout.outputs.size()
        || programs.sources.size() != layout.outputs.size()) {
        return std::unexpected(VerifyError{Error::fixed(PROGRAMS_MISMATCH), std::nullopt});
    }
    const auto ranges = stream_ranges(graph);
    if (!ranges) {
        return std::unexpected(VerifyError{ranges.error(), std::nullopt});
    }
    SeededBytes random(seed);
    Verification result{.inputs = {},
                        .outputs = {},
                        .output_pairs = {},
                        .command_word = 0,
                        .command_word_found = 0,
                        .first_stray = std::nullopt,
                        .first_overwrite = std::nullopt,
                        .bytes_checked = 0};
    // A graph that exchanges nothing with the host has no protocol to write through.
    if (layout.protocol.calls.empty() && layout.inputs.empty() && layout.outputs.empty()) {
        return result;
    }

    const std::uint64_t input_size = stream_bytes(ranges->input_ranges);
    PagedBytes input_stream(random.take_stream(input_size));
    // Its bytes are read three times: laid once where the bindings lie, then copied.
    for (std::size_t binding = 0; binding < graph.host_inputs.size(); ++binding) {
        for (const morv_package::RegionSlice& slice : graph.host_inputs[binding].slices) {
            input_stream.lay(ranges->input_ranges[binding].offset + slice.file_offset, slice.size);
        }
    }
    // The low 32 bits of the sequence's next value.
    result.command_word = static_cast<std::uint32_t>(random.next() & UINT32_MAX);
    Machine machine{.packet_address = placement.packet_address,
                    .tiles = {},
                    .host = {},
                    .host_size = morv_runtime::host_memory_size(layout.protocol),
                    .stray = std::nullopt,
                    .overwrite = std::nullopt,
                    .loaded = {}};
    if (auto written = write_paged_inputs(layout.protocol, input_stream, input_size,
                                          result.command_word, machine.host, machine.host_size);
        !written) {
        return std::unexpected(VerifyError{written.error(), std::nullopt});
    }

    if (auto ran = run_inputs(machine, graph, layout, programs, *ranges, input_stream, result);
        !ran) {
        return std::unexpected(ran.error());
    }
    // Checked: its pages make room for the output side's.
    input_stream = PagedBytes{};
    if (auto ran = run_outputs(machine, graph, layout, programs, *ranges, random, result); !ran) {
        return std::unexpected(ran.error());
    }
    return result;
}

} // namespace

std::expected<Verification, VerifyError> verify(const morv_runtime::ExecutableGraph& graph,
                                                std::uint64_t seed) {
    return verify(graph, ProgramPlacement{}, seed);
}

std::expected<Verification, VerifyError> verify(const morv_runtime::ExecutableGraph& graph,
                                                const ProgramPlacement& placement,
                                                std::uint64_t seed) {
    return verify(graph, placement, seed, VerifyProgressCallback{});
}

std::expected<Verification, VerifyError> verify(const morv_runtime::ExecutableGraph& graph,
                                                const ProgramPlacement& placement,
                                                std::uint64_t seed,
                                                const VerifyProgressCallback& progress) {
    const auto tell = [&](VerifyStep step, std::size_t transfers) {
        if (progress) {
            progress(VerifyProgress{.step = step, .transfers = transfers});
        }
    };
    tell(VerifyStep::LayOut, 0);
    auto layout = morv_runtime::lay_out_host(graph);
    if (!layout) {
        const Error error = layout.error().error;
        return std::unexpected(VerifyError{
            .cause = error, .program = std::nullopt, .layout = std::move(layout.error())});
    }
    const std::size_t transfers = layout->inputs.size() + layout->outputs.size();
    tell(VerifyStep::Assemble, transfers);
    auto programs = assemble_exchange_programs(*layout, placement);
    if (!programs) {
        ProgramDiagnosis refused = std::move(programs.error());
        name_origin(graph, *layout, refused);
        const Error error = refused.error.value_or(Error::fixed(PROGRAMS_MISMATCH));
        return std::unexpected(VerifyError{error, std::move(refused)});
    }
    tell(VerifyStep::Run, transfers);
    return verify(graph, *layout, *programs, placement, seed);
}

std::expected<Verification, VerifyError> verify(const morv_runtime::ExecutableGraph& graph,
                                                const HostLayout& layout,
                                                const ExchangePrograms& programs,
                                                std::uint64_t seed) {
    return verify(graph, layout, programs, ProgramPlacement{}, seed);
}

std::expected<Verification, VerifyError>
verify(const morv_runtime::ExecutableGraph& graph, const HostLayout& layout,
       const ExchangePrograms& programs, const ProgramPlacement& placement, std::uint64_t seed) {
    auto result = run_layout(graph, layout, programs, placement, seed);
    if (result) {
        return result;
    }
    // A program that could not run: name the binding and slice its transfer carries.
    if (std::optional<ProgramDiagnosis>& place = result.error().program; place.has_value()) {
        name_origin(graph, layout, *place);
    }
    return result;
}

} // namespace morv_model
