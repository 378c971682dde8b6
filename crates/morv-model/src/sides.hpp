// SPDX-License-Identifier: Apache-2.0
#pragma once

// The two sides of a layout, each run on the machine and checked: the input side after the host
// wrote its streams, the output side on host memory as the inputs left it.

#include "machine.hpp"
#include "paged_bytes.hpp"
#include "seeded_bytes.hpp"

#include <morv/model/verify.hpp>
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_memory.hpp>

#include <expected>
#include <vector>

namespace morv_model {

// Where each binding lies in its side's stream.
struct Streams {
    std::vector<morv_runtime::StreamRange> input_ranges;
    std::vector<morv_runtime::StreamRange> output_ranges;
};

// What both sides read: the graph, its layout and programs, and the streams.
struct Exchange {
    const morv_runtime::ExecutableGraph& graph;
    const morv_runtime::HostLayout& layout;
    const ExchangePrograms& programs;
    const Streams& streams;
};

// The input side: the complements of the input bytes and the command word where they must
// arrive, every input program laid and then run, every input binding and the command word
// checked into `result`.
[[nodiscard]] std::expected<void, VerifyError> run_input_side(Machine& machine,
                                                              const Exchange& exchange,
                                                              const PagedBytes& input_stream,
                                                              Verification& result);

// The output side: the output bytes, drawn from `random`, placed on their tiles, then for each
// form every output program laid and run and every output binding read back and checked into
// `result`, with the first stray packet and overwrite of both sides.
[[nodiscard]] std::expected<void, VerifyError> run_output_side(Machine& machine,
                                                               const Exchange& exchange,
                                                               SeededBytes& random,
                                                               Verification& result);

} // namespace morv_model
