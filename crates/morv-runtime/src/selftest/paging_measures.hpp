#pragma once

// What the host paging self-test measures of a layout, each measure with its own failure, so that
// a faulty layout fails the test's check instead of wrapping or crashing the measure.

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

} // namespace morv_runtime::tests
