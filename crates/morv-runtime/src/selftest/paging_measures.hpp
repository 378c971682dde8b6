// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the host paging self-test measures of a layout, each measure with its own failure, so that
// a faulty layout fails the test's check instead of wrapping or crashing the measure; and the
// test's checks that walk a layout, kept apart from the test so that each can be run on a layout
// made to fail it.

#include <morv/exchange/error.hpp>
#include <morv/exchange/transfer_plan.hpp>
#include <morv/package/host_exchange.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/host_layout.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace morv_runtime::tests {

// An error as a failure report shows it: an exchange layer error in its debug form, any other by
// its message.
[[nodiscard]] std::string shown(const Error& error);

// The sum of the slices' sizes, or no value when it passes 64 bits.
[[nodiscard]] std::optional<std::uint64_t>
total_size(const std::vector<morv_package::HostSlice>& slices);

// The transfer planned again as the exchange layer plans its direction; HostPacket for a byte
// that names no direction.
[[nodiscard]] std::expected<std::vector<morv_exchange::HostTransferChunk>,
                            morv_exchange::ExchangeError>
plan_again(const HostTransfer& transfer);

// The host page of a chunk's last byte, or no value when the chunk is empty or its last byte lies
// past 32 bits.
[[nodiscard]] std::optional<std::uint32_t> last_page(const morv_exchange::HostTransferChunk& chunk);

// 1 plus the number of input and output transfers, or no value when that does not fit in 32 bits.
[[nodiscard]] std::optional<std::uint32_t> phase_count(std::size_t inputs, std::size_t outputs);

// Each check below fails the running test fatally at the first fault it finds, with a report that
// names the check, and then returns; the caller stops there.

// Checks 2 and 3: the sizes of the call's input slices, and then those of its output slices, each
// add up to `binding_bytes`.
void check_slice_sizes(const morv_package::HostCall& call, std::uint64_t binding_bytes);

// Check 4: every host slice of the call, its inputs and then its outputs, lies off `command_page`
// and ends within its page.
void check_slices_within_their_pages(const morv_package::HostCall& call,
                                     std::uint32_t command_page);

// How check 5 plans a transfer: plan_again, or in a test a planner made to fail the check.
using TransferPlanner = std::expected<std::vector<morv_exchange::HostTransferChunk>,
                                      morv_exchange::ExchangeError> (*)(const HostTransfer&);

// Check 5: every transfer of the layout, its inputs and then its outputs, is planned by `plan`,
// and no chunk of a plan crosses a host page.
void check_no_packet_crosses_a_page(const HostLayout& layout, TransferPlanner plan);

} // namespace morv_runtime::tests
