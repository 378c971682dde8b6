// SPDX-License-Identifier: Apache-2.0
#include "binding_areas.hpp"

#include "host_layout_steps.hpp"
#include "layout_refusal.hpp"

#include <morv/exchange/checked.hpp>
#include <morv/exchange/transfer_plan.hpp>
#include <morv/runtime/host_layout.hpp>

#include <algorithm>
#include <limits>
#include <optional>

namespace morv_runtime {
namespace {

using morv_exchange::StaticText;
using morv_package::Binding;
using morv_package::RegionSlice;

constexpr StaticText BINDING_SIZE_OVERFLOW = "binding size overflow";
// Graphs beyond what the 32-bit host area supports: a cursor too close to the top of host memory
// to align the next binding's start, a binding whose end passes 64 bits.
constexpr StaticText HOST_BINDING_START_OVERFLOW = "host binding start overflow";
constexpr StaticText HOST_BINDING_END_OVERFLOW = "host binding end overflow";

// The refusal of binding `index`'s area, kept out of line: inlined into the walk over a side's
// bindings, a refusal built in place there would push the walk's values out of their registers.
[[gnu::noinline, gnu::cold]] std::unexpected<LayoutRefusal>
refuse_area(std::size_t index, LayoutRule rule, std::uint64_t value, Error error) noexcept {
    auto refusal = refuse(rule, value, error);
    refusal.error().binding = index;
    return refusal;
}

// The refusal of slice `index`, whose end passes 64 bits.
[[gnu::noinline, gnu::cold]] std::unexpected<LayoutRefusal>
refuse_slice_end(std::size_t index, const RegionSlice& slice) noexcept {
    auto refusal =
        refuse(LayoutRule::SliceEnd, slice.file_offset, Error::fixed(BINDING_SIZE_OVERFLOW));
    refusal.error().slice = index;
    refusal.error().region_slice = slice;
    return refusal;
}

// The binding's size, or the refusal of the slice whose end passes 64 bits.
std::expected<std::uint64_t, LayoutRefusal> measure_binding(const Binding& binding) noexcept {
    std::uint64_t size = 0;
    // A span, whose length the loop reads once, where the vector's would be divided out again on
    // every pass.
    const std::span<const RegionSlice> slices = binding.slices;
    for (std::size_t index = 0; index < slices.size(); ++index) {
        const RegionSlice& slice = slices[index];
        const std::optional<std::uint64_t> end =
            morv_exchange::checked_add(slice.file_offset, slice.size);
        if (!end) {
            return refuse_slice_end(index, slice);
        }
        size = std::max(size, *end);
    }
    return size;
}

} // namespace

// Flattened, as laying a side out is, so that the walk and the list's push_back are one loop. Each
// binding's area is worked out on plain optional values, and a refusal is made only where a rule
// is broken, out of line: the loop over bindings keeps its values in registers.
[[gnu::flatten]] std::expected<SideExtent, LayoutRefusal>
side_extent(std::span<const Binding> bindings, std::uint32_t start, bool keep_areas) {
    SideExtent extent{.end = start, .areas = {}, .region_slices = 0};
    if (keep_areas) {
        extent.areas.reserve(bindings.size());
    }
    for (std::size_t index = 0; index < bindings.size(); ++index) {
        const Binding& binding = bindings[index];
        const std::optional<std::uint32_t> base = align_up(extent.end, HOST_BINDING_ALIGNMENT);
        if (!base) {
            return refuse_area(index, LayoutRule::BindingStart, extent.end,
                               Error::fixed(HOST_BINDING_START_OVERFLOW));
        }
        auto size = measure_binding(binding);
        if (!size) {
            size.error().binding = index;
            return std::unexpected(size.error());
        }
        const std::optional<std::uint64_t> end =
            morv_exchange::checked_add(std::uint64_t{*base}, *size);
        if (!end) {
            return refuse_area(index, LayoutRule::BindingEnd, *size,
                               Error::fixed(HOST_BINDING_END_OVERFLOW));
        }
        const std::optional<std::uint32_t> narrowed_end =
            morv_exchange::checked_narrow<std::uint32_t>(*end);
        if (!narrowed_end) {
            return refuse_area(index, LayoutRule::AreaEnd, *end, Error::integer_conversion());
        }
        extent.end = *narrowed_end;
        // Cannot wrap: every counted slice is held in memory.
        extent.region_slices += binding.slices.size();
        if (keep_areas) {
            extent.areas.push_back({.base = *base, .size = *size, .end = *narrowed_end});
        }
    }
    return extent;
}

std::size_t host_slice_room(const SideExtent& extent) noexcept {
    return saturating_add(extent.region_slices,
                          std::size_t{extent.end / morv_exchange::HOST_PAGE_BYTES} + 1);
}

std::size_t saturating_add(std::size_t a, std::size_t b) noexcept {
    return morv_exchange::checked_add(a, b).value_or(std::numeric_limits<std::size_t>::max());
}

std::expected<std::uint64_t, Error> binding_size(const Binding& binding) noexcept {
    return narrow_refusal(measure_binding(binding));
}

std::expected<std::uint32_t, Error> host_bindings_end(std::span<const Binding> bindings,
                                                      std::uint32_t start) noexcept {
    const auto extent = side_extent(bindings, start, false);
    if (!extent) {
        return std::unexpected(extent.error().error);
    }
    return extent->end;
}

} // namespace morv_runtime
