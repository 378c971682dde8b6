#pragma once

// Counts the heap allocations of the benchmark binary, which replaces the global allocation
// functions. Every benchmark runs on the main thread, so the counts are plain integers.

#include <benchmark/benchmark.h>

#include <cstddef>

namespace morv_bench {

// The allocations and allocated bytes since construction.
class AllocationCount {
public:
    AllocationCount() noexcept;

    [[nodiscard]] std::size_t allocations() const noexcept;
    [[nodiscard]] std::size_t bytes() const noexcept;

    // Reports the allocations made since construction as "allocs", per iteration of the loop.
    // Construct the count right before the loop and call this right after it.
    void report_per_iteration(benchmark::State& state) const;

private:
    std::size_t start_allocations_;
    std::size_t start_bytes_;
};

} // namespace morv_bench
