// SPDX-License-Identifier: Apache-2.0
#include "allocation_count.hpp"

#include <cstdlib>
#include <new>

namespace morv_exchange {
namespace {

// Replaces the global allocation operators with ones built on malloc and aligned_alloc, counting
// calls and requested bytes on the way. The operators new all go through allocate, which adds to
// two running totals. An AllocationCount copies the totals when constructed and later reports the
// difference, so counts may nest or overlap and nothing is ever reset. The operators delete leave
// the totals alone: the figures say how much was requested, not how much is still held.
std::size_t allocation_total = 0;
std::size_t byte_total = 0;

// Returns null on failure. The totals rise before memory is requested, so a failed attempt counts
// too.
void* allocate(std::size_t size, std::size_t alignment) noexcept {
    ++allocation_total;
    byte_total += size;
    // malloc may answer a request for 0 bytes with null, which allocate_or_throw would take for
    // exhausted memory. The byte total has already been raised by the original 0.
    if (size == 0) {
        size = 1;
    }
    // malloc's memory suits any alignment up to this one. Beyond it the size is rounded up: 100
    // bytes at alignment 64 become (100 + 63) & ~63 = 128, while the byte total grows by 100.
    if (alignment <= alignof(std::max_align_t)) {
        return std::malloc(size);
    }
    // aligned_alloc wants a size that is a multiple of the alignment (a power of two).
    return std::aligned_alloc(alignment, (size + alignment - 1) & ~(alignment - 1));
}

// For the operators new that may not return null.
void* allocate_or_throw(std::size_t size, std::size_t alignment) {
    if (void* memory = allocate(size, alignment)) {
        return memory;
    }
    throw std::bad_alloc();
}

} // namespace

AllocationCount::AllocationCount() noexcept
    : start_allocations_(allocation_total), start_bytes_(byte_total) {}

std::size_t AllocationCount::allocations() const noexcept {
    return allocation_total - start_allocations_;
}

std::size_t AllocationCount::bytes() const noexcept {
    return byte_total - start_bytes_;
}

} // namespace morv_exchange

// Every form of the global allocation functions, so that nothing allocates uncounted. Memory from
// malloc and aligned_alloc is released by free alike.

void* operator new(std::size_t size) {
    return morv_exchange::allocate_or_throw(size, alignof(std::max_align_t));
}

void* operator new[](std::size_t size) {
    return morv_exchange::allocate_or_throw(size, alignof(std::max_align_t));
}

// Chosen by the compiler for types aligned more strictly than plain new guarantees.
void* operator new(std::size_t size, std::align_val_t alignment) {
    return morv_exchange::allocate_or_throw(size, static_cast<std::size_t>(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment) {
    return morv_exchange::allocate_or_throw(size, static_cast<std::size_t>(alignment));
}

// Calls allocate directly, since its caller expects null on failure and an exception leaving a
// noexcept function would end the program.
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    return morv_exchange::allocate(size, alignof(std::max_align_t));
}

void* operator new[](std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    return morv_exchange::allocate(size, alignof(std::max_align_t));
}

void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t& /*tag*/) noexcept {
    return morv_exchange::allocate(size, static_cast<std::size_t>(alignment));
}

void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t& /*tag*/) noexcept {
    return morv_exchange::allocate(size, static_cast<std::size_t>(alignment));
}

// free ignores a null pointer, as delete requires.
void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete[](void* memory) noexcept {
    std::free(memory);
}

// The size is not needed, because free works from the pointer alone.
void operator delete(void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);
}

void operator delete[](void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::align_val_t /*alignment*/) noexcept {
    std::free(memory);
}

void operator delete[](void* memory, std::align_val_t /*alignment*/) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
    std::free(memory);
}

void operator delete[](void* memory, std::size_t /*size*/,
                       std::align_val_t /*alignment*/) noexcept {
    std::free(memory);
}

// The language calls the nothrow forms itself when a constructor throws after a nothrow new.
void operator delete(void* memory, const std::nothrow_t& /*tag*/) noexcept {
    std::free(memory);
}

void operator delete[](void* memory, const std::nothrow_t& /*tag*/) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::align_val_t /*alignment*/,
                     const std::nothrow_t& /*tag*/) noexcept {
    std::free(memory);
}

void operator delete[](void* memory, std::align_val_t /*alignment*/,
                       const std::nothrow_t& /*tag*/) noexcept {
    std::free(memory);
}
