// SPDX-License-Identifier: Apache-2.0
#include "binding_bytes.hpp"
#include "byte_compare.hpp"
#include "machine.hpp"
#include "paged_bytes.hpp"
#include "paged_host_io.hpp"
#include "seeded_bytes.hpp"
#include "sides.hpp"

#include <morv/exchange/packet_rules.hpp>
#include <morv/model/verify.hpp>
#include <morv/package/binding.hpp>
#include <morv/package/host_exchange.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_memory.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>
#include <morv/runtime/layout_check.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morv_model {

using morv_exchange::TileToHostProgram;
using morv_runtime::HostDirection;
using morv_runtime::HostLayout;
using morv_runtime::HostProgramRole;
using morv_runtime::HostTransfer;
using morv_runtime::StreamRange;

namespace {

// Writes ~expected into host memory wherever the output slices will read it: a byte that no
// write packet delivers then never passes for one that arrived. Slices that do not fit are left
// to read_host_outputs to refuse.
void poison_output_slices(Memories& memory, const morv_package::HostExchange& protocol,
                          const PagedBytes& expected, std::uint64_t expected_size) {
    const std::uint64_t memory_size = memory.host_size;
    for (const morv_package::HostSlice& slice : protocol.calls.front().outputs) {
        const std::optional<std::uint64_t> offset = morv_runtime::host_slice_offset(slice);
        if (slice.page_offset > morv_exchange::HOST_PAGE_BYTES || !offset || *offset > memory_size
            || slice.size > memory_size - *offset || slice.file_offset > expected_size
            || slice.size > expected_size - slice.file_offset) {
            continue;
        }
        std::uint64_t from = slice.file_offset;
        memory.host.overwrite(*offset, slice.size, [&](std::span<std::byte> piece) {
            expected.read(from, piece);
            complement(piece);
            from += piece.size();
        });
    }
}

// What a ToHost transfer must send: its tile bytes before any output program was laid. Where an
// output slice's tile bytes hold them, they are in the expected stream already, at `expected_at`;
// otherwise `copy` holds them.
struct ToSend {
    std::optional<std::uint64_t> expected_at;
    std::unique_ptr<std::byte[]> copy;
};

// Whether no two slices of `bindings` share bytes of their stream.
bool stream_slices_apart(std::span<const morv_package::Binding> bindings,
                         std::span<const StreamRange> ranges) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (std::size_t binding = 0; binding < bindings.size(); ++binding) {
        for (const morv_package::RegionSlice& slice : bindings[binding].slices) {
            if (slice.size != 0) {
                // Within the stream, whose size fits in 64 bits.
                const std::uint64_t start = ranges[binding].offset + slice.file_offset;
                spans.emplace_back(start, start + slice.size);
            }
        }
    }
    std::ranges::sort(spans);
    return std::ranges::adjacent_find(
               spans,
               [](const auto& first, const auto& second) { return second.first < first.second; })
           == spans.end();
}

// The first byte of output transfer `index` that did not reach host memory, checked right after
// the transfer ran, against what it had to send.
std::optional<ByteMismatch> first_unsent(const Exchange& exchange, const Memories& memory,
                                         std::size_t index, const PagedBytes& expected,
                                         const ToSend& to_send) {
    const HostTransfer& transfer = exchange.layout.outputs[index];
    if (transfer.direction != HostDirection::ToHost) {
        return std::nullopt;
    }
    const std::uint64_t memory_size = memory.host_size;
    if (transfer.host_offset > memory_size || transfer.bytes > memory_size - transfer.host_offset) {
        return std::nullopt; // read_host_outputs refuses such a layout
    }
    std::optional<std::size_t> differ;
    if (to_send.expected_at) {
        const std::uint64_t at = first_difference(expected, *to_send.expected_at, memory.host,
                                                  transfer.host_offset, transfer.bytes);
        if (at != transfer.bytes) {
            differ = at; // below the transfer's bytes
        }
    } else {
        const std::span<const std::byte> bytes(to_send.copy.get(), transfer.bytes);
        std::size_t done = 0;
        memory.host.visit(transfer.host_offset, bytes.size(),
                          [&](std::span<const std::byte> piece) {
                              if (!differ) {
                                  const std::size_t at =
                                      first_difference(bytes.subspan(done, piece.size()), piece);
                                  if (at != piece.size()) {
                                      differ = done + at;
                                  }
                              }
                              done += piece.size();
                          });
    }
    if (!differ) {
        return std::nullopt;
    }
    const auto origin =
        morv_runtime::locate_transfer(exchange.graph, exchange.layout, Side::Output, index);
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
        .expected = std::to_integer<std::uint8_t>(to_send.expected_at
                                                      ? expected.at(*to_send.expected_at + offset)
                                                      : to_send.copy[*differ]),
        .found = std::to_integer<std::uint8_t>(memory.host.at(transfer.host_offset + offset))};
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

// What every form of the output side reads beside the exchange: the bytes the host must read
// back and what each ToHost transfer must send (nothing for another).
struct OutputBytes {
    const PagedBytes& expected;
    std::uint64_t expected_size;
    std::span<const ToSend> to_send;
};

// One form of the output side on host memory as the inputs left it: every output program laid
// and run, every output binding read back and checked into `result`.
std::expected<void, VerifyError> run_output_form(Machine& machine, const Exchange& exchange,
                                                 const OutputBytes& bytes, OutputForm form,
                                                 Verification& result) {
    const HostLayout& layout = exchange.layout;
    const ExchangePrograms& programs = exchange.programs;
    PagedBytes output_stream;
    machine.start_side();
    for (std::size_t index = 0; index < layout.outputs.size(); ++index) {
        const std::uint16_t tile = layout.outputs[index].physical_tile;
        if (form == OutputForm::Complete || !programs.coordinators[index]
            || !programs.sources[index]) {
            machine.lay(programs.outputs[index], tile);
        } else {
            machine.lay(*programs.coordinators[index], tile);
            machine.lay(*programs.sources[index], tile);
        }
    }
    if (!layout.protocol.calls.empty()) {
        poison_output_slices(machine.memory, layout.protocol, bytes.expected, bytes.expected_size);
    }
    std::optional<ByteMismatch> unsent;
    for (std::size_t index = 0; index < layout.outputs.size(); ++index) {
        if (auto ran = run_output(machine, programs, layout.outputs[index], index, form); !ran) {
            return std::unexpected(ran.error());
        }
        if (!unsent) {
            unsent =
                first_unsent(exchange, machine.memory, index, bytes.expected, bytes.to_send[index]);
        }
    }
    if (auto read =
            read_paged_outputs(layout.protocol, machine.memory.host, machine.memory.host_size,
                               output_stream, bytes.expected_size);
        !read) {
        return std::unexpected(VerifyError{read.error(), std::nullopt});
    }
    auto checks = check_bindings(
        exchange.graph.host_outputs, exchange.streams.output_ranges, bytes.expected,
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

} // namespace

std::expected<void, VerifyError> run_output_side(Machine& machine, const Exchange& exchange,
                                                 SeededBytes& random, Verification& result) {
    const morv_runtime::ExecutableGraph& graph = exchange.graph;
    const HostLayout& layout = exchange.layout;
    const std::vector<StreamRange>& ranges = exchange.streams.output_ranges;
    std::unordered_map<std::uint16_t, PagedBytes>& tiles = machine.memory.tiles;
    const std::uint64_t expected_size = stream_bytes(ranges);
    PagedBytes expected(random.take_stream(expected_size));
    if (auto placed = place_slices(tiles, graph.host_outputs, ranges, expected, false); !placed) {
        return std::unexpected(VerifyError{placed.error(), std::nullopt});
    }
    // What the host must read back is what the tiles hold: where output slices share tile bytes,
    // the later slice's bytes are there for both.
    for (std::size_t binding = 0; binding < graph.host_outputs.size(); ++binding) {
        for (const morv_package::RegionSlice& slice : graph.host_outputs[binding].slices) {
            // Every slice's tile narrowed when it was placed.
            PagedBytes::copy(tiles[static_cast<std::uint16_t>(slice.tile)], slice.tile_address,
                             expected, ranges[binding].offset + slice.file_offset, slice.size);
        }
    }
    // What each ToHost transfer must send: its tile bytes before any output program was laid.
    // Checked right after the transfer ran, so a slice whose host bytes a later slice writes again
    // still has to arrive itself. The transfers cut the slices in order, so the slice that holds
    // a transfer's tile bytes is most often the one that held the last transfer's, or the next.
    // A slice's tile bytes are its expected bytes only where no later slice's were copied over
    // them in the expected stream.
    const bool apart = stream_slices_apart(graph.host_outputs, ranges);
    std::vector<ToSend> to_send(layout.outputs.size());
    std::size_t binding = 0;
    std::size_t slice = 0;
    // The output slice (binding, slice) when it is one and holds the tile bytes of `transfer`.
    const auto holds = [&](std::size_t in, std::size_t at, const HostTransfer& transfer) {
        if (!apart || in >= graph.host_outputs.size()
            || at >= graph.host_outputs[in].slices.size()) {
            return false;
        }
        const morv_package::RegionSlice& held = graph.host_outputs[in].slices[at];
        return held.tile == transfer.physical_tile && transfer.tile_address >= held.tile_address
               && transfer.bytes <= held.size
               && transfer.tile_address - held.tile_address <= held.size - transfer.bytes;
    };
    for (std::size_t index = 0; index < layout.outputs.size(); ++index) {
        const HostTransfer& transfer = layout.outputs[index];
        if (transfer.direction != HostDirection::ToHost) {
            continue;
        }
        std::size_t next_binding = binding;
        std::size_t next_slice = slice + 1;
        if (binding < graph.host_outputs.size()
            && next_slice >= graph.host_outputs[binding].slices.size()) {
            ++next_binding;
            next_slice = 0;
        }
        if (!holds(binding, slice, transfer) && holds(next_binding, next_slice, transfer)) {
            binding = next_binding;
            slice = next_slice;
        }
        if (holds(binding, slice, transfer)) {
            const morv_package::RegionSlice& held = graph.host_outputs[binding].slices[slice];
            to_send[index].expected_at = ranges[binding].offset + held.file_offset
                                         + (transfer.tile_address - held.tile_address);
            continue;
        }
        // Read in whole, so not cleared first.
        to_send[index].copy = std::make_unique_for_overwrite<std::byte[]>(transfer.bytes);
        tiles[transfer.physical_tile].read(
            transfer.tile_address, std::span<std::byte>(to_send[index].copy.get(), transfer.bytes));
    }
    PagedBytes inputs_done = std::move(machine.memory.host);
    // The input side's findings come first.
    Landings landings = machine.landings;
    const OutputBytes bytes{
        .expected = expected, .expected_size = expected_size, .to_send = to_send};
    // The first form takes a copy of host memory as the inputs left it; the last, host memory
    // itself.
    for (const OutputForm form : {OutputForm::Complete, OutputForm::CoordinatorAndSource}) {
        if (form == OutputForm::Complete) {
            machine.memory.host = inputs_done;
        } else {
            machine.memory.host = std::exchange(inputs_done, PagedBytes{});
        }
        if (auto ran = run_output_form(machine, exchange, bytes, form, result); !ran) {
            return ran;
        }
        landings.keep_first(machine.landings);
    }
    result.first_stray = landings.stray;
    result.first_overwrite = landings.overwrite;
    return {};
}

} // namespace morv_model
