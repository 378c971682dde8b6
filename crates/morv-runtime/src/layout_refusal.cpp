// SPDX-License-Identifier: Apache-2.0
#include "layout_refusal.hpp"

#include <morv/exchange/diagnosis.hpp>

#include <string>

namespace morv_runtime {

// Fills in a refusal at the two ends of its way up: with the exchange layer's error, diagnosis and
// transfer where it starts, and with the side and binding name where it becomes a diagnosis.
std::unexpected<LayoutRefusal> refuse_transfer(LayoutRule rule, std::uint64_t value,
                                               const morv_exchange::Diagnosis& exchange,
                                               const HostTransfer& transfer) {
    std::unexpected<LayoutRefusal> refusal = refuse(rule, value, Error::exchange(exchange.error));
    refusal.error().transfer = transfer;
    refusal.error().exchange = exchange;
    return refusal;
}

LayoutDiagnosis diagnosis_of(const LayoutRefusal& refusal, LayoutSide side,
                             std::span<const morv_package::Binding> bindings) {
    // The binding index is not checked against `bindings`, so it must have been counted in that
    // same list. Without an index the list is not read and may be empty.
    return {.error = refusal.error,
            .rule = refusal.rule,
            .side = side,
            .binding = refusal.binding,
            .binding_name = refusal.binding ? bindings[*refusal.binding].name : std::string(),
            .slice = refusal.slice,
            .region_slice = refusal.region_slice,
            .value = refusal.value,
            .transfer = refusal.transfer,
            .exchange = refusal.exchange};
}

} // namespace morv_runtime
