// SPDX-License-Identifier: Apache-2.0
// morv-inspect: shows a graph's host layout, the host packets of a transfer, the tile program that
// carries it out, why the library refuses a graph or transfer, where a laid-out graph would lose
// bytes on the device, and a picture of the host pages.
//
// Exit status: 0 on success, 1 when the library refuses the graph or transfer (or `check` and
// `explain` find that the layout would lose bytes), 2 on bad input (a graph description that
// cannot be read, an unknown command or option, a bad option value; with no arguments at all, the
// usage).

#include "check_report.hpp"
#include "graph_input.hpp"
#include "laid_out_graph.hpp"
#include "layout_report.hpp"
#include "page_map.hpp"
#include "transfer_report.hpp"
#include "verify_report.hpp"

#include <morv/runtime/host_program.hpp>
#include <morv/runtime/layout_check.hpp>
#include <morv/runtime/layout_diagnosis.hpp>
#include <morv/version.hpp>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using morv_inspect::ChosenTransfer;
using morv_inspect::LaidOutGraph;
using morv_runtime::HostDirection;
using morv_runtime::HostProgramRole;
using morv_runtime::LayoutCheck;
using morv_runtime::ProgramPlacement;

constexpr int OK = 0;
constexpr int REFUSED = 1;
constexpr int BAD_INPUT = 2;

int bad_input(const std::string& line) {
    std::cerr << "morv-inspect: " << line << '\n';
    return BAD_INPUT;
}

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

// How a command names one transfer: by side and index in the graph's layout, or by its fields.
struct TransferOptions {
    std::optional<std::size_t> input;
    std::optional<std::size_t> output;
    std::optional<HostDirection> direction;
    std::uint16_t tile = 0;
    std::uint32_t tile_address = 0;
    std::uint32_t host_offset = 0;
    std::uint32_t bytes = 0;

    [[nodiscard]] bool given() const { return input || output || direction; }

    void add_to(CLI::App& command) {
        auto* by_input = command.add_option("--input", input,
                                            "the input transfer with this index in the layout");
        auto* by_output = command.add_option("--output", output,
                                             "the output transfer with this index in the layout");
        const std::map<std::string, HostDirection> directions = {
            {"command-read", HostDirection::CommandRead},
            {"to-tile", HostDirection::ToTile},
            {"to-host", HostDirection::ToHost}};
        auto* by_fields =
            command.add_option("--direction", direction,
                               "a transfer given by its fields, without a graph: this direction");
        add_choices(*by_fields, directions);
        by_input->excludes(by_output)->excludes(by_fields);
        by_output->excludes(by_fields);
        for (auto* field :
             {command.add_option("--tile", tile, "physical tile of the transfer"),
              command.add_option("--tile-address", tile_address, "tile address (0x... or decimal)"),
              command.add_option("--host-offset", host_offset, "host offset (0x... or decimal)"),
              command.add_option("--bytes", bytes, "byte count")}) {
            field->needs(by_fields);
        }
    }
};

struct GraphOption {
    std::string path = "-";

    void add_to(CLI::App& command) {
        command.add_option("graph", path,
                           "graph description (JSON, see docs/graph-format.md); - or none for "
                           "standard input");
    }
};

// Where the programs that a command assembles, runs or checks keep their words.
void add_placement_options(CLI::App& command, ProgramPlacement& placement) {
    command.add_option("--packet-address", placement.packet_address,
                       "tile address of the packet words (0x... or decimal)");
    command.add_option("--zero-read-address", placement.zero_read_address,
                       "destination of the closing zero-byte read (0x... or decimal)");
}

// The refusal of a graph that the builder does not lay out, and the builder's diagnosis.
void print_refusal(std::ostream& out, const morv_runtime::LayoutDiagnosis& diagnosis) {
    out << "refused: " << diagnosis.error << '\n';
    out << "diagnosis: " << diagnosis << '\n';
}

// The graph laid out, or the exit status of a failure already reported.
std::expected<LaidOutGraph, int> lay_out(const morv_runtime::ExecutableGraph& graph) {
    auto laid_out = LaidOutGraph::lay_out(graph);
    if (!laid_out) {
        std::cerr << "morv-inspect: the graph is refused: " << laid_out.error().error << '\n';
        std::cerr << "diagnosis: " << laid_out.error() << '\n';
        return std::unexpected(REFUSED);
    }
    return std::move(*laid_out);
}

// The transfer that the options name, or the exit status of a failure already reported.
std::expected<ChosenTransfer, int> choose_transfer(const TransferOptions& options,
                                                   const std::string& graph_path) {
    if (options.direction) {
        return ChosenTransfer{.transfer = {.direction = *options.direction,
                                           .physical_tile = options.tile,
                                           .tile_address = options.tile_address,
                                           .host_offset = options.host_offset,
                                           .bytes = options.bytes},
                              .name = "transfer"};
    }
    const auto graph = morv_inspect::load_graph(graph_path);
    if (!graph) {
        return std::unexpected(bad_input(graph.error()));
    }
    auto laid_out = lay_out(*graph);
    if (!laid_out) {
        return std::unexpected(laid_out.error());
    }
    const auto side = options.input ? morv_inspect::Side::Input : morv_inspect::Side::Output;
    const std::size_t index = options.input.value_or(options.output.value_or(0));
    const auto& transfers = laid_out->transfers(side);
    const std::string option = side == morv_inspect::Side::Input ? "--input" : "--output";
    if (index >= transfers.size()) {
        return std::unexpected(bad_input(option + " " + std::to_string(index) + ": the layout has "
                                         + std::to_string(transfers.size()) + " "
                                         + std::string(morv_inspect::side_name(side))
                                         + " transfers"));
    }
    // The owner is a binding's name, or "(command word)" already in parentheses.
    std::string owner = laid_out->transfer_owner(side, index);
    if (!owner.starts_with('(')) {
        owner = '(' + owner + ')';
    }
    return ChosenTransfer{.transfer = transfers[index],
                          .name = std::string(morv_inspect::side_name(side)) + " transfer "
                                  + std::to_string(index) + ' ' + owner};
}

// The findings of the graph's layout, or the exit status of a failure already reported.
std::expected<LayoutCheck, int> layout_findings(const LaidOutGraph& laid_out,
                                                const ProgramPlacement& placement) {
    auto checked = morv_runtime::check_host_layout(laid_out.graph(), laid_out.layout(), placement);
    if (!checked) {
        std::cerr << "morv-inspect: the layout cannot be checked: " << checked.error() << '\n';
        return std::unexpected(REFUSED);
    }
    return std::move(*checked);
}

int run_layout(const std::string& path, bool json, const ProgramPlacement& placement) {
    const auto graph = morv_inspect::load_graph(path);
    if (!graph) {
        return bad_input(graph.error());
    }
    const auto laid_out = lay_out(*graph);
    if (!laid_out) {
        return laid_out.error();
    }
    const auto findings = layout_findings(*laid_out, placement);
    if (!findings) {
        return findings.error();
    }
    if (json) {
        morv_inspect::print_layout_json(std::cout, *laid_out, *findings);
        return OK;
    }
    morv_inspect::print_layout_text(std::cout, *laid_out);
    if (!findings->findings.empty()) {
        std::cout << '\n';
        morv_inspect::print_findings(std::cout, *findings, placement);
    }
    return OK;
}

int run_check(const std::string& path, bool json, const ProgramPlacement& placement) {
    const auto graph = morv_inspect::load_graph(path);
    if (!graph) {
        return bad_input(graph.error());
    }
    const auto laid_out = LaidOutGraph::lay_out(*graph);
    if (!laid_out) {
        print_refusal(std::cout, laid_out.error());
        return REFUSED;
    }
    const auto findings = layout_findings(*laid_out, placement);
    if (!findings) {
        return findings.error();
    }
    if (json) {
        morv_inspect::print_check_json(std::cout, *findings);
    } else {
        morv_inspect::print_check_text(std::cout, *laid_out, *findings, placement);
    }
    return findings->has_errors() ? REFUSED : OK;
}

int run_explain_graph(const std::string& path, const ProgramPlacement& placement) {
    const auto graph = morv_inspect::load_graph(path);
    if (!graph) {
        return bad_input(graph.error());
    }
    const auto laid_out = LaidOutGraph::lay_out(*graph);
    if (!laid_out) {
        print_refusal(std::cout, laid_out.error());
        return REFUSED;
    }
    const auto& layout = laid_out->layout();
    std::cout << "accepted: " << layout.protocol.pages.size() << " pages, " << layout.inputs.size()
              << " input and " << layout.outputs.size() << " output transfers\n";
    const auto findings = layout_findings(*laid_out, placement);
    if (!findings) {
        return findings.error();
    }
    if (findings->findings.empty()) {
        return OK;
    }
    morv_inspect::print_findings(std::cout, *findings, placement);
    for (const auto& finding : findings->findings) {
        if (finding.program) {
            std::cout << "diagnosis: " << *finding.program << '\n';
        }
    }
    return findings->has_errors() ? REFUSED : OK;
}

int run_map(const std::string& path, const std::string& svg_path, const ProgramPlacement& placement,
            const std::string& pages) {
    const auto graph = morv_inspect::load_graph(path);
    if (!graph) {
        return bad_input(graph.error());
    }
    const auto laid_out = lay_out(*graph);
    if (!laid_out) {
        return laid_out.error();
    }
    const auto findings = layout_findings(*laid_out, placement);
    if (!findings) {
        return findings.error();
    }
    const std::string title = "Host pages of " + morv_inspect::shown_name(path);
    // The option's check let only a range through.
    const auto range = pages.empty() ? std::nullopt : morv_inspect::page_range(pages);
    if (svg_path == "-") {
        morv_inspect::write_page_map(std::cout, *laid_out, title, *findings, range);
        return OK;
    }
    std::ofstream svg(svg_path, std::ios::binary);
    morv_inspect::write_page_map(svg, *laid_out, title, *findings, range);
    svg.close();
    if (!svg) {
        return bad_input(svg_path + ": cannot write the file");
    }
    return OK;
}

int run_verify(const std::string& path, const ProgramPlacement& placement, std::uint64_t seed) {
    const auto graph = morv_inspect::load_graph(path);
    if (!graph) {
        return bad_input(graph.error());
    }
    // Progress only where a person watches: never into a file or a pipe.
    std::ostream* progress = ::isatty(STDERR_FILENO) != 0 ? &std::cerr : nullptr;
    return morv_inspect::verify_graph(std::cout, progress, *graph, placement, seed);
}

// What `plan`, `program` and `explain` do with the transfer they are given.
enum class TransferCommand : std::uint8_t { Plan, Program, Explain };

struct TransferCommandOptions {
    GraphOption graph;
    TransferOptions transfer;
    HostProgramRole role = HostProgramRole::Complete;
    ProgramPlacement placement;
    // A transfer given by its fields may land the command word elsewhere than a layout does.
    std::uint32_t command_address = ProgramPlacement::command_address;
    bool hex = false;
};

int run_transfer_command(TransferCommand command, const TransferCommandOptions& options) {
    const auto chosen = choose_transfer(options.transfer, options.graph.path);
    if (!chosen) {
        return chosen.error();
    }
    bool accepted = false;
    switch (command) {
    case TransferCommand::Plan:
        accepted = morv_inspect::print_plan(std::cout, *chosen);
        break;
    case TransferCommand::Program:
        accepted = morv_inspect::print_program(std::cout, *chosen, options.role, options.placement,
                                               options.command_address, options.hex);
        break;
    case TransferCommand::Explain:
        accepted = morv_inspect::explain_transfer(std::cout, *chosen, options.role,
                                                  options.placement, options.command_address);
        break;
    }
    return accepted ? OK : REFUSED;
}

void add_program_options(CLI::App& command, TransferCommandOptions& options) {
    const std::map<std::string, HostProgramRole> roles = {
        {"complete", HostProgramRole::Complete},
        {"coordinator", HostProgramRole::Coordinator},
        {"source", HostProgramRole::Source}};
    add_choices(*command.add_option("--role", options.role,
                                    "program role: complete, coordinator or source"),
                roles);
    add_placement_options(command, options.placement);
    command.add_option("--command-address", options.command_address,
                       "where a command read lands the command word (0x... or decimal)");
}

int run(int argc, char** argv) {
    CLI::App app("Shows a graph's host layout, the host packets and tile program of a transfer, "
                 "and why the library refuses a graph or transfer.",
                 "morv-inspect");
    app.require_subcommand(1);
    app.set_version_flag("--version", "morv-inspect " + std::string{morv_exchange::version()},
                         "the version of morv");

    GraphOption layout_graph;
    bool layout_json = false;
    auto* layout = app.add_subcommand(
        "layout", "pages, attach order, command page, host slices and transfers");
    layout_graph.add_to(*layout);
    layout->add_flag("--json", layout_json, "the same as JSON");
    ProgramPlacement layout_placement;
    add_placement_options(*layout, layout_placement);

    GraphOption check_graph;
    bool check_json = false;
    ProgramPlacement check_placement;
    auto* check = app.add_subcommand(
        "check", "where the laid-out graph would lose or corrupt bytes on the device: every "
                 "finding, and the memory of each tile where bytes would be lost");
    check_graph.add_to(*check);
    check->add_flag("--json", check_json, "the findings as JSON");
    add_placement_options(*check, check_placement);

    TransferCommandOptions plan_options;
    auto* plan = app.add_subcommand("plan", "one transfer's host packets with decoded headers");
    plan_options.graph.add_to(*plan);
    plan_options.transfer.add_to(*plan);

    TransferCommandOptions program_options;
    auto* program = app.add_subcommand("program", "one transfer's tile program, disassembled");
    program_options.graph.add_to(*program);
    program_options.transfer.add_to(*program);
    add_program_options(*program, program_options);
    program->add_flag("--hex", program_options.hex, "the raw instruction and packet words");

    TransferCommandOptions explain_options;
    auto* explain = app.add_subcommand(
        "explain", "why the graph, or a transfer, is refused: the error, then the diagnosis");
    explain_options.graph.add_to(*explain);
    explain_options.transfer.add_to(*explain);
    add_program_options(*explain, explain_options);

    GraphOption map_graph;
    std::string svg_path;
    auto* map = app.add_subcommand("map", "a picture of the host pages");
    map_graph.add_to(*map);
    map->add_option("--svg", svg_path, "write the picture here as SVG (- for standard output)")
        ->required();
    ProgramPlacement map_placement;
    add_placement_options(*map, map_placement);
    std::string map_pages;
    map->add_option("--pages", map_pages,
                    "rows for pages A..B only (or one page A); the overview shows every page")
        ->check(CLI::Validator(
            [](const std::string& text) {
                return morv_inspect::page_range(text) ? std::string{}
                                                      : "expected A..B, page numbers, A <= B";
            },
            "A..B"));

    GraphOption verify_graph;
    std::uint64_t seed = 1;
    auto* verify = app.add_subcommand(
        "verify", "the model runs every program: per binding, every byte arrived, or where not");
    verify_graph.add_to(*verify);
    verify->add_option("--seed", seed, "seed of the bytes written and compared (default 1)");
    ProgramPlacement verify_placement;
    add_placement_options(*verify, verify_placement);

    // Nothing at all asks how the tool is used.
    if (argc <= 1) {
        std::cerr << app.help();
        return BAD_INPUT;
    }
    // A mistyped command would otherwise be reported as a missing one.
    const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
    if (argc > 1 && !std::string_view(argv[1]).starts_with('-')
        && std::ranges::none_of(
            commands, [&](const CLI::App* command) { return command->get_name() == argv[1]; })) {
        return bad_input("unknown command \"" + std::string(argv[1])
                         + "\": choose check, layout, plan, program, explain, map or verify");
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            return app.exit(error); // --help or --version
        }
        return bad_input(error.what());
    }

    if (layout->parsed()) {
        return run_layout(layout_graph.path, layout_json, layout_placement);
    }
    if (check->parsed()) {
        return run_check(check_graph.path, check_json, check_placement);
    }
    if (verify->parsed()) {
        return run_verify(verify_graph.path, verify_placement, seed);
    }
    if (map->parsed()) {
        return run_map(map_graph.path, svg_path, map_placement, map_pages);
    }
    if (explain->parsed()) {
        return explain_options.transfer.given()
                   ? run_transfer_command(TransferCommand::Explain, explain_options)
                   : run_explain_graph(explain_options.graph.path, explain_options.placement);
    }
    const bool planning = plan->parsed();
    const TransferCommandOptions& options = planning ? plan_options : program_options;
    if (!options.transfer.given()) {
        return bad_input(std::string(planning ? "plan" : "program")
                         + ": name a transfer with --input, --output or --direction");
    }
    return run_transfer_command(planning ? TransferCommand::Plan : TransferCommand::Program,
                                options);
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
