#include "allocation_count.hpp"

#include <cstdlib>
#include <new>

namespace morv_exchange {
namespace {

std::size_t allocation_total = 0;
std::size_t byte_total = 0;

} // namespace

AllocationCount::AllocationCount() noexcept
    : first_allocation_(allocation_total), first_byte_(byte_total) {}

std::size_t AllocationCount::allocations() const noexcept {
    return allocation_total - first_allocation_;
}

std::size_t AllocationCount::bytes() const noexcept {
    return byte_total - first_byte_;
}

} // namespace morv_exchange

// The library's one container, std::vector, allocates through these; the array and nothrow forms
// of the standard library forward to them.
void* operator new(std::size_t size) {
    ++morv_exchange::allocation_total;
    morv_exchange::byte_total += size;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);
}
