// SPDX-License-Identifier: Apache-2.0
#include <morv/graph_json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using morv_graph_json::GraphJsonError;
using morv_graph_json::read_graph_json;
using morv_graph_json::write_graph_json;

// The self-test's graph, built by hand as the self-test builds it.
morv_runtime::ExecutableGraph self_test_graph() {
    // One binding serves as both input and output. Its address, 0x53000, is the value that the
    // texts below give as a hex string.
    const morv_package::Binding payload{
        .name = "payload",
        .dtype = "u8",
        .shape = {4096},
        .slices = {{.tile = 0, .tile_address = 0x5'3000, .file_offset = 0, .size = 4096}}};
    // The phases stay empty, which the writer must show as "has_phases": false.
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

// The compact text and the written text differ only in layout, so the same graph has to come out
// of both. Comparing with a graph built by hand keeps a mistake shared by reader and writer from
// cancelling itself out.
TEST(GraphJson, ReadsTheSelfTestGraphAndWritesItBackWordForWord) {
    const auto graph = read_graph_json(SELF_TEST_TEXT);
    // Using the graph is valid only when there is one, so a refusal ends the test here and prints
    // its error.
    ASSERT_TRUE(graph.has_value()) << graph.error();
    EXPECT_EQ(*graph, self_test_graph());
    EXPECT_EQ(write_graph_json(*graph), SELF_TEST_WRITTEN);
    const auto again = read_graph_json(SELF_TEST_WRITTEN);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, *graph);
}

// The optional top-level fields are left out of the input and must still be written, as 0 and
// false. The empty shape and the empty output list must come out as [] and not as null. Of the
// numbers, "0x1F" becomes 31, "0Xa" becomes 10, and only the address stays hexadecimal.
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

// The largest 32-bit tile and the largest 64-bit offset come in as hex strings and are written in
// decimal, so the second read takes the same values through the reader's other number form.
TEST(GraphJson, NumbersAsHexStringsAndPhasesRoundTrip) {
    const auto graph = read_graph_json(
        R"({"has_phases": true, "host_inputs": [{"name": "w", "dtype": "f32", "shape": [],
            "slices": [{"tile": "0xFFFFFFFF", "tile_address": "0X50000",
                        "file_offset": "0xffffffffffffffff", "size": 8}]}],
            "host_outputs": []})");
    ASSERT_TRUE(graph.has_value()) << graph.error();
    // The document only says that there are phases, so the test asks whether the list is empty and
    // not what it holds.
    EXPECT_FALSE(graph->schedule.phases.empty());
    EXPECT_EQ(graph->schedule.tile_count, 0);
    const morv_package::RegionSlice expected{.tile = 0xFFFF'FFFF,
                                             .tile_address = 0x5'0000,
                                             .file_offset = 0xFFFF'FFFF'FFFF'FFFF,
                                             .size = 8};
    EXPECT_EQ(graph->host_inputs.at(0).slices.at(0), expected);
    const auto again = read_graph_json(write_graph_json(*graph));
    ASSERT_TRUE(again.has_value()) << again.error();
    // Equality holds because a graph that was read has either no phase or the one placeholder
    // phase, and reading the written text makes the same one again. A graph with other phases
    // would not come back equal.
    EXPECT_EQ(*again, *graph);
}

TEST(GraphJson, NamesThatAreNotUtf8AreWrittenWithTheReplacementCharacter) {
    morv_runtime::ExecutableGraph graph = self_test_graph();
    // The literal is split because a \x escape takes in every hex digit that follows: "\xFFb"
    // would be one escape and not the byte 0xFF followed by the letter b. The byte 0xFF cannot
    // occur in UTF-8.
    graph.host_inputs.at(0).name = "a\xFF"
                                   "b";
    graph.host_outputs.clear();
    const auto again = read_graph_json(write_graph_json(graph));
    ASSERT_TRUE(again.has_value()) << again.error();
    // The bad byte turns into one replacement character and its neighbours are kept. The name
    // therefore changes on a round trip, where one in valid UTF-8 would not.
    EXPECT_EQ(again->host_inputs.at(0).name, "a\uFFFDb");
}

// Each row pairs a complete document with the exact path and message of its refusal, so a change
// to the wording or the path format shows up here.
TEST(GraphJson, RefusesBadInputNamingThePath) {
    // A valid binding whose slice field `field` holds `value`.
    const auto with_slice_field = [](std::string_view field, std::string_view value) {
        // The values contain no comma or brace, which the search for the end of a value below
        // depends on.
        std::string slice = R"({"tile": 0, "tile_address": 0, "file_offset": 0, "size": 4})";
        // The closing quote in the search text keeps "tile" from matching "tile_address". For
        // "tile" the match starts at 2, and 4 for the name plus 3 for the quote, colon and space
        // gives 9, the position of its 0.
        const auto at = slice.find(std::string(field) + "\": ") + field.size() + 3;
        // The old value runs up to the next comma, or to the closing brace for size, the last
        // field. The new value is pasted as raw JSON, so a string has to bring its own quotes.
        slice.replace(at, slice.find_first_of(",}", at) - at, value);
        return R"({"host_inputs": [{"name": "a", "dtype": "u8", "shape": [1], "slices": [)" + slice
               + R"(]}], "host_outputs": []})";
    };

    struct Row {
        const char* name;
        std::string text;
        GraphJsonError error;
    };

    // Two rows show what the parser does to the text. 2^64 fits no 64-bit integer and is held as a
    // double, so the message shows 1.8446744073709552e+19 instead of the digits given. The
    // malformed text is 17 characters long, so its end is reported at column 18; that wording is
    // the JSON library's own.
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
        // Asking for the error is valid only when reading failed. The assertion leaves the whole
        // test, so the rows after an accepted document do not run.
        ASSERT_FALSE(graph.has_value());
        EXPECT_EQ(graph.error(), row.error);
    }
}

// A document of one input binding with one slice, each field given as JSON text, and text added
// at the end of the document, of the binding and of the slice (a further field, say).
struct Document {
    // The defaults make a valid document, so a test that changes one member knows that a refusal
    // comes from that change.
    std::string tile_count = "0";
    std::string shape = "[1]";
    std::string tile = "0";
    // The quotes belong to the value, because each member is pasted in as JSON text. Without them
    // 0x53000 would be malformed JSON.
    std::string tile_address = R"("0x53000")";
    std::string file_offset = "0";
    std::string size = "4";
    // The extra texts go right before a closing brace and so must begin with a comma: , "x": 1
    // here ends the document as "host_outputs": [], "x": 1}.
    std::string top_extra;
    std::string binding_extra;
    std::string slice_extra;

    // Nothing is escaped or checked while joining, which lets a test put malformed text where a
    // value belongs. The has_phases field is left out, as it may be.
    [[nodiscard]] std::string text() const {
        return R"({"tile_count": )" + tile_count
               + R"(, "host_inputs": [{"name": "w", "dtype": "u8", "shape": )" + shape
               + R"(, "slices": [{"tile": )" + tile + R"(, "tile_address": )" + tile_address
               + R"(, "file_offset": )" + file_offset + R"(, "size": )" + size + slice_extra + "}]"
               + binding_extra + R"(}], "host_outputs": [])" + top_extra + "}";
    }
};

// Passes when reading `text` fails with exactly `expected`; otherwise says what happened instead.
testing::AssertionResult refused_with(const std::string& text, const GraphJsonError& expected) {
    // Returning an AssertionResult instead of asserting here lets a failure be reported at the
    // caller's line, together with the caller's row name.
    const auto graph = read_graph_json(text);
    if (graph) {
        return testing::AssertionFailure() << "read, where it should be refused with: " << expected;
    }
    // Path and message must both match, so a refusal for another reason does not pass.
    if (graph.error() != expected) {
        return testing::AssertionFailure()
               << "refused with: " << graph.error() << "\nexpected:     " << expected;
    }
    return testing::AssertionSuccess();
}

// The document with one field given as `text`.
std::string document(std::string Document::*field, std::string text) {
    // The pointer to member selects which text is replaced. The other members keep their valid
    // defaults.
    Document document;
    document.*field = std::move(text);
    return document.text();
}

// The result refers into the graph, which must stay alive while it is used. If the binding or the
// slice is missing, at throws, which fails the test instead of reading past the end.
const morv_package::RegionSlice& only_slice(const morv_runtime::ExecutableGraph& graph) {
    return graph.host_inputs.at(0).slices.at(0);
}

// Each row tries the largest value its field can hold, which must be read exactly, and then that
// value plus one, which must be refused. The fields appear once in decimal and once in hex,
// because the two forms take different paths through the reader until the final width check.
TEST(GraphJson, EveryNumberFieldAtItsLimitAndOnePast) {
    struct Row {
        const char* name;
        // Which member of Document the row fills; the same one is used for both texts.
        std::string Document::*field;
        std::string last;
        // Fetches the field from the graph, widened to 64 bits so that fields of every width fit
        // one table.
        std::uint64_t (*read)(const morv_runtime::ExecutableGraph&);
        std::uint64_t last_value;
        std::string past;
        GraphJsonError error;
    };

    // These lambdas capture nothing and so convert to the plain function pointer in Row. The
    // return type is spelt out because the conversion needs an exact match, and a 16-bit or 32-bit
    // member would otherwise set a narrower one.
    constexpr auto tile_count = [](const morv_runtime::ExecutableGraph& graph) -> std::uint64_t {
        return graph.schedule.tile_count;
    };
    constexpr auto shape = [](const morv_runtime::ExecutableGraph& graph) -> std::uint64_t {
        return graph.host_inputs.at(0).shape.at(0);
    };
    constexpr auto tile = [](const morv_runtime::ExecutableGraph& graph) -> std::uint64_t {
        return only_slice(graph).tile;
    };
    constexpr auto tile_address = [](const morv_runtime::ExecutableGraph& graph) -> std::uint64_t {
        return only_slice(graph).tile_address;
    };
    constexpr auto file_offset = [](const morv_runtime::ExecutableGraph& graph) -> std::uint64_t {
        return only_slice(graph).file_offset;
    };
    constexpr auto size = [](const morv_runtime::ExecutableGraph& graph) -> std::uint64_t {
        return only_slice(graph).size;
    };
    const std::string slice = "host_inputs[0].slices[0].";
    // In decimal, 2^64 reaches the reader as a double, so the message shows the double and not the
    // digits from the row.
    const std::string past_64 = "1.8446744073709552e+19 is out of range for 64 bits";
    // A hex string is still a string when it is refused, so the message repeats it as written,
    // with its quotes.
    const std::string hex_past_64 = R"("0x10000000000000000" is out of range for 64 bits)";
    // The limits are 65535 for 16 bits, 4294967295 for 32 and 18446744073709551615 for 64. Shape
    // values come in brackets because the member holds the whole array, and their errors name the
    // element, shape[0].
    const Row rows[] = {
        {.name = "tile_count",
         .field = &Document::tile_count,
         .last = "65535",
         .read = tile_count,
         .last_value = 0xFFFF,
         .past = "65536",
         .error = {"tile_count", "65536 is out of range for 16 bits"}},
        {.name = "tile_count in hex",
         .field = &Document::tile_count,
         .last = R"("0xFFFF")",
         .read = tile_count,
         .last_value = 0xFFFF,
         .past = R"("0x10000")",
         .error = {"tile_count", R"("0x10000" is out of range for 16 bits)"}},
        {.name = "shape",
         .field = &Document::shape,
         .last = "[4294967295]",
         .read = shape,
         .last_value = 0xFFFF'FFFF,
         .past = "[4294967296]",
         .error = {"host_inputs[0].shape[0]", "4294967296 is out of range for 32 bits"}},
        {.name = "shape in hex",
         .field = &Document::shape,
         .last = R"(["0xFFFFFFFF"])",
         .read = shape,
         .last_value = 0xFFFF'FFFF,
         .past = R"(["0x100000000"])",
         .error = {"host_inputs[0].shape[0]", R"("0x100000000" is out of range for 32 bits)"}},
        {.name = "tile",
         .field = &Document::tile,
         .last = "4294967295",
         .read = tile,
         .last_value = 0xFFFF'FFFF,
         .past = "4294967296",
         .error = {slice + "tile", "4294967296 is out of range for 32 bits"}},
        {.name = "tile in hex",
         .field = &Document::tile,
         .last = R"("0xFFFFFFFF")",
         .read = tile,
         .last_value = 0xFFFF'FFFF,
         .past = R"("0x100000000")",
         .error = {slice + "tile", R"("0x100000000" is out of range for 32 bits)"}},
        {.name = "tile_address",
         .field = &Document::tile_address,
         .last = "4294967295",
         .read = tile_address,
         .last_value = 0xFFFF'FFFF,
         .past = "4294967296",
         .error = {slice + "tile_address", "4294967296 is out of range for 32 bits"}},
        {.name = "tile_address in hex",
         .field = &Document::tile_address,
         .last = R"("0xFFFFFFFF")",
         .read = tile_address,
         .last_value = 0xFFFF'FFFF,
         .past = R"("0x100000000")",
         .error = {slice + "tile_address", R"("0x100000000" is out of range for 32 bits)"}},
        {.name = "file_offset",
         .field = &Document::file_offset,
         .last = "18446744073709551615",
         .read = file_offset,
         .last_value = 0xFFFF'FFFF'FFFF'FFFF,
         .past = "18446744073709551616",
         .error = {slice + "file_offset", past_64}},
        {.name = "file_offset in hex",
         .field = &Document::file_offset,
         .last = R"("0xFFFFFFFFFFFFFFFF")",
         .read = file_offset,
         .last_value = 0xFFFF'FFFF'FFFF'FFFF,
         .past = R"("0x10000000000000000")",
         .error = {slice + "file_offset", hex_past_64}},
        {.name = "size",
         .field = &Document::size,
         .last = "18446744073709551615",
         .read = size,
         .last_value = 0xFFFF'FFFF'FFFF'FFFF,
         .past = "18446744073709551616",
         .error = {slice + "size", past_64}},
        {.name = "size in hex",
         .field = &Document::size,
         .last = R"("0xFFFFFFFFFFFFFFFF")",
         .read = size,
         .last_value = 0xFFFF'FFFF'FFFF'FFFF,
         .past = R"("0x10000000000000000")",
         .error = {slice + "size", hex_past_64}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document document;
        document.*row.field = row.last;
        const auto last = read_graph_json(document.text());
        // A failed expectation does not leave the loop, so the value one past the limit and the
        // remaining rows are still tried. The check below keeps the graph from being used when
        // there is none.
        EXPECT_TRUE(last.has_value()) << last.error();
        if (last) {
            EXPECT_EQ(row.read(*last), row.last_value);
        }
        // Only the one field changes between the two reads, so the refusal is due to the extra
        // one.
        document.*row.field = row.past;
        EXPECT_TRUE(refused_with(document.text(), row.error));
    }
}

// The tile address stands in for the other number fields here, since they share one reading
// function. The first list holds what must be refused, the second the unusual spellings that must
// be accepted.
TEST(GraphJson, NumbersInEveryMalformedShape) {
    // The slice's tile address (32 bits) as each row gives it.
    struct Row {
        const char* name;
        std::string text;
        std::string message;
    };

    // Each refused string is repeated in front of this text as JSON, quotes included.
    const std::string not_hex = R"( is not a "0x" hex number)";
    const Row refused[] = {
        {"negative", "-1", "-1 is out of range for 32 bits"},
        {"negative past 64 bits", "-18446744073709551616",
         "-1.8446744073709552e+19 is out of range for 32 bits"},
        {"far past 64 bits", "100000000000000000000", "1e+20 is out of range for 32 bits"},
        {"exponent", "1e3", R"(expected an unsigned integer or a "0x" hex string, got 1000.0)"},
        {"empty string", R"("")", R"("")" + not_hex},
        {"prefix alone", R"("0x")", R"("0x")" + not_hex},
        {"no digits", R"("0xg")", R"("0xg")" + not_hex},
        {"junk after the digits", R"("0x12zz")", R"("0x12zz")" + not_hex},
        {"junk before", R"("zz0x12")", R"("zz0x12")" + not_hex},
        {"no zero", R"("x12")", R"("x12")" + not_hex},
        {"space before", R"(" 0x12")", R"(" 0x12")" + not_hex},
        {"space after", R"("0x12 ")", R"("0x12 ")" + not_hex},
        {"space inside", R"("0x 12")", R"("0x 12")" + not_hex},
        {"minus after the prefix", R"("0x-1")", R"("0x-1")" + not_hex},
        {"minus before", R"("-0x1")", R"("-0x1")" + not_hex},
        {"plus", R"("0x+1")", R"("0x+1")" + not_hex},
        {"prefix twice", R"("0x0x12")", R"("0x0x12")" + not_hex},
        {"NUL after the digits", R"("0x12\u0000")", R"("0x12\u0000")" + not_hex},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        // The path is the same for every row, as only the value of tile_address changes.
        EXPECT_TRUE(refused_with(document(&Document::tile_address, row.text),
                                 {"host_inputs[0].slices[0].tile_address", row.message}));
    }

    struct Accepted {
        const char* name;
        std::string text;
        std::uint32_t value;
    };

    // Length alone does not make a hex string too large: leading zeros add nothing, so the last
    // row still reads as 0x12, which is 18.
    const Accepted accepted[] = {
        {"upper-case prefix", R"("0X12")", 0x12},
        {"digits in either case", R"("0xaBcDeF")", 0xAB'CDEF},
        {"leading zeros past 16 digits", R"("0x0000000000000000000000012")", 0x12},
    };
    for (const Accepted& row : accepted) {
        SCOPED_TRACE(row.name);
        const auto graph = read_graph_json(document(&Document::tile_address, row.text));
        EXPECT_TRUE(graph.has_value()) << graph.error();
        if (graph) {
            EXPECT_EQ(only_slice(*graph).tile_address, row.value);
        }
    }
}

// What reading a number field must give, by the format's rules worked here from the text alone: a
// JSON integer is its value, refused when negative or wider than the field; a fraction or an
// exponent is the wrong form, whatever its value; a string is a hex number only as "0x" (or "0X")
// and one or more hex digits; anything else JSON does not allow is malformed.
struct Reading {
    // Value means the read succeeds. OutOfRange, WrongForm and NotHex match the three messages of
    // the reader for a bad number. Malformed text fails in the JSON parser before any field is
    // read, so its error carries no path.
    enum class Kind : std::uint8_t { Value, OutOfRange, WrongForm, NotHex, Malformed };
    // Malformed is the default, so an empty Reading, as expected_reading returns for text outside
    // the JSON number grammar, already means a parse error.
    Kind kind = Kind::Malformed;
    // Has a meaning only when kind is Value.
    std::uint64_t value = 0;
    // What the refusal shows: this text exactly, or, for a number the parser holds as a double,
    // any text of that double.
    std::string shown;
    // When set, it is compared in place of shown. The exact digits printed for a double are the
    // library's choice, so only the number they stand for is checked.
    std::optional<double> shown_double;

    static Reading of(std::uint64_t value) {
        Reading reading;
        reading.kind = Kind::Value;
        reading.value = value;
        return reading;
    }

    // For refusals that repeat the document's text exactly: strings, and integers that fit 64
    // bits.
    static Reading refused(Kind kind, std::string_view shown) {
        Reading reading;
        reading.kind = kind;
        reading.shown = shown;
        return reading;
    }

    // For refusals that show a double. The type of the second argument chooses between the two
    // overloads.
    static Reading refused(Kind kind, double shown) {
        Reading reading;
        reading.kind = kind;
        reading.shown_double = shown;
        return reading;
    }
};

// Whether decimal digits without leading zeros stand for a number no larger than `limit`.
bool not_above(std::string_view digits, std::string_view limit) {
    // Without leading zeros a shorter number is the smaller one, and at equal length the order of
    // the characters is the order of the numbers: "999" is below "65535" by length, "65536" above
    // it by its last digit. No conversion is made, so numbers past 64 bits can be compared as
    // well.
    return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
}

// Empty text gives false, where the standard algorithm alone would give true. That is what turns
// down "0x" without digits and "1e" without an exponent.
bool all_of(std::string_view text, bool (*digit)(char)) {
    return !text.empty() && std::ranges::all_of(text, digit);
}

bool decimal_digit(char c) {
    return c >= '0' && c <= '9';
}

bool hex_digit(char c) {
    return decimal_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The JSON number grammar: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
struct JsonNumber {
    // The minus sign is recorded here and left out of whole.
    bool negative = false;
    // The digits before any fraction or exponent, as a view into the text that was passed in,
    // which must outlive it.
    std::string_view whole;
    // True only when neither a fraction nor an exponent follows, whatever the value: 1.0 is not an
    // integer here.
    bool integer = false;
};

// Checks the form and splits off the sign and the whole part, but computes no value. Text is taken
// from the front piece by piece, and anything left at the end means that it is not a JSON number.
std::optional<JsonNumber> json_number(std::string_view text) {
    JsonNumber number;
    number.negative = text.starts_with('-');
    if (number.negative) {
        text.remove_prefix(1);
    }
    // The search gives npos when the text is digits to its end, so the result is capped at the
    // length.
    const std::size_t whole_end = std::min(text.find_first_not_of("0123456789"), text.size());
    number.whole = text.substr(0, whole_end);
    // No digits at all turns down "+5", ".5" and "--1"; a zero followed by more digits turns down
    // "007" and, with its sign already removed, "-01". A single "0" passes.
    if (number.whole.empty() || (number.whole.size() > 1 && number.whole[0] == '0')) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(whole_end);
    number.integer = rest.empty();
    if (rest.starts_with('.')) {
        // The search starts behind the point, so an end of 1 means that no digit follows it, as in
        // "1.".
        const std::size_t end = std::min(rest.find_first_not_of("0123456789", 1), rest.size());
        if (end == 1) {
            return std::nullopt;
        }
        rest.remove_prefix(end);
    }
    if (rest.starts_with('e') || rest.starts_with('E')) {
        // Takes the e and an optional sign in one step: "e+0" leaves "0", and "e+" leaves nothing,
        // which the next check refuses. The size test comes first so that a lone "e" is not read
        // past its end.
        rest.remove_prefix(rest.size() > 1 && (rest[1] == '+' || rest[1] == '-') ? 2 : 1);
        if (!all_of(rest, decimal_digit)) {
            return std::nullopt;
        }
        rest = {};
    }
    // Catches leftovers such as the "x10" of "0x10", whose leading 0 is a whole part on its own.
    if (!rest.empty()) {
        return std::nullopt;
    }
    return number;
}

std::string decimal_max(int bits) {
    // Shifting a 64-bit value by 64 is undefined, so that limit is written out. For 16 bits the
    // formula gives 65536 - 1, or 65535.
    return bits == 64 ? "18446744073709551615" : std::to_string((std::uint64_t{1} << bits) - 1);
}

Reading expected_reading(std::string_view text, int bits) {
    using Kind = Reading::Kind;
    // This works out the reader's answer a second time, from the text and not from a parsed value,
    // so the two can be compared. A change to the rules in read_unsigned needs the matching change
    // here.
    if (text.starts_with('"')) {
        // Drops both quotes, which assumes that text starting with a quote also ends with one, as
        // the strings in the test do.
        const std::string_view inner = text.substr(1, text.size() - 2);
        // The digits are cut off only once the prefix has matched, so the string is known to have
        // two characters to skip.
        if (!(inner.starts_with("0x") || inner.starts_with("0X"))
            || !all_of(inner.substr(2), hex_digit)) {
            return Reading::refused(Kind::NotHex, text);
        }
        std::string_view digits = inner.substr(2);
        // Removes leading zeros so that the length below counts significant digits, but keeps the
        // last one: "000" becomes "0". There is at least one digit here, since all_of refuses
        // empty text, so the size minus one does not wrap.
        digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size() - 1));
        std::uint64_t value = 0;
        for (const char digit : digits) {
            // Setting this bit turns an upper-case letter into its lower-case one, so A and a both
            // count as 10. The result is used for letters only. For "aBc" the sum runs 10, 171,
            // 2748, which is 0xABC.
            const char low = static_cast<char>(digit | 0x20);
            value =
                (value * 16)
                + static_cast<std::uint64_t>(decimal_digit(digit) ? digit - '0' : low - 'a' + 10);
        }
        // Past 16 significant digits the value above has wrapped around, so the length has to
        // decide. For narrower fields a bit left over after the shift means too large: 0x10000
        // shifted by 16 leaves 1. The test for 64 avoids a shift by the full width, which is
        // undefined.
        if (digits.size() > 16 || (bits < 64 && value >> bits != 0)) {
            return Reading::refused(Kind::OutOfRange, text);
        }
        return Reading::of(value);
    }
    const auto number = json_number(text);
    if (!number) {
        return {};
    }
    // The view is copied because strtod needs text that ends in a NUL. The result matters only for
    // numbers the parser holds as doubles.
    const double real = std::strtod(std::string(text).c_str(), nullptr);
    if (number->integer) {
        if (number->whole == "0") {
            // Minus zero is zero.
            return Reading::of(0);
        }
        // Within the field's limit the number also fits 64 bits, so stoull cannot overflow.
        if (!number->negative && not_above(number->whole, decimal_max(bits))) {
            return Reading::of(std::stoull(std::string(number->whole)));
        }
        // Past the 64-bit integers the parser holds the number as a double.
        const bool held = number->negative ? not_above(number->whole, "9223372036854775808")
                                           : not_above(number->whole, decimal_max(64));
        // A number held as an integer is printed digit for digit, so the message must repeat the
        // text: -9223372036854775808 is shown exactly, while one below it has become a double.
        if (held) {
            return Reading::refused(Kind::OutOfRange, text);
        }
        return Reading::refused(Kind::OutOfRange, real);
    }
    // The reader sees only a double's value: an integer no 64-bit integer holds (as a double,
    // -2^63 and one below it are one) may have been written as one.
    if (std::trunc(real) == real && (real >= 0x1p64 || real <= -0x1p63)) {
        return Reading::refused(Kind::OutOfRange, real);
    }
    // What is left has a fraction or an exponent and lies inside the limits. So 9.3e18 is the
    // wrong form, being below 2^64, while -9.3e18 was already caught above as out of range, being
    // below -2^63.
    return Reading::refused(Kind::WrongForm, real);
}

// Passes when reading `text` gives `expected` at `path`, the value read by `read`.
testing::AssertionResult reads_as(const std::string& text, const std::string& path,
                                  const Reading& expected,
                                  std::uint64_t (*read)(const morv_runtime::ExecutableGraph&)) {
    using Kind = Reading::Kind;
    const auto graph = read_graph_json(text);
    // A value must be read and must match; every other kind must be refused, and from there on
    // only the error is looked at.
    if (expected.kind == Kind::Value) {
        if (!graph) {
            return testing::AssertionFailure() << "refused with " << graph.error();
        }
        if (read(*graph) != expected.value) {
            return testing::AssertionFailure()
                   << "read " << read(*graph) << ", expected " << expected.value;
        }
        return testing::AssertionSuccess();
    }
    if (graph) {
        return testing::AssertionFailure()
               << "read " << read(*graph) << ", where it should be refused";
    }
    const GraphJsonError& error = graph.error();
    // Each failure begins with the refusal that actually came, and the caller adds what was
    // expected instead.
    const auto failure = [&] {
        return testing::AssertionFailure() << "refused with: " << error;
    };
    // Only the start of the message is compared, since the rest holds the parser's position and
    // wording. It also shows that the library's bracketed prefix has been removed.
    if (expected.kind == Kind::Malformed) {
        return error.path.empty() && error.message.starts_with("parse error")
                   ? testing::AssertionSuccess()
                   : failure() << "\nexpected a parse error";
    }
    if (error.path != path) {
        return failure() << "\nexpected the path " << path;
    }
    std::string shown = error.message;
    // The fixed words before and after the shown value. One of the two stays empty for each kind,
    // and an empty prefix matches any message.
    std::string_view prefix;
    std::string_view suffix;
    switch (expected.kind) {
    case Kind::OutOfRange:
        // The width comes after these words and is not compared here; the tests with exact
        // messages check it.
        suffix = " is out of range for ";
        break;
    case Kind::NotHex:
        suffix = R"( is not a "0x" hex number)";
        break;
    case Kind::WrongForm:
        prefix = R"(expected an unsigned integer or a "0x" hex string, got )";
        break;
    // Both kinds have returned by now and are listed so that the switch names every one.
    case Kind::Value:
    case Kind::Malformed:
        break;
    }
    if (!shown.starts_with(prefix)
        || (!suffix.empty() && shown.find(suffix) == std::string::npos)) {
        return failure() << "\nexpected a message with \"" << prefix << "\" ... \"" << suffix
                         << '"';
    }
    // Cuts the message down to the shown value: "65536 is out of range for 16 bits" leaves
    // "65536". Without a suffix, everything after the prefix is kept.
    shown = shown.substr(prefix.size(),
                         suffix.empty() ? std::string::npos : shown.find(suffix) - prefix.size());
    if (expected.shown_double) {
        char* end = nullptr;
        const double real = std::strtod(shown.c_str(), &end);
        // The whole of the shown text must be a number, not just its start. The signs are compared
        // separately because -0.0 equals 0.0, and a lost minus would go unnoticed.
        if (end != shown.c_str() + shown.size() || real != *expected.shown_double
            || std::signbit(real) != std::signbit(*expected.shown_double)) {
            return failure() << "\nexpected it to show " << *expected.shown_double;
        }
    } else if (shown != expected.shown) {
        return failure() << "\nexpected it to show " << expected.shown;
    }
    return testing::AssertionSuccess();
}

// Every number field, each at its width's limits and one past on both signs, as integers, as
// integers written as fractions or exponents, and in hex, prefixed and malformed forms.
TEST(GraphJson, EveryNumberFieldReadsEveryFormByTheFormatsRule) {
    // Describes one number field: where its text goes in the document, the path its errors carry,
    // its width, and how to fetch it from the graph.
    struct Field {
        const char* name;
        std::string Document::*member;
        // Set for shape, where the text has to be wrapped in brackets to become an array of one
        // element.
        bool in_array;
        std::string path;
        // Must agree with the type the reader uses for this field, as expected_reading draws the
        // limits from it.
        int bits;
        std::uint64_t (*read)(const morv_runtime::ExecutableGraph&);
    };

    const std::string slice = "host_inputs[0].slices[0].";
    const Field fields[] = {
        {"tile_count", &Document::tile_count, false, "tile_count", 16,
         [](const morv_runtime::ExecutableGraph& graph) -> std::uint64_t {
             return graph.schedule.tile_count;
         }},
        {"shape", &Document::shape, true, "host_inputs[0].shape[0]", 32,
         [](const morv_runtime::ExecutableGraph& graph) -> std::uint64_t {
             return graph.host_inputs.at(0).shape.at(0);
         }},
        {"tile", &Document::tile, false, slice + "tile", 32,
         [](const morv_runtime::ExecutableGraph& graph) -> std::uint64_t {
             return only_slice(graph).tile;
         }},
        {"tile_address", &Document::tile_address, false, slice + "tile_address", 32,
         [](const morv_runtime::ExecutableGraph& graph) -> std::uint64_t {
             return only_slice(graph).tile_address;
         }},
        {"file_offset", &Document::file_offset, false, slice + "file_offset", 64,
         [](const morv_runtime::ExecutableGraph& graph) -> std::uint64_t {
             return only_slice(graph).file_offset;
         }},
        {"size", &Document::size, false, slice + "size", 64,
         [](const morv_runtime::ExecutableGraph& graph) -> std::uint64_t {
             return only_slice(graph).size;
         }},
    };

    // Every width's limits, whatever the field's own width.
    std::vector<std::string> texts = {
        "0",
        "-0",
        "1",
        "-1",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775807",
        "-9223372036854775808",
        "-9223372036854775809",
        "18446744073709551615",
        "18446744073709551616",
        "-18446744073709551615",
        "-18446744073709551616",
        "100000000000000000000",
        "-100000000000000000000",
    };
    // No field is 8 bits wide, so 255 and 256 are ordinary values that each field must accept. The
    // other widths are a limit for some fields and harmless or too large for the rest.
    for (const int bits : {8, 16, 32}) {
        const std::uint64_t max = (std::uint64_t{1} << bits) - 1;
        for (const std::uint64_t value : {max, max + 1}) {
            // Sixteen characters hold any 64-bit value in hex. to_chars adds no NUL, so the string
            // is built from the end it returns.
            std::array<char, 16> hex{};
            auto* const end = std::to_chars(hex.begin(), hex.end(), value, 16).ptr;
            const std::string digits(hex.begin(), end);
            // Six forms of each value. For 255 they are 255, -255, 255.0, 255e0, "0xff" and
            // "0X000ff", the last two as JSON strings with their quotes.
            for (const std::string& text :
                 {std::to_string(value), '-' + std::to_string(value), std::to_string(value) + ".0",
                  std::to_string(value) + "e0", "\"0x" + digits + '"', "\"0X000" + digits + '"'}) {
                texts.push_back(text);
            }
        }
    }
    // Quotes inside a literal make the text a JSON string. The same characters without them are
    // another case: "0x10" in quotes is a hex number, while bare 0x10 is malformed JSON.
    const std::string more[] = {
        // Fractions and exponents, integral or not, either side of the 64-bit limits.
        "1.0",
        "1e3",
        "1E0",
        "1e+0",
        "10e-1",
        "-0.0",
        "0.0",
        "0e0",
        "0.5",
        "-0.5",
        "1e-3",
        "-1e3",
        "9.3e18",
        "1e19",
        "1.8446744073709552e19",
        "1e20",
        "-9.2e18",
        "-9.3e18",
        "-1e20",
        // Hex strings: at the 64-bit limit and past it, long runs of leading zeros, either case.
        R"("0xFFFFFFFFFFFFFFFF")",
        R"("0x10000000000000000")",
        R"("0x0000000000000000000001")",
        R"("0x00000000000000000000000")",
        R"("0xaBc")",
        R"("0x0")",
        R"("0X0")",
        // Strings that are not hex numbers.
        R"("0x")",
        R"("0X")",
        R"("")",
        R"("x10")",
        R"("10")",
        R"("+5")",
        R"("0x+5")",
        R"("-0x1")",
        R"("0x-1")",
        R"("0b1")",
        R"("0o7")",
        R"("0x1g")",
        R"("0x1 ")",
        R"(" 0x1")",
        R"("0x0x1")",
        R"("0x1.0")",
        R"("1e3")",
        // What JSON does not allow.
        "+5",
        "007",
        "-01",
        "00",
        "0x10",
        ".5",
        "1.",
        "-",
        "1e",
        "1e+",
        "--1",
        "0x",
    };
    texts.insert(texts.end(), std::begin(more), std::end(more));

    // Every text is tried in every field, so each width also meets the limits of the others. The
    // expectation is worked out from the bare text, before any brackets are added.
    for (const Field& field : fields) {
        for (const std::string& text : texts) {
            SCOPED_TRACE(std::string(field.name) + " = " + text);
            EXPECT_TRUE(reads_as(document(field.member, field.in_array ? '[' + text + ']' : text),
                                 field.path, expected_reading(text, field.bits), field.read));
        }
    }
}

// Each level has its own list of known fields, so a name that is valid at one level is unknown at
// another: size in a binding, or name in a slice. Duplicates are found during parsing and win over
// whatever else is wrong with the document.
TEST(GraphJson, RefusesUnknownAndDuplicateFieldsAtEveryLevel) {
    struct Row {
        const char* name;
        std::string text;
        GraphJsonError error;
    };

    // Two input bindings, the second with two slices; arrays and objects before the last slice
    // move its index.
    const std::string later_slice =
        R"({"host_inputs": [{"name": "w", "dtype": "u8", "shape": [1, [2]], "slices": []},
            {"name": "v", "dtype": "u8", "shape": [1, 2], "slices": [
              {"tile": 0, "tile_address": 0, "file_offset": 0, "size": 4},
              {"tile": 0, "tile_address": 0, "file_offset": 0, "size": 4, "size": 4}]}],
            "host_outputs": []})";
    const std::string slice = "host_inputs[0].slices[0].";
    const Row rows[] = {
        {.name = "unknown at the top",
         .text = document(&Document::top_extra, R"(, "x": 1)"),
         .error = {"x", "unknown field"}},
        {.name = "unknown in a binding",
         .text = document(&Document::binding_extra, R"(, "size": 1)"),
         .error = {"host_inputs[0].size", "unknown field"}},
        {.name = "unknown in a slice",
         .text = document(&Document::slice_extra, R"(, "tiles": 1)"),
         .error = {slice + "tiles", "unknown field"}},
        {.name = "unknown in an output binding's slice",
         .text = R"({"host_inputs": [], "host_outputs": [{"name": "w", "dtype": "u8", "shape": [],
                     "slices": [{"tile": 0, "tile_address": 0, "file_offset": 0, "size": 4,
                     "name": "w"}]}]})",
         .error = {"host_outputs[0].slices[0].name", "unknown field"}},
        {.name = "twice at the top",
         .text = document(&Document::top_extra, R"(, "host_outputs": [])"),
         .error = {"host_outputs", "duplicate field"}},
        {.name = "twice in a binding",
         .text = document(&Document::binding_extra, R"(, "name": "w")"),
         .error = {"host_inputs[0].name", "duplicate field"}},
        {.name = "twice in a slice, another value",
         .text = document(&Document::slice_extra, R"(, "tile_address": "0x53040")"),
         .error = {slice + "tile_address", "duplicate field"}},
        {.name = "twice in a slice, spelt with an escape",
         .text = document(&Document::slice_extra, R"(, "t\u0069le": 0)"),
         .error = {slice + "tile", "duplicate field"}},
        {.name = "twice in a later slice of a later binding",
         .text = later_slice,
         .error = {"host_inputs[1].slices[1].size", "duplicate field"}},
        {.name = "twice in an object where a number belongs",
         .text = document(&Document::tile, R"({"a": [1, {"b": 1, "b": 2}]})"),
         .error = {slice + "tile.a[1].b", "duplicate field"}},
        {.name = "twice, reported before an unknown field that comes first",
         .text = document(&Document::top_extra, R"(, "x": 1, "host_outputs": [])"),
         .error = {"host_outputs", "duplicate field"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each document must be refused with its exact path and message. A failing row does not
        // stop the ones after it.
        EXPECT_TRUE(refused_with(row.text, row.error));
    }
}

// The two errors cover both forms of printing: with a path it is followed by a colon and a space,
// and without one the message stands alone.
TEST(GraphJson, ErrorPrintsPathThenMessage) {
    std::ostringstream out;
    // The bar between them shows exactly where the first error ends, so stray text after a message
    // would be noticed.
    out << GraphJsonError{"host_inputs[2].slices[0].tile", "missing field"} << '|'
        << GraphJsonError{"", "expected an object, got null"};
    EXPECT_EQ(out.str(),
              "host_inputs[2].slices[0].tile: missing field|expected an object, got null");
}

} // namespace
