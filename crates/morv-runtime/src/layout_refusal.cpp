// SPDX-License-Identifier: Apache-2.0
#include "layout_refusal.hpp"

#include <morv/exchange/diagnosis.hpp>

namespace morv_runtime {

std::unexpected<LayoutDiagnosis> refuse(LayoutRule rule, std::uint64_t value,
                                        Error error) noexcept {
    return std::unexpected(LayoutDiagnosis{.error = error,
                                           .rule = rule,
                                           .side = LayoutSide::Shared,
                                           .binding = std::nullopt,
                                           .binding_name = {},
                                           .slice = std::nullopt,
                                           .region_slice = std::nullopt,
                                           .value = value,
                                           .transfer = std::nullopt,
                                           .exchange = std::nullopt});
}

std::optional<morv_exchange::Diagnosis> exchange_refusal(const HostTransfer& transfer) {
    return transfer.direction == HostDirection::ToHost
               ? morv_exchange::diagnose_tile_to_host(transfer.physical_tile, transfer.tile_address,
                                                      transfer.host_offset, transfer.bytes)
               : morv_exchange::diagnose_host_to_tile(transfer.physical_tile, transfer.tile_address,
                                                      transfer.host_offset, transfer.bytes);
}

std::unexpected<LayoutDiagnosis> refuse_transfer(LayoutRule rule, std::uint64_t value, Error error,
                                                 const HostTransfer& transfer) {
    std::unexpected<LayoutDiagnosis> refusal = refuse(rule, value, error);
    refusal.error().transfer = transfer;
    refusal.error().exchange = exchange_refusal(transfer);
    return refusal;
}

} // namespace morv_runtime
