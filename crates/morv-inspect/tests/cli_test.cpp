// SPDX-License-Identifier: Apache-2.0
// morv-inspect's command line as scripts meet it: every numeric option read whole, with one
// refusal naming the option, the value and the accepted range; an unknown option answered with
// the nearest one; a graph read from standard input only as -; one exit status and one channel
// for every command; and the bash completion and man page made from the command table.

#include "tool_run.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using morv_inspect_tests::Outcome;
using morv_inspect_tests::read_file;

class CliTest : public morv_inspect_tests::ToolRun {};

const std::string self_test = " examples/graphs/self-test.json";
// A transfer given by its fields, for the options that only such a transfer takes: `fields`
// followed by each of them.
const std::string fields = "plan --direction to-tile";
const std::string tile = " --tile 5";
const std::string tile_address = " --tile-address 0x53000";
const std::string host_offset = " --host-offset 0x40";
const std::string bytes = " --bytes 64";
const std::string transfer = fields + tile + tile_address + host_offset + bytes;

TEST_F(CliTest, NumericOptionsRefuseAnythingButAWholeNumberInRange) {
    struct Row {
        const char* name;
        std::string arguments;
        std::string message;
    };

    const std::string address_range = ": expected 0x... or decimal, 0 to 0xFFFFFFFF\n";
    const Row rows[] = {
        {"empty", "check --packet-address ''" + self_test,
         "--packet-address: \"\"" + address_range},
        // The file name after "=" is the graph, not the value.
        {"empty after =", "check --zero-read-address=" + self_test,
         "--zero-read-address: \"\"" + address_range},
        {"prefix only", "program --output 1 --command-address 0x" + self_test,
         "--command-address: \"0x\"" + address_range},
        {"digits then junk", fields + tile + " --tile-address 12abc",
         "--tile-address: \"12abc\"" + address_range},
        {"negative", fields + tile + " --host-offset -1", "--host-offset: \"-1\"" + address_range},
        {"signed", "verify --seed +1" + self_test,
         "--seed: \"+1\": expected 0x... or decimal, 0 to 18446744073709551615\n"},
        {"spaces", "layout --packet-address ' 1'" + self_test,
         "--packet-address: \" 1\"" + address_range},
        {"past 32 bits", "check --packet-address 0x100000000" + self_test,
         "--packet-address: \"0x100000000\"" + address_range},
        {"past 16 bits", fields + " --tile 0x10000",
         "--tile: \"0x10000\": expected 0x... or decimal, 0 to 65535\n"},
        {"past 64 bits", "verify --seed 18446744073709551616" + self_test,
         "--seed: \"18446744073709551616\": expected 0x... or decimal, 0 to "
         "18446744073709551615\n"},
        {"bytes", fields + tile + " --bytes 64k",
         "--bytes: \"64k\": expected 0x... or decimal, 0 to 4294967295\n"},
        {"index", "plan --input one" + self_test,
         "--input: \"one\": expected 0x... or decimal, 0 to 18446744073709551615\n"},
        {"index given with =", "program --output=-2" + self_test,
         "--output: \"-2\": expected 0x... or decimal, 0 to 18446744073709551615\n"},
        // Quoted on one line whatever the value holds.
        {"control characters", "check --packet-address \"$(printf '1\\n\\033\"')\"" + self_test,
         "--packet-address: \"1\\x0A\\x1B\\\"\"" + address_range},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome result = inspect(row.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "morv-inspect: " + row.message);
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(CliTest, NumericOptionsTakeHexOrDecimalEitherWay) {
    struct Row {
        const char* name;
        std::string arguments;
        std::string same_as;
    };

    const Row rows[] = {
        {"decimal", "check --packet-address 328192" + self_test,
         "check --packet-address 0x50200" + self_test},
        {"upper-case prefix and digits", "check --packet-address 0X50200" + self_test,
         "check --packet-address 0x50200" + self_test},
        {"given with =", "check --packet-address=0x50200" + self_test,
         "check --packet-address 0x50200" + self_test},
        // A leading zero is decimal, never octal.
        {"leading zero", fields + " --tile 010" + tile_address + bytes,
         fields + " --tile 10" + tile_address + bytes},
        {"largest", fields + " --tile 65535" + tile_address + bytes,
         fields + " --tile 0xFFFF" + tile_address + bytes},
        {"index", "plan --input=0x1" + self_test, "plan --input 1" + self_test},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome result = inspect(row.arguments);
        const Outcome same = inspect(row.same_as);
        // Read, whatever the library then makes of it (tile 65535 is refused).
        EXPECT_NE(result.status, 2) << result.err;
        EXPECT_EQ(result.status, same.status);
        EXPECT_NE(result.out, "");
        EXPECT_EQ(result.out, same.out);
    }
    EXPECT_NE(inspect(fields + " --tile 010").out.find("tile 10,"), std::string::npos);
}

TEST_F(CliTest, AnUnknownOptionNamesTheNearestOne) {
    struct Row {
        const char* name;
        std::string arguments;
        std::string message;
    };

    const Row rows[] = {
        {"a letter left out", "check --packet-adress=0x50200" + self_test,
         "unknown option --packet-adress; did you mean --packet-address?"},
        {"two letters swapped", "layout --jsno" + self_test,
         "unknown option --jsno; did you mean --json?"},
        {"the start of a name", "map --svg - --zero-read=0x50040" + self_test,
         "unknown option --zero-read; did you mean --zero-read-address?"},
        // Only the options of the command named.
        {"another command's option", "verify --sed 2" + self_test,
         "unknown option --sed; did you mean --seed?"},
        {"nothing near", "layout --yaml" + self_test,
         "The following argument was not expected: --yaml"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome result = inspect(row.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "morv-inspect: " + row.message + "\n");
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(CliTest, AGraphIsReadFromStandardInputOnlyAsDash) {
    const std::string graph =
        read_file(fs::path(MORV_SOURCE_DIR) / "examples/graphs/self-test.json");
    for (const std::string command : {"layout", "check", "plan --input 1", "program --output 1",
                                      "explain", "map --svg -", "verify"}) {
        SCOPED_TRACE(command);
        const std::string name = command.substr(0, command.find(' '));
        const Outcome missing = inspect(command, graph);
        EXPECT_EQ(missing.status, 2);
        EXPECT_EQ(missing.err, "morv-inspect: " + name
                                   + ": name a graph description, or - for standard input\n");
        EXPECT_EQ(missing.out, "");
        const Outcome piped = inspect(command + " -", graph);
        EXPECT_EQ(piped.status, 0) << piped.err;
        // The map's title names the file it read.
        if (name != "map") {
            EXPECT_EQ(piped.out, inspect(command + self_test).out);
        }
        EXPECT_NE(piped.out, "");
    }
    // A transfer given by its fields needs no graph.
    EXPECT_EQ(inspect(transfer).status, 0);
}

TEST_F(CliTest, EveryCommandFollowsOneExitRuleAndOneChannel) {
    enum class Channel : std::uint8_t { Out, Err, Both };

    struct Row {
        const char* name;
        std::string arguments;
        int status;
        // Where the command writes: its result on standard output, anything wrong on standard
        // error.
        Channel channel;
    };

    const std::string refused = " examples/graphs/self-test-refused.json";
    const std::string overlap = " examples/graphs/input-overlap.json";
    const std::string warning = " examples/graphs/window-end.json";
    const Row rows[] = {
        // A graph with an error finding fails every command, whatever it shows; a command that
        // does not show the findings says why in one line on standard error.
        {"layout, error finding", "layout" + overlap, 1, Channel::Out},
        {"layout --json, error finding", "layout --json" + overlap, 1, Channel::Out},
        {"check, error finding", "check" + overlap, 1, Channel::Out},
        {"map, error finding", "map --svg -" + overlap, 1, Channel::Out},
        {"plan, error finding", "plan --input 1" + overlap, 1, Channel::Both},
        {"program, error finding", "program --output 1" + overlap, 1, Channel::Both},
        {"explain, error finding", "explain" + overlap, 1, Channel::Out},
        {"verify, error finding", "verify" + overlap, 1, Channel::Out},
        // A warning alone never fails.
        {"layout, warning", "layout" + warning, 0, Channel::Out},
        {"check, warning", "check" + warning, 0, Channel::Out},
        {"map, warning", "map --svg -" + warning, 0, Channel::Out},
        {"plan, warning", "plan --input 1" + warning, 0, Channel::Out},
        {"verify, warning", "verify" + warning, 0, Channel::Out},
        // A refused graph: on standard error, but for explain, which is asked why, and under
        // --json, where the refusal is the document; verify still ends with its verdict.
        {"layout, refused", "layout" + refused, 1, Channel::Err},
        {"check, refused", "check" + refused, 1, Channel::Err},
        {"check --json, refused", "check --json" + refused, 1, Channel::Out},
        {"verify --json, refused", "verify --json" + refused, 1, Channel::Out},
        {"map, refused", "map --svg -" + refused, 1, Channel::Err},
        {"plan, refused", "plan --input 0" + refused, 1, Channel::Err},
        {"program, refused", "program --input 0" + refused, 1, Channel::Err},
        {"verify, refused", "verify" + refused, 1, Channel::Both},
        {"explain, refused", "explain" + refused, 1, Channel::Out},
        // A transfer refused by the exchange: its plan and why.
        {"plan, transfer refused", fields + tile + " --tile-address 0x53010" + bytes, 1,
         Channel::Out},
        // Bad invocation or unreadable input.
        {"missing graph", "check", 2, Channel::Err},
        {"unreadable graph", "verify no/such/graph.json", 2, Channel::Err},
        {"unwritable picture", "map --svg no/such/dir/map.svg" + self_test, 2, Channel::Err},
        {"bad value", "layout --packet-address 0x" + self_test, 2, Channel::Err},
        {"bad value under --json", "check --json --packet-address 0x" + self_test, 2, Channel::Err},
        // Ran and found nothing wrong.
        {"layout", "layout" + self_test, 0, Channel::Out},
        {"program", "program --output 1" + self_test, 0, Channel::Out},
        {"verify", "verify" + self_test, 0, Channel::Out},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome result = inspect(row.arguments);
        EXPECT_EQ(result.status, row.status) << result.err;
        const bool out = row.channel == Channel::Out || row.channel == Channel::Both;
        const bool err = row.channel == Channel::Err || row.channel == Channel::Both;
        EXPECT_EQ(!result.out.empty(), out) << result.out;
        EXPECT_EQ(!result.err.empty(), err) << result.err;
        // What goes wrong is told in one line, or a refusal with its diagnosis.
        if (err && row.status == 2) {
            EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        }
    }
    // The line for a finding the command does not show.
    EXPECT_EQ(inspect("plan --input 1" + overlap).err,
              "morv-inspect: the layout has error findings at ProgramPlacement{packet_address "
              "0x50160, zero_read_address 0x50020, command word on tile 0 at 0x50000}; "
              "morv-inspect check lists them\n");
    // The rule is written in --help.
    EXPECT_NE(inspect("--help").out.find("\nExit status, for every command: 0 it ran and found no "
                                         "error; 1 the graph or transfer is\n"),
              std::string::npos);
}

// The names of the commands, as --help lists them.
std::vector<std::string> listed_commands(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream lines(help.substr(help.find("\nSubcommands:\n") + 14));
    for (std::string line; std::getline(lines, line) && line.starts_with("  ");) {
        names.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    return names;
}

TEST_F(CliTest, BashCompletesCommandsOptionsAndChoices) {
    const fs::path script = path("completion.bash");
    std::ofstream(script) << inspect("--bash-completion").out;
    // The words bash offers for `line` typed so far, one a line.
    const auto complete = [&](const std::string& line) {
        const std::string program = "source /usr/share/bash-completion/bash_completion; source '"
                                    + script.string() + "'; COMP_LINE='" + line
                                    + "'; COMP_POINT=${#COMP_LINE}; read -ra COMP_WORDS <<< "
                                      "\"$COMP_LINE\"; [[ $COMP_LINE == *' ' ]] && "
                                      "COMP_WORDS+=(''); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                                      "_morv_inspect; ((${#COMPREPLY[@]})) && printf '%s\\n' "
                                      "\"${COMPREPLY[@]}\"";
        std::ofstream(path("complete.bash")) << program;
        return run("bash '" + path("complete.bash").string() + "'").out;
    };

    std::string every_command;
    for (const std::string& name : listed_commands(inspect("--help").out)) {
        every_command += name + "\n";
    }
    EXPECT_EQ(every_command, "layout\ncheck\nplan\nprogram\nexplain\nmap\nverify\n");
    EXPECT_EQ(complete("morv-inspect "), every_command + "--help\n--version\n");
    EXPECT_EQ(complete("morv-inspect ch"), "check\n");
    EXPECT_EQ(complete("morv-inspect map --p"), "--packet-address\n--pages\n");
    EXPECT_EQ(complete("morv-inspect verify --"),
              "--help\n--seed\n--packet-address\n--zero-read-address\n--quiet\n--json\n");
    EXPECT_EQ(complete("morv-inspect plan --direction to-"), "to-host\nto-tile\n");
    EXPECT_EQ(complete("morv-inspect program --role c"), "complete\ncoordinator\n");
    // A number has nothing to offer; a graph is a JSON file.
    EXPECT_EQ(complete("morv-inspect check --packet-address "), "");
    EXPECT_EQ(complete("morv-inspect check examples/graphs/self-test."),
              "examples/graphs/self-test.json\n");
}

// The man page is made where the build finds help2man, which scripts/setup.sh installs.
TEST_F(CliTest, ManPageHasEveryCommand) {
    if (std::string_view(MORV_INSPECT_MAN_PAGE).empty()) {
        GTEST_SKIP() << "help2man was not found: no man page";
    }
    const std::string page = read_file(MORV_INSPECT_MAN_PAGE);
    ASSERT_NE(page, "") << MORV_INSPECT_MAN_PAGE;
    for (const std::string& name : listed_commands(inspect("--help").out)) {
        SCOPED_TRACE(name);
        EXPECT_NE(page.find("\n.SS " + name + "\n"), std::string::npos);
        // Its options, with the command's usage.
        EXPECT_NE(page.find("Usage: morv\\-inspect " + name + " [OPTIONS]"), std::string::npos);
    }
    EXPECT_NE(page.find("\n.SH \"EXIT STATUS\"\n"), std::string::npos);
    EXPECT_NE(page.find("\n.SH DESCRIPTION\n"), std::string::npos);
}

} // namespace
