// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// Where and why the host layout builder refused a graph: the side, binding, slice, rule and value
/// beside the builder's unchanged error.

#include <morv/exchange/diagnosis.hpp>
#include <morv/package/binding.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace morv_runtime {

/// Which part of the graph the builder was laying out when it stopped.
enum class LayoutSide : std::uint8_t {
    /// A binding of host_inputs.
    Input = 0,
    /// A binding of host_outputs.
    Output = 1,
    /// What both sides share: the data pages, the command page, the phase count.
    Shared = 2,
};

/// The rule that the graph broke, in the order in which the builder checks them.
///
/// Both sides' areas are measured (SliceEnd to AreaEnd) before any slice is laid out, so every
/// area then ends at or below 0xFFFFFFFF and every binding is smaller than 2^32 bytes; the rules
/// marked "cannot fire" below follow from that and are kept only so that the builder names every
/// check it makes.
enum class LayoutRule : std::uint8_t {
    /// A slice's file_offset + size passes 64 bits ("binding size overflow").
    SliceEnd,
    /// The previous binding's area ends too close to the top of 32 bits for this binding's area to
    /// start at the next multiple of 64.
    BindingStart,
    /// The binding's area start + binding size passes 64 bits.
    BindingEnd,
    /// The binding's area ends above host offset 0xFFFFFFFF.
    AreaEnd,
    /// The larger of the two areas ends above 0xFFFFEFFF and cannot be rounded up to a page.
    DataEnd,
    /// The command read cannot name the command page's host offset.
    CommandPage,
    /// The slice's host offset (its binding's area start + file_offset) passes 0xFFFFFFFF.
    /// Cannot fire: the slice starts within its binding's area.
    SliceStart,
    /// The slice's stream position passes 64 bits. Cannot fire: the bindings before it hold fewer
    /// than 2^32 bytes in all, and its file_offset is below 2^32.
    StreamPosition,
    /// A host slice cut from the slice ends past host offset 0xFFFFFFFF. Cannot fire: the slice
    /// ends within its binding's area.
    HostSliceEnd,
    /// A host slice cut from the slice ends past stream position 2^64 - 1. Cannot fire, as
    /// StreamPosition.
    HostSliceStreamEnd,
    /// The slice's tile does not fit a 16-bit physical tile number.
    Tile,
    /// The slice's size does not fit the 32-bit byte count of a transfer. Cannot fire: so large a
    /// slice has already made its binding's area end above 0xFFFFFFFF (AreaEnd).
    Size,
    /// The exchange layer refused the slice's transfer.
    Transfer,
    /// The side's stream passes 64 bits after the binding. Cannot fire, as StreamPosition.
    StreamEnd,
    /// One more than the number of transfers passes the size type or 32 bits. Takes 2^32 - 1
    /// transfers, tens of gigabytes of them, which no test builds.
    PhaseCount,
};

/// Why build_host_layout refused a graph. `error` is exactly what build_host_layout returned.
struct LayoutDiagnosis {
    /// What build_host_layout returned.
    Error error;
    /// The rule the graph broke.
    LayoutRule rule;
    /// The side being laid out when the builder stopped.
    LayoutSide side;
    /// Index of the binding in its side's list, where a binding broke the rule.
    std::optional<std::size_t> binding;
    /// That binding's name; empty when no binding broke the rule.
    std::string binding_name;
    /// Index of the slice in the binding's slices, where a slice broke the rule.
    std::optional<std::size_t> slice;
    /// That slice, where a slice broke the rule.
    std::optional<morv_package::RegionSlice> region_slice;
    /// The value that broke the rule: the slice's field, the offset or the count named by `rule`.
    std::uint64_t value;
    /// For LayoutRule::Transfer and LayoutRule::CommandPage: the transfer that the exchange layer
    /// refused.
    std::optional<HostTransfer> transfer;
    /// For the same rules: the exchange layer's own diagnosis of that transfer (which chunk, which
    /// rule, which value).
    std::optional<morv_exchange::Diagnosis> exchange;

    /// Equal when every field is equal.
    friend bool operator==(const LayoutDiagnosis&, const LayoutDiagnosis&) = default;
};

/// The enumerator's name, e.g. "Input"; any other value as "LayoutSide(7)".
std::ostream& operator<<(std::ostream& out, LayoutSide side);

/// The side as texts name it, in lower case: "input", "output" or "shared"; "unknown" for any
/// other value.
[[nodiscard]] std::string_view side_word(LayoutSide side) noexcept;

/// The enumerator's name, e.g. "SliceEnd"; any other value as "LayoutRule(99)".
std::ostream& operator<<(std::ostream& out, LayoutRule rule);

/// One line: where (side, binding, slice), the rule in plain words with the value and what would
/// be legal, then the builder's own message.
std::ostream& operator<<(std::ostream& out, const LayoutDiagnosis& diagnosis);

/// No value when the builder lays `graph` out, else where and why it refused it: the diagnosis of
/// build_host_layout_diagnosed (`<morv/runtime/host_layout.hpp>`), from its one run, for callers
/// who only want the why. Kept for existing callers; one who wants the layout too calls
/// build_host_layout_diagnosed, which gives either.
[[nodiscard]] std::optional<LayoutDiagnosis> diagnose_host_layout(const ExecutableGraph& graph);

} // namespace morv_runtime
