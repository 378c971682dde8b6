// SPDX-License-Identifier: Apache-2.0
#pragma once

// The `map` command: a picture of the host pages as SVG, its content gathered from the laid-out
// graph here and drawn by page_map_svg.cpp.

#include "laid_out_graph.hpp"
#include "page_rows.hpp"

#include <morv/runtime/layout_check.hpp>

#include <iosfwd>
#include <optional>
#include <string_view>
#include <vector>

namespace morv_inspect {

// "A..B" with A <= B, or a single page "A"; none for anything else.
[[nodiscard]] std::optional<PageRange> page_range(std::string_view text);

// Every page of the layout in page order, unfolded: its host slices as spans, its packet starts
// and the marks of error findings; what the picture is drawn from.
[[nodiscard]] std::vector<PageRow> map_pages(const LaidOutGraph& graph,
                                             const morv_runtime::LayoutCheck& check);

// At the top, an overview of every page: one cell per page, its upper half the input lane and its
// lower half the output lane, coloured where a slice holds bytes of that lane, the command page
// black, the pages of error findings hatched and outlined, a bar beside the pages that have rows.
// Below it one row per page (those of `pages` only, when given), an input lane and an output lane,
// each host slice a span coloured by its binding, edged in a darker shade, at least 2 pixels wide,
// labelled with its binding's index (and name) where that fits, packet starts as ticks, the
// command page hatched. Consecutive pages whose rows would look the same (the same spans of the
// same bindings, ticks and marks) are drawn once, as one row that names the run, so that a
// thousand pages of one large binding stay a short picture. The host bytes of every error
// finding's slice, and of the slice it clashes with, are outlined and hatched in vermillion, those
// of a warning outlined in dashes. At most 500 rows are drawn, fewer where the picture would grow
// taller than renderers take: first those of pages with error findings, then with warnings, then
// the rest, drawn in page order with a dashed line where pages between are left out; a note names
// the pages left out. A legend names the largest bindings with their colours, none of which is a
// colour of the overview's lanes. No script: names and details are text and <title> tooltips.
void write_page_map(std::ostream& out, const LaidOutGraph& graph, std::string_view title,
                    const morv_runtime::LayoutCheck& check,
                    const std::optional<PageRange>& pages = std::nullopt);

} // namespace morv_inspect
