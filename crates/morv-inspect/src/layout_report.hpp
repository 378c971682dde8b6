#pragma once

// The `layout` command: pages, attach order, command page, host call slices and transfers.

#include "laid_out_graph.hpp"

#include <iosfwd>

namespace morv_inspect {

// As aligned text tables.
void print_layout_text(std::ostream& out, const LaidOutGraph& graph);

// The same as one JSON document, numbers as JSON numbers.
void print_layout_json(std::ostream& out, const LaidOutGraph& graph);

} // namespace morv_inspect
