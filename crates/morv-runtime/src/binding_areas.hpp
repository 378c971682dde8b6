// SPDX-License-Identifier: Apache-2.0
#pragma once

// Where the host layout builder puts each binding of a side before it lays out any slice: the
// bindings' areas, packed in list order, and what the side needs to know before it starts.

#include "layout_refusal.hpp"

#include <morv/package/binding.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

namespace morv_runtime {

// A binding's area in host memory: `size` bytes (its binding size) from `base` up to `end`.
struct BindingArea {
    std::uint32_t base;
    std::uint64_t size;
    std::uint32_t end;
};

// What laying out one side needs to know before it starts: where its area ends, each binding's
// area, and how many slices it lays out.
struct SideExtent {
    std::uint32_t end;
    std::vector<BindingArea> areas;
    // The slices of all its bindings.
    std::size_t region_slices;
};

// The extent of `bindings` when their areas are packed from `start`, each at the next multiple of
// HOST_BINDING_ALIGNMENT. `keep_areas` says whether to list the areas, which laying the side out
// then takes as they are rather than walking every slice again. A refusal names the binding (and
// the slice) that broke a rule, not yet its name or side.
[[nodiscard]] std::expected<SideExtent, LayoutRefusal>
side_extent(std::span<const morv_package::Binding> bindings, std::uint32_t start, bool keep_areas);

// The room to reserve for the host slices of a side of `extent`. Slices that do not overlap cross
// at most one page boundary per page of the area between them, so they are cut into at most one
// host slice each plus one per page; overlapping slices may be cut into more, and a list for them
// grows as it fills. The room is reserved, not written: what a graph leaves unused costs no memory
// that it touches.
[[nodiscard]] std::size_t host_slice_room(const SideExtent& extent) noexcept;

// a + b, or the largest count when the sum does not fit: for sizing lists, where a count that
// large is capped before it is used.
[[nodiscard]] std::size_t saturating_add(std::size_t a, std::size_t b) noexcept;

} // namespace morv_runtime
