// SPDX-License-Identifier: Apache-2.0
// The page map through the tool's command line: a range of pages outside the map is bad input,
// told in one line before any picture is written; on a map of ten thousand pages whose findings
// lie far past the row limit, every page of a finding gets its row.

#include "tool_run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using morv_inspect_tests::Outcome;

class PageMapTest : public morv_inspect_tests::ToolRun {};

TEST_F(PageMapTest, PagesOutsideTheMapAreBadInput) {
    struct Row {
        const char* name;
        const char* pages;
        int status;
        const char* err;
    };

    // The self-test graph has pages 0, 1 and the command page 2.
    const Row rows[] = {
        {"the last page", "2", 0, ""},
        {"one past the last", "3", 2, "morv-inspect: --pages 3: the map has pages 0..2\n"},
        {"far past", "99", 2, "morv-inspect: --pages 99: the map has pages 0..2\n"},
        {"a range that ends past", "1..7", 2,
         "morv-inspect: --pages 1..7: the map has pages 0..2\n"},
        {"a range wholly past", "5..9", 2, "morv-inspect: --pages 5..9: the map has pages 0..2\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path svg = path("map.svg");
        fs::remove(svg);
        const Outcome result = run("'" MORV_INSPECT "' map --svg '" + svg.string() + "' --pages "
                                   + row.pages + " examples/graphs/self-test.json");
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.err, row.err);
        EXPECT_EQ(result.out, "");
        // Bad input writes no picture.
        EXPECT_EQ(fs::exists(svg), row.status == 0);
    }
}

TEST_F(PageMapTest, EveryPageOfAFindingGetsItsRowPastTheLimit) {
    // 10,066 pages; with the packet words moved up, hundreds of pages from page 2,875 on hold
    // bytes that the packet words cover.
    const fs::path graph = path("many.json");
    ASSERT_EQ(
        run("python3 examples/graphs/generate.py 51000 4096 > '" + graph.string() + "'").status, 0);
    const fs::path svg = path("map.svg");
    // It ran and drew the picture; whether it ends with 0 or 1 for the findings is not asked here.
    const Outcome map = run("'" MORV_INSPECT "' map --svg '" + svg.string()
                            + "' --packet-address 0x53F00 '" + graph.string() + "'");
    ASSERT_NE(map.status, 2) << map.err;
    ASSERT_EQ(xpath(svg, "count(//*[local-name()='g'][@class='page'])"), "500");
    const std::string findings = xpath(
        svg, "sum(//*[local-name()='g'][@class='cell'][*[@class='finding-cell']]/@data-count)");
    EXPECT_GT(std::stoul(findings), 200U);
    EXPECT_EQ(
        xpath(svg, "sum(//*[local-name()='g'][@class='page'][*[@class='finding']]/@data-count)"),
        findings);
    // The rows stay in page order, a dashed line wherever pages between have no row.
    EXPECT_EQ(xpath(svg, "count(//*[local-name()='g'][@class='page'][@data-first <= "
                         "preceding-sibling::*[local-name()='g'][@class='page'][1]/@data-last])"),
              "0");
    EXPECT_GT(std::stoul(xpath(svg, "count(//*[@class='gap'])")), 200U);
    // The note names the first runs left out and counts the rest, in a few lines.
    const std::string note = xpath(svg, "string(//*[@class='left-out'])");
    EXPECT_TRUE(note.starts_with("rows for pages ")) << note;
    EXPECT_NE(note.find(" more runs of pages left out: 9566 pages, in the overview only; at most "
                        "500 rows are drawn, first those of pages with error findings, then with "
                        "warnings; run map with --pages A..B for their rows"),
              std::string::npos)
        << note;
    EXPECT_LE(std::stoul(xpath(svg, "count(//*[@class='left-out']/*)")), 8U);
}

} // namespace
