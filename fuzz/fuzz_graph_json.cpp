// SPDX-License-Identifier: Apache-2.0
// read_graph_json on arbitrary text: it never throws and never crashes; a refusal names what was
// wrong; a graph it accepts is written out as a description that reads back to the same graph and
// is written out again word for word.

#include "fuzz_check.hpp"

#include <morv/graph_json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // libFuzzer hands bytes; the reader takes them as text, as it would a file.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto graph = morv_graph_json::read_graph_json(text);
    if (!graph) {
        MORV_FUZZ_CHECK(!graph.error().message.empty());
        return 0;
    }
    const std::string written = morv_graph_json::write_graph_json(*graph);
    const auto again = morv_graph_json::read_graph_json(written);
    MORV_FUZZ_CHECK(again.has_value());
    MORV_FUZZ_CHECK(*again == *graph);
    MORV_FUZZ_CHECK(morv_graph_json::write_graph_json(*again) == written);
    return 0;
}
