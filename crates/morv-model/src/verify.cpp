// SPDX-License-Identifier: Apache-2.0
#include "binding_bytes.hpp"
#include "exchange_programs.hpp"
#include "machine.hpp"
#include "paged_bytes.hpp"
#include "paged_host_io.hpp"
#include "seeded_bytes.hpp"
#include "sides.hpp"

#include <morv/model/verify.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_memory.hpp>
#include <morv/runtime/host_program.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

namespace morv_model {
namespace {

using morv_runtime::Error;
using morv_runtime::ExecutableGraph;
using morv_runtime::HostLayout;
using morv_runtime::ProgramDiagnosis;
using morv_runtime::ProgramPlacement;

// Asks for the input ranges first and stops at the first error, so a graph wrong on both sides
// reports the input one. The ranges stand in the order of the graph's bindings: `input_ranges[i]`
// belongs to `host_inputs[i]`, which the laying of the input stream relies on.
std::expected<Streams, Error> stream_ranges(const ExecutableGraph& graph) {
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

// Runs the programs of `layout` on the model and compares the bytes: the host writes the seeded
// input stream and command word, the input side runs, then the output side on seeded output
// bytes.
std::expected<Verification, VerifyError> run_programs_on_model(const ExecutableGraph& graph,
                                                               const HostLayout& layout,
                                                               const ExchangePrograms& programs,
                                                               const ProgramPlacement& placement,
                                                               std::uint64_t seed) {
    // Programs may come from the caller, so their counts are held against the layout before
    // anything runs. Each output transfer needs an entry in three lists: a layout with 2 inputs
    // and 3 outputs takes 2 input programs and 3 each of output programs, coordinators and
    // sources.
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
    // The one source of all the bytes, drawn in a fixed order: input stream, command word, output
    // bytes. Changing that order changes what a given seed writes. With 20 input bytes the stream
    // takes three values, the command word comes from the fourth and the output side starts at the
    // fifth.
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
        // The untouched result passes `all_arrived()`: its lists are empty, both command words are
        // 0 and neither a stray nor an overwrite is set. `bytes_checked` stays 0, which tells this
        // apart from a run that compared bytes.
        return result;
    }

    const std::uint64_t input_size = stream_bytes(ranges->input_ranges);
    PagedBytes input_stream(random.take_stream(input_size));
    // Its bytes are read three times: laid once where the bindings lie, then copied.
    for (std::size_t binding = 0; binding < graph.host_inputs.size(); ++binding) {
        for (const morv_package::RegionSlice& slice : graph.host_inputs[binding].slices) {
            // A slice's `file_offset` counts from the start of its binding, so the binding's place
            // in the stream is added: a slice at 256 in a binding that starts at 4096 is laid at
            // 4352.
            input_stream.lay(ranges->input_ranges[binding].offset + slice.file_offset, slice.size);
        }
    }
    // The low 32 bits of the sequence's next value.
    result.command_word = static_cast<std::uint32_t>(random.next() & UINT32_MAX);
    // One machine serves both sides, so the output side meets the memory that the input side left
    // behind.
    Machine machine{.memory = {.tiles = {},
                               .host = {},
                               .host_size = morv_runtime::host_memory_size(layout.protocol)},
                    .programs = ProgramAreas(placement.packet_address),
                    .landings = {}};
    // Must come before the input side runs, since that side is checked against these same stream
    // bytes and this command word.
    if (auto written =
            write_paged_inputs(layout.protocol, input_stream, input_size, result.command_word,
                               machine.memory.host, machine.memory.host_size);
        !written) {
        // No program has run yet, so the error names none.
        return std::unexpected(VerifyError{written.error(), std::nullopt});
    }

    // Holds references only: `ranges` and the caller's graph, layout and programs have to outlive
    // both sides.
    const Exchange exchange{
        .graph = graph, .layout = layout, .programs = programs, .streams = *ranges};
    if (auto ran = run_input_side(machine, exchange, input_stream, result); !ran) {
        // Drops the partly filled `result`; a diagnosis in the error gets its binding and slice
        // named in `verify_exchange`.
        return std::unexpected(ran.error());
    }
    // Checked: its pages make room for the output side's.
    input_stream = PagedBytes{};
    // `random` carries on from where the command word left it, and `result` gains the output
    // checks beside the input ones.
    if (auto ran = run_output_side(machine, exchange, random, result); !ran) {
        return std::unexpected(ran.error());
    }
    return result;
}

// Tells the callback, when it holds a target, each step as it starts.
struct Progress {
    const VerifyProgressCallback& callback;

    void tell(VerifyStep step, std::size_t transfers) const {
        // The `verify` overloads that take no progress argument pass an empty callback, which must
        // not be called.
        if (callback) {
            callback(VerifyProgress{.step = step, .transfers = transfers});
        }
    }
};

// Assembles every program of `layout` at `placement`, telling the step as it starts; a refusal
// names the binding and slice its transfer carries.
std::expected<ExchangePrograms, VerifyError> assemble_for(const ExecutableGraph& graph,
                                                          const HostLayout& layout,
                                                          const ProgramPlacement& placement,
                                                          const Progress& progress) {
    progress.tell(VerifyStep::Assemble, layout.inputs.size() + layout.outputs.size());
    auto programs = assemble_exchange_programs(layout, placement);
    if (!programs) {
        ProgramDiagnosis refused = std::move(programs.error());
        name_origin(graph, layout, refused);
        // Copied out before `refused` moves into the returned error. A diagnosis without an error
        // of its own falls back to the mismatch error.
        const Error error = refused.error.value_or(Error::fixed(PROGRAMS_MISMATCH));
        return std::unexpected(VerifyError{error, std::move(refused)});
    }
    return std::move(*programs);
}

// The one body of every verify: the given layout (or, with none given, the graph laid out) and
// the given programs (or those assembled from the layout) run on the model; a program that could
// not run named by the binding and slice its transfer carries.
std::expected<Verification, VerifyError>
verify_exchange(const ExecutableGraph& graph, const HostLayout* given_layout,
                const ExchangePrograms* given_programs, const ProgramPlacement& placement,
                std::uint64_t seed, const VerifyProgressCallback& callback) {
    const Progress progress{.callback = callback};
    // Owns the layout when none was given. It is declared at function scope because `layout`
    // refers into it until the run is over.
    std::optional<HostLayout> built_layout;
    if (given_layout == nullptr) {
        // The transfer count is 0 because there is no layout yet to count them from.
        progress.tell(VerifyStep::LayOut, 0);
        auto laid_out = morv_runtime::build_host_layout_diagnosed(graph);
        if (!laid_out) {
            // Copied first, as the diagnosis that holds it is then moved whole into the result.
            const Error error = laid_out.error().error;
            return std::unexpected(VerifyError{
                .cause = error, .program = std::nullopt, .layout = std::move(laid_out.error())});
        }
        built_layout = std::move(*laid_out);
    }
    const HostLayout& layout = built_layout ? *built_layout : *given_layout;
    std::optional<ExchangePrograms> built_programs;
    if (given_programs == nullptr) {
        auto assembled = assemble_for(graph, layout, placement, progress);
        if (!assembled) {
            return std::unexpected(std::move(assembled.error()));
        }
        built_programs = std::move(*assembled);
        // Told only when the programs were assembled here; the overloads that take programs pass
        // no callback that could hear it.
        progress.tell(VerifyStep::Run, layout.inputs.size() + layout.outputs.size());
    }
    const ExchangePrograms& programs = built_programs ? *built_programs : *given_programs;
    auto result = run_programs_on_model(graph, layout, programs, placement, seed);
    if (result) {
        return result;
    }
    // Refusals to assemble returned earlier with their origin already named, so this covers
    // failures of the run. An error without a program, such as a failed host write, passes through
    // unchanged.
    if (std::optional<ProgramDiagnosis>& place = result.error().program; place.has_value()) {
        name_origin(graph, layout, *place);
    }
    return result;
}

} // namespace

// Matching bytes alone are not enough: a single stray packet or overwrite on either side also
// makes this false. An empty list of checks passes.
bool Verification::all_arrived() const noexcept {
    const auto arrived = [](const BindingCheck& check) {
        return !check.first_mismatch;
    };
    return std::ranges::all_of(inputs, arrived) && std::ranges::all_of(outputs, arrived)
           && std::ranges::all_of(output_pairs, arrived) && command_word_found == command_word
           && !first_stray && !first_overwrite;
}

// Lays out the graph and assembles its programs at the default placement; the seed alone decides
// which bytes are sent.
std::expected<Verification, VerifyError> verify(const ExecutableGraph& graph, std::uint64_t seed) {
    return verify_exchange(graph, nullptr, nullptr, ProgramPlacement{}, seed,
                           VerifyProgressCallback{});
}

std::expected<Verification, VerifyError>
verify(const ExecutableGraph& graph, const ProgramPlacement& placement, std::uint64_t seed) {
    return verify_exchange(graph, nullptr, nullptr, placement, seed, VerifyProgressCallback{});
}

// A full run tells `progress` three steps: LayOut with 0 transfers, then Assemble and Run, each
// with the inputs and outputs of the layout added up. A failure ends the sequence early.
std::expected<Verification, VerifyError> verify(const ExecutableGraph& graph,
                                                const ProgramPlacement& placement,
                                                std::uint64_t seed,
                                                const VerifyProgressCallback& progress) {
    return verify_exchange(graph, nullptr, nullptr, placement, seed, progress);
}

// The layout is used as given, so `progress` hears Assemble first and never LayOut. `layout` is
// held by pointer for the length of the call.
std::expected<Verification, VerifyError>
verify(const ExecutableGraph& graph, const HostLayout& layout, const ProgramPlacement& placement,
       std::uint64_t seed, const VerifyProgressCallback& progress) {
    return verify_exchange(graph, &layout, nullptr, placement, seed, progress);
}

// Nothing is assembled here, so the placement serves only to set the machine's packet address:
// this overload suits programs assembled at the default placement.
std::expected<Verification, VerifyError> verify(const ExecutableGraph& graph,
                                                const HostLayout& layout,
                                                const ExchangePrograms& programs,
                                                std::uint64_t seed) {
    return verify_exchange(graph, &layout, &programs, ProgramPlacement{}, seed,
                           VerifyProgressCallback{});
}

// For programs assembled at another placement: pass the same one here, so that the machine's
// packet address agrees with theirs.
std::expected<Verification, VerifyError>
verify(const ExecutableGraph& graph, const HostLayout& layout, const ExchangePrograms& programs,
       const ProgramPlacement& placement, std::uint64_t seed) {
    return verify_exchange(graph, &layout, &programs, placement, seed, VerifyProgressCallback{});
}

} // namespace morv_model
