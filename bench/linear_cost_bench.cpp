// SPDX-License-Identifier: Apache-2.0
// Reading a graph description, and the library calls that morv-inspect's layout, check and verify
// make, on the graphs of bench/linear_cost.py: N slices of 32 bytes, N - N/2 inputs and N/2
// outputs, in one binding a side (`one`) or one to a binding (`many`), from 1,000 to 1,000,000.
// Each reports `per_slice`, its time per slice, which stays the same across the sizes when the
// step costs the same for every slice.

#include <morv/graph_json.hpp>
#include <morv/model/verify.hpp>
#include <morv/package/binding.hpp>
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/layout_check.hpp>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace morv_bench {
namespace {

enum class Shape : bool { OneBinding, ManyBindings };

constexpr std::uint32_t SLICE_BYTES = 32;
// A side's slices per tile: every size has the same, as in bench/linear_cost.py.
constexpr std::uint32_t TILE_SLICES = 256;

// `count` slices of one side from `base` on each tile, in the bindings `shape` says.
std::vector<morv_package::Binding> side(Shape shape, const std::string& name, std::uint32_t count,
                                        std::uint32_t base) {
    std::vector<morv_package::Binding> bindings;
    const std::uint32_t tiles = (count + TILE_SLICES - 1) / TILE_SLICES;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (shape == Shape::ManyBindings || i == 0) {
            const bool one = shape == Shape::OneBinding;
            bindings.push_back({.name = one ? name : name + std::to_string(i),
                                .dtype = "u8",
                                .shape = {one ? count * SLICE_BYTES : SLICE_BYTES},
                                .slices = {}});
        }
        bindings.back().slices.push_back(
            {.tile = i % tiles,
             .tile_address = base + (SLICE_BYTES * (i / tiles)),
             .file_offset = shape == Shape::OneBinding ? std::uint64_t{SLICE_BYTES} * i : 0,
             .size = SLICE_BYTES});
    }
    return bindings;
}

// A graph of `slices` slices, its description and its layout.
struct Fixture {
    Shape shape;
    std::uint32_t slices;
    morv_runtime::ExecutableGraph graph;
    std::string description;
    morv_runtime::HostLayout layout;
};

// The fixture of the shape and size, kept from the last call: the benchmarks of one size run one
// after the other, and a graph of a million bindings takes seconds to make.
const Fixture* fixture(Shape shape, std::uint32_t slices) {
    static std::unique_ptr<Fixture> kept;
    if (kept && kept->shape == shape && kept->slices == slices) {
        return kept.get();
    }
    kept.reset();
    auto made = std::make_unique<Fixture>();
    made->shape = shape;
    made->slices = slices;
    made->graph.host_inputs = side(shape, "in", slices - (slices / 2), 0x5'0800);
    made->graph.host_outputs = side(shape, "out", slices / 2, 0x6'0000);
    made->description = morv_graph_json::write_graph_json(made->graph);
    auto layout = morv_runtime::build_host_layout(made->graph);
    if (!layout) {
        return nullptr;
    }
    made->layout = std::move(*layout);
    kept = std::move(made);
    return kept.get();
}

template <typename Step>
void per_slice(benchmark::State& state, Shape shape, Step step) {
    const auto slices = static_cast<std::uint32_t>(state.range(0));
    const Fixture* const made = fixture(shape, slices);
    if (made == nullptr) {
        state.SkipWithError("the graph does not lay out");
        return;
    }
    for (auto _ : state) {
        if (!step(*made)) {
            state.SkipWithError("the step fails on the graph");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * slices);
    state.counters["per_slice"] = benchmark::Counter(
        slices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void linear_read(benchmark::State& state, Shape shape) {
    per_slice(state, shape, [](const Fixture& made) {
        auto graph = morv_graph_json::read_graph_json(made.description);
        benchmark::DoNotOptimize(graph);
        return graph.has_value();
    });
}

void linear_lay_out(benchmark::State& state, Shape shape) {
    per_slice(state, shape, [](const Fixture& made) {
        auto laid_out = morv_runtime::build_host_layout_with_bindings_diagnosed(made.graph);
        benchmark::DoNotOptimize(laid_out);
        return laid_out.has_value();
    });
}

void linear_check(benchmark::State& state, Shape shape) {
    per_slice(state, shape, [](const Fixture& made) {
        auto checked = morv_runtime::check_host_layout(made.graph, made.layout,
                                                       morv_runtime::ProgramPlacement{});
        benchmark::DoNotOptimize(checked);
        return checked.has_value() && checked->findings.empty();
    });
}

void linear_verify(benchmark::State& state, Shape shape) {
    per_slice(state, shape, [](const Fixture& made) {
        auto verification = morv_model::verify(made.graph, morv_runtime::ProgramPlacement{}, 1);
        benchmark::DoNotOptimize(verification);
        return verification.has_value() && verification->all_arrived();
    });
}

using Step = void (*)(benchmark::State&, Shape);

// Every step at one size before the next size, so that each graph is made once.
const bool REGISTERED = [] {
    const struct {
        const char* name;
        Step step;
    } steps[] = {{.name = "linear_read", .step = linear_read},
                 {.name = "linear_lay_out", .step = linear_lay_out},
                 {.name = "linear_check", .step = linear_check},
                 {.name = "linear_verify", .step = linear_verify}};
    for (const std::int64_t slices : {1'000, 10'000, 100'000, 1'000'000}) {
        for (const Shape shape : {Shape::OneBinding, Shape::ManyBindings}) {
            for (const auto& [name, step] : steps) {
                const std::string full =
                    std::string(name) + (shape == Shape::OneBinding ? "/one" : "/many");
                benchmark::RegisterBenchmark(
                    full.c_str(), [step, shape](benchmark::State& state) { step(state, shape); })
                    ->ArgName("slices")
                    ->Arg(slices)
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    return true;
}();

} // namespace
} // namespace morv_bench
