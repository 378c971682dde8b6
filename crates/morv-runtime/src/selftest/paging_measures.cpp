#include "selftest/paging_measures.hpp"

#include <morv/exchange/checked.hpp>
#include <morv/exchange/packet_rules.hpp>
#include <morv/runtime/host_transfer.hpp>

namespace morv_runtime::tests {

using morv_exchange::ExchangeError;
using morv_exchange::HostTransferChunk;

std::string shown(const Error& error) {
    if (const std::optional<ExchangeError> exchange = error.exchange_error()) {
        return exchange->debug();
    }
    return error.message();
}

std::optional<std::uint64_t> total_size(const std::vector<morv_package::HostSlice>& slices) {
    std::uint64_t total = 0;
    for (const morv_package::HostSlice& slice : slices) {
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
    switch (transfer.direction) {
    case HostDirection::CommandRead:
    case HostDirection::ToTile:
        return morv_exchange::plan_host_to_tile(transfer.physical_tile, transfer.tile_address,
                                                transfer.host_offset, transfer.bytes);
    case HostDirection::ToHost:
        return morv_exchange::plan_tile_to_host(transfer.physical_tile, transfer.tile_address,
                                                transfer.host_offset, transfer.bytes);
    }
    // A byte that names no direction cannot be planned.
    return std::unexpected(ExchangeError::host_packet());
}

std::optional<std::uint32_t> last_page(const HostTransferChunk& chunk) {
    if (chunk.bytes == 0) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> last =
        morv_exchange::checked_add(chunk.host_offset, chunk.bytes - 1);
    if (!last) {
        return std::nullopt;
    }
    return *last / morv_exchange::HOST_PAGE_BYTES;
}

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

} // namespace morv_runtime::tests
