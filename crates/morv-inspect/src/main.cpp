// SPDX-License-Identifier: Apache-2.0
// morv-inspect: shows a graph's host layout, the host packets of a transfer, the tile program that
// carries it out, why the library refuses a graph or transfer, where a laid-out graph would lose
// bytes on the device, and a picture of the host pages.
//
// One exit rule for every command (EXIT_RULE below, the footer of --help): 0 it ran and found no
// error; 1 the library refuses the graph or transfer, or the layout has an error finding at the
// command's placement, whether or not the command shows the findings; 2 bad invocation (an
// unknown command or option, a bad option value, no graph named; with no arguments at all, the
// usage) or unreadable input (a graph description that cannot be read, an SVG file that cannot be
// written). Results go to standard output, errors and refusals to standard error; `explain` is
// asked why, so its report of a refusal is its result; under --json the whole outcome is one
// document on standard output.

#include "command_docs.hpp"
#include "command_line.hpp"
#include "commands.hpp"
#include "option_values.hpp"
#include "page_map.hpp"

#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>
#include <morv/version.hpp>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstddef>
#include <exception>
#include <iostream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using morv_inspect::add_number_option;
using morv_inspect::bad_input;
using morv_inspect::BAD_INPUT;
using morv_inspect::Options;
using morv_inspect::Shown;
using morv_runtime::HostDirection;
using morv_runtime::HostProgramRole;

// A choice among `choices`. --help lists each choice by its name here and by the value as the
// library prints it ("to-host" and "ToHost"); both are accepted, in any case.
template <typename Choice>
void add_choices(CLI::Option& option, const std::map<std::string, Choice>& choices) {
    std::map<std::string, std::string> printed_names; // in lower case, to the name here
    for (const auto& [name, value] : choices) {
        std::ostringstream printed;
        printed << value;
        printed_names.emplace(CLI::ignore_case(printed.str()), name);
    }
    // A transform added later runs first: a printed name becomes the name here, which the
    // checked transformer then takes in any case. The first adds nothing to --help.
    option.transform(CLI::CheckedTransformer(choices, CLI::ignore_case))
        ->transform([printed_names](const std::string& input) {
            const auto found = printed_names.find(CLI::ignore_case(input));
            return found == printed_names.end() ? input : found->second;
        });
}

// The choices of --direction and --role, by the names --help lists.
const std::map<std::string, HostDirection>& directions() {
    static const std::map<std::string, HostDirection> choices = {
        {"command-read", HostDirection::CommandRead},
        {"to-tile", HostDirection::ToTile},
        {"to-host", HostDirection::ToHost}};
    return choices;
}

const std::map<std::string, HostProgramRole>& roles() {
    static const std::map<std::string, HostProgramRole> choices = {
        {"complete", HostProgramRole::Complete},
        {"coordinator", HostProgramRole::Coordinator},
        {"source", HostProgramRole::Source}};
    return choices;
}

// The options that several commands take, each group added by one function.

void add_graph_option(CLI::App& command, Options& options) {
    command.add_option("graph", options.graph,
                       "graph description (JSON, see docs/graph-format.md); - for standard input");
}

void add_placement_options(CLI::App& command, Options& options) {
    add_number_option(command, "--packet-address", options.placement.packet_address,
                      "tile address of the packet words (0x... or decimal)", Shown::Hex);
    add_number_option(command, "--zero-read-address", options.placement.zero_read_address,
                      "destination of the closing zero-byte read (0x... or decimal)", Shown::Hex);
}

void add_transfer_options(CLI::App& command, Options& options) {
    morv_inspect::TransferOptions& transfer = options.transfer;
    auto* by_input =
        add_number_option(command, "--input", transfer.input,
                          "the input transfer with this index in the layout", Shown::Decimal);
    auto* by_output =
        add_number_option(command, "--output", transfer.output,
                          "the output transfer with this index in the layout", Shown::Decimal);
    auto* by_fields =
        command.add_option("--direction", transfer.direction,
                           "a transfer given by its fields, without a graph: this direction");
    add_choices(*by_fields, directions());
    by_input->excludes(by_output)->excludes(by_fields);
    by_output->excludes(by_fields);
    for (auto* field :
         {add_number_option(command, "--tile", transfer.tile, "physical tile of the transfer",
                            Shown::Decimal),
          add_number_option(command, "--tile-address", transfer.tile_address,
                            "tile address (0x... or decimal)", Shown::Hex),
          add_number_option(command, "--host-offset", transfer.host_offset,
                            "host offset (0x... or decimal)", Shown::Hex),
          add_number_option(command, "--bytes", transfer.bytes, "byte count", Shown::Decimal)}) {
        field->needs(by_fields);
    }
}

// The program that `program` and `explain` assemble: its role, its placement, and where a command
// read lands the command word.
void add_program_options(CLI::App& command, Options& options) {
    add_choices(*command.add_option("--role", options.role,
                                    "program role: complete, coordinator or source"),
                roles());
    add_placement_options(command, options);
    add_number_option(command, "--command-address", options.command_address,
                      "where a command read lands the command word (0x... or decimal)", Shown::Hex);
}

// One command: its name and help line as --help lists them, its options and its action.
struct Command {
    std::string_view name;
    std::string_view help;
    // Adds the command's options, bound to `options`, in the order --help lists them.
    void (*add_options)(CLI::App& command, Options& options);
    // Runs the command on the options read; returns the exit status.
    int (*run)(const Options& options);
    // The command works on one transfer, which the options must name.
    bool needs_transfer = false;
    // The unknown-command message names this command first, out of --help's order, so that the
    // message's words stay as they are.
    bool named_first = false;
};

// Every command, in the order in which --help lists them.
constexpr Command COMMANDS[] = {
    {.name = "layout",
     .help = "pages, attach order, command page, host slices and transfers",
     .add_options =
         [](CLI::App& command, Options& options) {
             add_graph_option(command, options);
             command.add_flag("--json", options.json, "the same as JSON");
             add_placement_options(command, options);
         },
     .run = morv_inspect::show_layout},
    {.name = "check",
     .help = "where the laid-out graph would lose or corrupt bytes on the device: every finding, "
             "and the memory of each tile where bytes would be lost",
     .add_options =
         [](CLI::App& command, Options& options) {
             add_graph_option(command, options);
             command.add_flag("--json", options.json, "the findings as JSON");
             add_placement_options(command, options);
         },
     .run = morv_inspect::check_layout,
     .named_first = true},
    {.name = "plan",
     .help = "one transfer's host packets with decoded headers",
     .add_options =
         [](CLI::App& command, Options& options) {
             add_graph_option(command, options);
             add_transfer_options(command, options);
             command.add_flag("--json", options.json, "the same as JSON");
             // The layout's findings, which decide the exit status, are those at the placement.
             add_placement_options(command, options);
         },
     .run = morv_inspect::show_plan,
     .needs_transfer = true},
    {.name = "program",
     .help = "one transfer's tile program, disassembled",
     .add_options =
         [](CLI::App& command, Options& options) {
             add_graph_option(command, options);
             add_transfer_options(command, options);
             add_program_options(command, options);
             auto* hex =
                 command.add_flag("--hex", options.hex, "the raw instruction and packet words");
             command.add_flag("--json", options.json, "the same as JSON (words in hex)")
                 ->excludes(hex);
             auto* all = command.add_flag(
                 "--all", options.all,
                 "every program of the layout, in the order a loader places them: the input "
                 "transfers, then the output transfers, each by index; a to-host transfer's "
                 "complete, coordinator and source programs, any other's complete program");
             for (const char* one :
                  {"--input", "--output", "--direction", "--role", "--command-address"}) {
                 all->excludes(command.get_option(one));
             }
         },
     .run = morv_inspect::show_program,
     .needs_transfer = true},
    {.name = "explain",
     .help = "why the graph, or a transfer, is refused: the error, then the diagnosis",
     .add_options =
         [](CLI::App& command, Options& options) {
             add_graph_option(command, options);
             add_transfer_options(command, options);
             add_program_options(command, options);
             command.add_flag("--json", options.json,
                              "the same as JSON: a refusal as its \"refusal\"");
         },
     .run = morv_inspect::explain_refusal},
    {.name = "map",
     .help = "a picture of the host pages",
     .add_options =
         [](CLI::App& command, Options& options) {
             add_graph_option(command, options);
             auto* svg = command.add_option(
                 "--svg", options.svg_path,
                 "write the picture here as SVG (- for standard output); required unless --json");
             command
                 .add_flag("--json", options.json,
                           "instead of a picture, the page data it is drawn from as JSON: every "
                           "page (of --pages only) unfolded, and the findings")
                 ->excludes(svg);
             add_placement_options(command, options);
             command
                 .add_option("--pages", options.pages,
                             "rows for pages A..B only (or one page A), which lie in the map; the "
                             "overview shows every page")
                 ->check(CLI::Validator(
                     [](const std::string& text) {
                         return morv_inspect::page_range(text)
                                    ? std::string{}
                                    : "expected A..B, page numbers, A <= B";
                     },
                     "A..B"));
         },
     .run = morv_inspect::draw_page_map},
    {.name = "verify",
     .help = "the model runs every program: per binding, every byte arrived, or where not",
     .add_options =
         [](CLI::App& command, Options& options) {
             add_graph_option(command, options);
             add_number_option(command, "--seed", options.seed,
                               "seed of the bytes written and compared (default 1)",
                               Shown::Decimal);
             add_placement_options(command, options);
             auto* quiet =
                 command.add_flag("--quiet", options.quiet, "only the last line: the verdict");
             command.add_flag("--json", options.json, "the same as JSON, the verdict in it")
                 ->excludes(quiet);
         },
     .run = morv_inspect::verify_on_model},
};

// The commands as the unknown-command message lists them: "check, layout, ... or verify".
std::string command_choices() {
    std::vector<std::string_view> names;
    for (const bool first : {true, false}) {
        for (const Command& command : COMMANDS) {
            if (command.named_first == first) {
                names.push_back(command.name);
            }
        }
    }
    std::string text(names.front());
    for (std::size_t i = 1; i < names.size(); ++i) {
        text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

// The exit rule and the channels, for every command: the footer of --help.
constexpr std::string_view EXIT_RULE =
    "Exit status, for every command: 0 it ran and found no error; 1 the graph or transfer is\n"
    "refused, or the layout has an error finding at the command's placement, whether or not the\n"
    "command shows the findings (warnings alone never make 1); 2 bad invocation or unreadable\n"
    "input. Results go to standard output, errors and refusals to standard error (explain is\n"
    "asked why: its report of a refusal is its result); under --json the whole outcome, a\n"
    "refusal too, is one JSON document on standard output, and only bad invocation goes to\n"
    "standard error. A graph is read from standard input only when it is named -.";

// The values that the shell completes for the options that take a word, not a number: the
// choices, and (with no words) a file name.
std::vector<morv_inspect::OptionValues> completed_values() {
    std::vector<morv_inspect::OptionValues> values = {{.option = "--direction", .words = {}},
                                                      {.option = "--role", .words = {}},
                                                      {.option = "--svg", .words = {}}};
    for (const auto& choice : directions()) {
        values[0].words.push_back(choice.first);
    }
    for (const auto& choice : roles()) {
        values[1].words.push_back(choice.first);
    }
    return values;
}

int run_command(const Command& command, const Options& options) {
    if (command.needs_transfer && !options.transfer.given() && !options.all) {
        return bad_input(std::string(command.name)
                         + ": name a transfer with --input, --output or --direction");
    }
    // Standard input only when it is asked for: a forgotten file name never waits on a terminal.
    if (options.graph.empty() && !options.transfer.direction) {
        return bad_input(std::string(command.name)
                         + ": name a graph description, or - for standard input");
    }
    return command.run(options);
}

int run(int argc, char** argv) {
    CLI::App app("Shows a graph's host layout, the host packets and tile program of a transfer, "
                 "and why the library refuses a graph or transfer.",
                 "morv-inspect");
    app.require_subcommand(1);
    app.set_version_flag("--version", "morv-inspect " + std::string{morv_exchange::version()},
                         "the version of morv");
    app.footer(std::string(EXIT_RULE));
    Options options;
    int status = morv_inspect::OK;
    for (const Command& command : COMMANDS) {
        CLI::App* subcommand =
            app.add_subcommand(std::string(command.name), std::string(command.help));
        command.add_options(*subcommand, options);
        // Runs once the whole command line is read and checked.
        subcommand->callback(
            [&command, &options, &status] { status = run_command(command, options); });
    }

    // Nothing at all asks how the tool is used.
    if (argc <= 1) {
        std::cerr << app.help();
        return BAD_INPUT;
    }
    // What the build makes of the tool's own commands and options, unlisted: the shell completion
    // and the man page's sections.
    if (argc == 2 && std::string_view(argv[1]) == "--bash-completion") {
        morv_inspect::write_bash_completion(std::cout, app, completed_values());
        return morv_inspect::OK;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--man-sections") {
        morv_inspect::write_man_sections(std::cout, app);
        return morv_inspect::OK;
    }
    // A mistyped command would otherwise be reported as a missing one.
    const std::string_view first = argv[1];
    if (!first.starts_with('-') && std::ranges::none_of(COMMANDS, [&](const Command& command) {
            return command.name == first;
        })) {
        return bad_input("unknown command \"" + std::string(first) + "\": choose "
                         + command_choices());
    }
    // The options of the command named, or the tool's own before any command.
    const CLI::App& named = first.starts_with('-') ? app : *app.get_subcommand(std::string(first));
    const std::span<char* const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
    try {
        auto reversed = morv_inspect::reversed_arguments(named, arguments);
        app.parse(reversed);
    } catch (const CLI::ExtrasError& error) {
        const auto hint = morv_inspect::option_hint(named, arguments);
        return bad_input(hint ? *hint : std::string(error.what()));
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            return app.exit(error); // --help or --version
        }
        return bad_input(error.what());
    }
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Nothing the tool calls reports an error by throwing; what could still be thrown (running
    // out of memory) ends the tool with one line, as bad input does.
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "morv-inspect: " << error.what() << '\n';
        return BAD_INPUT;
    }
}
