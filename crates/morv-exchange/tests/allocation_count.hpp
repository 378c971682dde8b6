#pragma once

// Counts what operator new hands out while a counter lives: this test executable replaces the
// global allocation functions. Tests run on one thread.

#include <cstddef>

namespace morv_exchange {

class AllocationCount {
public:
    AllocationCount() noexcept;
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    ~AllocationCount() = default;

    // Allocations, and bytes requested, since this counter was made.
    [[nodiscard]] std::size_t allocations() const noexcept;
    [[nodiscard]] std::size_t bytes() const noexcept;

private:
    std::size_t first_allocation_;
    std::size_t first_byte_;
};

} // namespace morv_exchange
