// SPDX-License-Identifier: Apache-2.0
#pragma once

// Counts what operator new hands out: an executable that links this file replaces every form of
// the global allocation functions. Counts are plain integers, so count on one thread.

#include <cstddef>

namespace morv_exchange {

// The allocations, and bytes requested, since construction.
class AllocationCount {
public:
    AllocationCount() noexcept;

    [[nodiscard]] std::size_t allocations() const noexcept;
    [[nodiscard]] std::size_t bytes() const noexcept;

private:
    std::size_t start_allocations_;
    std::size_t start_bytes_;
};

} // namespace morv_exchange
