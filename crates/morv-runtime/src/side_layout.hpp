// SPDX-License-Identifier: Apache-2.0
#pragma once

// Laying one side's bindings out in the areas that side_extent gave them: each slice cut into host
// slices and carried by the side's transfers.

#include "binding_areas.hpp"
#include "layout_refusal.hpp"

#include <morv/package/binding.hpp>
#include <morv/package/host_exchange.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <expected>
#include <span>
#include <vector>

namespace morv_runtime {

// Lays the host inputs `bindings` out in `areas`, in list order, appending their host slices to
// `slices` and one ToTile transfer per planned packet to `transfers`; when `notes` is given, also
// where each binding went. A refusal names the binding (and the slice) that broke a rule, not yet
// its name or side.
[[nodiscard]] std::expected<void, LayoutRefusal>
lay_out_inputs(std::span<const morv_package::Binding> bindings, std::span<const BindingArea> areas,
               std::vector<morv_package::HostSlice>& slices, std::vector<HostTransfer>& transfers,
               LayoutBindings* notes);

// As lay_out_inputs, for the host outputs: one ToHost transfer per slice.
[[nodiscard]] std::expected<void, LayoutRefusal>
lay_out_outputs(std::span<const morv_package::Binding> bindings, std::span<const BindingArea> areas,
                std::vector<morv_package::HostSlice>& slices, std::vector<HostTransfer>& transfers,
                LayoutBindings* notes);

} // namespace morv_runtime
