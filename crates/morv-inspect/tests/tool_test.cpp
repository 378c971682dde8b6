// SPDX-License-Identifier: Apache-2.0
// morv-inspect through its command line: every kind of bad input ends with status 2 and one line
// naming what was wrong; a refusal ends with status 1; the placement options reach every command
// that assembles, runs or checks programs; the page map is well-formed SVG with the pages and
// spans of its graph, folds only pages that look alike, marks the bytes of error findings, and
// renders at any size.

#include "tool_run.hpp"

#include <morv/version.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using morv_inspect_tests::Outcome;
using morv_inspect_tests::read_file;

class ToolTest : public morv_inspect_tests::ToolRun {};

// A graph of one input binding whose slice fields are given as JSON text.
std::string one_slice(std::string_view tile, std::string_view tile_address,
                      std::string_view size = "4096") {
    return R"({"host_inputs": [{"name": "w", "dtype": "u8", "shape": [1],
        "slices": [{"tile": )"
           + std::string(tile) + R"(, "tile_address": )" + std::string(tile_address)
           + R"(, "file_offset": 0, "size": )" + std::string(size) + R"(}]}], "host_outputs": []})";
}

// One binding of a graph description: its slices as {tile, tile_address, file_offset, size}.
struct SliceText {
    std::uint32_t tile;
    std::uint32_t tile_address;
    std::uint64_t file_offset;
    std::uint64_t size;
};

std::string binding(std::string_view name, const std::vector<SliceText>& slices) {
    std::string text = R"({"name": ")" + std::string(name) + R"(", "dtype": "u8", "shape": [1], )"
                       + R"("slices": [)";
    for (const SliceText& slice : slices) {
        char address[16];
        std::snprintf(address, sizeof address, "0x%X", slice.tile_address);
        text += (&slice == slices.data() ? "" : ", ") + std::string(R"({"tile": )")
                + std::to_string(slice.tile) + R"(, "tile_address": ")" + address
                + R"(", "file_offset": )" + std::to_string(slice.file_offset) + R"(, "size": )"
                + std::to_string(slice.size) + "}";
    }
    return text + "]}";
}

std::string graph(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
    std::string text = R"({"host_inputs": [)";
    for (const std::string& input : inputs) {
        text += (&input == inputs.data() ? "" : ",\n") + input;
    }
    text += R"(], "host_outputs": [)";
    for (const std::string& output : outputs) {
        text += (&output == outputs.data() ? "" : ",\n") + output;
    }
    return text + "]}";
}

// The packet-start ticks of a page map: each "M" of a ticks path.
std::size_t ticks(const std::string& svg) {
    constexpr std::string_view opening = R"(class="ticks" d=")";
    std::size_t count = 0;
    for (std::size_t at = svg.find(opening); at != std::string::npos; at = svg.find(opening, at)) {
        at += opening.size();
        const std::size_t end = svg.find('"', at);
        if (end == std::string::npos) {
            break;
        }
        count += static_cast<std::size_t>(std::count(svg.begin() + static_cast<std::ptrdiff_t>(at),
                                                     svg.begin() + static_cast<std::ptrdiff_t>(end),
                                                     'M'));
        at = end;
    }
    return count;
}

TEST_F(ToolTest, BadInputEndsWithStatus2AndOneLineNamingIt) {
    struct Row {
        const char* name;
        std::string arguments;
        std::string input;
        int status;
        std::string message;
    };

    // With no arguments at all, the usage as --help prints it.
    const std::string usage = inspect("--help").out;
    ASSERT_NE(usage.find("\nUsage: morv-inspect [OPTIONS] SUBCOMMAND\n"), std::string::npos)
        << usage;
    const Row rows[] = {
        {"malformed JSON", "layout -", "{\"host_inputs\": [}", 2,
         "morv-inspect: <stdin>: parse error at line 1, column 18: syntax error while parsing "
         "value - unexpected '}'; expected '[', '{', or a literal\n"},
        {"missing field", "layout -", R"({"host_inputs": []})", 2,
         "morv-inspect: <stdin>: host_outputs: missing field\n"},
        {"mistyped field", "layout -", one_slice(R"("zero")", "0"), 2,
         "morv-inspect: <stdin>: host_inputs[0].slices[0].tile: \"zero\" is not a \"0x\" hex "
         "number\n"},
        {"out of range", "plan --input 0 -", one_slice("0", R"("0x1FFFFFFFF")"), 2,
         "morv-inspect: <stdin>: host_inputs[0].slices[0].tile_address: \"0x1FFFFFFFF\" is out "
         "of range for 32 bits\n"},
        {"unknown field", "map --svg - -", R"({"host_inputs": [], "host_outputs": [], "x": 1})", 2,
         "morv-inspect: <stdin>: x: unknown field\n"},
        {"unknown slice field", "layout -", one_slice("0", R"("0x53000")", R"(4096, "tiles": 1)"),
         2, "morv-inspect: <stdin>: host_inputs[0].slices[0].tiles: unknown field\n"},
        {"hex with junk after the digits", "check -", one_slice("0", R"("0x53000zz")"), 2,
         "morv-inspect: <stdin>: host_inputs[0].slices[0].tile_address: \"0x53000zz\" is not a "
         "\"0x\" hex number\n"},
        {"field given twice", "verify -",
         R"({"host_inputs": [], "host_outputs": [], "host_inputs": []})", 2,
         "morv-inspect: <stdin>: host_inputs: duplicate field\n"},
        {"missing file", "layout no/such/graph.json", "", 2,
         "morv-inspect: no/such/graph.json: cannot open the file\n"},
        {"directory", "layout examples/graphs", "", 2,
         "morv-inspect: examples/graphs: cannot read a directory\n"},
        // Opens, but reading its first bytes fails: nothing is mapped at address 0.
        {"unreadable file", "check /proc/self/mem", "", 2,
         "morv-inspect: /proc/self/mem: cannot read the file\n"},
        {"unknown command", "lay", "", 2,
         "morv-inspect: unknown command \"lay\": choose check, layout, plan, program, explain, map "
         "or verify\n"},
        {"unknown option", "layout --yaml", "", 2,
         "morv-inspect: The following argument was not expected: --yaml\n"},
        {"no arguments", "", "", 2, usage},
        {"options but no command", "--json", "", 2, "morv-inspect: A subcommand is required\n"},
        {"direction not offered", "plan --direction sideways", "", 2,
         "morv-inspect: --direction: Check sideways value in {command-read->CommandRead,"
         "to-host->ToHost,to-tile->ToTile} OR {CommandRead,ToHost,ToTile} FAILED\n"},
        {"role not offered", "program --output 1 --role boss examples/graphs/self-test.json", "", 2,
         "morv-inspect: --role: Check boss value in {complete->Complete,coordinator->Coordinator,"
         "source->Source} OR {Complete,Coordinator,Source} FAILED\n"},
        {"option value out of range", "plan --direction to-tile --tile 65536", "", 2,
         "morv-inspect: --tile: \"65536\": expected 0x... or decimal, 0 to 65535\n"},
        {"no transfer named", "plan", "", 2,
         "morv-inspect: plan: name a transfer with --input, --output or --direction\n"},
        {"index past the layout", "program --output 2 examples/graphs/self-test.json", "", 2,
         "morv-inspect: --output 2: the layout has 2 output transfers\n"},
        {"refused graph", "layout -", one_slice("65536", R"("0x53000")"), 1,
         "morv-inspect: the graph is refused: out of range integral type conversion attempted\n"
         "diagnosis: host_inputs[0] \"w\", slice 0 (tile 65536, tile_address 0x53000, "
         "file_offset 0x0, size 4096): tile 65536 does not fit a 16-bit physical tile number (0 "
         "to 65535) (error: out of range integral type conversion attempted)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome result = inspect(row.arguments, row.input);
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.err, row.message);
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(ToolTest, ChoicesAreTakenAsHelpListsThemInAnyCase) {
    struct Row {
        const char* name;
        std::string arguments;
        // The same choice as the options name it.
        std::string named;
    };

    const std::string transfer = " --tile 5 --tile-address 0x53000 --host-offset 0x40 --bytes 64";
    const Row rows[] = {
        {"direction as printed", "program --direction ToHost" + transfer,
         "program --direction to-host" + transfer},
        {"direction in upper case", "plan --direction TO-TILE" + transfer,
         "plan --direction to-tile" + transfer},
        {"direction as printed, in lower case", "explain --direction commandread" + transfer,
         "explain --direction command-read" + transfer},
        {"role as printed", "program --role Coordinator --direction to-host" + transfer,
         "program --role coordinator --direction to-host" + transfer},
        {"role in upper case", "program --role SOURCE --output 1 examples/graphs/self-test.json",
         "program --role source --output 1 examples/graphs/self-test.json"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome result = inspect(row.arguments);
        const Outcome named = inspect(row.named);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(named.status, 0) << named.err;
        EXPECT_NE(result.out, "");
        EXPECT_EQ(result.out, named.out);
    }
}

TEST_F(ToolTest, EveryCommandThatPlacesProgramsRefusesABadAddress) {
    for (const std::string command :
         {"check", "layout", "explain", "program --output 1", "map --svg -", "verify"}) {
        for (const std::string option : {"--packet-address", "--zero-read-address"}) {
            std::string line = command;
            line.append(" ").append(option);
            SCOPED_TRACE(line);
            const Outcome result = inspect(line.append(" zz examples/graphs/self-test.json"));
            EXPECT_EQ(result.status, 2);
            EXPECT_EQ(result.err, "morv-inspect: " + option
                                      + ": \"zz\": expected 0x... or decimal, 0 to 0xFFFFFFFF\n");
            EXPECT_EQ(result.out, "");
        }
    }
    const Outcome wide =
        inspect("check --packet-address 0x100000000 examples/graphs/self-test.json");
    EXPECT_EQ(wide.status, 2);
    EXPECT_EQ(wide.err, "morv-inspect: --packet-address: \"0x100000000\": expected 0x... or "
                        "decimal, 0 to 0xFFFFFFFF\n");
}

TEST_F(ToolTest, PlacementOptionsMoveWhereTheProgramsLie) {
    struct Row {
        const char* name;
        std::string arguments;
        int status;
        std::string output_has;
    };

    const std::string self_test = " examples/graphs/self-test.json";
    const Row rows[] = {
        // The payload lies at 0x53000 on tile 0: packet words there overwrite its first bytes on
        // both sides.
        {"check, packet words on the payload", "check --packet-address 0x53000" + self_test, 1,
         "  error     packet-words  input   0 \"payload\"      0     0  0x53000..0x53018"},
        {"explain, the same", "explain --packet-address 0x53000" + self_test, 1,
         "accepted: 3 pages, 6 input and 2 output transfers\nFindings at "
         "ProgramPlacement{packet_address 0x53000"},
        {"layout, the same", "layout --packet-address 0x53000" + self_test, 1,
         "\n\nFindings at ProgramPlacement{packet_address 0x53000"},
        {"verify, the same", "verify --packet-address 0x53000" + self_test, 1,
         "Packet on program words: input transfer 1 on tile 0: "},
        // 0x50200 in decimal, clear of the payload.
        {"check, clear of the payload", "check --packet-address 328192" + self_test, 0,
         "no findings: the layout runs at ProgramPlacement{packet_address 0x50200, "
         "zero_read_address 0x50020,"},
        {"check, zero-byte read elsewhere", "check --zero-read-address 0x50040" + self_test, 0,
         "zero_read_address 0x50040,"},
        {"program at the address", "program --output 1 --packet-address 0x50200" + self_test, 0,
         "packet words at 0x50200\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome result = inspect(row.arguments);
        EXPECT_EQ(result.status, row.status) << result.err;
        EXPECT_NE(result.out.find(row.output_has), std::string::npos) << result.out;
    }
}

TEST_F(ToolTest, CheckAndExplainEndWithStatus1OnlyForAnError) {
    // A graph that the builder refuses: check says why exactly as explain does, on standard error.
    const Outcome refused = inspect("check examples/graphs/self-test-refused.json");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, inspect("explain examples/graphs/self-test-refused.json").out);
    EXPECT_TRUE(refused.err.starts_with("refused: ")) << refused.err;
    // A warning alone: explain accepts the graph and lists it.
    const Outcome warning = inspect("explain examples/graphs/window-end.json");
    EXPECT_EQ(warning.status, 0) << warning.err;
    EXPECT_NE(warning.out.find("0 errors, 1 warning\n"), std::string::npos) << warning.out;
    EXPECT_NE(warning.out.find("  warning   window-end"), std::string::npos) << warning.out;
}

TEST_F(ToolTest, ExplainReportsAcceptanceWithStatus0) {
    const Outcome graph = inspect("explain examples/graphs/self-test.json");
    EXPECT_EQ(graph.status, 0);
    EXPECT_EQ(graph.out, "accepted: 3 pages, 6 input and 2 output transfers\n");
    const Outcome transfer = inspect("explain --direction to-host --tile 5 --tile-address 0x53000 "
                                     "--host-offset 0x40 --bytes 4096 --role coordinator");
    EXPECT_EQ(transfer.status, 0) << transfer.err;
    EXPECT_NE(transfer.out.find("accepted:"), std::string::npos) << transfer.out;
}

TEST_F(ToolTest, VerifyFindsBindingsThatShareTileMemory) {
    // Two input bindings at the same tile address of tile 0: the second's bytes land over the
    // first's, so the first's bytes cannot all arrive; the second's do.
    const std::string slice =
        R"({"tile": 0, "tile_address": "0x50800", "file_offset": 0, "size": 64})";
    const std::string graph = R"({"host_inputs": [{"name": "a", "dtype": "u8", "shape": [64],
        "slices": [)" + slice + R"(]}, {"name": "b", "dtype": "u8", "shape": [64], "slices": [)"
                              + slice + R"(]}], "host_outputs": []})";
    const Outcome result = inspect("verify -", graph);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.out.find("  0  a           64  FIRST WRONG BYTE: binding 0, slice 0, tile 0, "
                              "address 0x50800"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("  1  b           64  every byte arrived"), std::string::npos)
        << result.out;
    EXPECT_EQ(result.err, ""); // no progress into a file
}

TEST_F(ToolTest, VersionIsTheLibrarysVersion) {
    const Outcome result = inspect("--version", "");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "morv-inspect " + std::string{morv_exchange::VERSION} + "\n");
}

TEST_F(ToolTest, PageMapIsWellFormedWithItsPagesAndSpansAndRenders) {
    // A 4,096,000-byte output binding: page 0 from offset 0x40, pages 1 to 999 full and alike,
    // page 1000 with the last 64 bytes, and the command page 1001.
    const std::string large = R"({"host_inputs": [], "host_outputs": [{"name": "big",
        "dtype": "u8", "shape": [4096000], "slices": [{"tile": 7, "tile_address": "0x100000",
        "file_offset": 0, "size": 4096000}]}]})";

    struct Row {
        const char* name;
        std::string graph;
        int pages;
        int rows;
        int spans;
        // 1 where the layout has an error finding: the map is drawn all the same.
        int status = 0;
    };

    const Row rows[] = {
        // Input and output slices at page 0 offset 0x40 (4032 bytes) and page 1 offset 0 (64).
        {"self-test", read_file(fs::path(MORV_SOURCE_DIR) / "examples/graphs/self-test.json"), 3, 3,
         4},
        // One 8-byte input: one data page and the command page. It lands on the command word.
        {"one data page", one_slice("0", R"("0x50000")", "8"), 2, 2, 1, 1},
        // Past the reach of a send: an error finding.
        {"a thousand pages", large, 1002, 4, 3, 1},
        // A single pixel of bytes, drawn 2 pixels wide with its edge.
        {"a 4-byte slice", graph({}, {binding("tiny", {{0, 0x6'0000, 0, 4}})}), 2, 2, 1},
        // Two slices of one binding side by side, each edged.
        {"two slices of one binding",
         graph({binding("w", {{0, 0x5'1000, 0, 64}, {1, 0x5'1000, 64, 64}})}, {}), 2, 2, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path svg = path("map.svg");
        const Outcome result = inspect("map --svg '" + svg.string() + "' -", row.graph);
        ASSERT_EQ(result.status, row.status) << result.err;
        const Outcome lint = run("xmllint --noout '" + svg.string() + "'");
        EXPECT_EQ(lint.status, 0) << lint.err;
        EXPECT_EQ(xpath(svg, "sum(//*[local-name()='g'][@class='page']/@data-count)"),
                  std::to_string(row.pages));
        EXPECT_EQ(xpath(svg, "count(//*[local-name()='g'][@class='page'])"),
                  std::to_string(row.rows));
        EXPECT_EQ(xpath(svg, "count(//*[local-name()='rect'][@class='span'])"),
                  std::to_string(row.spans));
        EXPECT_EQ(xpath(svg, "count(//*[local-name()='script'])"), "0");
        // The overview has a cell for every page.
        EXPECT_EQ(xpath(svg, "sum(//*[local-name()='g'][@class='cell']/@data-count)"),
                  std::to_string(row.pages));
        // Every span has a tooltip, an edge that is not white, and a width of 2 pixels or more
        // with its edge.
        EXPECT_EQ(xpath(svg, "count(//*[@class='span'][not(*[local-name()='title'])])"), "0");
        EXPECT_EQ(xpath(svg, "count(//*[@class='span'][@stroke='#FFFFFF' or @width + "
                             "@stroke-width < 2])"),
                  "0");
        const fs::path png = path("map.png");
        const Outcome render = run("rsvg-convert -o '" + png.string() + "' '" + svg.string() + "'");
        EXPECT_EQ(render.status, 0) << render.err;
        EXPECT_TRUE(read_file(png).starts_with("\x89PNG"));
    }
}

TEST_F(ToolTest, PageMapMarksTheHostBytesOfEveryErrorFinding) {
    struct Row {
        const char* name;
        std::string arguments;
        int marks;
    };

    const Row rows[] = {
        // The bias's bytes and the weights' bytes that it lands on.
        {"input overlap", "examples/graphs/input-overlap.json", 2},
        // Packet words over the payload's first bytes, in the input and the output lane.
        {"packet words", "--packet-address 0x53000 examples/graphs/self-test.json", 2},
        {"a warning only", "examples/graphs/window-end.json", 0},
        {"no findings", "examples/graphs/self-test.json", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path svg = path("map.svg");
        const Outcome result = inspect("map --svg '" + svg.string() + "' " + row.arguments);
        // An error finding fails the map as it fails check, once the picture is written.
        ASSERT_EQ(result.status, row.marks > 0 ? 1 : 0) << result.err;
        EXPECT_EQ(run("xmllint --noout '" + svg.string() + "'").status, 0);
        EXPECT_EQ(xpath(svg, "count(//*[local-name()='rect'][@class='finding'])"),
                  std::to_string(row.marks));
        EXPECT_EQ(read_file(svg).find("error finding") != std::string::npos, row.marks > 0);
    }
}

TEST_F(ToolTest, PageMapFoldsOnlyPagesThatLookAlike) {
    // Slices that fill host pages 1 and 2 exactly: an input binding's area begins at host offset
    // 64, so its image byte 4032 lies at the start of page 1; the next binding's area begins at
    // page 2.
    const std::string both_pages = binding("w", {{0, 0x5'1000, 4032, 8192}});
    const std::string page_1_as = binding("a", {{0, 0x5'1000, 4032, 4096}});

    struct Row {
        const char* name;
        std::string graph;
        std::size_t rows;
        std::size_t spans;
        // Packet starts drawn: four to a full input page, at 0x0, 0x400, 0x800 and 0xC00.
        std::size_t ticks;
        std::vector<std::string> labels;
    };

    const Row rows[] = {
        // Pages 1 and 2 alike: page 0, pages 1–2, the command page.
        {"one binding over two pages", graph({both_pages}, {}), 3, 1, 4, {"0 w"}},
        // Pages 1 and 2 alike but for which binding holds them.
        {"two bindings",
         graph({page_1_as, binding("b", {{1, 0x5'1000, 0, 4096}})}, {}),
         4,
         2,
         8,
         {"0 a", "1 b"}},
        // The same, the two bindings of one name: the index tells them apart.
        {"two bindings of one name",
         graph({binding("w", {{0, 0x5'1000, 4032, 4096}}), binding("w", {{1, 0x5'1000, 0, 4096}})},
               {}),
         4,
         2,
         8,
         {"0 w", "1 w"}},
        // Pages 1 and 2 alike but for the side that holds them; an output page has a packet start
        // every 256 bytes.
        {"input, then output",
         graph({page_1_as}, {binding("b", {{1, 0x6'0000, 8128, 4096}})}),
         4,
         2,
         4 + 16,
         {"0 a", "0 b"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path svg = path("map.svg");
        const Outcome result = inspect("map --svg '" + svg.string() + "' -", row.graph);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(xpath(svg, "count(//*[local-name()='g'][@class='page'])"),
                  std::to_string(row.rows));
        EXPECT_EQ(xpath(svg, "count(//*[local-name()='rect'][@class='span'])"),
                  std::to_string(row.spans));
        const std::string text = read_file(svg);
        EXPECT_EQ(ticks(text), row.ticks);
        for (const std::string& label : row.labels) {
            EXPECT_NE(text.find(">" + label + "</text>"), std::string::npos) << label;
        }
    }
}

TEST_F(ToolTest, PageMapDrawsTheRowsOfThePagesAskedFor) {
    struct Row {
        const char* name;
        std::string pages;
        std::string rows; // first pages of the rows drawn
        std::string below;
        std::string left_out;
    };

    // The self-test's pages 0 and 1 and its command page 2.
    const Row rows[] = {
        {"one page", "1", "1", "page 1",
         "rows for page 0 and page 2 left out: 2 pages, in the overview only; run map with "
         "--pages A..B for their rows"},
        {"from the first", "0..1", "0 1", "pages 0–1",
         "rows for page 2 left out: 1 page, in the overview only; run map with --pages 2 for "
         "their rows"},
        {"to the last", "1..2", "1 2", "pages 1–2",
         "rows for page 0 left out: 1 page, in the overview only; run map with --pages 0 for "
         "their rows"},
        {"every page", "0..2", "0 1 2", "pages 0–2", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path svg = path("map.svg");
        const Outcome result = inspect("map --svg '" + svg.string() + "' --pages " + row.pages
                                       + " examples/graphs/self-test.json");
        ASSERT_EQ(result.status, 0) << result.err;
        std::string firsts;
        for (int i = 1;; ++i) {
            const std::string first = xpath(svg, "string((//*[local-name()='g'][@class='page'])["
                                                     + std::to_string(i) + "]/@data-first)");
            if (first.empty()) {
                break;
            }
            firsts += (firsts.empty() ? "" : " ") + first;
        }
        EXPECT_EQ(firsts, row.rows);
        const std::string note = xpath(svg, "string(//*[@class='left-out'])");
        EXPECT_TRUE(note.starts_with(row.left_out) && note.empty() == row.left_out.empty()) << note;
        EXPECT_EQ(xpath(svg, "sum(//*[local-name()='g'][@class='cell']/@data-count)"), "3");
        // The overview's bar beside the pages with rows names them.
        EXPECT_EQ(xpath(svg, "string(//*[@class='rows-below'])"), "rows below: " + row.below);
    }
    for (const std::string bad : {"2..1", "a..b", "1..", "4294967296"}) {
        SCOPED_TRACE(bad);
        const Outcome result =
            inspect("map --svg - --pages " + bad + " examples/graphs/self-test.json");
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "morv-inspect: --pages: expected A..B, page numbers, A <= B\n");
        EXPECT_EQ(result.out, "");
    }
}

// The width and height of a PNG image, from its header.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& png) {
    const auto word = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value = value << 8 | static_cast<unsigned char>(png[at + i]);
        }
        return value;
    };
    return png.size() < 24 ? std::pair(0U, 0U) : std::pair(word(16), word(20));
}

TEST_F(ToolTest, PageMapOfTenThousandPagesRendersAtItsNaturalSize) {
    // 2000 inputs of 64 to 3072 bytes, then outputs of 64 to 3840 bytes until the outputs' area
    // reaches page 9999, each on the next tile of 1472, every page unlike its neighbours; the last
    // input lands on the first one's tile bytes, an error finding.
    constexpr std::uint32_t tiles = 1472;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::map<std::uint32_t, std::uint32_t> input_at;
    std::map<std::uint32_t, std::uint32_t> output_at;
    for (std::uint32_t i = 0; i < 2000; ++i) {
        const std::uint32_t size = 64 * (1 + (i * 5) % 48);
        const std::uint32_t tile = i % tiles;
        const auto at = input_at.try_emplace(tile, 0x5'0800).first;
        inputs.push_back(binding("in" + std::to_string(i), {{tile, at->second, 0, size}}));
        at->second += size;
    }
    inputs.push_back(binding("clash", {{0, 0x5'0800, 0, 64}}));
    std::uint64_t host = 64;
    for (std::uint32_t i = 0; host < 9999 * 4096 + 64; ++i) {
        const std::uint32_t size = 64 * (1 + (i * 7) % 60);
        const std::uint32_t tile = i % tiles;
        const auto at = output_at.try_emplace(tile, 0x6'0000).first;
        outputs.push_back(binding("out" + std::to_string(i), {{tile, at->second, 0, size}}));
        at->second += size;
        host = (host + 63) / 64 * 64 + size;
    }
    write("large.json", graph(inputs, outputs));
    const fs::path svg = path("map.svg");
    const Outcome result =
        inspect("map --svg '" + svg.string() + "' '" + path("large.json").string() + "'");
    ASSERT_EQ(result.status, 1) << result.err; // the clash is an error finding
    EXPECT_EQ(run("xmllint --noout '" + svg.string() + "'").status, 0);
    EXPECT_EQ(xpath(svg, "sum(//*[local-name()='g'][@class='cell']/@data-count)"), "10001");
    // Both the first input's page and the clash's are marked.
    EXPECT_EQ(xpath(svg, "count(//*[@class='finding-cell'])"), "2");
    // As many rows as fit, the two pages of the finding among them, then the pages left out.
    EXPECT_EQ(xpath(svg, "count(//*[local-name()='g'][@class='page'])"), "500");
    EXPECT_EQ(xpath(svg, "count(//*[local-name()='g'][@class='page'][*[@class='finding']])"), "2");
    const std::string note = xpath(svg, "string(//*[@class='left-out'])");
    EXPECT_TRUE(note.starts_with("rows for pages "));
    EXPECT_TRUE(note.ends_with(" pages, in the overview only; at most 500 rows are drawn, first "
                               "those of pages with error findings, then with warnings; run map "
                               "with --pages A..B for their rows"))
        << note;
    // The legend names the 24 largest bindings and counts the rest.
    EXPECT_EQ(xpath(svg, "count(//*[@class='key'])"), "24");
    const std::string others =
        std::to_string(inputs.size() + outputs.size() - 24) + " other bindings, ";
    EXPECT_NE(read_file(svg).find(others), std::string::npos) << others;

    const fs::path png = path("map.png");
    const Outcome render = run("rsvg-convert -o '" + png.string() + "' '" + svg.string() + "'");
    ASSERT_EQ(render.status, 0) << render.err;
    const auto [width, height] = png_size(read_file(png));
    EXPECT_EQ(width, 1164U);
    EXPECT_GT(height, 20000U);
    EXPECT_LT(height, 32767U);
}

} // namespace
