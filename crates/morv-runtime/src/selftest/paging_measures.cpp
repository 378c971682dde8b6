// SPDX-License-Identifier: Apache-2.0
#include "selftest/paging_measures.hpp"

#include <morv/exchange/checked.hpp>
#include <morv/exchange/packet_rules.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <gtest/gtest.h>

namespace morv_runtime::tests {

using morv_exchange::ExchangeError;
using morv_exchange::HOST_PAGE_BYTES;
using morv_exchange::HostTransferChunk;
using morv_package::HostCall;
using morv_package::HostSlice;

// Measures a host layout for the paging self-test and checks its slices and planned packets. The
// measures use checked arithmetic and return no value where a sum would wrap. The checks compare
// those results with expected values wrapped in an optional, so a missing value fails the
// comparison like a wrong one. plan_again has the signature that the packet check takes as its
// planner.
std::string shown(const Error& error) {
    if (const std::optional<ExchangeError> exchange = error.exchange_error()) {
        return exchange->debug();
    }
    return error.message();
}

std::optional<std::uint64_t> total_size(const std::vector<morv_package::HostSlice>& slices) {
    std::uint64_t total = 0;
    for (const morv_package::HostSlice& slice : slices) {
        // Added through a check because a wrapped sum could match by accident: sizes 2^64 - 1 and
        // 1 would total 0. An empty list gives 0, not a missing value.
        const std::optional<std::uint64_t> sum = morv_exchange::checked_add(total, slice.size);
        if (!sum) {
            return std::nullopt;
        }
        total = *sum;
    }
    return total;
}

std::expected<std::vector<HostTransferChunk>, ExchangeError>
plan_again(const HostTransfer& transfer) {
    auto plan = plan_transfer_diagnosed(transfer);
    if (!plan) {
        // Every refusal of a plan is the exchange layer's, a byte that names no direction too.
        return std::unexpected(
            plan.error().error.exchange_error().value_or(ExchangeError::host_packet()));
    }
    return std::move(*plan);
}

std::optional<std::uint32_t> last_page(const HostTransferChunk& chunk) {
    // Must come before the subtraction below, where 0 - 1 would wrap to 2^32 - 1.
    if (chunk.bytes == 0) {
        return std::nullopt;
    }
    // Uses the last byte and not the end: with 4096-byte pages, 64 bytes at 0xFC0 end at 0x1000
    // but have their last byte at 0xFFF, still in page 0.
    const std::optional<std::uint32_t> last =
        morv_exchange::checked_add(chunk.host_offset, chunk.bytes - 1);
    if (!last) {
        return std::nullopt;
    }
    return *last / morv_exchange::HOST_PAGE_BYTES;
}

// Two inputs and one output give 4. The sum is made in size_t and narrowed only at the end, so
// both kinds of overflow give no value.
std::optional<std::uint32_t> phase_count(std::size_t inputs, std::size_t outputs) {
    const std::optional<std::size_t> with_inputs =
        morv_exchange::checked_add(std::size_t{1}, inputs);
    if (!with_inputs) {
        return std::nullopt;
    }
    const std::optional<std::size_t> with_outputs =
        morv_exchange::checked_add(*with_inputs, outputs);
    if (!with_outputs) {
        return std::nullopt;
    }
    return morv_exchange::checked_narrow<std::uint32_t>(*with_outputs);
}

void check_slice_sizes(const HostCall& call, std::uint64_t binding_bytes) {
    // No value when a sum passes 64 bits.
    ASSERT_EQ(total_size(call.inputs), std::optional{binding_bytes})
        << "check 2: the input slices' sizes";
    ASSERT_EQ(total_size(call.outputs), std::optional{binding_bytes})
        << "check 3: the output slices' sizes";
}

void check_slices_within_their_pages(const HostCall& call, std::uint32_t command_page) {
    // Widened, to compare with a slice's 64-bit end.
    constexpr std::uint64_t PAGE_BYTES = HOST_PAGE_BYTES;
    // Iterates over pointers, since a braced list of the vectors themselves would copy them.
    for (const std::vector<HostSlice>* slices : {&call.inputs, &call.outputs}) {
        for (const HostSlice& slice : *slices) {
            ASSERT_NE(slice.page, command_page)
                << "check 4: " << slice << " lies in the command page";
            const std::optional<std::uint64_t> end =
                morv_exchange::checked_add(slice.page_offset, slice.size);
            // The end is exclusive, so a slice that fills its page exactly passes. Testing `end`
            // first guards the dereference when the sum overflowed.
            ASSERT_TRUE(end && *end <= PAGE_BYTES) << "check 4: " << slice << " runs past its page";
        }
    }
}

void check_no_packet_crosses_a_page(const HostLayout& layout, TransferPlanner plan) {
    for (const std::vector<HostTransfer>* transfers : {&layout.inputs, &layout.outputs}) {
        for (const HostTransfer& transfer : *transfers) {
            const auto chunks = plan(transfer);
            // A failed assertion returns from the function, so the loop below never dereferences a
            // missing plan. The message, with its call to error(), is evaluated only on failure.
            ASSERT_TRUE(chunks) << "check 5: planning " << transfer
                                << " failed: " << chunks.error().debug();
            for (const HostTransferChunk& chunk : *chunks) {
                // The first page is wrapped in an optional to match last_page, so an empty chunk,
                // or one whose last byte passes 32 bits, fails here too.
                ASSERT_EQ(std::optional{chunk.host_offset / HOST_PAGE_BYTES}, last_page(chunk))
                    << "check 5: " << chunk << " of " << transfer
                    << " crosses a host page (pages of its first and last byte)";
            }
        }
    }
}

} // namespace morv_runtime::tests
