// SPDX-License-Identifier: Apache-2.0
#pragma once

// The graph that the layout tests lay out: the given host bindings on a schedule of 1472 tiles,
// with one empty exchange phase when `with_phases`, and nothing else.

#include <morv/compiler/schedule.hpp>
#include <morv/package/binding.hpp>
#include <morv/runtime/graph.hpp>

#include <utility>
#include <vector>

namespace morv_runtime {

inline ExecutableGraph graph(std::vector<morv_package::Binding> host_inputs,
                             std::vector<morv_package::Binding> host_outputs,
                             bool with_phases = false) {
    std::vector<morv_compiler::Phase> phases;
    if (with_phases) {
        phases.emplace_back(morv_compiler::Exchange{.transfers = {}});
    }
    return {.schedule = {.layouts = {},
                         .phases = std::move(phases),
                         .allocations = {},
                         .tile_count = 1472,
                         .peak_sram = {}},
            .initial_buffers = {},
            .outputs = {},
            .host_inputs = std::move(host_inputs),
            .host_outputs = std::move(host_outputs)};
}

} // namespace morv_runtime
