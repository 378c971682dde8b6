// SPDX-License-Identifier: Apache-2.0
#pragma once

// The `layout` command: pages, attach order, command page, host call slices and transfers.

#include "laid_out_graph.hpp"

#include <morv/runtime/layout_check.hpp>

#include <iosfwd>

namespace morv_inspect {

// As aligned text tables.
void print_layout_text(std::ostream& out, const LaidOutGraph& graph);

// The same as one JSON document, numbers as docs/graph-format.md says for JSON: addresses and
// offsets in tile or host memory as "0x" strings, everything else as JSON numbers; with a
// "findings" array as findings_json writes it when `check` has any.
void print_layout_json(std::ostream& out, const LaidOutGraph& graph,
                       const morv_runtime::LayoutCheck& check);

} // namespace morv_inspect
