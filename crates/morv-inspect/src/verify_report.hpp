// SPDX-License-Identifier: Apache-2.0
#pragma once

// The `verify` command: the model runs every program of the graph's layout and checks that every
// byte arrived.

#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_program.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace morv_inspect {

// What verify_graph prints.
enum class VerifyOutput : std::uint8_t {
    // The report, then the verdict line.
    Report,
    // The verdict line only.
    Verdict,
    // A document of the format "morv-inspect/verify", the verdict in it.
    Json,
};

// The verdict line of a graph that the layout builder refuses.
inline constexpr std::string_view REFUSED_VERDICT = "NOT verified: the graph is refused";

// Runs the programs of `layout`, which the graph's layout builder returned, at `placement` and
// prints, per binding and side, whether every byte arrived or the first that did not, then the
// command word, any packet that landed outside its transfer and any that landed on loaded packet
// words. A program that could not be assembled or run is named with its transfer, binding and
// slice. Ends with one verdict line: "verified: every byte arrived where the graph says (...)" with
// the bindings and bytes compared, or "NOT verified: " and what went wrong. Returns the exit
// status: 0 when everything arrived, 1 when the runtime refused the graph, a program could not be
// assembled or run or a byte did not arrive. `progress` (a terminal, or null) hears which stage the
// work is at.
[[nodiscard]] int verify_graph(std::ostream& out, std::ostream* progress,
                               const morv_runtime::ExecutableGraph& graph,
                               const morv_runtime::HostLayout& layout,
                               const morv_runtime::ProgramPlacement& placement, std::uint64_t seed,
                               VerifyOutput output = VerifyOutput::Report);

} // namespace morv_inspect
