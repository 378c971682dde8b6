// SPDX-License-Identifier: Apache-2.0
// verify on a large graph, in bytes verified per second, beside its bound: one memcpy of as many
// bytes as verify compares. 512 tiles, each with an 8 KiB input slice in the exchange window and a
// 16 KiB output slice at 0x60000, in bindings of 64 slices: 4 MiB of inputs and 8 MiB of outputs,
// checked once for the inputs and twice for the outputs (complete programs, then coordinator and
// source pairs), 20 MiB in all. `model/verify/10x` runs a graph ten times larger, 200 MiB in all:
// 4,096 tiles, the most that the tile numbers name, each with a 10 KiB input slice and a 20 KiB
// output slice; the time it takes beside model/verify's shows whether verify stays linear.

#include <morv/model/verify.hpp>
#include <morv/package/binding.hpp>
#include <morv/runtime/graph.hpp>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace morv_bench {
namespace {

constexpr std::uint32_t SLICES_PER_BINDING = 64;

// The graph's size: its tiles and each tile's slices.
struct Shape {
    std::uint32_t tiles;
    std::uint32_t input_bytes;
    std::uint32_t output_bytes;
};

constexpr Shape BASE{.tiles = 512, .input_bytes = 8 * 1024, .output_bytes = 16 * 1024};
constexpr Shape TENFOLD{.tiles = 4096, .input_bytes = 10 * 1024, .output_bytes = 20 * 1024};

std::vector<morv_package::Binding> bindings(std::uint32_t tiles, std::uint32_t tile_address,
                                            std::uint32_t size) {
    std::vector<morv_package::Binding> list(tiles / SLICES_PER_BINDING);
    for (std::uint32_t tile = 0; tile < tiles; ++tile) {
        morv_package::Binding& binding = list[tile / SLICES_PER_BINDING];
        binding.slices.push_back({.tile = tile,
                                  .tile_address = tile_address,
                                  .file_offset = std::uint64_t{tile % SLICES_PER_BINDING} * size,
                                  .size = size});
    }
    return list;
}

morv_runtime::ExecutableGraph graph_of(const Shape& shape) {
    morv_runtime::ExecutableGraph built{};
    built.host_inputs = bindings(shape.tiles, 0x5'0400, shape.input_bytes);
    built.host_outputs = bindings(shape.tiles, 0x6'0000, shape.output_bytes);
    return built;
}

// The graph of `scale` 1 (BASE) or 10 (TENFOLD), built once.
const morv_runtime::ExecutableGraph& large_graph(int scale) {
    static const morv_runtime::ExecutableGraph base = graph_of(BASE);
    static const morv_runtime::ExecutableGraph tenfold = graph_of(TENFOLD);
    return scale == 10 ? tenfold : base;
}

void verify_large_graph(benchmark::State& state, int scale) {
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        auto verification = morv_model::verify(large_graph(scale), 1);
        if (!verification || !verification->all_arrived()) {
            state.SkipWithError("the graph does not verify");
            return;
        }
        bytes = verification->bytes_checked;
        benchmark::DoNotOptimize(verification);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

// One memcpy of the bytes that verify checks.
void copy_verified_bytes(benchmark::State& state, int scale) {
    const auto verification = morv_model::verify(large_graph(scale), 1);
    if (!verification) {
        state.SkipWithError("the graph does not verify");
        return;
    }
    std::vector<std::byte> from(verification->bytes_checked, std::byte{1});
    std::vector<std::byte> to(verification->bytes_checked);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(from.size()));
}

BENCHMARK_CAPTURE(verify_large_graph, base, 1)->Name("model/verify")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copy_verified_bytes, base, 1)
    ->Name("bound/model/verify")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(verify_large_graph, tenfold, 10)
    ->Name("model/verify/10x")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copy_verified_bytes, tenfold, 10)
    ->Name("bound/model/verify/10x")
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace morv_bench
