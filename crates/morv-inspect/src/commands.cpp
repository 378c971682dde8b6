// SPDX-License-Identifier: Apache-2.0
#include "commands.hpp"

#include "check_report.hpp"
#include "graph_input.hpp"
#include "laid_out_graph.hpp"
#include "layout_report.hpp"
#include "page_map.hpp"
#include "terminal_text.hpp"
#include "transfer_report.hpp"
#include "verify_report.hpp"

#include <morv/runtime/layout_check.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <cstdint>
#include <expected>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>
#include <utility>

namespace morv_inspect {

namespace {

using morv_runtime::ExecutableGraph;
using morv_runtime::LayoutCheck;
using morv_runtime::LayoutSide;

int exit_status(bool accepted) {
    return accepted ? OK : REFUSED;
}

// How a command tells of a graph that the builder refuses.
enum class Refusal : std::uint8_t {
    // On standard error, as a failure: the command has nothing to show.
    Error,
    // On standard output, as the command's report: check and explain are asked why.
    Report,
};

// A graph that a command was given, and its layout.
struct OpenedGraph {
    // On the heap, so that it stays where the laid-out graph points when this moves.
    std::unique_ptr<const ExecutableGraph> graph;
    LaidOutGraph laid_out;
};

// The graph at `path` read and laid out, or the exit status of a failure already reported.
std::expected<OpenedGraph, int> open_graph(const std::string& path, Refusal refusal) {
    auto read = load_graph(path);
    if (!read) {
        return std::unexpected(bad_input(read.error()));
    }
    auto graph = std::make_unique<const ExecutableGraph>(std::move(*read));
    auto laid_out = LaidOutGraph::lay_out(*graph);
    if (!laid_out) {
        const bool failure = refusal == Refusal::Error;
        std::ostream& out = failure ? std::cerr : std::cout;
        out << (failure ? "morv-inspect: the graph is refused: " : "refused: ")
            << escaped_text(laid_out.error().error) << '\n';
        out << "diagnosis: " << escaped_text(laid_out.error()) << '\n';
        return std::unexpected(REFUSED);
    }
    return OpenedGraph{.graph = std::move(graph), .laid_out = std::move(*laid_out)};
}

// A graph, its layout, and the layout's findings at the command's placement.
struct CheckedGraph {
    std::unique_ptr<const ExecutableGraph> graph;
    LaidOutGraph laid_out;
    LayoutCheck findings;
};

// What every command that shows a laid-out graph opens with: the graph read, laid out and
// checked; or the exit status of a failure already reported.
std::expected<CheckedGraph, int> open_checked_graph(const Options& options, Refusal refusal) {
    auto opened = open_graph(options.graph, refusal);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    auto checked = morv_runtime::check_host_layout(opened->laid_out.graph(),
                                                   opened->laid_out.layout(), options.placement);
    if (!checked) {
        std::cerr << "morv-inspect: the layout cannot be checked: " << escaped_text(checked.error())
                  << '\n';
        return std::unexpected(REFUSED);
    }
    return CheckedGraph{.graph = std::move(opened->graph),
                        .laid_out = std::move(opened->laid_out),
                        .findings = std::move(*checked)};
}

// The transfer that the options name, or the exit status of a failure already reported.
std::expected<ChosenTransfer, int> choose_transfer(const Options& options) {
    const TransferOptions& named = options.transfer;
    if (named.direction) {
        return ChosenTransfer{.transfer = {.direction = *named.direction,
                                           .physical_tile = named.tile,
                                           .tile_address = named.tile_address,
                                           .host_offset = named.host_offset,
                                           .bytes = named.bytes},
                              .name = "transfer"};
    }
    const auto opened = open_graph(options.graph, Refusal::Error);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    const LaidOutGraph& laid_out = opened->laid_out;
    const LayoutSide side = named.input ? LayoutSide::Input : LayoutSide::Output;
    const std::size_t index = named.input.value_or(named.output.value_or(0));
    const auto& transfers = laid_out.transfers(side);
    const std::string option = side == LayoutSide::Input ? "--input" : "--output";
    if (index >= transfers.size()) {
        return std::unexpected(bad_input(option + " " + std::to_string(index) + ": the layout has "
                                         + std::to_string(transfers.size()) + " "
                                         + std::string(morv_runtime::side_word(side))
                                         + " transfers"));
    }
    // The owner is a binding's name, or "(command word)" already in parentheses.
    std::string owner = laid_out.transfer_owner(side, index);
    if (!owner.starts_with('(')) {
        owner = '(' + owner + ')';
    }
    return ChosenTransfer{.transfer = transfers[index],
                          .name = std::string(morv_runtime::side_word(side)) + " transfer "
                                  + std::to_string(index) + ' ' + owner};
}

// `explain` on a graph: its refusal, or that it is accepted and its findings.
int explain_graph(const Options& options) {
    const auto checked = open_checked_graph(options, Refusal::Report);
    if (!checked) {
        return checked.error();
    }
    const auto& layout = checked->laid_out.layout();
    std::cout << "accepted: " << layout.protocol.pages.size() << " pages, " << layout.inputs.size()
              << " input and " << layout.outputs.size() << " output transfers\n";
    const LayoutCheck& findings = checked->findings;
    if (findings.findings.empty()) {
        return OK;
    }
    print_findings(std::cout, findings, options.placement);
    for (const auto& finding : findings.findings) {
        if (finding.program) {
            std::cout << "diagnosis: " << escaped_text(*finding.program) << '\n';
        }
    }
    return exit_status(!findings.has_errors());
}

} // namespace

int bad_input(const std::string& line) {
    // The line may quote the command line or the graph file, whatever bytes they hold.
    std::cerr << "morv-inspect: " << escaped(line) << '\n';
    return BAD_INPUT;
}

int show_layout(const Options& options) {
    const auto checked = open_checked_graph(options, Refusal::Error);
    if (!checked) {
        return checked.error();
    }
    if (options.json) {
        print_layout_json(std::cout, checked->laid_out, checked->findings);
        return OK;
    }
    print_layout_text(std::cout, checked->laid_out);
    if (!checked->findings.findings.empty()) {
        std::cout << '\n';
        print_findings(std::cout, checked->findings, options.placement);
    }
    return OK;
}

int check_layout(const Options& options) {
    const auto checked = open_checked_graph(options, Refusal::Report);
    if (!checked) {
        return checked.error();
    }
    if (options.json) {
        print_check_json(std::cout, checked->findings);
    } else {
        print_check_text(std::cout, checked->laid_out, checked->findings, options.placement);
    }
    return exit_status(!checked->findings.has_errors());
}

int show_plan(const Options& options) {
    const auto chosen = choose_transfer(options);
    if (!chosen) {
        return chosen.error();
    }
    return exit_status(print_plan(std::cout, *chosen));
}

int show_program(const Options& options) {
    const auto chosen = choose_transfer(options);
    if (!chosen) {
        return chosen.error();
    }
    return exit_status(print_program(std::cout, *chosen, options.role, options.placement,
                                     options.command_address, options.hex));
}

int explain_refusal(const Options& options) {
    if (!options.transfer.given()) {
        return explain_graph(options);
    }
    const auto chosen = choose_transfer(options);
    if (!chosen) {
        return chosen.error();
    }
    return exit_status(explain_transfer(std::cout, *chosen, options.role, options.placement,
                                        options.command_address));
}

int draw_page_map(const Options& options) {
    const auto checked = open_checked_graph(options, Refusal::Error);
    if (!checked) {
        return checked.error();
    }
    const std::string title = "Host pages of " + shown_name(options.graph);
    // The option's check let only a range through.
    const auto range = options.pages.empty() ? std::nullopt : page_range(options.pages);
    if (options.svg_path == "-") {
        write_page_map(std::cout, checked->laid_out, title, checked->findings, range);
        return OK;
    }
    std::ofstream svg(options.svg_path, std::ios::binary);
    write_page_map(svg, checked->laid_out, title, checked->findings, range);
    svg.close();
    if (!svg) {
        return bad_input(options.svg_path + ": cannot write the file");
    }
    return OK;
}

int verify_on_model(const Options& options) {
    const auto graph = load_graph(options.graph);
    if (!graph) {
        return bad_input(graph.error());
    }
    // Progress only where a person watches: never into a file or a pipe.
    std::ostream* progress = ::isatty(STDERR_FILENO) != 0 ? &std::cerr : nullptr;
    return verify_graph(std::cout, progress, *graph, options.placement, options.seed);
}

} // namespace morv_inspect
