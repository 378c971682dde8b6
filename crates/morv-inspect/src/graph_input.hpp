// SPDX-License-Identifier: Apache-2.0
#pragma once

// Reading the graph description that a command is given, from a file or standard input.

#include <morv/runtime/graph.hpp>

#include <expected>
#include <string>

namespace morv_inspect {

// The graph in `path` ("-" for standard input), or the one line that says why it cannot be read:
// "<file>: <JSON path>: <what was wrong>", or "<file>: cannot ..." when the file itself cannot be
// read.
[[nodiscard]] std::expected<morv_runtime::ExecutableGraph, std::string>
load_graph(const std::string& path);

// The name a path is shown by: "<stdin>" for "-".
[[nodiscard]] std::string shown_name(const std::string& path);

} // namespace morv_inspect
