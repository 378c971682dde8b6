// SPDX-License-Identifier: Apache-2.0
// Reading a graph description: one binding of 10,000 and of 100,000 slices, and the same 100,000
// slices spread one to a binding. Time per slice that stays the same from 10,000 to 100,000 slices
// of one binding, and beside the spread graph, shows that reading stays linear in the slices.

#include <morv/graph_json.hpp>
#include <morv/package/binding.hpp>
#include <morv/runtime/graph.hpp>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace morv_bench {
namespace {

// The description of `slices` slices of 64 bytes, `per_binding` to a binding.
std::string description(std::uint32_t slices, std::uint32_t per_binding) {
    morv_runtime::ExecutableGraph graph{};
    for (std::uint32_t slice = 0; slice < slices; ++slice) {
        if (slice % per_binding == 0) {
            graph.host_inputs.push_back(
                {.name = "input", .dtype = "u8", .shape = {}, .slices = {}});
        }
        graph.host_inputs.back().slices.push_back(
            {.tile = slice % 1024,
             .tile_address = 0x5'0000 + (64 * ((slice / 1024) % 256)),
             .file_offset = std::uint64_t{64} * (slice % per_binding),
             .size = 64});
    }
    return morv_graph_json::write_graph_json(graph);
}

void read_graph_json(benchmark::State& state, std::uint32_t per_binding) {
    const auto slices = static_cast<std::uint32_t>(state.range(0));
    const std::string text = description(slices, per_binding == 0 ? slices : per_binding);
    for (auto _ : state) {
        auto graph = morv_graph_json::read_graph_json(text);
        if (!graph) {
            state.SkipWithError("the description does not read");
            return;
        }
        benchmark::DoNotOptimize(graph);
    }
    state.SetItemsProcessed(state.iterations() * slices);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK_CAPTURE(read_graph_json, one_binding, 0)
    ->ArgName("slices")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read_graph_json, one_slice_a_binding, 1)
    ->ArgName("slices")
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace morv_bench
