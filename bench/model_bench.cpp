// verify on a large graph, in bytes verified per second, beside its bound: one memcpy of as many
// bytes as verify compares. 512 tiles, each with an 8 KiB input slice in the exchange window and a
// 16 KiB output slice at 0x60000, in bindings of 64 slices: 4 MiB of inputs and 8 MiB of outputs,
// checked once for the inputs and twice for the outputs (complete programs, then coordinator and
// source pairs), 20 MiB in all.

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

constexpr std::uint32_t TILES = 512;
constexpr std::uint32_t SLICES_PER_BINDING = 64;
constexpr std::uint32_t INPUT_BYTES = 8 * 1024;
constexpr std::uint32_t OUTPUT_BYTES = 16 * 1024;

std::vector<morv_package::Binding> bindings(std::uint32_t tile_address, std::uint32_t size) {
    std::vector<morv_package::Binding> list(TILES / SLICES_PER_BINDING);
    for (std::uint32_t tile = 0; tile < TILES; ++tile) {
        morv_package::Binding& binding = list[tile / SLICES_PER_BINDING];
        binding.slices.push_back({.tile = tile,
                                  .tile_address = tile_address,
                                  .file_offset = std::uint64_t{tile % SLICES_PER_BINDING} * size,
                                  .size = size});
    }
    return list;
}

const morv_runtime::ExecutableGraph& large_graph() {
    static const morv_runtime::ExecutableGraph graph = [] {
        morv_runtime::ExecutableGraph built{};
        built.host_inputs = bindings(0x5'0400, INPUT_BYTES);
        built.host_outputs = bindings(0x6'0000, OUTPUT_BYTES);
        return built;
    }();
    return graph;
}

void verify_large_graph(benchmark::State& state) {
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        auto verification = morv_model::verify(large_graph(), 1);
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
void copy_verified_bytes(benchmark::State& state) {
    const auto verification = morv_model::verify(large_graph(), 1);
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

BENCHMARK(verify_large_graph)->Name("model/verify")->Unit(benchmark::kMillisecond);
BENCHMARK(copy_verified_bytes)->Name("bound/model/verify")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace morv_bench
