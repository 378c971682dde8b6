// SPDX-License-Identifier: Apache-2.0
#pragma once

// The `map` command: a picture of the host pages as SVG.

#include "laid_out_graph.hpp"

#include <morv/runtime/layout_check.hpp>

#include <iosfwd>
#include <string_view>

namespace morv_inspect {

// One row per page, an input lane and an output lane, each host slice a span coloured by its
// binding and labelled where the label fits, packet starts as ticks, the command page hatched,
// and a legend. Consecutive pages whose rows would look the same are drawn once, as one row that
// names the run, so that a thousand pages of one large binding stay a short picture. The host bytes
// of every error finding's slice, and of the slice it clashes with, are outlined and hatched in
// vermillion. No script: names and details are text and <title> tooltips.
void write_page_map(std::ostream& out, const LaidOutGraph& graph, std::string_view title,
                    const morv_runtime::LayoutCheck& check);

} // namespace morv_inspect
