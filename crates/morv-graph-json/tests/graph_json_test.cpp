// SPDX-License-Identifier: Apache-2.0
#include <morv/graph_json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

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
    // The phases are left empty, which is what "has_phases": false reads as.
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

// The input and the written form differ in layout, so the output is compared with its own expected
// text, not with the input. Reading that text again shows that both layouts describe the same
// graph.
TEST(GraphJson, ReadsTheSelfTestGraphAndWritesItBackWordForWord) {
    const auto graph = read_graph_json(SELF_TEST_TEXT);
    // ASSERT leaves the test on failure, which matters because dereferencing an expected that
    // holds an error is undefined. The streamed error() is evaluated only when the check fails.
    ASSERT_TRUE(graph.has_value()) << graph.error();
    EXPECT_EQ(*graph, self_test_graph());
    EXPECT_EQ(write_graph_json(*graph), SELF_TEST_WRITTEN);
    const auto again = read_graph_json(SELF_TEST_WRITTEN);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, *graph);
}

// The document gives neither "tile_count" nor "has_phases", so this also pins that the writer
// spells out their defaults, 0 and false.
TEST(GraphJson, WritesEmptyListsAndHexAsThePrintersDo) {
    // Read in either case, an address is written with upper-case digits; other numbers, however
    // they were given, in decimal.
    const auto graph = read_graph_json(
        R"({"host_inputs": [{"name": "w", "dtype": "f32", "shape": [],
            "slices": [{"tile": "0x1F", "tile_address": "0x5abc0", "file_offset": "0Xa",
                        "size": 8}]}],
            "host_outputs": []})");
    ASSERT_TRUE(graph.has_value()) << graph.error();
    // "0x1F" becomes 31 and "0Xa" becomes 10, while the address stays in hex as "0x5ABC0". Empty
    // arrays stay on one line as [], unlike the filled ones.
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

// Uses the largest 32-bit tile and 64-bit file offset. Any detour through a signed or
// floating-point number on the way in or out would change them.
TEST(GraphJson, NumbersAsHexStringsAndPhasesRoundTrip) {
    const auto graph = read_graph_json(
        R"({"has_phases": true, "host_inputs": [{"name": "w", "dtype": "f32", "shape": [],
            "slices": [{"tile": "0xFFFFFFFF", "tile_address": "0X50000",
                        "file_offset": "0xffffffffffffffff", "size": 8}]}],
            "host_outputs": []})");
    ASSERT_TRUE(graph.has_value()) << graph.error();
    // Asks only that some phase exists, because the document says no more than that.
    EXPECT_FALSE(graph->schedule.phases.empty());
    EXPECT_EQ(graph->schedule.tile_count, 0);
    const morv_package::RegionSlice expected{.tile = 0xFFFF'FFFF,
                                             .tile_address = 0x5'0000,
                                             .file_offset = 0xFFFF'FFFF'FFFF'FFFF,
                                             .size = 8};
    EXPECT_EQ(graph->host_inputs.at(0).slices.at(0), expected);
    // The writer turns the hex strings into 4294967295 and 18446744073709551615, so the second
    // reading takes the decimal path to the same values. The phases compare equal because both
    // readings put in the same single empty exchange.
    const auto again = read_graph_json(write_graph_json(*graph));
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(*again, *graph);
}

TEST(GraphJson, NamesThatAreNotUtf8AreWrittenWithTheReplacementCharacter) {
    morv_runtime::ExecutableGraph graph = self_test_graph();
    // The literal is split because a \x escape takes as many hex digits as follow: "\xFFb" would
    // be one escape too large for a char. The byte 0xFF never occurs in UTF-8.
    graph.host_inputs.at(0).name = "a\xFF"
                                   "b";
    // Leaves one name to look at, and has the empty output list written as [], which the reader
    // requires to be present.
    graph.host_outputs.clear();
    const auto again = read_graph_json(write_graph_json(graph));
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(again->host_inputs.at(0).name, "a\uFFFDb");
}

// Each row is refused for one reason, and both path and message are compared in full, so rewording
// a message in the reader means changing its row here.
TEST(GraphJson, RefusesBadInputNamingThePath) {
    // A valid binding whose slice field `field` holds `value`.
    const auto with_slice_field = [](std::string_view field, std::string_view value) {
        std::string slice = R"({"tile": 0, "tile_address": 0, "file_offset": 0, "size": 4})";
        // Finds where the value starts: the 3 covers the closing quote, colon and space after the
        // name. For "tile" the match is at 2, so the value is at 2 + 4 + 3 = 9. Including the
        // quote in the search keeps "tile" from matching "tile_address".
        const auto at = slice.find(std::string(field) + "\": ") + field.size() + 3;
        // The old value runs to the next comma, or to the closing brace for "size", which comes
        // last. The new value goes in as raw JSON, so a string must bring its own quotes.
        slice.replace(at, slice.find_first_of(",}", at) - at, value);
        return R"({"host_inputs": [{"name": "a", "dtype": "u8", "shape": [1], "slices": [)" + slice
               + R"(]}], "host_outputs": []})";
    };

    struct Row {
        // Shown by SCOPED_TRACE when the row fails, as the rows share the same assertion lines.
        const char* name;
        std::string text;
        GraphJsonError error;
    };

    // 4294967296 is 2^32 and 65536 is 2^16, each one past its field. 18446744073709551616 is 2^64,
    // which the parser can only keep as a double, hence the exponent in the message. The malformed
    // text has 17 characters, so its end is found at column 18; that wording is the JSON library's
    // and may change with it.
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
        // Stops the whole test, not just this row: error() is undefined on a result that holds a
        // graph, so the comparison below must not run.
        ASSERT_FALSE(graph.has_value());
        EXPECT_EQ(graph.error(), row.error);
    }
}

// A document of one input binding with one slice, each field given as JSON text, and text added
// at the end of the document, of the binding and of the slice (a further field, say).
struct Document {
    // The defaults together make a document that reads without error, so a test changes only the
    // field it is about.
    std::string tile_count = "0";
    std::string shape = "[1]";
    std::string tile = "0";
    // The quotes belong to the value: the fields are pasted in as they are, so a JSON string
    // carries its own.
    std::string tile_address = R"("0x53000")";
    std::string file_offset = "0";
    std::string size = "4";
    // The extras go in just before a closing brace and so must begin with a comma, as in , "x": 1.
    // Left empty, they add nothing.
    std::string top_extra;
    std::string binding_extra;
    std::string slice_extra;

    // Builds the text anew on each call, so a field can be changed and the document asked for
    // again. The output list is always empty here, which keeps error paths under host_inputs[0].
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
    // Returns a result instead of asserting, so a failure is reported at the caller's line and the
    // caller's loop goes on to its next row.
    const auto graph = read_graph_json(text);
    if (graph) {
        return testing::AssertionFailure() << "read, where it should be refused with: " << expected;
    }
    // Compares path and message together, and prints both errors on a mismatch, since the
    // difference may be a single character.
    if (graph.error() != expected) {
        return testing::AssertionFailure()
               << "refused with: " << graph.error() << "\nexpected:     " << expected;
    }
    return testing::AssertionSuccess();
}

// The document with one field given as `text`.
std::string document(std::string Document::*field, std::string text) {
    Document document;
    // The pointer to member picks the field and the others keep their defaults, so an error can
    // only come from the text given here.
    document.*field = std::move(text);
    return document.text();
}

// The reference points into the graph, which must stay alive while it is used. at() throws on a
// missing binding or slice, so a wrong graph fails the test instead of reading past the end.
const morv_package::RegionSlice& only_slice(const morv_runtime::ExecutableGraph& graph) {
    return graph.host_inputs.at(0).slices.at(0);
}

// For each number field, 2^n - 1 must be read exactly and 2^n refused, with n being 16, 32 or 64.
// Each is given in decimal and in hex, because the reader converts the two forms in separate
// branches.
TEST(GraphJson, EveryNumberFieldAtItsLimitAndOnePast) {
    struct Row {
        const char* name;
        // Both texts of a row are put into this field, one after the other.
        std::string Document::*field;
        std::string last;
        // Fetches the field back from the graph, widened to 64 bits so that all widths compare
        // through one type.
        std::uint64_t (*read)(const morv_runtime::ExecutableGraph&);
        std::uint64_t last_value;
        std::string past;
        GraphJsonError error;
    };

    // These lambdas capture nothing, so they convert to the plain function pointer that a row
    // holds.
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
    // A decimal 2^64 has become a double by the time the reader sees it, so the message shows the
    // double's shortest form, not the digits of the document.
    const std::string past_64 = "1.8446744073709552e+19 is out of range for 64 bits";
    // A hex string keeps its text, so it is quoted as given, even past 64 bits.
    const std::string hex_past_64 = R"("0x10000000000000000" is out of range for 64 bits)";
    // The shape rows give the whole array with its brackets, so their errors name the element,
    // shape[0], where the other rows name the field itself.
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
        // EXPECT with an if, not ASSERT, so that a refused limit still lets the other half of the
        // row and the later rows run.
        EXPECT_TRUE(last.has_value()) << last.error();
        if (last) {
            EXPECT_EQ(row.read(*last), row.last_value);
        }
        // Replaces the accepted value in the same document, so the only change between the two
        // halves is the step from the limit to one past it.
        document.*row.field = row.past;
        EXPECT_TRUE(refused_with(document.text(), row.error));
    }
}

// The message tells which check refused the text: out of range for a whole number that does not
// fit, "not a hex number" for a string, and "expected ..." for a value of the wrong kind.
TEST(GraphJson, NumbersInEveryMalformedShape) {
    // The slice's tile address (32 bits) as each row gives it.
    struct Row {
        const char* name;
        std::string text;
        std::string message;
    };

    const std::string not_hex = R"( is not a "0x" hex number)";
    // 1e20 is whole and above 2^63, so it counts as an integer too large to keep, while 1e3 is
    // below that and is refused as a float, shown as 1000.0. In the NUL row the escape decodes to
    // a real character after the digits, which must stop the conversion and not end the string
    // early; the message shows it escaped again.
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
        EXPECT_TRUE(refused_with(document(&Document::tile_address, row.text),
                                 {"host_inputs[0].slices[0].tile_address", row.message}));
    }

    // The expected value is 32 bits wide, like the tile address it is compared with.
    struct Accepted {
        const char* name;
        std::string text;
        std::uint32_t value;
    };

    // Overflow depends on the value, not on the number of digits, so leading zeros beyond the 16
    // digits of a 64-bit number still give 0x12.
    const Accepted accepted[] = {
        {"upper-case prefix", R"("0X12")", 0x12},
        {"digits in either case", R"("0xaBcDeF")", 0xAB'CDEF},
        {"leading zeros past 16 digits", R"("0x0000000000000000000000012")", 0x12},
    };
    for (const Accepted& row : accepted) {
        SCOPED_TRACE(row.name);
        const auto graph = read_graph_json(document(&Document::tile_address, row.text));
        EXPECT_TRUE(graph.has_value()) << graph.error();
        // The check above does not leave the test, so this guards the dereference when a row was
        // refused.
        if (graph) {
            EXPECT_EQ(only_slice(*graph).tile_address, row.value);
        }
    }
}

// The unknown fields are found while walking the finished tree, the duplicates while parsing. The
// two parts build their paths separately, and these rows hold them to the same spelling.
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
    // Each level has its own list of fields: "size" is known in a slice but unknown in a binding.
    // A repeated key is refused even with an equal value, as with the second "name": "w". Several
    // rows hold a second fault, such as an object where the tile number belongs or a nested array
    // in a shape, and the duplicate must still be the one reported.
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
        EXPECT_TRUE(refused_with(row.text, row.error));
    }
}

// The second error has no path and must print without a leading ": ". The '|' between the two
// makes stray text at either end visible.
TEST(GraphJson, ErrorPrintsPathThenMessage) {
    std::ostringstream out;
    out << GraphJsonError{"host_inputs[2].slices[0].tile", "missing field"} << '|'
        << GraphJsonError{"", "expected an object, got null"};
    EXPECT_EQ(out.str(),
              "host_inputs[2].slices[0].tile: missing field|expected an object, got null");
}

} // namespace
