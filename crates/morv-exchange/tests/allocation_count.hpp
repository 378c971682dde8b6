#pragma once

// Counts what operator new hands out while a counter lives: this test executable replaces the
// global allocation functions. Tests run on one thread, and counters do not nest.

#include <cstddef>

namespace morv_exchange {

class AllocationCount {
public:
    AllocationCount() noexcept;
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    [[nodiscard]] std::size_t allocations() const noexcept;
    [[nodiscard]] std::size_t bytes() const noexcept;
};

} // namespace morv_exchange
