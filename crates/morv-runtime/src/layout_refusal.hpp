// SPDX-License-Identifier: Apache-2.0
#pragma once

// How the host layout builder refuses a graph. The check that fails returns its refusal, the rule
// and the value that broke it with the builder's error, built only there; each step on the way out
// adds its place (the slice, the binding), and the top makes it the diagnosis of its side once.
// A layout that succeeds costs its checks alone.

#include <morv/exchange/diagnosis.hpp>
#include <morv/package/binding.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/host_transfer.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

namespace morv_runtime {

// Where and why the builder stopped, as it travels up: a LayoutDiagnosis without its side and
// binding name, which the top adds. It holds no string, so the steps that pass it on copy it as
// bytes and never destroy it.
struct LayoutRefusal {
    Error error;
    LayoutRule rule;
    std::uint64_t value;
    std::optional<std::size_t> binding;
    std::optional<std::size_t> slice;
    std::optional<morv_package::RegionSlice> region_slice;
    std::optional<HostTransfer> transfer;
    std::optional<morv_exchange::Diagnosis> exchange;
};

static_assert(std::is_trivially_copyable_v<LayoutRefusal>);

// The refusal of the check of `rule`, which `value` broke; the builder returns `error`.
[[nodiscard]] inline std::unexpected<LayoutRefusal> refuse(LayoutRule rule, std::uint64_t value,
                                                           Error error) noexcept {
    return std::unexpected(LayoutRefusal{.error = error,
                                         .rule = rule,
                                         .value = value,
                                         .binding = std::nullopt,
                                         .slice = std::nullopt,
                                         .region_slice = std::nullopt,
                                         .transfer = std::nullopt,
                                         .exchange = std::nullopt});
}

// The refusal of `transfer`, which the exchange layer refused as `exchange` says: `rule` broken by
// `value`, the transfer, the exchange layer's error and its diagnosis, from the run that refused.
[[nodiscard, gnu::cold]] std::unexpected<LayoutRefusal>
refuse_transfer(LayoutRule rule, std::uint64_t value, const morv_exchange::Diagnosis& exchange,
                const HostTransfer& transfer);

// The diagnosis of `refusal`, which came up from laying out `bindings`, the graph's `side` (Shared
// for what the sides share): placed on that side, with the name of the binding at fault.
[[nodiscard]] LayoutDiagnosis diagnosis_of(const LayoutRefusal& refusal, LayoutSide side,
                                           std::span<const morv_package::Binding> bindings);

// What the entry points with the narrower error return: the refusal's own error.
using morv_exchange::narrow_refusal;

} // namespace morv_runtime
