// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the layout's entry points must agree on for any graph: build_host_layout_diagnosed and
// build_host_layout_with_bindings_diagnosed give the same layout or refusal, build_host_layout its
// layout or error, the wrappers kept for existing callers what they wrap, and the bindings that the
// builder notes are the ones that the layout's own records show.

#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <optional>

namespace morv_runtime {

// The bindings of `layout`, worked out from it and the graph alone: a host slice serves the
// binding whose stream range holds its file offset, a transfer the binding of the host slice that
// holds its first host byte, and each binding's stream start is its input_stream_ranges or
// output_stream_ranges offset.
[[nodiscard]] LayoutBindings bindings_shown_by(const ExecutableGraph& graph,
                                               const HostLayout& layout);

// Expects every entry point to agree on `graph`; the rule that the graph breaks, if any.
std::optional<LayoutRule> expect_entry_points_agree(const ExecutableGraph& graph);

} // namespace morv_runtime
