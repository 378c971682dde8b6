// SPDX-License-Identifier: Apache-2.0
#pragma once

// The `check` command, and the findings that `layout` and `explain` add to what they show: every
// reason why a laid-out graph would lose or corrupt bytes when its programs run at a placement,
// and where the device's behaviour is not stated.

#include "laid_out_graph.hpp"

#include <morv/runtime/host_program.hpp>
#include <morv/runtime/layout_check.hpp>

#include <iosfwd>
#include <nlohmann/json_fwd.hpp>

namespace morv_inspect {

// A line that counts the findings and names the placement, then one row per finding: severity,
// rule, side, binding, slice, tile, bytes, the other party and, for a program that cannot be
// assembled, the exchange layer's diagnosis. Only the line "no findings: ..." when there is none.
void print_findings(std::ostream& out, const morv_runtime::LayoutCheck& check,
                    const morv_runtime::ProgramPlacement& placement);

// print_findings, then the memory of every tile that has an error finding, range by range in
// address order: the command word, the packet words of each side's programs and every slice.
void print_check_text(std::ostream& out, const LaidOutGraph& graph,
                      const morv_runtime::LayoutCheck& check,
                      const morv_runtime::ProgramPlacement& placement);

// The findings as a JSON array, one object per finding; addresses and offsets in memory as "0x"
// strings, every other number as a JSON number (docs/graph-format.md).
[[nodiscard]] nlohmann::json findings_json(const morv_runtime::LayoutCheck& check);

// `explain` on a graph that lays out, as a document of the format "morv-inspect/explain": its
// pages and transfers counted, and its findings at `placement`.
void print_explain_graph_json(std::ostream& out, const LaidOutGraph& graph,
                              const morv_runtime::LayoutCheck& check,
                              const morv_runtime::ProgramPlacement& placement);

// The findings at `placement` as a document of the format "morv-inspect/check".
void print_check_json(std::ostream& out, const morv_runtime::LayoutCheck& check,
                      const morv_runtime::ProgramPlacement& placement);

} // namespace morv_inspect
