// SPDX-License-Identifier: Apache-2.0
#include "graph_input.hpp"

#include <morv/graph_json.hpp>

#include <filesystem>
#include <fstream>
#include <ios>
#include <iostream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace morv_inspect {

// Reads a graph's JSON text from a file, or from standard input when the path is "-", and parses
// it into an executable graph. Read and parse failures come back as a message that starts with the
// input's name, which is "<stdin>" for standard input.
std::string shown_name(const std::string& path) {
    return path == "-" ? "<stdin>" : path;
}

std::expected<morv_runtime::ExecutableGraph, std::string> load_graph(const std::string& path) {
    std::string text;
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        // A directory opens as a file does; only reading it fails.
        if (std::error_code error; std::filesystem::is_directory(path, error)) {
            return std::unexpected(path + ": cannot read a directory");
        }
        // Binary mode passes the bytes on without newline translation.
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            return std::unexpected(path + ": cannot open the file");
        }
        // The file's buffer reports a failed read by throwing, whatever the stream's exception
        // mask.
        try {
            text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        } catch (const std::ios_base::failure&) {
            return std::unexpected(path + ": cannot read the file");
        }
        // Covers a read error that marks the stream bad without throwing.
        if (file.bad()) {
            return std::unexpected(path + ": cannot read the file");
        }
    }
    auto graph = morv_graph_json::read_graph_json(text);
    if (!graph) {
        std::ostringstream line;
        line << shown_name(path) << ": " << graph.error();
        return std::unexpected(line.str());
    }
    // Moves the graph out of the local result instead of copying it.
    return std::move(*graph);
}

} // namespace morv_inspect
