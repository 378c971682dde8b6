// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// The host layout builder: where a graph's host bindings live in host memory, and the transfers
/// that move them.

#include <morv/package/host_exchange.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <vector>

namespace morv_runtime {

/// Both the input area and the output area begin here; bytes 0 to 63 of page 0 hold no binding.
inline constexpr std::uint32_t HOST_DATA_START = 64;
/// Every binding's area begins at a multiple of this.
inline constexpr std::uint32_t HOST_BINDING_ALIGNMENT = 64;
/// The protocol's fixed marker value.
inline constexpr std::uint32_t HOST_STARTUP_MARK = 23;

/// Where a graph's host bindings live in host memory and the transfers that move them.
struct HostLayout {
    /// A command read when there are host inputs, one ToTile transfer per planned packet of every
    /// input slice, then a further command read when the schedule has phases.
    std::vector<HostTransfer> inputs;
    /// A command read when there are host outputs, then one ToHost transfer per output slice.
    std::vector<HostTransfer> outputs;
    /// Pages, attach order (the command page first), the command page and the one host call,
    /// whose input and output slices never cross a page.
    morv_package::HostExchange protocol;

    /// Equal when every field is equal.
    friend bool operator==(const HostLayout&, const HostLayout&) = default;
};

/// Debug form: `HostLayout{inputs [...], outputs [...], protocol HostExchange{...}}`.
std::ostream& operator<<(std::ostream& out, const HostLayout& layout);

/// Lays the graph's host inputs and host outputs out in host pages behind a command page, cuts
/// them into page-sized host slices and plans the transfers that carry them. Reads only the host
/// bindings' slices and whether the schedule has phases.
[[nodiscard]] std::expected<HostLayout, Error> build_host_layout(const ExecutableGraph& graph);

} // namespace morv_runtime
