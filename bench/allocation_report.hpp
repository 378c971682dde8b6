// SPDX-License-Identifier: Apache-2.0
#pragma once

// Allocations per call in the benchmark report. The benchmark binary links the counting
// allocation functions of the exchange tests.

#include "allocation_count.hpp"

#include <benchmark/benchmark.h>

namespace morv_bench {

using morv_exchange::AllocationCount;

// Reports the allocations made since `count` was constructed as "allocs", per iteration of the
// loop: construct the count right before the loop and call this right after it.
inline void report_allocations(benchmark::State& state, const AllocationCount& count) {
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(count.allocations()),
                                                  benchmark::Counter::kAvgIterations);
}

} // namespace morv_bench
