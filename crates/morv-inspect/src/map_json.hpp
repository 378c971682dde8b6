// SPDX-License-Identifier: Apache-2.0
#pragma once

// `map --json`: the page data that the picture of the host pages is drawn from.

#include "laid_out_graph.hpp"
#include "page_rows.hpp"

#include <morv/runtime/layout_check.hpp>

#include <iosfwd>
#include <optional>

namespace morv_inspect {

// A document of the format "morv-inspect/map": every page (those of `pages` only, when given),
// unfolded, with its host slices (side, binding, page offsets), packet starts and the host bytes
// of error findings; then the findings.
void print_page_map_json(std::ostream& out, const LaidOutGraph& graph,
                         const morv_runtime::LayoutCheck& check,
                         const std::optional<PageRange>& pages);

} // namespace morv_inspect
