// SPDX-License-Identifier: Apache-2.0
#pragma once

// The `verify` command: the model runs every program of the graph's layout and checks that every
// byte arrived.

#include <morv/runtime/graph.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>

namespace morv_inspect {

// Prints, per binding and side, whether every byte arrived or the first that did not, then the
// command word and any packet that landed outside its transfer. Returns the exit status: 0 when
// everything arrived, 1 when the runtime refused the graph, a program could not be run or a byte
// did not arrive. `progress` (a terminal, or null) hears which stage the work is at.
[[nodiscard]] int verify_graph(std::ostream& out, std::ostream* progress,
                               const morv_runtime::ExecutableGraph& graph, std::uint64_t seed);

} // namespace morv_inspect
