// SPDX-License-Identifier: Apache-2.0
// morv-inspect through its command line: every kind of bad input ends with status 2 and one line
// naming what was wrong; a refusal ends with status 1; the placement options reach every command
// that assembles, runs or checks programs; the page map is well-formed SVG with the pages and
// spans of its graph, marks the bytes of error findings, and renders.

#include <morv/version.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class ToolTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path()
               / ("morv-inspect-test-" + std::to_string(::getpid()) + "-"
                  + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }

    void TearDown() override { fs::remove_all(dir_); }

    [[nodiscard]] fs::path path(std::string_view name) const { return dir_ / name; }

    void write(std::string_view name, std::string_view text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }

    // Runs `command` through the shell in the source folder, standard input from `input`.
    [[nodiscard]] Outcome run(const std::string& command, std::string_view input = "") const {
        write("stdin", input);
        const std::string line = "cd '" MORV_SOURCE_DIR "' && " + command + " < '"
                                 + path("stdin").string() + "' > '" + path("stdout").string()
                                 + "' 2> '" + path("stderr").string() + "'";
        const int status = std::system(line.c_str());
        return {.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                .out = read_file(path("stdout")),
                .err = read_file(path("stderr"))};
    }

    [[nodiscard]] Outcome inspect(const std::string& arguments, std::string_view input = "") const {
        return run(std::string("'" MORV_INSPECT "' ") + arguments, input);
    }

    // An XPath number of the SVG at `svg`, by xmllint.
    [[nodiscard]] std::string xpath(const fs::path& svg, const std::string& expression) const {
        std::string number =
            run("xmllint --xpath \"" + expression + "\" '" + svg.string() + "'").out;
        number.erase(number.find_last_not_of('\n') + 1);
        return number;
    }

private:
    fs::path dir_;
};

// A graph of one input binding whose slice fields are given as JSON text.
std::string one_slice(std::string_view tile, std::string_view tile_address,
                      std::string_view size = "4096") {
    return R"({"host_inputs": [{"name": "w", "dtype": "u8", "shape": [1],
        "slices": [{"tile": )"
           + std::string(tile) + R"(, "tile_address": )" + std::string(tile_address)
           + R"(, "file_offset": 0, "size": )" + std::string(size) + R"(}]}], "host_outputs": []})";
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
        {"malformed JSON", "layout", "{\"host_inputs\": [}", 2,
         "morv-inspect: <stdin>: parse error at line 1, column 18: syntax error while parsing "
         "value - unexpected '}'; expected '[', '{', or a literal\n"},
        {"missing field", "layout", R"({"host_inputs": []})", 2,
         "morv-inspect: <stdin>: host_outputs: missing field\n"},
        {"mistyped field", "layout", one_slice(R"("zero")", "0"), 2,
         "morv-inspect: <stdin>: host_inputs[0].slices[0].tile: \"zero\" is not a \"0x\" hex "
         "number\n"},
        {"out of range", "plan --input 0", one_slice("0", R"("0x1FFFFFFFF")"), 2,
         "morv-inspect: <stdin>: host_inputs[0].slices[0].tile_address: \"0x1FFFFFFFF\" is out "
         "of range for 32 bits\n"},
        {"unknown field", "map --svg -", R"({"host_inputs": [], "host_outputs": [], "x": 1})", 2,
         "morv-inspect: <stdin>: x: unknown field\n"},
        {"unknown slice field", "layout", one_slice("0", R"("0x53000")", R"(4096, "tiles": 1)"), 2,
         "morv-inspect: <stdin>: host_inputs[0].slices[0].tiles: unknown field\n"},
        {"hex with junk after the digits", "check", one_slice("0", R"("0x53000zz")"), 2,
         "morv-inspect: <stdin>: host_inputs[0].slices[0].tile_address: \"0x53000zz\" is not a "
         "\"0x\" hex number\n"},
        {"field given twice", "verify",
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
         "morv-inspect: Could not convert: --tile = 65536\n"},
        {"no transfer named", "plan", "", 2,
         "morv-inspect: plan: name a transfer with --input, --output or --direction\n"},
        {"index past the layout", "program --output 2 examples/graphs/self-test.json", "", 2,
         "morv-inspect: --output 2: the layout has 2 output transfers\n"},
        {"refused graph", "layout", one_slice("65536", R"("0x53000")"), 1,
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
            EXPECT_EQ(result.err, "morv-inspect: Could not convert: " + option + " = zz\n");
            EXPECT_EQ(result.out, "");
        }
    }
    const Outcome wide =
        inspect("check --packet-address 0x100000000 examples/graphs/self-test.json");
    EXPECT_EQ(wide.status, 2);
    EXPECT_EQ(wide.err, "morv-inspect: Could not convert: --packet-address = 0x100000000\n");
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
        {"layout, the same", "layout --packet-address 0x53000" + self_test, 0,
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
    // A graph that the builder refuses: check says why exactly as explain does.
    const Outcome refused = inspect("check examples/graphs/self-test-refused.json");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, inspect("explain examples/graphs/self-test-refused.json").out);
    EXPECT_TRUE(refused.out.starts_with("refused: ")) << refused.out;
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
    const Outcome result = inspect("verify", graph);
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
    };

    const Row rows[] = {
        // Input and output slices at page 0 offset 0x40 (4032 bytes) and page 1 offset 0 (64).
        {"self-test", read_file(fs::path(MORV_SOURCE_DIR) / "examples/graphs/self-test.json"), 3, 3,
         4},
        // One 8-byte input: one data page and the command page.
        {"one data page", one_slice("0", R"("0x50000")", "8"), 2, 2, 1},
        {"a thousand pages", large, 1002, 4, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path svg = path("map.svg");
        const Outcome result = inspect("map --svg '" + svg.string() + "'", row.graph);
        ASSERT_EQ(result.status, 0) << result.err;
        const Outcome lint = run("xmllint --noout '" + svg.string() + "'");
        EXPECT_EQ(lint.status, 0) << lint.err;
        EXPECT_EQ(xpath(svg, "sum(//*[local-name()='g'][@class='page']/@data-count)"),
                  std::to_string(row.pages));
        EXPECT_EQ(xpath(svg, "count(//*[local-name()='g'][@class='page'])"),
                  std::to_string(row.rows));
        EXPECT_EQ(xpath(svg, "count(//*[local-name()='rect'][@class='span'])"),
                  std::to_string(row.spans));
        EXPECT_EQ(xpath(svg, "count(//*[local-name()='script'])"), "0");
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
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(run("xmllint --noout '" + svg.string() + "'").status, 0);
        EXPECT_EQ(xpath(svg, "count(//*[local-name()='rect'][@class='finding'])"),
                  std::to_string(row.marks));
        EXPECT_EQ(read_file(svg).find("error finding") != std::string::npos, row.marks > 0);
    }
}

} // namespace
