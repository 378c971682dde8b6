// SPDX-License-Identifier: Apache-2.0
// Text from the input as the tool shows it: each character that would act on the terminal, reorder
// or hide the text, and each byte that is not UTF-8, as a visible escape that reads back one way;
// the columns that text takes; the same characters as JSON escapes in JSON. Then the tool run on a
// graph whose names hold such characters: no raw control reaches its output, tables stay aligned,
// the page map stays well-formed XML, and JSON output keeps the names' values.

#include "terminal_text.hpp"
#include "tool_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using morv_inspect::cut_to_columns;
using morv_inspect::display_width;
using morv_inspect::escaped;
using morv_inspect::json_escaped;
using namespace std::string_view_literals;

TEST(TerminalText, EscapesWhatWouldActOnTheTerminalAndCountsItsColumns) {
    struct Row {
        const char* name;
        std::string_view text;
        std::string_view shown;
        std::size_t width;
    };

    const Row rows[] = {
        {"plain ASCII", "weights", "weights", 7},
        {"CJK, 2 columns each", "權重/weights", "權重/weights", 12},
        {"fullwidth letters", "ｆｕｌｌ", "ｆｕｌｌ", 8},
        {"combining acute accent: 0 columns", "e\u0301", "e\u0301", 1},
        {"emoji joined by U+200D", "\U0001F469\u200D\U0001F4BB", "\U0001F469\u200D\U0001F4BB", 4},
        {"escape sequence", "\x1B[31mred", "\\x1B[31mred", 11},
        {"NUL, tab, newline", "a\0b\tc\n"sv, "a\\x00b\\x09c\\x0A", 15},
        {"DEL", "\x7F", "\\x7F", 4},
        {"C1 control NEL", "\u0085", "\\u{0085}", 8},
        {"right-to-left override", "abc\u202Etxt", "abc\\u{202E}txt", 14},
        {"isolate and Arabic letter mark", "\u2066\u061C", "\\u{2066}\\u{061C}", 16},
        {"line separator, zero-width space, BOM", "\u2028\u200B\uFEFF",
         "\\u{2028}\\u{200B}\\u{FEFF}", 24},
        {"tag character", "\U000E0041", "\\u{E0041}", 9},
        {"noncharacter", "\uFFFF", "\\u{FFFF}", 8},
        {"escape beside a wide character", "權\x1B", "權\\x1B", 6},
        {"byte that starts nothing", "\xFF", "\\xFF", 4},
        {"sequence cut short",
         "\xE6\xAC"
         "a",
         "\\xE6\\xACa", 9},
        {"overlong slash", "\xC0\xAF", "\\xC0\\xAF", 8},
        {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80", 12},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", 16},
        {"stray continuation byte", "a\x80", "a\\x80", 5},
        {"a path's backslashes", "C:\\dir\\w", "C:\\dir\\w", 8},
        {"backslash and what is not an escape", "\\ud800 \\x4", "\\ud800 \\x4", 10},
        {"backslash before x and hex digits", "\\x41", "\\\\x41", 5},
        {"backslash before u{", "\\u{41}", "\\\\u{41}", 7},
        {"two backslashes", "\\\\", "\\\\\\", 3},
        {"backslash before an escaped character", "\\\x1B", "\\\\\\x1B", 6},
        {"backslash at the end", "a\\", "a\\", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(escaped(row.text), row.shown);
        EXPECT_EQ(display_width(row.text), row.width);
    }
}

// Text read back from what `escaped` shows, by the rules its header states.
std::string unescape(std::string_view shown) {
    const auto hex = [](std::string_view digits) {
        return static_cast<std::uint32_t>(std::stoul(std::string(digits), nullptr, 16));
    };
    std::string text;
    for (std::size_t at = 0; at < shown.size();) {
        const std::string_view rest = shown.substr(at);
        if (rest.starts_with("\\\\")) {
            text += '\\';
            at += 2;
        } else if (rest.starts_with("\\x") && rest.size() >= 4 && std::isxdigit(rest[2]) != 0
                   && std::isxdigit(rest[3]) != 0) {
            text += static_cast<char>(hex(rest.substr(2, 2)));
            at += 4;
        } else if (rest.starts_with("\\u{")) {
            const std::size_t close = rest.find('}');
            const std::uint32_t c = hex(rest.substr(3, close - 3));
            // UTF-8 of c: every escaped code point is above U+007F.
            if (c < 0x800) {
                text += static_cast<char>(0xC0 | (c >> 6));
            } else {
                if (c < 0x10000) {
                    text += static_cast<char>(0xE0 | (c >> 12));
                } else {
                    text += static_cast<char>(0xF0 | (c >> 18));
                    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                }
                text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            }
            text += static_cast<char>(0x80 | (c & 0x3F));
            at += close + 1;
        } else {
            text += shown[at];
            ++at;
        }
    }
    return text;
}

TEST(TerminalText, EveryTextReadsBackFromItsEscapedForm) {
    // Pieces that meet in every order: backslashes, the letters of escapes, controls, a bidi
    // override, a wide character, and bytes that are not UTF-8 alone or cut from a sequence.
    const std::string_view pieces[] = {"\\",   "x",    "u",    "{",    "}",     "4",
                                       "F",    "a",    "\x1B", "\x7F", "\0"sv,  "\u202E",
                                       "\xFF", "\xE6", "\xAC", "權",   "\u0085"};
    std::mt19937 random(30);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<std::size_t> length(0, 8);
    for (int round = 0; round < 20'000; ++round) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n) {
            text += pieces[piece(random)];
        }
        const std::string shown = escaped(text);
        ASSERT_EQ(unescape(shown), text) << "shown: " << shown;
        // Nothing but printable ASCII and the wide character is left.
        for (const char c : std::string_view(shown)) {
            const auto byte = static_cast<unsigned char>(c);
            ASSERT_TRUE((byte >= 0x20 && byte < 0x7F) || std::string_view("權").contains(c))
                << "shown: " << shown;
        }
    }
}

// A cut never splits a character and takes as many columns as fit: worked by hand, wide
// characters taking 2 and an escape its length.
TEST(TerminalText, CutsAtACharacterWithinTheColumns) {
    struct Row {
        std::string_view text;
        std::size_t columns;
        std::string_view cut;
    };

    const Row rows[] = {
        {"weights", 3, "wei"},
        {"weights", 20, "weights"},
        // The second wide character would take columns 3 and 4.
        {"\u6B0A\u91CD/weights", 3, "\u6B0A"},
        {"\u6B0A\u91CD/weights", 4, "\u6B0A\u91CD"},
        // A backslash is measured as the cut shows it: alone at its end, undoubled.
        {"a\\x1Bb", 2, "a\\"},
        // ESC shows as \x1B, in 4 columns; a bidi override as \u{202E}, in 8.
        {"a\x1B"
         "b",
         4, "a"},
        {"a\x1B"
         "b",
         5, "a\x1B"},
        {"\u202E"
         "ab",
         3, ""},
        {"", 3, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(cut_to_columns(row.text, row.columns), row.cut);
        EXPECT_LE(display_width(cut_to_columns(row.text, row.columns)), row.columns);
    }
}

TEST(TerminalText, JsonKeepsItsValuesWithEachEscapedCharacterAsAJsonEscape) {
    struct Row {
        const char* name;
        std::string value;
        std::string_view json;
    };

    const Row rows[] = {
        {"printable UTF-8 as it is", "權重 ｗ e\u0301", "\"權重 ｗ e\u0301\""},
        {"controls below U+0020 as the writer escapes them", "\x1B[2J\n", R"("\u001b[2J\n")"},
        {"backslash as the writer escapes it", "\\x41", R"("\\x41")"},
        {"DEL and C1", "\x7F\u0085", R"("\u007f\u0085")"},
        {"bidirectional and invisible format characters", "a\u202Eb\u2066\u200B\uFEFF",
         R"("a\u202eb\u2066\u200b\ufeff")"},
        {"above U+FFFF as a surrogate pair", "\U000E0041", R"("\udb40\udc41")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string json = json_escaped(nlohmann::json(row.value).dump(-1, ' ', false));
        EXPECT_EQ(json, row.json);
        EXPECT_EQ(nlohmann::json::parse(json), row.value);
    }
    // A byte that is not UTF-8 cannot be JSON text: the replacement character stands in.
    EXPECT_EQ(json_escaped("\"a\xFF\""), R"("a\ufffd")");
    // The layout's newlines and indents stay.
    EXPECT_EQ(json_escaped("{\n  \"a\": \"\u202E\"\n}"), "{\n  \"a\": \"\\u202e\"\n}");
}

using morv_inspect_tests::Outcome;
using morv_inspect_tests::read_file;

class ToolText : public morv_inspect_tests::ToolRun {
protected:
    // The tool with `arguments`, run through the shell in the test's folder.
    [[nodiscard]] Outcome inspect(const std::string& arguments) const {
        return run_in(folder(), "'" MORV_INSPECT "' " + arguments);
    }
};

// The first character in `text` that a terminal would act on or that would reorder or hide the
// text: a control other than newline, DEL, a C1 control, or U+202E, U+2028, U+200B; or npos.
std::size_t raw_control(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
            return at;
        }
    }
    for (const std::string_view raw : {"\u0085"sv, "\u202E"sv, "\u2028"sv, "\u200B"sv}) {
        if (const std::size_t at = text.find(raw); at != std::string_view::npos) {
            return at;
        }
    }
    return std::string_view::npos;
}

// The bytes of the UTF-8 sequence that `lead` starts.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead < 0xE0) {
        return 2;
    }
    return lead < 0xF0 ? 3 : 4;
}

// Columns of `c`, counted apart from the tool for the few characters the test's names show:
// combining accents 0, CJK ideographs and fullwidth forms 2, any other character 1.
std::size_t columns_of(std::uint32_t c) {
    if (c >= 0x300 && c <= 0x36F) {
        return 0;
    }
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xFF01 && c <= 0xFF60) ? 2 : 1;
}

std::size_t line_columns(std::string_view line) {
    std::size_t width = 0;
    for (std::size_t at = 0; at < line.size();) {
        const auto lead = static_cast<unsigned char>(line[at]);
        const std::size_t length = sequence_length(lead);
        std::uint32_t c = length == 1 ? lead : lead & (0x7FU >> length);
        for (std::size_t i = 1; i < length; ++i) {
            c = (c << 6) | (static_cast<unsigned char>(line[at + i]) & 0x3FU);
        }
        width += columns_of(c);
        at += length;
    }
    return width;
}

// The rows of each table that follows a line starting with `heading`: its indented lines.
std::vector<std::vector<std::string>> tables_after(const std::string& text,
                                                   std::string_view heading) {
    std::vector<std::vector<std::string>> tables;
    std::vector<std::string>* table = nullptr;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.starts_with(heading)) {
            table = &tables.emplace_back();
        } else if (table != nullptr && line.starts_with("  ")) {
            table->push_back(line);
        } else {
            table = nullptr;
        }
    }
    return tables;
}

// Two inputs on tile 0 that share bytes 0x50820..0x50840, so `check` and `verify` name both; the
// second's name holds controls, a bidirectional override, a line separator, a zero-width space
// and a backslash.
constexpr std::string_view NAMES_GRAPH = R"({"host_inputs": [
  {"name": "權重\u0301/ｗ", "dtype": "u8", "shape": [1],
   "slices": [{"tile": 0, "tile_address": "0x50800", "file_offset": 0, "size": 64}]},
  {"name": "x\u001b[2J\u0007\u202e\u2028\u007f\u0085\u200b\\x41", "dtype": "u8", "shape": [1],
   "slices": [{"tile": 0, "tile_address": "0x50820", "file_offset": 0, "size": 64}]}],
 "host_outputs": [
  {"name": "ｆｕｌｌ", "dtype": "u8", "shape": [1],
   "slices": [{"tile": 4, "tile_address": "0x60000", "file_offset": 0, "size": 64}]}]})";
constexpr std::string_view SHOWN_NAME = R"(x\x1B[2J\x07\u{202E}\u{2028}\x7F\u{0085}\u{200B}\\x41)";
const std::string NAME = "x\x1B[2J\a\u202E\u2028\x7F\u0085\u200B\\x41";

// The graph with its second input moved to `tile_address`.
std::string moved(std::string_view tile_address) {
    std::string graph(NAMES_GRAPH);
    graph.replace(graph.find("0x50820"), 7, tile_address);
    return graph;
}

TEST_F(ToolText, NamesFromTheGraphReachNoOutputRawAndTablesStayAligned) {
    write("names.json", NAMES_GRAPH);
    // Apart, the inputs leave no finding; off the 32-byte grid, the builder refuses the graph.
    write("apart.json", moved("0x50840"));
    write("refused.json", moved("0x50830"));

    struct Row {
        const char* arguments;
        int status;
        // Where the escaped name shows: on standard output, else standard error.
        bool on_stdout;
    };

    const Row rows[] = {
        {"layout apart.json", 0, true},         {"check names.json", 1, true},
        {"verify names.json", 1, true},         {"plan --input 2 apart.json", 0, true},
        {"explain refused.json", 1, true},      {"layout refused.json", 1, false},
        {"map --svg - refused.json", 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        const Outcome result = inspect(row.arguments);
        EXPECT_EQ(result.status, row.status) << result.err;
        EXPECT_EQ(raw_control(result.out), std::string::npos) << result.out;
        EXPECT_EQ(raw_control(result.err), std::string::npos) << result.err;
        EXPECT_TRUE((row.on_stdout ? result.out : result.err).contains(SHOWN_NAME))
            << result.out << result.err;
    }

    const Outcome layout = inspect("layout apart.json");
    // The slice tables end with a right-aligned column, so every row takes the same columns.
    for (const std::string_view heading : {"Input slices", "Output slices"}) {
        for (const auto& table : tables_after(layout.out, heading)) {
            ASSERT_GE(table.size(), 2U);
            for (const std::string& line : table) {
                EXPECT_EQ(line_columns(line), line_columns(table.front())) << line;
            }
        }
    }
}

TEST_F(ToolText, JsonOutputKeepsTheNamesValues) {
    write("names.json", NAMES_GRAPH);
    write("apart.json", moved("0x50840"));
    for (const char* arguments : {"layout --json apart.json", "check --json names.json"}) {
        SCOPED_TRACE(arguments);
        const Outcome result = inspect(arguments);
        EXPECT_EQ(raw_control(result.out), std::string::npos) << result.out;
        const auto document = nlohmann::json::parse(result.out);
        const std::string text = document.dump();
        EXPECT_TRUE(text.contains(nlohmann::json(NAME).dump())) << result.out;
    }
}

TEST_F(ToolText, PageMapOfSuchNamesAndPathIsWellFormedXml) {
    // The path too holds an escape sequence and a byte that is not UTF-8: the map's title shows it.
    const std::string file = "g\x1B[1m\xFF.json";
    write(file, moved("0x50840"));
    const Outcome map = inspect("map --svg map.svg '" + file + "'");
    ASSERT_EQ(map.status, 0) << map.err;
    const std::string svg = read_file(path("map.svg"));
    EXPECT_TRUE(svg.contains(R"(Host pages of g\x1B[1m\xFF.json)"));
    EXPECT_TRUE(svg.contains(SHOWN_NAME));
    EXPECT_EQ(raw_control(svg), std::string::npos);
    const std::string lint = "xmllint --noout '" + path("map.svg").string() + "'";
    EXPECT_EQ(std::system(lint.c_str()), 0);

    const Outcome missing = inspect("layout 'no\x1B[2J\xFF.json'");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "morv-inspect: no\\x1B[2J\\xFF.json: cannot open the file\n");
}

TEST_F(ToolText, GraphThatIsNotUtf8IsBadInputInOneEscapedLine) {
    write("bad.json", "{\"host_inputs\": [{\"name\": \"w\xFF\x1B[2J\", \"dtype\": \"u8\", "
                      "\"shape\": [1], \"slices\": []}], \"host_outputs\": []}");
    const Outcome result = inspect("layout bad.json");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("morv-inspect: bad.json: parse error")) << result.err;
    EXPECT_TRUE(result.err.contains("ill-formed UTF-8 byte")) << result.err;
    EXPECT_TRUE(result.err.contains("\\xFF")) << result.err;
    EXPECT_EQ(std::ranges::count(result.err, '\n'), 1);
    EXPECT_EQ(raw_control(result.err), std::string::npos) << result.err;
    EXPECT_FALSE(result.err.contains('\xFF'));
}

} // namespace
