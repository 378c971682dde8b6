// SPDX-License-Identifier: Apache-2.0
#pragma once

// Where a value stands in a graph description, as errors name it: `host_inputs[0].slices[2].size`.

#include <cstddef>
#include <string>
#include <string_view>

namespace morv_graph_json {

// The path of member `key` of the object at `parent`.
inline std::string member_path(std::string_view parent, std::string_view key) {
    std::string path(parent);
    if (!path.empty()) {
        path += '.';
    }
    path += key;
    return path;
}

// The path of element `index` of the array at `parent`.
inline std::string index_path(std::string_view parent, std::size_t index) {
    return std::string(parent) + '[' + std::to_string(index) + ']';
}

} // namespace morv_graph_json
