// SPDX-License-Identifier: Apache-2.0
// Writing a layout's input stream into host memory and reading its output stream back, beside
// their bound: one memcpy of the same number of bytes between the same buffers. Graphs of 10,000
// and 100,000 slices (6.7 and 67 MiB), each binding both a host input and a host output, so that
// both streams are the same size and cut into the same host slices. Two references say where the
// time beyond the bound goes: the same bytes copied with one memcpy per host slice and no checks,
// and with one memcpy per binding slice, before the layout cuts the slices at page boundaries.
//
// Last, the whole path a runtime takes on loading such a graph: lay it out, assemble every
// transfer's program into two lists of words, write the inputs and read the outputs, with each
// step's share of the time.

#include "allocation_report.hpp"

#include <morv/exchange/packet_rules.hpp>
#include <morv/package/binding.hpp>
#include <morv/package/host_exchange.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_memory.hpp>
#include <morv/runtime/host_program.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace morv_bench {
namespace {

using morv_exchange::HOST_EXCHANGE_WINDOW_BASE;
using morv_exchange::HOST_EXCHANGE_WINDOW_END;
using morv_exchange::HOST_PACKET_ALIGNMENT;
using morv_package::Binding;
using morv_package::HostExchange;

constexpr std::uint32_t TILE_COUNT = 1472;
constexpr std::size_t SLICES_PER_BINDING = 100;
constexpr std::size_t PAGE_BYTES = morv_exchange::HOST_PAGE_BYTES;

// Slice sizes, taken in turn: multiples of 32 from 256 to 1152 bytes, 704 on average, so that
// 100,000 slices carry 67 MiB.
constexpr std::array<std::uint32_t, 8> SLICE_SIZES{256, 512, 1024, 768, 640, 384, 1152, 896};

// Bindings of 100 slices laid end to end in their images, slice after slice on the next of the
// 1472 tiles, each in the exchange window that host-to-tile headers name.
std::vector<Binding> bindings(std::size_t slice_count) {
    std::vector<Binding> list(slice_count / SLICES_PER_BINDING);
    std::size_t index = 0;
    for (Binding& binding : list) {
        binding.slices.reserve(SLICES_PER_BINDING);
        std::uint64_t file_offset = 0;
        for (std::size_t slice = 0; slice < SLICES_PER_BINDING; ++slice, ++index) {
            const std::uint32_t size = SLICE_SIZES[index % SLICE_SIZES.size()];
            const std::size_t units = ((HOST_EXCHANGE_WINDOW_END - HOST_EXCHANGE_WINDOW_BASE - size)
                                       / HOST_PACKET_ALIGNMENT)
                                      + 1;
            binding.slices.push_back(
                {.tile = static_cast<std::uint32_t>(index % TILE_COUNT), // below 1472
                 .tile_address =
                     HOST_EXCHANGE_WINDOW_BASE
                     // below the window's 512 units, so it narrows
                     + (HOST_PACKET_ALIGNMENT * static_cast<std::uint32_t>(index * 97 % units)),
                 .file_offset = file_offset,
                 .size = size});
            file_offset += size;
        }
    }
    return list;
}

// Bytes in a buffer that begins at a page boundary, as host memory does and as large allocations
// usually do; none when they cannot be had.
class PageAlignedBytes {
public:
    PageAlignedBytes() = default;

    // `size` bytes, each set to `fill`.
    PageAlignedBytes(std::size_t size, std::byte fill)
        : storage_(static_cast<std::byte*>(
            std::aligned_alloc(PAGE_BYTES, (size + PAGE_BYTES - 1) / PAGE_BYTES * PAGE_BYTES))),
          bytes_(storage_.get(), storage_ ? size : 0) {
        std::ranges::fill(bytes_, fill);
    }

    [[nodiscard]] std::span<std::byte> bytes() const noexcept { return bytes_; }

private:
    struct Free {
        void operator()(std::byte* bytes) const noexcept { std::free(bytes); }
    };

    std::unique_ptr<std::byte, Free> storage_;
    std::span<std::byte> bytes_;
};

// One binding slice's bytes: where they lie in host memory and in the stream.
struct Piece {
    std::size_t host_offset;
    std::size_t stream_offset;
    std::size_t size;
};

// The input binding slices' pieces, worked out from the way the layout packs bindings: each
// binding's area at the next multiple of 64 from host offset 64, its image next in the stream.
std::vector<Piece> region_pieces(const std::vector<Binding>& bindings,
                                 const std::vector<morv_runtime::StreamRange>& ranges) {
    std::vector<Piece> pieces;
    std::size_t host_base = morv_runtime::HOST_DATA_START;
    for (std::size_t index = 0; index < bindings.size(); ++index) {
        for (const morv_package::RegionSlice& slice : bindings[index].slices) {
            pieces.push_back({.host_offset = host_base + slice.file_offset,
                              .stream_offset = ranges[index].offset + slice.file_offset,
                              .size = slice.size});
        }
        host_base = (host_base + ranges[index].size + 63) / 64 * 64;
    }
    return pieces;
}

// A layout's protocol with its streams and host memory, every byte written once so that no
// page is first touched while a benchmark runs.
struct Exchange {
    HostExchange protocol;
    std::vector<Piece> region_pieces;
    PageAlignedBytes input_stream;
    PageAlignedBytes host_memory;
    PageAlignedBytes output_stream;
};

Exchange exchange(std::size_t slice_count) {
    morv_runtime::ExecutableGraph graph{};
    graph.host_inputs = bindings(slice_count);
    graph.host_outputs = graph.host_inputs;
    auto layout = morv_runtime::build_host_layout(graph);
    if (!layout) {
        return {};
    }
    const auto input_size = morv_runtime::input_stream_size(layout->protocol);
    const auto output_size = morv_runtime::output_stream_size(layout->protocol);
    const auto ranges = morv_runtime::input_stream_ranges(graph);
    if (!input_size || !output_size || !ranges) {
        return {};
    }
    Exchange exchange{.protocol = std::move(layout->protocol),
                      .region_pieces = region_pieces(graph.host_inputs, *ranges),
                      .input_stream = PageAlignedBytes(*input_size, std::byte{0}),
                      .host_memory = {},
                      .output_stream = PageAlignedBytes(*output_size, std::byte{0xEE})};
    exchange.host_memory =
        PageAlignedBytes(morv_runtime::host_memory_size(exchange.protocol), std::byte{0x11});
    const std::span<std::byte> input = exchange.input_stream.bytes();
    for (std::size_t index = 0; index < input.size(); ++index) {
        input[index] = static_cast<std::byte>(index * 37 & 0xFF);
    }
    return exchange;
}

// Building the layout of 100,000 slices takes longer than writing its streams, and the library
// runs each benchmark several times to settle its iteration count: keep the last exchange.
Exchange& cached_exchange(std::size_t slice_count) {
    static std::size_t cached_slices = 0;
    static Exchange cached{};
    if (cached_slices != slice_count) {
        cached = {};
        cached = exchange(slice_count);
        cached_slices = slice_count;
    }
    return cached;
}

// The exchange of the benchmark's argument, or none, and the benchmark skipped, when the streams
// cannot be written and read.
Exchange* benchmark_exchange(benchmark::State& state) {
    Exchange& exchange = cached_exchange(static_cast<std::size_t>(state.range(0)));
    if (exchange.protocol.calls.empty()) {
        state.SkipWithError("the graph has no layout");
        return nullptr;
    }
    const auto written = morv_runtime::write_host_inputs(
        exchange.protocol, exchange.input_stream.bytes(), 0, exchange.host_memory.bytes());
    const auto read = morv_runtime::read_host_outputs(
        exchange.protocol, exchange.host_memory.bytes(), exchange.output_stream.bytes());
    if (!written || !read) {
        state.SkipWithError((written ? read.error() : written.error()).message().c_str());
        return nullptr;
    }
    return &exchange;
}

void report_stream(benchmark::State& state, std::size_t stream_bytes,
                   const std::vector<morv_package::HostSlice>& slices) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream_bytes));
    state.counters["host_slices"] = static_cast<double>(slices.size());
}

void write_inputs(benchmark::State& state) {
    Exchange* exchange = benchmark_exchange(state);
    if (exchange == nullptr) {
        return;
    }
    const AllocationCount allocations;
    for (auto _ : state) {
        auto written =
            morv_runtime::write_host_inputs(exchange->protocol, exchange->input_stream.bytes(),
                                            0x0102'0304, exchange->host_memory.bytes());
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    report_allocations(state, allocations);
    report_stream(state, exchange->input_stream.bytes().size(), exchange->protocol.calls[0].inputs);
}

// The input stream copied in one piece to where the input area begins.
void copy_inputs(benchmark::State& state) {
    Exchange* exchange = benchmark_exchange(state);
    if (exchange == nullptr) {
        return;
    }
    const AllocationCount allocations;
    for (auto _ : state) {
        const std::span<const std::byte> input = exchange->input_stream.bytes();
        std::memcpy(exchange->host_memory.bytes().data() + morv_runtime::HOST_DATA_START,
                    input.data(), input.size());
        benchmark::ClobberMemory();
    }
    report_allocations(state, allocations);
    report_stream(state, exchange->input_stream.bytes().size(), exchange->protocol.calls[0].inputs);
}

// The input stream's host slices copied one by one, without a check.
void copy_host_slices(benchmark::State& state) {
    Exchange* exchange = benchmark_exchange(state);
    if (exchange == nullptr) {
        return;
    }
    for (auto _ : state) {
        std::byte* const memory = exchange->host_memory.bytes().data();
        const std::byte* const input = exchange->input_stream.bytes().data();
        for (const morv_package::HostSlice& slice : exchange->protocol.calls[0].inputs) {
            std::memcpy(memory + (slice.page * PAGE_BYTES) + slice.page_offset,
                        input + slice.file_offset, slice.size);
        }
        benchmark::ClobberMemory();
    }
    report_stream(state, exchange->input_stream.bytes().size(), exchange->protocol.calls[0].inputs);
}

// The input binding slices copied one by one, uncut.
void copy_region_slices(benchmark::State& state) {
    Exchange* exchange = benchmark_exchange(state);
    if (exchange == nullptr) {
        return;
    }
    for (auto _ : state) {
        std::byte* const memory = exchange->host_memory.bytes().data();
        const std::byte* const input = exchange->input_stream.bytes().data();
        for (const Piece& piece : exchange->region_pieces) {
            std::memcpy(memory + piece.host_offset, input + piece.stream_offset, piece.size);
        }
        benchmark::ClobberMemory();
    }
    report_stream(state, exchange->input_stream.bytes().size(), exchange->protocol.calls[0].inputs);
}

void read_outputs(benchmark::State& state) {
    Exchange* exchange = benchmark_exchange(state);
    if (exchange == nullptr) {
        return;
    }
    const AllocationCount allocations;
    for (auto _ : state) {
        auto read = morv_runtime::read_host_outputs(
            exchange->protocol, exchange->host_memory.bytes(), exchange->output_stream.bytes());
        benchmark::DoNotOptimize(read);
        benchmark::ClobberMemory();
    }
    report_allocations(state, allocations);
    report_stream(state, exchange->output_stream.bytes().size(),
                  exchange->protocol.calls[0].outputs);
}

// The output area copied in one piece into the output stream.
void copy_outputs(benchmark::State& state) {
    Exchange* exchange = benchmark_exchange(state);
    if (exchange == nullptr) {
        return;
    }
    const AllocationCount allocations;
    for (auto _ : state) {
        const std::span<std::byte> output = exchange->output_stream.bytes();
        std::memcpy(output.data(),
                    exchange->host_memory.bytes().data() + morv_runtime::HOST_DATA_START,
                    output.size());
        benchmark::ClobberMemory();
    }
    report_allocations(state, allocations);
    report_stream(state, exchange->output_stream.bytes().size(),
                  exchange->protocol.calls[0].outputs);
}

// The steps of loading a graph, in the order a runtime takes them.
enum LoadStep : std::uint8_t { LayOut, Assemble, WriteInputs, ReadOutputs, LOAD_STEPS };

constexpr std::array<const char*, LOAD_STEPS> LOAD_STEP_NAMES{"lay_out", "assemble", "write_inputs",
                                                              "read_outputs"};

// The whole load of a graph of state.range(0) slices on each side. The streams, host memory and
// the lists of program words are the runtime's caller's, allocated and touched once before the
// timing. Each step is timed on its own clock, and its share of the iteration's time is reported
// as a counter.
void load_graph(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Exchange* exchange = benchmark_exchange(state);
    if (exchange == nullptr) {
        return;
    }
    morv_runtime::ExecutableGraph graph{};
    graph.host_inputs = bindings(static_cast<std::size_t>(state.range(0)));
    graph.host_outputs = graph.host_inputs;
    // The loader's lists of program words, kept from graph to graph as the streams are: assembled
    // once before the timing, so that no page of them is first touched while the benchmark runs.
    morv_runtime::HostPrograms programs;
    if (const auto layout = morv_runtime::build_host_layout(graph);
        !layout
        || !morv_runtime::assemble_host_programs_into(programs, *layout,
                                                      morv_runtime::HostProgramRole::Complete,
                                                      morv_runtime::ProgramPlacement{})) {
        state.SkipWithError("a program does not assemble");
        return;
    }
    std::array<Clock::duration, LOAD_STEPS> spent{};
    for (auto _ : state) {
        auto mark = Clock::now();
        const auto step_done = [&](LoadStep step) {
            const auto now = Clock::now();
            spent[step] += now - mark;
            mark = now;
        };
        const auto layout = morv_runtime::build_host_layout(graph);
        step_done(LayOut);
        if (!layout) {
            state.SkipWithError(layout.error().message().c_str());
            return;
        }
        // Every program, complete, at the default placement, in the lists a loader sends on.
        const auto assembled = morv_runtime::assemble_host_programs_into(
            programs, *layout, morv_runtime::HostProgramRole::Complete,
            morv_runtime::ProgramPlacement{});
        if (!assembled) {
            state.SkipWithError("a program does not assemble");
            return;
        }
        benchmark::DoNotOptimize(programs.instruction_words().data());
        benchmark::DoNotOptimize(programs.packet_words().data());
        step_done(Assemble);
        auto written =
            morv_runtime::write_host_inputs(layout->protocol, exchange->input_stream.bytes(),
                                            0x0102'0304, exchange->host_memory.bytes());
        benchmark::DoNotOptimize(written);
        step_done(WriteInputs);
        auto read = morv_runtime::read_host_outputs(layout->protocol, exchange->host_memory.bytes(),
                                                    exchange->output_stream.bytes());
        benchmark::DoNotOptimize(read);
        benchmark::ClobberMemory();
        step_done(ReadOutputs);
    }
    Clock::duration total{};
    for (const Clock::duration step : spent) {
        total += step;
    }
    for (std::size_t step = 0; step < LOAD_STEPS; ++step) {
        state.counters[std::string(LOAD_STEP_NAMES[step]) + "_share"] =
            total.count() == 0
                ? 0.0
                : static_cast<double>(spent[step].count()) / static_cast<double>(total.count());
    }
    report_stream(state, exchange->input_stream.bytes().size(), exchange->protocol.calls[0].inputs);
}

// Each direction and then its bound, one after the other, so that the two run under the same
// conditions on a busy machine and share the cached exchange; then the references.
[[maybe_unused]] const bool registered = [] {
    using Run = void (*)(benchmark::State&);
    for (const std::int64_t slices : {10'000, 100'000}) {
        for (const auto& [name, run, bound] :
             {std::tuple<std::string, Run, Run>{"write_host_inputs", write_inputs, copy_inputs},
              std::tuple<std::string, Run, Run>{"read_host_outputs", read_outputs, copy_outputs}}) {
            for (const auto& [prefix, function] : {std::pair<std::string, Run>{"", run},
                                                   std::pair<std::string, Run>{"bound/", bound}}) {
                std::string benchmark_name = prefix;
                benchmark_name.append("host_memory/").append(name);
                benchmark::RegisterBenchmark(benchmark_name.c_str(), function)
                    ->ArgName("slices")
                    ->Arg(slices)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
        for (const auto& [name, run] :
             {std::pair<std::string, Run>{"memcpy_per_host_slice", copy_host_slices},
              std::pair<std::string, Run>{"memcpy_per_region_slice", copy_region_slices}}) {
            std::string benchmark_name = "host_memory/";
            benchmark_name.append(name);
            benchmark::RegisterBenchmark(benchmark_name.c_str(), run)
                ->ArgName("slices")
                ->Arg(slices)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark("load_graph", load_graph)
        ->ArgName("slices")
        ->Arg(100'000)
        ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
} // namespace morv_bench
