// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// The host layout builder: where a graph's host bindings live in host memory, and the transfers
/// that move them.

#include <morv/package/host_exchange.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_transfer.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <string>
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

/// The layout for people: `HostLayout{` and `}` around one field per line, every transfer on a
/// line of its own as the one-line printer writes it, and the protocol in the form of
/// morv_package::to_text(const morv_package::HostExchange&), each level indented by two spaces.
/// Every line ends with a newline:
///
///     HostLayout{
///       inputs [
///         HostTransfer{CommandRead, tile 0, tile_address 0x50000, host_offset 0x2000, bytes 4}
///         ...
///       ]
///       outputs []
///       protocol HostExchange{
///         startup_mark 23
///         ...
///       }
///     }
[[nodiscard]] std::string to_text(const HostLayout& layout);

/// Where a layout put each host binding: the binding that each host slice and each transfer
/// serves, as an index into the graph's host_inputs or host_outputs, and where each binding's byte
/// image starts in its side's stream.
struct LayoutBindings {
    /// One per input slice of the host call, in order: its binding in host_inputs.
    std::vector<std::size_t> input_slices;
    /// One per output slice of the host call, in order: its binding in host_outputs.
    std::vector<std::size_t> output_slices;
    /// One per transfer of HostLayout::inputs: its binding; none for a command read.
    std::vector<std::optional<std::size_t>> input_transfers;
    /// One per transfer of HostLayout::outputs: its binding; none for a command read.
    std::vector<std::optional<std::size_t>> output_transfers;
    /// One per binding of host_inputs: where its byte image starts in the input stream, the
    /// offset of input_stream_ranges.
    std::vector<std::uint64_t> input_stream_starts;
    /// One per binding of host_outputs: where its byte image starts in the output stream.
    std::vector<std::uint64_t> output_stream_starts;

    /// Equal when every field is equal.
    friend bool operator==(const LayoutBindings&, const LayoutBindings&) = default;
};

/// Debug form, e.g. `LayoutBindings{input_slices [0, 1], output_slices [], input_transfers
/// [-, 0, 1, -], output_transfers [], input_stream_starts [0x0, 0x40], output_stream_starts []}`,
/// with `-` for a command read.
std::ostream& operator<<(std::ostream& out, const LayoutBindings& bindings);

/// The bindings for people: `LayoutBindings{` and `}` around one field per line, each list on its
/// line as the one-line printer writes it. Every line ends with a newline.
[[nodiscard]] std::string to_text(const LayoutBindings& bindings);

/// A layout together with where it put each host binding.
struct HostLayoutWithBindings {
    /// The layout, exactly as build_host_layout gives it.
    HostLayout layout;
    /// The binding of each host slice and transfer of `layout`, and each binding's stream start.
    LayoutBindings bindings;

    /// Equal when every field is equal.
    friend bool operator==(const HostLayoutWithBindings&, const HostLayoutWithBindings&) = default;
};

/// Debug form: `HostLayoutWithBindings{layout HostLayout{...}, bindings LayoutBindings{...}}`.
std::ostream& operator<<(std::ostream& out, const HostLayoutWithBindings& laid_out);

/// For people: the layout and the bindings in their to_text forms, one level in.
[[nodiscard]] std::string to_text(const HostLayoutWithBindings& laid_out);

/// The layout of the graph, or where and why the builder refused it: lays the graph's host inputs
/// and host outputs out in host pages behind a command page, cuts them into page-sized host slices
/// and plans the transfers that carry them. Reads only the host bindings' slices and whether the
/// schedule has phases. One run of the builder: the check that fails gives its rule, value and
/// place; the diagnosis's `error` is the one build_host_layout returns.
[[nodiscard]] std::expected<HostLayout, LayoutDiagnosis>
build_host_layout_diagnosed(const ExecutableGraph& graph);

/// As build_host_layout_diagnosed, and the same run of the builder also notes where it put each
/// binding: the binding that each host slice and each transfer serves, and each binding's stream
/// start.
[[nodiscard]] std::expected<HostLayoutWithBindings, LayoutDiagnosis>
build_host_layout_with_bindings_diagnosed(const ExecutableGraph& graph);

/// The layout of the graph, or the builder's error alone: build_host_layout_diagnosed's layout,
/// or the `error` of its diagnosis.
[[nodiscard]] std::expected<HostLayout, Error> build_host_layout(const ExecutableGraph& graph);

/// The layout or where and why the builder refused the graph: build_host_layout_diagnosed, kept
/// for existing callers.
[[nodiscard]] std::expected<HostLayout, LayoutDiagnosis> lay_out_host(const ExecutableGraph& graph);

/// The layout with its bindings or where and why the builder refused the graph:
/// build_host_layout_with_bindings_diagnosed, kept for existing callers.
[[nodiscard]] std::expected<HostLayoutWithBindings, LayoutDiagnosis>
lay_out_host_with_bindings(const ExecutableGraph& graph);

} // namespace morv_runtime
