// SPDX-License-Identifier: Apache-2.0
#pragma once

// `program --all`: every program of a layout, in the order a loader places them: the input
// transfers, then the output transfers, each side by transfer index; a to-host output transfer's
// complete program, then its coordinator and source programs, every other transfer's complete
// program only.

#include "laid_out_graph.hpp"

#include <morv/runtime/host_program.hpp>
#include <morv/runtime/layout_check.hpp>

#include <iosfwd>

namespace morv_inspect {

// Each transfer, then each of its programs as `program` prints one (disassembled, or `hex` as raw
// words). False, after printing the refusal and its diagnosis to `errors` and nothing to `out`,
// when a program cannot be assembled.
[[nodiscard]] bool print_all_programs(std::ostream& out, std::ostream& errors,
                                      const LaidOutGraph& graph,
                                      const morv_runtime::ProgramPlacement& placement,
                                      bool hex_words);

// The same as a document of the format "morv-inspect/program" with a "programs" array and the
// layout's findings at `placement`; a program that cannot be assembled as its "refusal".
[[nodiscard]] bool print_all_programs_json(std::ostream& out, const LaidOutGraph& graph,
                                           const morv_runtime::LayoutCheck& check,
                                           const morv_runtime::ProgramPlacement& placement);

} // namespace morv_inspect
