// SPDX-License-Identifier: Apache-2.0
// The two transfer planners, each beside its bound: a loop that writes as many chunk records into
// a fresh list of the same capacity and plans nothing.

#include "allocation_report.hpp"

#include <morv/exchange/transfer_plan.hpp>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace morv_bench {
namespace {

using morv_exchange::ExchangeError;
using morv_exchange::HostTransferChunk;

using Plan = std::expected<std::vector<HostTransferChunk>, ExchangeError> (*)(
    std::uint16_t physical_tile, std::uint32_t tile_address, std::uint32_t host_offset,
    std::uint32_t bytes);

struct Transfer {
    std::uint16_t physical_tile;
    std::uint32_t tile_address;
    std::uint32_t host_offset;
};

struct PlannerCase {
    const char* name;
    Plan plan;
    Transfer start;
    std::vector<std::int64_t> bytes;
};

constexpr std::int64_t KIB = 1024;
constexpr std::int64_t MIB = 1024 * KIB;

// Host-to-tile destinations lie in the exchange window, whose 16 KiB bound every plan of that
// direction: the largest plannable transfer is the whole window. A misaligned start is 32 bytes
// past a multiple of 64, which takes one short packet before the long ones; from any other host
// offset off a multiple of 32, a transfer that crosses a page is refused.
// Tile-to-host sources may lie anywhere; a misaligned start is only word-aligned, which takes
// 32-byte packets up to the first page boundary.
const std::vector<PlannerCase>& planner_cases() {
    static const std::vector<PlannerCase> cases{
        {.name = "plan_host_to_tile/aligned",
         .plan = morv_exchange::plan_host_to_tile,
         .start = {.physical_tile = 5, .tile_address = 0x50000, .host_offset = 0x1000},
         .bytes = {4, 64, KIB, 4 * KIB, 16 * KIB}},
        {.name = "plan_host_to_tile/misaligned",
         .plan = morv_exchange::plan_host_to_tile,
         .start = {.physical_tile = 5, .tile_address = 0x50000, .host_offset = 0x1020},
         .bytes = {4, 64, KIB, 4 * KIB, 16 * KIB}},
        {.name = "plan_tile_to_host/aligned",
         .plan = morv_exchange::plan_tile_to_host,
         .start = {.physical_tile = 5, .tile_address = 0x1000, .host_offset = 0x1000},
         .bytes = {4, 64, KIB, 4 * KIB, 64 * KIB, MIB, 16 * MIB, 64 * MIB}},
        {.name = "plan_tile_to_host/misaligned",
         .plan = morv_exchange::plan_tile_to_host,
         .start = {.physical_tile = 5, .tile_address = 0x1004, .host_offset = 0x1004},
         .bytes = {4, 64, KIB, 4 * KIB, 64 * KIB, MIB, 16 * MIB, 64 * MIB}},
    };
    return cases;
}

// Host-to-tile transfers larger than the exchange window: the planner hands on the chunks that
// start inside the window and refuses the first one that does not, whatever the transfer's size.
const std::vector<PlannerCase>& refused_cases() {
    static const std::vector<PlannerCase> cases{
        {.name = "plan_host_to_tile_past_window/aligned",
         .plan = morv_exchange::plan_host_to_tile,
         .start = {.physical_tile = 5, .tile_address = 0x50000, .host_offset = 0x1000},
         .bytes = {MIB, 16 * MIB, 64 * MIB}},
    };
    return cases;
}

std::uint32_t bytes_argument(const benchmark::State& state) {
    return static_cast<std::uint32_t>(state.range(0)); // every registered size is below 4 GiB
}

void report_transfer(benchmark::State& state, std::size_t chunks, std::uint32_t bytes) {
    const auto iterations = static_cast<std::int64_t>(state.iterations());
    state.SetItemsProcessed(iterations * static_cast<std::int64_t>(chunks));
    state.SetBytesProcessed(iterations * std::int64_t{bytes});
    state.counters["chunks"] = static_cast<double>(chunks);
}

// The plan of the benchmark's transfer, measured once before the timing; the benchmark is skipped
// when there is none.
std::expected<std::vector<HostTransferChunk>, ExchangeError>
probe_plan(benchmark::State& state, const PlannerCase& planner) {
    const Transfer& start = planner.start;
    auto probe = planner.plan(start.physical_tile, start.tile_address, start.host_offset,
                              bytes_argument(state));
    if (!probe) {
        state.SkipWithError("the transfer does not plan");
    }
    return probe;
}

void plan_transfer(benchmark::State& state, const PlannerCase& planner) {
    const Transfer& start = planner.start;
    const std::uint32_t bytes = bytes_argument(state);
    const auto probe = probe_plan(state, planner);
    if (!probe) {
        return;
    }
    const AllocationCount allocations;
    for (auto _ : state) {
        auto planned =
            planner.plan(start.physical_tile, start.tile_address, start.host_offset, bytes);
        benchmark::DoNotOptimize(planned);
    }
    report_allocations(state, allocations);
    report_transfer(state, probe->size(), bytes);
}

void plan_refused_transfer(benchmark::State& state, const PlannerCase& planner) {
    const Transfer& start = planner.start;
    const std::uint32_t bytes = bytes_argument(state);
    if (planner.plan(start.physical_tile, start.tile_address, start.host_offset, bytes)) {
        state.SkipWithError("the transfer plans");
        return;
    }
    const AllocationCount allocations;
    for (auto _ : state) {
        auto planned =
            planner.plan(start.physical_tile, start.tile_address, start.host_offset, bytes);
        benchmark::DoNotOptimize(planned);
    }
    report_allocations(state, allocations);
}

// The same number of chunk records as a plan, written into a fresh list reserved to the plan's
// capacity, with fields that advance as a plan's do.
[[gnu::noinline]] std::expected<std::vector<HostTransferChunk>, ExchangeError>
write_chunk_records(std::size_t count, std::size_t capacity, Transfer start) {
    constexpr std::uint32_t record_bytes = 256;
    std::vector<HostTransferChunk> chunks;
    chunks.reserve(capacity);
    std::uint32_t tile_address = start.tile_address;
    std::uint32_t host_offset = start.host_offset;
    for (std::size_t index = 0; index < count; ++index) {
        chunks.push_back({.tile_address = tile_address,
                          .host_offset = host_offset,
                          .bytes = record_bytes,
                          .header = {.word0 = tile_address, .word1 = host_offset}});
        tile_address += record_bytes;
        host_offset += record_bytes;
    }
    return chunks;
}

void write_plan_records(benchmark::State& state, const PlannerCase& planner) {
    const Transfer& start = planner.start;
    const std::uint32_t bytes = bytes_argument(state);
    const auto probe = probe_plan(state, planner);
    if (!probe) {
        return;
    }
    const AllocationCount allocations;
    for (auto _ : state) {
        auto records = write_chunk_records(probe->size(), probe->capacity(), start);
        benchmark::DoNotOptimize(records);
    }
    report_allocations(state, allocations);
    report_transfer(state, probe->size(), bytes);
}

// Each size of a planner and then its bound, one after the other, so that the two run under the
// same conditions on a busy machine.
[[maybe_unused]] const bool registered = [] {
    for (const PlannerCase& planner : planner_cases()) {
        for (const std::int64_t bytes : planner.bytes) {
            benchmark::RegisterBenchmark(planner.name, plan_transfer, planner)
                ->ArgName("bytes")
                ->Arg(bytes);
            benchmark::RegisterBenchmark((std::string("bound/") + planner.name).c_str(),
                                         write_plan_records, planner)
                ->ArgName("bytes")
                ->Arg(bytes);
        }
    }
    for (const PlannerCase& planner : refused_cases()) {
        benchmark::RegisterBenchmark(planner.name, plan_refused_transfer, planner)
            ->ArgName("bytes")
            ->ArgsProduct({planner.bytes});
    }
    return true;
}();

} // namespace
} // namespace morv_bench
