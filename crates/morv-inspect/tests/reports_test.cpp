// SPDX-License-Identifier: Apache-2.0
// morv-inspect's reports for loaders and scripts, through its command line: `program --all` gives
// every program of a layout in load order, each exactly as `program` gives it alone; `verify`
// ends with one verdict line, which `--quiet` prints alone; the options that pick these reports
// refuse what cannot go with them. (tests/json_schema_test.py checks the --json documents.)

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <vector>

namespace {

struct ReportOutcome {
    int status;
    std::string out;
};

// morv-inspect with `arguments`, in the source folder, standard error dropped.
ReportOutcome inspect(const std::string& arguments) {
    const std::string line =
        "cd '" MORV_SOURCE_DIR "' && '" MORV_INSPECT "' " + arguments + " 2>/dev/null";
    FILE* const pipe = ::popen(line.c_str(), "r");
    std::string out;
    char buffer[4096];
    for (std::size_t read = 0; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        out.append(buffer, read);
    }
    const int status = ::pclose(pipe);
    return {.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1, .out = out};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

const std::string SELF_TEST = " examples/graphs/self-test.json";

TEST(ToolProgramAll, EveryProgramInLoadOrderEachAsProgramGivesIt) {
    const ReportOutcome all = inspect("program --all" + SELF_TEST);
    ASSERT_EQ(all.status, 0);
    // Inputs then outputs by transfer index; the to-host transfer's three roles after its line.
    const std::vector<std::string> expected_order = {
        "input transfer 0",  "complete", "input transfer 1",  "complete",
        "input transfer 2",  "complete", "input transfer 3",  "complete",
        "input transfer 4",  "complete", "input transfer 5",  "complete",
        "output transfer 0", "complete", "output transfer 1", "complete",
        "coordinator",       "source"};
    std::vector<std::string> order;
    for (const std::string& line : lines_of(all.out)) {
        if (line.starts_with("input transfer ") || line.starts_with("output transfer ")) {
            order.push_back(line.substr(0, line.find(" (")));
        } else if (line.starts_with("Tile program, ")) {
            order.push_back(line.substr(14, line.find(" role") - 14));
        }
    }
    EXPECT_EQ(order, expected_order);
    EXPECT_TRUE(all.out.starts_with("Programs: 10 for 8 transfers, inputs then outputs by "
                                    "transfer index, at ProgramPlacement{packet_address 0x50160"))
        << all.out.substr(0, 200);

    // Each section is the single program's output word for word, in both forms of words.
    struct Row {
        std::string_view transfer;
        std::string_view role;
    };

    const Row rows[] = {{"--input 0", "complete"},
                        {"--input 5", "complete"},
                        {"--output 1", "complete"},
                        {"--output 1", "coordinator"},
                        {"--output 1", "source"}};
    for (const std::string_view form : {"", " --hex"}) {
        const ReportOutcome listed = inspect("program --all" + std::string(form) + SELF_TEST);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.transfer) + " " + std::string(row.role)
                         + std::string(form));
            const ReportOutcome one =
                inspect("program " + std::string(row.transfer) + " --role " + std::string(row.role)
                        + std::string(form) + SELF_TEST);
            ASSERT_EQ(one.status, 0);
            std::string section = one.out;
            if (row.role != "complete") {
                // A to-host transfer's one line stands before its complete program only.
                section.erase(0, section.find('\n') + 1);
            }
            EXPECT_NE(listed.out.find("\n\n" + section), std::string::npos) << one.out;
        }
    }
}

TEST(ToolProgramAll, ARefusedProgramOrAnErrorFindingEndsWithStatus1) {
    // The program of output transfer 1 cannot be assembled: nothing on standard output.
    const ReportOutcome refused = inspect("program --all examples/graphs/program-reach.json");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    // The programs assemble, but the input slice lies on their packet words.
    const ReportOutcome overlap = inspect("program --all examples/graphs/packet-words.json");
    EXPECT_EQ(overlap.status, 1);
    EXPECT_TRUE(overlap.out.starts_with("Programs: ")) << overlap.out;
}

TEST(ToolVerdict, TheVerdictEndsTheReportAndQuietPrintsOnlyIt) {
    struct Row {
        std::string_view arguments;
        int status;
        std::string_view verdict;
    };

    const Row rows[] = {
        {"examples/graphs/self-test.json", 0,
         "verified: every byte arrived where the graph says (2 bindings, 12292 bytes compared)"},
        {"examples/graphs/input-overlap.json", 1, "NOT verified: 1 binding lost bytes"},
        {"examples/graphs/command-word.json", 1, "NOT verified: the command word did not arrive"},
        {"--packet-address 0x53000 examples/graphs/self-test.json", 1,
         "NOT verified: 2 bindings lost bytes; a packet landed on program words"},
        {"examples/graphs/program-reach.json", 1, "NOT verified: a program cannot be assembled"},
        {"examples/graphs/self-test-refused.json", 1, "NOT verified: the graph is refused"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        const ReportOutcome report = inspect("verify " + std::string(row.arguments));
        const ReportOutcome quiet = inspect("verify --quiet " + std::string(row.arguments));
        EXPECT_EQ(report.status, row.status);
        EXPECT_EQ(quiet.status, row.status);
        EXPECT_EQ(quiet.out, std::string(row.verdict) + '\n');
        // A refused graph's report is on standard error; the verdict still ends standard output.
        if (report.out != quiet.out) {
            EXPECT_TRUE(report.out.ends_with('\n' + std::string(row.verdict) + '\n')) << report.out;
        }
    }
}

TEST(ToolReportOptions, ReportsRefuseWhatCannotGoWithThem) {
    for (const std::string_view arguments :
         {"program --all --input 1", "program --all --role source",
          "program --hex --json --input 1", "verify --quiet --json", "map --json --svg -", "map"}) {
        SCOPED_TRACE(arguments);
        const ReportOutcome outcome = inspect(std::string(arguments) + SELF_TEST);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
    }
}

} // namespace
