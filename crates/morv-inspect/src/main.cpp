// morv-inspect: shows a graph's host layout, the host packets of a transfer, the tile program that
// carries it out, why the library refuses a graph or transfer, and a picture of the host pages.
//
// Exit status: 0 on success, 1 when the library refuses the graph or transfer, 2 on bad input
// (a graph description that cannot be read, an unknown command or option, a bad option value).

#include "graph_input.hpp"
#include "laid_out_graph.hpp"
#include "layout_report.hpp"
#include "page_map.hpp"
#include "transfer_report.hpp"

#include <morv/runtime/layout_diagnosis.hpp>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace {

using morv_inspect::ChosenTransfer;
using morv_inspect::LaidOutGraph;
using morv_inspect::ProgramAddresses;
using morv_runtime::HostDirection;
using morv_runtime::HostProgramRole;

constexpr int OK = 0;
constexpr int REFUSED = 1;
constexpr int BAD_INPUT = 2;

int bad_input(const std::string& line) {
    std::cerr << "morv-inspect: " << line << '\n';
    return BAD_INPUT;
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
            command
                .add_option("--direction", direction,
                            "a transfer given by its fields, without a graph: this direction")
                ->transform(CLI::CheckedTransformer(directions));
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

// The graph laid out, or the exit status of a failure already reported.
std::expected<LaidOutGraph, int> lay_out(const morv_runtime::ExecutableGraph& graph) {
    auto laid_out = LaidOutGraph::lay_out(graph);
    if (!laid_out) {
        std::cerr << "morv-inspect: the graph is refused: " << laid_out.error() << '\n';
        if (const auto diagnosis = morv_runtime::diagnose_host_layout(graph)) {
            std::cerr << "diagnosis: " << *diagnosis << '\n';
        }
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
    const std::size_t index = options.input ? *options.input : *options.output;
    const auto& transfers = laid_out->transfers(side);
    const std::string option = side == morv_inspect::Side::Input ? "--input" : "--output";
    if (index >= transfers.size()) {
        return std::unexpected(bad_input(option + " " + std::to_string(index) + ": the layout has "
                                         + std::to_string(transfers.size()) + " "
                                         + std::string(morv_inspect::side_name(side))
                                         + " transfers"));
    }
    // The owner is a binding's name, or "(command word)" already in parentheses.
    std::string owner = laid_out->transfer_owner(side, transfers[index]);
    if (!owner.starts_with('(')) {
        owner = '(' + owner + ')';
    }
    return ChosenTransfer{.transfer = transfers[index],
                          .name = std::string(morv_inspect::side_name(side)) + " transfer "
                                  + std::to_string(index) + ' ' + owner};
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app("Shows a graph's host layout, the host packets and tile program of a transfer, "
                 "and why the library refuses a graph or transfer.",
                 "morv-inspect");
    app.require_subcommand(1);

    GraphOption layout_graph;
    bool layout_json = false;
    auto* layout = app.add_subcommand(
        "layout", "pages, attach order, command page, host slices and transfers");
    layout_graph.add_to(*layout);
    layout->add_flag("--json", layout_json, "the same as JSON");

    GraphOption plan_graph;
    TransferOptions plan_transfer;
    auto* plan = app.add_subcommand("plan", "one transfer's host packets with decoded headers");
    plan_graph.add_to(*plan);
    plan_transfer.add_to(*plan);

    GraphOption program_graph;
    TransferOptions program_transfer;
    HostProgramRole role = HostProgramRole::Complete;
    ProgramAddresses addresses;
    bool program_hex = false;
    const std::map<std::string, HostProgramRole> roles = {
        {"complete", HostProgramRole::Complete},
        {"coordinator", HostProgramRole::Coordinator},
        {"source", HostProgramRole::Source}};
    auto* program = app.add_subcommand("program", "one transfer's tile program, disassembled");
    program_graph.add_to(*program);
    program_transfer.add_to(*program);
    program->add_flag("--hex", program_hex, "the raw instruction and packet words");

    GraphOption explain_graph;
    TransferOptions explain_transfer;
    auto* explain = app.add_subcommand(
        "explain", "why the graph, or a transfer, is refused: the error, then the diagnosis");
    explain_graph.add_to(*explain);
    explain_transfer.add_to(*explain);

    for (auto* command : {program, explain}) {
        command->add_option("--role", role, "program role: complete, coordinator or source")
            ->transform(CLI::CheckedTransformer(roles));
        command->add_option("--packet-address", addresses.packet,
                            "tile address of the packet words");
        command->add_option("--command-address", addresses.command,
                            "where a command read lands the command word");
        command->add_option("--zero-read-address", addresses.zero_read,
                            "destination of the closing zero-byte read");
    }

    GraphOption map_graph;
    std::string svg_path;
    auto* map = app.add_subcommand("map", "a picture of the host pages");
    map_graph.add_to(*map);
    map->add_option("--svg", svg_path, "write the picture here as SVG (- for standard output)")
        ->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            return app.exit(error); // --help
        }
        return bad_input(error.what());
    }

    if (layout->parsed()) {
        const auto graph = morv_inspect::load_graph(layout_graph.path);
        if (!graph) {
            return bad_input(graph.error());
        }
        const auto laid_out = lay_out(*graph);
        if (!laid_out) {
            return laid_out.error();
        }
        if (layout_json) {
            morv_inspect::print_layout_json(std::cout, *laid_out);
        } else {
            morv_inspect::print_layout_text(std::cout, *laid_out);
        }
        return OK;
    }
    if (plan->parsed() || program->parsed()) {
        const bool planning = plan->parsed();
        const TransferOptions& options = planning ? plan_transfer : program_transfer;
        if (!options.given()) {
            return bad_input(std::string(planning ? "plan" : "program")
                             + ": name a transfer with --input, --output or --direction");
        }
        const auto chosen =
            choose_transfer(options, planning ? plan_graph.path : program_graph.path);
        if (!chosen) {
            return chosen.error();
        }
        const bool accepted = planning ? morv_inspect::print_plan(std::cout, *chosen)
                                       : morv_inspect::print_program(std::cout, *chosen, role,
                                                                     addresses, program_hex);
        return accepted ? OK : REFUSED;
    }
    if (explain->parsed()) {
        if (explain_transfer.given()) {
            const auto chosen = choose_transfer(explain_transfer, explain_graph.path);
            if (!chosen) {
                return chosen.error();
            }
            return morv_inspect::explain_transfer(std::cout, *chosen, role, addresses) ? OK
                                                                                       : REFUSED;
        }
        const auto graph = morv_inspect::load_graph(explain_graph.path);
        if (!graph) {
            return bad_input(graph.error());
        }
        const auto layout_result = morv_runtime::build_host_layout(*graph);
        if (layout_result) {
            std::cout << "accepted: " << layout_result->protocol.pages.size() << " pages, "
                      << layout_result->inputs.size() << " input and "
                      << layout_result->outputs.size() << " output transfers\n";
            return OK;
        }
        std::cout << "refused: " << layout_result.error() << '\n';
        if (const auto diagnosis = morv_runtime::diagnose_host_layout(*graph)) {
            std::cout << "diagnosis: " << *diagnosis << '\n';
        }
        return REFUSED;
    }
    // map
    const auto graph = morv_inspect::load_graph(map_graph.path);
    if (!graph) {
        return bad_input(graph.error());
    }
    const auto laid_out = lay_out(*graph);
    if (!laid_out) {
        return laid_out.error();
    }
    const std::string title = "Host pages of " + morv_inspect::shown_name(map_graph.path);
    if (svg_path == "-") {
        morv_inspect::write_page_map(std::cout, *laid_out, title);
        return OK;
    }
    std::ofstream svg(svg_path, std::ios::binary);
    morv_inspect::write_page_map(svg, *laid_out, title);
    svg.close();
    if (!svg) {
        return bad_input(svg_path + ": cannot write the file");
    }
    return OK;
}
