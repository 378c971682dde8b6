// SPDX-License-Identifier: Apache-2.0
#include "commands.hpp"

#include "check_report.hpp"
#include "graph_input.hpp"
#include "json_document.hpp"
#include "laid_out_graph.hpp"
#include "layout_programs.hpp"
#include "layout_report.hpp"
#include "map_json.hpp"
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
#include <string_view>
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
    // On standard error, as the command's verdict: "refused: ..." and the diagnosis, as check and
    // verify say it.
    Verdict,
    // On standard output, as the command's report: explain is asked why.
    Report,
    // On standard output, as the command's JSON document: under --json, the whole outcome.
    Json,
};

// Under --json every refusal is JSON; else as `text` says.
Refusal refusal_for(const Options& options, Refusal text) {
    return options.json ? Refusal::Json : text;
}

// The exit status of a command on a layout with `findings`: an error finding fails it, whether or
// not the command shows the findings. A command whose output does not show them says so in one
// line on standard error, so that a status of 1 never comes unexplained.
int finding_status(const LayoutCheck& findings, const Options& options, bool shown) {
    if (!findings.has_errors()) {
        return OK;
    }
    if (!shown && !options.json) {
        std::cerr << "morv-inspect: the layout has error findings at " << options.placement
                  << "; morv-inspect check lists them\n";
    }
    return REFUSED;
}

// A graph that a command was given, and its layout.
struct OpenedGraph {
    // On the heap, so that it stays where the laid-out graph points when this moves.
    std::unique_ptr<const ExecutableGraph> graph;
    LaidOutGraph laid_out;
};

// The graph at `path` read and laid out, or the exit status of a failure already reported; a
// refusal under JSON is a document of `command`.
std::expected<OpenedGraph, int> open_graph(const std::string& path, Refusal refusal,
                                           std::string_view command) {
    auto read = load_graph(path);
    if (!read) {
        return std::unexpected(bad_input(read.error()));
    }
    auto graph = std::make_unique<const ExecutableGraph>(std::move(*read));
    auto laid_out = LaidOutGraph::lay_out(*graph);
    if (!laid_out && refusal == Refusal::Json) {
        print_refusal_json(std::cout, command, layout_refusal_json(laid_out.error()));
        return std::unexpected(REFUSED);
    }
    if (!laid_out) {
        const bool failure = refusal == Refusal::Error;
        std::ostream& out = refusal == Refusal::Report ? std::cout : std::cerr;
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
std::expected<CheckedGraph, int> open_checked_graph(const Options& options, Refusal refusal,
                                                    std::string_view command) {
    auto opened = open_graph(options.graph, refusal, command);
    if (!opened) {
        return std::unexpected(opened.error());
    }
    auto checked = morv_runtime::check_host_layout(opened->laid_out.graph(),
                                                   opened->laid_out.layout(), options.placement);
    if (!checked && refusal == Refusal::Json) {
        print_refusal_json(std::cout, command, check_refusal_json(checked.error()));
        return std::unexpected(REFUSED);
    }
    if (!checked) {
        std::cerr << "morv-inspect: the layout cannot be checked: " << escaped_text(checked.error())
                  << '\n';
        return std::unexpected(REFUSED);
    }
    return CheckedGraph{.graph = std::move(opened->graph),
                        .laid_out = std::move(opened->laid_out),
                        .findings = std::move(*checked)};
}

// A transfer that the options name, and the findings of the layout it is taken from (none for a
// transfer given by its fields).
struct NamedTransfer {
    ChosenTransfer chosen;
    LayoutCheck findings;
};

// The transfer that the options name, or the exit status of a failure already reported.
std::expected<NamedTransfer, int> choose_transfer(const Options& options,
                                                  std::string_view command) {
    const TransferOptions& named = options.transfer;
    if (named.direction) {
        return NamedTransfer{.chosen = {.transfer = {.direction = *named.direction,
                                                     .physical_tile = named.tile,
                                                     .tile_address = named.tile_address,
                                                     .host_offset = named.host_offset,
                                                     .bytes = named.bytes},
                                        .name = "transfer"},
                             .findings = {}};
    }
    auto checked = open_checked_graph(options, refusal_for(options, Refusal::Error), command);
    if (!checked) {
        return std::unexpected(checked.error());
    }
    const LaidOutGraph& laid_out = checked->laid_out;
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
    return NamedTransfer{
        .chosen = {.transfer = transfers[index],
                   .name = laid_out.transfer_name(side, index),
                   .place = TransferPlace{.side = side,
                                          .index = index,
                                          .binding = laid_out.transfer_binding(side, index),
                                          .binding_name = laid_out.transfer_owner(side, index)}},
        .findings = std::move(checked->findings)};
}

// The exit status of a command on a transfer: its own, then its layout's findings, which it does
// not show.
int transfer_status(bool accepted, const NamedTransfer& named, const Options& options) {
    return accepted ? finding_status(named.findings, options, false) : REFUSED;
}

// `explain` on a graph: its refusal, or that it is accepted and its findings.
int explain_graph(const Options& options) {
    const auto checked =
        open_checked_graph(options, refusal_for(options, Refusal::Report), "explain");
    if (!checked) {
        return checked.error();
    }
    if (options.json) {
        print_explain_graph_json(std::cout, checked->laid_out, checked->findings,
                                 options.placement);
        return exit_status(!checked->findings.has_errors());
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
        if (const morv_runtime::ProgramDiagnosis* program = finding.program()) {
            std::cout << "diagnosis: " << escaped_text(*program) << '\n';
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
    const auto checked =
        open_checked_graph(options, refusal_for(options, Refusal::Error), "layout");
    if (!checked) {
        return checked.error();
    }
    const int status = finding_status(checked->findings, options, true);
    if (options.json) {
        print_layout_json(std::cout, checked->laid_out, checked->findings);
    } else {
        print_layout_text(std::cout, checked->laid_out);
        if (!checked->findings.findings.empty()) {
            std::cout << '\n';
            print_findings(std::cout, checked->findings, options.placement);
        }
    }
    return status;
}

int check_layout(const Options& options) {
    const auto checked =
        open_checked_graph(options, refusal_for(options, Refusal::Verdict), "check");
    if (!checked) {
        return checked.error();
    }
    if (options.json) {
        print_check_json(std::cout, checked->findings, options.placement);
    } else {
        print_check_text(std::cout, checked->laid_out, checked->findings, options.placement);
    }
    return exit_status(!checked->findings.has_errors());
}

int show_plan(const Options& options) {
    const auto named = choose_transfer(options, "plan");
    if (!named) {
        return named.error();
    }
    const bool planned = options.json ? print_plan_json(std::cout, named->chosen)
                                      : print_plan(std::cout, named->chosen);
    return transfer_status(planned, *named, options);
}

int show_program(const Options& options) {
    if (options.all) {
        const auto checked =
            open_checked_graph(options, refusal_for(options, Refusal::Error), "program");
        if (!checked) {
            return checked.error();
        }
        const bool assembled = options.json
                                   ? print_all_programs_json(std::cout, checked->laid_out,
                                                             checked->findings, options.placement)
                                   : print_all_programs(std::cout, std::cerr, checked->laid_out,
                                                        options.placement, options.hex);
        return exit_status(assembled && !checked->findings.has_errors());
    }
    const auto named = choose_transfer(options, "program");
    if (!named) {
        return named.error();
    }
    const bool assembled =
        options.json ? print_program_json(std::cout, named->chosen, options.role, options.placement,
                                          options.command_address)
                     : print_program(std::cout, named->chosen, options.role, options.placement,
                                     options.command_address, options.hex);
    return transfer_status(assembled, *named, options);
}

int explain_refusal(const Options& options) {
    if (!options.transfer.given()) {
        return explain_graph(options);
    }
    const auto named = choose_transfer(options, "explain");
    if (!named) {
        return named.error();
    }
    const bool accepted = options.json
                              ? explain_transfer_json(std::cout, named->chosen, options.role,
                                                      options.placement, options.command_address)
                              : explain_transfer(std::cout, named->chosen, options.role,
                                                 options.placement, options.command_address);
    return transfer_status(accepted, *named, options);
}

int draw_page_map(const Options& options) {
    if (!options.json && options.svg_path.empty()) {
        return bad_input("map: --svg is required unless --json is given");
    }
    const auto checked = open_checked_graph(options, refusal_for(options, Refusal::Error), "map");
    if (!checked) {
        return checked.error();
    }
    // The option's check let only a range through; whether it lies in the map, only the layout
    // tells.
    const auto range = options.pages.empty() ? std::nullopt : page_range(options.pages);
    const std::size_t pages = checked->laid_out.layout().protocol.pages.size();
    if (range && range->last >= pages) {
        return bad_input("--pages " + options.pages + ": the map has pages 0.."
                         + std::to_string(pages - 1));
    }
    // The picture and the page data mark the bytes of every error finding.
    const int status = finding_status(checked->findings, options, true);
    if (options.json) {
        print_page_map_json(std::cout, checked->laid_out, checked->findings, range);
        return status;
    }
    const std::string title = "Host pages of " + shown_name(options.graph);
    if (options.svg_path == "-") {
        write_page_map(std::cout, checked->laid_out, title, checked->findings, range);
        return status;
    }
    std::ofstream svg(options.svg_path, std::ios::binary);
    write_page_map(svg, checked->laid_out, title, checked->findings, range);
    svg.close();
    if (!svg) {
        return bad_input(options.svg_path + ": cannot write the file");
    }
    return status;
}

int verify_on_model(const Options& options) {
    VerifyOutput output = VerifyOutput::Report;
    if (options.json) {
        output = VerifyOutput::Json;
    } else if (options.quiet) {
        output = VerifyOutput::Verdict;
    }
    // The model runs the layout laid out and checked here: a refusal is told once, on standard
    // error, and still ends the report with its verdict.
    const auto checked =
        open_checked_graph(options, refusal_for(options, Refusal::Verdict), "verify");
    if (!checked) {
        if (checked.error() == REFUSED && output != VerifyOutput::Json) {
            std::cout << REFUSED_VERDICT << '\n';
        }
        return checked.error();
    }
    // Progress only where a person watches: never into a file or a pipe.
    std::ostream* progress = ::isatty(STDERR_FILENO) != 0 ? &std::cerr : nullptr;
    const int status =
        verify_graph(std::cout, progress, *checked->graph, checked->laid_out.layout(),
                     options.placement, options.seed, output);
    // Bytes that all arrived on this model run do not clear an error finding of the layout.
    return status == OK ? finding_status(checked->findings, options, false) : status;
}

} // namespace morv_inspect
