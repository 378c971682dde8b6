// SPDX-License-Identifier: Apache-2.0
#pragma once

// How the host layout builder refuses a graph. The check that fails returns its refusal, the rule
// and the value that broke it with the builder's error, built only there; each step on the way out
// adds its place (the slice, the binding, the side), so a layout that succeeds costs its checks
// alone.

#include <morv/exchange/diagnosis.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/host_transfer.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <type_traits>
#include <utility>

namespace morv_runtime {

// The refusal of the check of `rule`, which `value` broke; the builder returns `error`. Out of line
// and cold, so that a loop of checks keeps none of its work.
[[nodiscard, gnu::cold]] std::unexpected<LayoutDiagnosis>
refuse(LayoutRule rule, std::uint64_t value, Error error) noexcept;

// The exchange layer's own diagnosis of `transfer`, which it refused: the builder plans a command
// read and an input slice as the host-to-tile planner does, and confirms an output slice as the
// tile-to-host planner does, so the diagnosis names the same first failure.
[[nodiscard]] std::optional<morv_exchange::Diagnosis>
exchange_refusal(const HostTransfer& transfer);

// The refusal of `transfer`, which the exchange layer refused with `error`: `rule` broken by
// `value`, the transfer, and the exchange layer's diagnosis of it.
[[nodiscard, gnu::cold]] std::unexpected<LayoutDiagnosis>
refuse_transfer(LayoutRule rule, std::uint64_t value, Error error, const HostTransfer& transfer);

// `result` with its refusal narrowed to the builder's error: what the entry points with the
// narrower error return.
template <typename T>
[[nodiscard]] std::expected<T, Error>
narrow_refusal(std::expected<T, LayoutDiagnosis>&& result) noexcept(
    std::is_void_v<T> || std::is_nothrow_move_constructible_v<T>) {
    if (!result) {
        return std::unexpected(result.error().error);
    }
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

} // namespace morv_runtime
