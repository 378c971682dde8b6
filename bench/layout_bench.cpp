// SPDX-License-Identifier: Apache-2.0
// The host layout builder on graphs from one binding and one slice up to 10,000 bindings and
// 1,000,000 slices over 1472 tiles, beside its bound: a loop that writes the layout's records (its
// transfers, host slices, pages and attach order) into fresh lists reserved as the builder
// reserves them, and lays out nothing.

#include "allocation_report.hpp"

#include <morv/exchange/packet_rules.hpp>
#include <morv/package/binding.hpp>
#include <morv/package/host_exchange.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/layout_check.hpp>

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace morv_bench {
namespace {

using morv_exchange::HOST_EXCHANGE_WINDOW_BASE;
using morv_exchange::HOST_EXCHANGE_WINDOW_END;
using morv_exchange::HOST_PACKET_ALIGNMENT;
using morv_package::Binding;
using morv_package::HostSlice;
using morv_package::RegionSlice;
using morv_runtime::ExecutableGraph;
using morv_runtime::HostDirection;
using morv_runtime::HostLayout;
using morv_runtime::HostTransfer;

constexpr std::uint32_t TILE_COUNT = 1472;

// Slice sizes, taken in turn: 64 to 2048 bytes, multiples of 32, 390.4 bytes on average. A
// million slices on one side fill about 373 MiB: the command page that follows the data pages
// must stay below 512 MiB, the highest host offset that a command read's short packet can name.
constexpr std::array<std::uint32_t, 10> SLICE_SIZES{64, 96, 256, 512, 160, 320, 64, 2048, 128, 256};

enum class Sides : std::uint8_t { Inputs, Outputs, Both };

// Where slice `index` of a side lies in tile memory. An input slice must lie in the exchange
// window, which host-to-tile headers name; an output slice may lie anywhere, at a multiple of 4.
std::uint32_t tile_address(bool input, std::size_t index, std::uint32_t size) {
    if (input) {
        const std::size_t units =
            ((HOST_EXCHANGE_WINDOW_END - HOST_EXCHANGE_WINDOW_BASE - size) / HOST_PACKET_ALIGNMENT)
            + 1;
        // below the window's 512 units, so it narrows
        return HOST_EXCHANGE_WINDOW_BASE
               + (HOST_PACKET_ALIGNMENT * static_cast<std::uint32_t>(index * 97 % units));
    }
    return 4 * static_cast<std::uint32_t>(index * 7919 % 0x4'0000); // below 2^18, so it narrows
}

// `binding_count` bindings sharing `slice_count` slices, each binding's slices laid end to end in
// its image, slice after slice on the next of the 1472 tiles.
std::vector<Binding> bindings(std::size_t binding_count, std::size_t slice_count, bool input) {
    std::vector<Binding> list(binding_count);
    std::size_t index = 0;
    for (std::size_t binding = 0; binding < binding_count; ++binding) {
        const std::size_t count =
            (slice_count / binding_count) + (binding < slice_count % binding_count ? 1 : 0);
        std::vector<RegionSlice>& slices = list[binding].slices;
        slices.reserve(count);
        std::uint64_t file_offset = 0;
        for (std::size_t slice = 0; slice < count; ++slice, ++index) {
            const std::uint32_t size = SLICE_SIZES[index % SLICE_SIZES.size()];
            slices.push_back({.tile = static_cast<std::uint32_t>(index % TILE_COUNT),
                              .tile_address = tile_address(input, index, size),
                              .file_offset = file_offset,
                              .size = size});
            file_offset += size;
        }
    }
    return list;
}

ExecutableGraph graph(Sides sides, std::size_t binding_count, std::size_t slice_count) {
    ExecutableGraph graph{};
    graph.schedule.phases.resize(1);
    switch (sides) {
    case Sides::Inputs:
        graph.host_inputs = bindings(binding_count, slice_count, true);
        break;
    case Sides::Outputs:
        graph.host_outputs = bindings(binding_count, slice_count, false);
        break;
    case Sides::Both:
        graph.host_inputs = bindings(binding_count / 2, slice_count / 2, true);
        graph.host_outputs =
            bindings(binding_count - (binding_count / 2), slice_count - (slice_count / 2), false);
        break;
    }
    return graph;
}

// Building a graph of a million slices takes longer than laying it out, and the library runs each
// benchmark several times to settle its iteration count: keep the last graph.
const ExecutableGraph& cached_graph(Sides sides, std::size_t binding_count,
                                    std::size_t slice_count) {
    struct Key {
        Sides sides;
        std::size_t binding_count;
        std::size_t slice_count;

        bool operator==(const Key&) const = default;
    };

    static Key key{};
    static ExecutableGraph cached{};
    const Key wanted{.sides = sides, .binding_count = binding_count, .slice_count = slice_count};
    if (!(key == wanted) || (cached.host_inputs.empty() && cached.host_outputs.empty())) {
        cached = graph(sides, binding_count, slice_count);
        key = wanted;
    }
    return cached;
}

std::size_t transfer_count(const HostLayout& layout) {
    return layout.inputs.size() + layout.outputs.size();
}

void report_layout(benchmark::State& state, std::size_t slice_count, const HostLayout& layout) {
    const auto iterations = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(slice_count));
    state.counters["transfers/s"] = benchmark::Counter(
        iterations * static_cast<double>(transfer_count(layout)), benchmark::Counter::kIsRate);
    state.counters["slices"] = static_cast<double>(slice_count);
    state.counters["transfers"] = static_cast<double>(transfer_count(layout));
    const morv_package::HostCall& call = layout.protocol.calls.front();
    state.counters["host_slices"] = static_cast<double>(call.inputs.size() + call.outputs.size());
}

std::size_t slice_count_argument(const benchmark::State& state) {
    return static_cast<std::size_t>(state.range(1));
}

// The graph of the benchmark's arguments: bindings, then slices.
const ExecutableGraph& benchmark_graph(const benchmark::State& state, Sides sides) {
    return cached_graph(sides, static_cast<std::size_t>(state.range(0)),
                        slice_count_argument(state));
}

// The layout of the graph, built once before the timing; the benchmark is skipped when the graph
// has none.
std::expected<HostLayout, morv_runtime::Error> probe_layout(benchmark::State& state,
                                                            const ExecutableGraph& graph) {
    auto probe = morv_runtime::build_host_layout(graph);
    if (!probe) {
        state.SkipWithError(probe.error().message().c_str());
    }
    return probe;
}

void lay_out(benchmark::State& state, Sides sides) {
    const std::size_t slice_count = slice_count_argument(state);
    const ExecutableGraph& graph = benchmark_graph(state, sides);
    const auto probe = probe_layout(state, graph);
    if (!probe) {
        return;
    }
    const AllocationCount allocations;
    for (auto _ : state) {
        auto layout = morv_runtime::build_host_layout(graph);
        benchmark::DoNotOptimize(layout);
    }
    report_allocations(state, allocations);
    report_layout(state, slice_count, *probe);
}

// The layout's records with fields that advance as a layout's do, written into fresh lists: the
// output transfers, host slices, pages and attach order reserved in full as the builder reserves
// them, the input transfers grown as the builder grows them.
[[gnu::noinline]] HostLayout write_layout_records(const HostLayout& shape) {
    const morv_package::HostCall& call = shape.protocol.calls.front();
    constexpr std::uint32_t record_bytes = 256;
    auto write_transfers = [](std::vector<HostTransfer>& transfers, std::size_t count,
                              HostDirection direction) {
        std::uint32_t offset = 0;
        for (std::size_t index = 0; index < count; ++index) {
            transfers.push_back({.direction = direction,
                                 .physical_tile = static_cast<std::uint16_t>(offset),
                                 .tile_address = offset,
                                 .host_offset = offset,
                                 .bytes = record_bytes});
            offset += record_bytes;
        }
    };
    auto write_slices = [](std::vector<HostSlice>& slices, std::size_t count) {
        std::uint64_t offset = 0;
        for (std::size_t index = 0; index < count; ++index) {
            slices.push_back({.page = static_cast<std::uint32_t>(index),
                              .page_offset = offset % morv_exchange::HOST_PAGE_BYTES,
                              .file_offset = offset,
                              .size = record_bytes});
            offset += record_bytes;
        }
    };

    HostLayout layout{};
    write_transfers(layout.inputs, shape.inputs.size(), HostDirection::ToTile);
    layout.outputs.reserve(shape.outputs.size());
    write_transfers(layout.outputs, shape.outputs.size(), HostDirection::ToHost);
    std::vector<HostSlice> input_slices;
    input_slices.reserve(call.inputs.size());
    write_slices(input_slices, call.inputs.size());
    std::vector<HostSlice> output_slices;
    output_slices.reserve(call.outputs.size());
    write_slices(output_slices, call.outputs.size());

    morv_package::HostExchange& protocol = layout.protocol;
    const std::size_t page_count = shape.protocol.pages.size();
    protocol.pages.reserve(page_count);
    protocol.attach_order.reserve(page_count);
    for (std::size_t index = 0; index < page_count; ++index) {
        const auto page = static_cast<std::uint32_t>(index); // pages are numbered in 32 bits
        protocol.pages.push_back({.index = page, .size = morv_exchange::HOST_PAGE_BYTES});
        protocol.attach_order.push_back(page);
    }
    protocol.calls.push_back({.name = call.name,
                              .command = call.command,
                              .phases = call.phases,
                              .inputs = std::move(input_slices),
                              .outputs = std::move(output_slices)});
    return layout;
}

void write_layout(benchmark::State& state, Sides sides) {
    const std::size_t slice_count = slice_count_argument(state);
    const ExecutableGraph& graph = benchmark_graph(state, sides);
    const auto probe = probe_layout(state, graph);
    if (!probe) {
        return;
    }
    const AllocationCount allocations;
    for (auto _ : state) {
        auto layout = write_layout_records(*probe);
        benchmark::DoNotOptimize(layout);
    }
    report_allocations(state, allocations);
    report_layout(state, slice_count, *probe);
}

// The checker on the layout of the same graph. Its bound is the builder itself: the checker is to
// cost at most twice what laying the graph out does.
void check_layout(benchmark::State& state, Sides sides) {
    const std::size_t slice_count = slice_count_argument(state);
    const ExecutableGraph& graph = benchmark_graph(state, sides);
    const auto probe = probe_layout(state, graph);
    if (!probe) {
        return;
    }
    const morv_runtime::ProgramPlacement placement{};
    const auto findings = morv_runtime::check_host_layout(graph, *probe, placement);
    if (!findings) {
        state.SkipWithError(findings.error().message().c_str());
        return;
    }
    const AllocationCount allocations;
    for (auto _ : state) {
        auto check = morv_runtime::check_host_layout(graph, *probe, placement);
        benchmark::DoNotOptimize(check);
    }
    report_allocations(state, allocations);
    report_layout(state, slice_count, *probe);
    state.counters["findings"] = static_cast<double>(findings->findings.size());
}

// (bindings, slices): one binding of one slice, growing tenfold to 10,000 bindings of 100 slices,
// and 10,000 bindings of one slice each.
const std::vector<std::vector<std::int64_t>> GRAPH_SHAPES{
    {1, 1}, {10, 1'000}, {100, 10'000}, {1'000, 100'000}, {10'000, 1'000'000}, {10'000, 10'000}};

// Each graph laid out and then its bound, one after the other, so that the two run under the same
// conditions on a busy machine and share the cached graph.
[[maybe_unused]] const bool registered = [] {
    for (const auto& [name, sides] :
         {std::pair{"inputs", Sides::Inputs}, std::pair{"outputs", Sides::Outputs},
          std::pair{"both", Sides::Both}}) {
        for (const std::vector<std::int64_t>& shape : GRAPH_SHAPES) {
            // A graph with both sides needs a binding on each.
            if (sides == Sides::Both && shape[0] < 2) {
                continue;
            }
            const std::string benchmark_name = std::string("build_host_layout/") + name;
            using Run = void (*)(benchmark::State&, Sides);
            for (const auto& [prefix, run] :
                 {std::pair<std::string, Run>{"", lay_out},
                  std::pair<std::string, Run>{"bound/", write_layout}}) {
                benchmark::RegisterBenchmark((prefix + benchmark_name).c_str(), run, sides)
                    ->ArgNames({"bindings", "slices"})
                    ->Args(shape)
                    ->Unit(benchmark::kMicrosecond);
            }
            const std::string check_name = std::string("check_host_layout/") + name;
            benchmark::RegisterBenchmark(check_name.c_str(), check_layout, sides)
                ->ArgNames({"bindings", "slices"})
                ->Args(shape)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("bound/" + check_name).c_str(), lay_out, sides)
                ->ArgNames({"bindings", "slices"})
                ->Args(shape)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

} // namespace
} // namespace morv_bench
