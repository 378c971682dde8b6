// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// A graph description in JSON (docs/graph-format.md) read into an ExecutableGraph, and written
/// back out.

/// @namespace morv_graph_json
/// Module graph_json (`morv::graph_json`): the graph description format in JSON, which the
/// morv-inspect tool and the Python bindings read, as a library of its own.

#include <morv/runtime/graph.hpp>

#include <expected>
#include <iosfwd>
#include <string>
#include <string_view>

namespace morv_graph_json {

/// Where and why a graph description was refused: the JSON path of the bad field (e.g.
/// "host_inputs[2].slices[0].tile", empty for the document itself) and what was wrong.
struct GraphJsonError {
    /// The JSON path of the bad field; empty when the document itself is at fault.
    std::string path;
    /// What was wrong, e.g. "70000 is out of range for 16 bits".
    std::string message;

    /// Equal when every field is equal.
    friend bool operator==(const GraphJsonError&, const GraphJsonError&) = default;
};

/// Writes "<path>: <message>", or the message alone when the path is empty.
std::ostream& operator<<(std::ostream& out, const GraphJsonError& error);

/// Reads a graph description (the format of docs/graph-format.md). Never throws: malformed JSON,
/// a missing, unknown or mistyped field, a field given twice in one object and a number out of
/// range for its field are all errors.
[[nodiscard]] std::expected<morv_runtime::ExecutableGraph, GraphJsonError>
read_graph_json(std::string_view text);

/// The graph as a description that read_graph_json reads back to an equal graph (for the fields
/// the format carries: the host bindings, the schedule's tile count and whether it has phases).
/// The document is indented by two spaces and ends with a newline; fields come in the order of
/// docs/graph-format.md, tile addresses as "0x" strings with upper-case digits, as the records'
/// printers write addresses, and every other number in decimal.
[[nodiscard]] std::string write_graph_json(const morv_runtime::ExecutableGraph& graph);

} // namespace morv_graph_json
