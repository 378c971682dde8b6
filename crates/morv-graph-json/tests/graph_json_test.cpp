// SPDX-License-Identifier: Apache-2.0
#include <morv/graph_json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using morv_graph_json::GraphJsonError;
using morv_graph_json::read_graph_json;
using morv_graph_json::write_graph_json;

// The self-test's graph, built by hand as the self-test builds it.
morv_runtime::ExecutableGraph self_test_graph() {
    const morv_package::Binding payload{
        .name = "payload",
        .dtype = "u8",
        .shape = {4096},
        .slices = {{.tile = 0, .tile_address = 0x5'3000, .file_offset = 0, .size = 4096}}};
    morv_runtime::ExecutableGraph graph{};
    graph.schedule.tile_count = 1472;
    graph.host_inputs = {payload};
    graph.host_outputs = {payload};
    return graph;
}

// examples/graphs/self-test.json: a binding and each of its slices on one line.
constexpr std::string_view SELF_TEST_TEXT = R"({
  "tile_count": 1472,
  "has_phases": false,
  "host_inputs": [
    {"name": "payload", "dtype": "u8", "shape": [4096], "slices": [
      {"tile": 0, "tile_address": "0x53000", "file_offset": 0, "size": 4096}
    ]}
  ],
  "host_outputs": [
    {"name": "payload", "dtype": "u8", "shape": [4096], "slices": [
      {"tile": 0, "tile_address": "0x53000", "file_offset": 0, "size": 4096}
    ]}
  ]
}
)";

// The same graph as write_graph_json writes it: every value on a line of its own.
constexpr std::string_view SELF_TEST_WRITTEN = R"({
  "tile_count": 1472,
  "has_phases": false,
  "host_inputs": [
    {
      "name": "payload",
      "dtype": "u8",
      "shape": [
        4096
      ],
      "slices": [
        {
          "tile": 0,
          "tile_address": "0x53000",
          "file_offset": 0,
          "size": 4096
        }
      ]
    }
  ],
  "host_outputs": [
    {
      "name": "payload",
      "dtype": "u8",
      "shape": [
        4096
      ],
      "slices": [
        {
          "tile": 0,
          "tile_address": "0x53000",
          "file_offset": 0,
          "size": 4096
        }
      ]
    }
  ]
}
)";

TEST(GraphJson, ReadsTheSelfTestGraphAndWritesItBackWordForWord) {
    const auto graph = read_graph_json(SELF_TEST_TEXT);
    ASSERT_TRUE(graph.has_value()) << graph.error();
    EXPECT_EQ(*graph, self_test_graph());
    EXPECT_EQ(write_graph_json(*graph), SELF_TEST_WRITTEN);
    const auto again = read_graph_json(SELF_TEST_WRITTEN);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, *graph);
}

TEST(GraphJson, WritesEmptyListsAndHexAsThePrintersDo) {
    // Read in either case, an address is written with upper-case digits; other numbers, however
    // they were given, in decimal.
    const auto graph = read_graph_json(
        R"({"host_inputs": [{"name": "w", "dtype": "f32", "shape": [],
            "slices": [{"tile": "0x1F", "tile_address": "0x5abc0", "file_offset": "0Xa",
                        "size": 8}]}],
            "host_outputs": []})");
    ASSERT_TRUE(graph.has_value()) << graph.error();
    EXPECT_EQ(write_graph_json(*graph), R"({
  "tile_count": 0,
  "has_phases": false,
  "host_inputs": [
    {
      "name": "w",
      "dtype": "f32",
      "shape": [],
      "slices": [
        {
          "tile": 31,
          "tile_address": "0x5ABC0",
          "file_offset": 10,
          "size": 8
        }
      ]
    }
  ],
  "host_outputs": []
}
)");
}

TEST(GraphJson, NumbersAsHexStringsAndPhasesRoundTrip) {
    const auto graph = read_graph_json(
        R"({"has_phases": true, "host_inputs": [{"name": "w", "dtype": "f32", "shape": [],
            "slices": [{"tile": "0xFFFFFFFF", "tile_address": "0X50000",
                        "file_offset": "0xffffffffffffffff", "size": 8}]}],
            "host_outputs": []})");
    ASSERT_TRUE(graph.has_value()) << graph.error();
    EXPECT_FALSE(graph->schedule.phases.empty());
    EXPECT_EQ(graph->schedule.tile_count, 0);
    const morv_package::RegionSlice expected{.tile = 0xFFFF'FFFF,
                                             .tile_address = 0x5'0000,
                                             .file_offset = 0xFFFF'FFFF'FFFF'FFFF,
                                             .size = 8};
    EXPECT_EQ(graph->host_inputs.at(0).slices.at(0), expected);
    const auto again = read_graph_json(write_graph_json(*graph));
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, *graph);
}

TEST(GraphJson, NamesThatAreNotUtf8AreWrittenWithTheReplacementCharacter) {
    morv_runtime::ExecutableGraph graph = self_test_graph();
    graph.host_inputs.at(0).name = "a\xFF"
                                   "b";
    graph.host_outputs.clear();
    const auto again = read_graph_json(write_graph_json(graph));
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(again->host_inputs.at(0).name, "a\uFFFDb");
}

TEST(GraphJson, RefusesBadInputNamingThePath) {
    // A valid binding whose slice field `field` holds `value`.
    const auto with_slice_field = [](std::string_view field, std::string_view value) {
        std::string slice = R"({"tile": 0, "tile_address": 0, "file_offset": 0, "size": 4})";
        const auto at = slice.find(std::string(field) + "\": ") + field.size() + 3;
        slice.replace(at, slice.find_first_of(",}", at) - at, value);
        return R"({"host_inputs": [{"name": "a", "dtype": "u8", "shape": [1], "slices": [)" + slice
               + R"(]}], "host_outputs": []})";
    };

    struct Row {
        const char* name;
        std::string text;
        GraphJsonError error;
    };

    const Row rows[] = {
        {.name = "tile past 32 bits",
         .text = with_slice_field("tile", "4294967296"),
         .error = {"host_inputs[0].slices[0].tile", "4294967296 is out of range for 32 bits"}},
        {.name = "negative size",
         .text = with_slice_field("size", "-4"),
         .error = {"host_inputs[0].slices[0].size", "-4 is out of range for 64 bits"}},
        {.name = "size past 64 bits",
         .text = with_slice_field("size", "18446744073709551616"),
         .error = {"host_inputs[0].slices[0].size",
                   "1.8446744073709552e+19 is out of range for 64 bits"}},
        {.name = "hex address past 32 bits",
         .text = with_slice_field("tile_address", R"("0x100000000")"),
         .error = {"host_inputs[0].slices[0].tile_address",
                   R"("0x100000000" is out of range for 32 bits)"}},
        {.name = "hex without digits",
         .text = with_slice_field("tile_address", R"("0x")"),
         .error = {"host_inputs[0].slices[0].tile_address", R"("0x" is not a "0x" hex number)"}},
        {.name = "decimal string",
         .text = with_slice_field("file_offset", R"("12")"),
         .error = {"host_inputs[0].slices[0].file_offset", R"("12" is not a "0x" hex number)"}},
        {.name = "fraction",
         .text = with_slice_field("size", "4.5"),
         .error = {"host_inputs[0].slices[0].size",
                   R"(expected an unsigned integer or a "0x" hex string, got 4.5)"}},
        {.name = "tile count past 16 bits",
         .text = R"({"tile_count": 65536, "host_inputs": [], "host_outputs": []})",
         .error = {"tile_count", "65536 is out of range for 16 bits"}},
        {.name = "shape entry mistyped",
         .text = R"({"host_inputs": [{"name": "a", "dtype": "u8", "shape": [1, null],
                     "slices": []}], "host_outputs": []})",
         .error = {"host_inputs[0].shape[1]",
                   R"(expected an unsigned integer or a "0x" hex string, got null)"}},
        {.name = "missing slice field",
         .text = R"({"host_inputs": [], "host_outputs": [{"name": "a", "dtype": "u8",
                     "shape": [], "slices": [{"tile": 0, "tile_address": 0, "size": 4}]}]})",
         .error = {"host_outputs[0].slices[0].file_offset", "missing field"}},
        {.name = "unknown field",
         .text = R"({"host_inputs": [], "host_outputs": [], "host_input": []})",
         .error = {"host_input", "unknown field"}},
        {.name = "name mistyped",
         .text = R"({"host_inputs": [{"name": 3, "dtype": "u8", "shape": [], "slices": []}],
                     "host_outputs": []})",
         .error = {"host_inputs[0].name", "expected a string, got 3"}},
        {.name = "phases mistyped",
         .text = R"({"has_phases": 1, "host_inputs": [], "host_outputs": []})",
         .error = {"has_phases", "expected true or false, got 1"}},
        {.name = "document not an object",
         .text = "[]",
         .error = {"", "expected an object, got an array"}},
        {.name = "malformed",
         .text = R"({"host_inputs": [)",
         .error = {"", "parse error at line 1, column 18: syntax error while parsing value - "
                       "unexpected end of input; expected '[', '{', or a literal"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto graph = read_graph_json(row.text);
        ASSERT_FALSE(graph.has_value());
        EXPECT_EQ(graph.error(), row.error);
    }
}

TEST(GraphJson, ErrorPrintsPathThenMessage) {
    std::ostringstream out;
    out << GraphJsonError{"host_inputs[2].slices[0].tile", "missing field"} << '|'
        << GraphJsonError{"", "expected an object, got null"};
    EXPECT_EQ(out.str(),
              "host_inputs[2].slices[0].tile: missing field|expected an object, got null");
}

} // namespace
