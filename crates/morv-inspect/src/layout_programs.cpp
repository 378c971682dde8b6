// SPDX-License-Identifier: Apache-2.0
#include "layout_programs.hpp"

#include "check_report.hpp"
#include "json_document.hpp"
#include "terminal_text.hpp"
#include "transfer_report.hpp"

#include <morv/model/verify.hpp>

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace morv_inspect {

namespace {

using morv_exchange::TileToHostProgram;
using morv_runtime::HostProgramRole;
using morv_runtime::LayoutSide;

// One program in load order.
struct PlacedProgram {
    // Side and transfer together pick the entry of LaidOutGraph::transfers that the program
    // belongs to.
    LayoutSide side;
    std::size_t transfer;
    HostProgramRole role;
    // Borrowed from the ExchangePrograms given to load_order, which must outlive this record.
    const TileToHostProgram* program;
};

// Flattens the four lists into one sequence of pointers. `coordinators` and `sources` are read at
// the same index as `outputs`, so they need an entry, possibly empty, for each output. Two inputs
// and two outputs, one of them with both extra programs, give 2 + 3 + 1 = 6 entries.
std::vector<PlacedProgram> load_order(const morv_model::ExchangePrograms& programs) {
    std::vector<PlacedProgram> order;
    // At most three programs per output transfer.
    order.reserve(programs.inputs.size() + 3 * programs.outputs.size());
    for (std::size_t i = 0; i < programs.inputs.size(); ++i) {
        order.push_back({LayoutSide::Input, i, HostProgramRole::Complete, &programs.inputs[i]});
    }
    for (std::size_t i = 0; i < programs.outputs.size(); ++i) {
        order.push_back({LayoutSide::Output, i, HostProgramRole::Complete, &programs.outputs[i]});
        // Bound by reference so that the address taken below is that of the program inside
        // `programs`, not of a local copy.
        if (const auto& coordinator = programs.coordinators[i]) {
            order.push_back({LayoutSide::Output, i, HostProgramRole::Coordinator, &*coordinator});
        }
        if (const auto& source = programs.sources[i]) {
            order.push_back({LayoutSide::Output, i, HostProgramRole::Source, &*source});
        }
    }
    return order;
}

} // namespace

// Assembles every program before printing the first, which is why a failure on a late transfer
// still leaves `out` untouched.
bool print_all_programs(std::ostream& out, std::ostream& errors, const LaidOutGraph& graph,
                        const morv_runtime::ProgramPlacement& placement, bool hex_words) {
    const auto programs = morv_model::assemble_exchange_programs(graph.layout(), placement);
    if (!programs) {
        // The assembler's error is optional, so the "refused" line may be missing while the
        // "diagnosis" line is printed for every failure.
        if (const auto& error = programs.error().error) {
            errors << "refused: " << escaped_text(*error) << '\n';
        }
        errors << "diagnosis: " << escaped_text(programs.error()) << '\n';
        return false;
    }
    // `programs` has to stay alive until the loop below ends, because these entries point into it.
    const std::vector<PlacedProgram> order = load_order(*programs);
    out << "Programs: " << order.size() << " for "
        << graph.transfers(LayoutSide::Input).size() + graph.transfers(LayoutSide::Output).size()
        << " transfers, inputs then outputs by transfer index, at " << placement << '\n';
    for (const PlacedProgram& placed : order) {
        out << '\n';
        // A to-host transfer's three programs follow its one line.
        if (placed.role == HostProgramRole::Complete) {
            out << escaped(graph.transfer_name(placed.side, placed.transfer)) << ": "
                << describe(graph.transfers(placed.side)[placed.transfer]) << '\n';
        }
        print_program_words(out, *placed.program, placed.role, placement.packet_address, hex_words);
    }
    return true;
}

// Unlike the text form, a refusal is written to `out` as a document too, so the caller has to look
// at the return value to tell it from a listing. `check` is passed in finished and only rendered
// here; its "findings" key is written even when there are none.
bool print_all_programs_json(std::ostream& out, const LaidOutGraph& graph,
                             const morv_runtime::LayoutCheck& check,
                             const morv_runtime::ProgramPlacement& placement) {
    const auto programs = morv_model::assemble_exchange_programs(graph.layout(), placement);
    if (!programs) {
        print_refusal_json(out, "program", program_refusal_json(programs.error()));
        return false;
    }
    nlohmann::json document = json_document("program");
    document["placement"] = placement_json(placement);
    document["findings"] = findings_json(check);
    nlohmann::json entries = nlohmann::json::array();
    for (const PlacedProgram& placed : load_order(*programs)) {
        // Empty for a command read. Both binding keys are then null but still present, so every
        // entry has the same shape.
        const auto binding = graph.transfer_binding(placed.side, placed.transfer);
        nlohmann::json entry = {
            {"side", morv_runtime::side_word(placed.side)},
            {"transfer", placed.transfer},
            {"binding", optional_json(binding)},
            {"binding_name",
             binding ? nlohmann::json(graph.bindings(placed.side)[*binding].name) : nullptr},
            {"host_transfer", transfer_json(graph.transfers(placed.side)[placed.transfer])},
            {"role", role_name(placed.role)}};
        // Writes into the same entry object, so the program's words sit beside the fields that
        // identify it.
        add_program_words_json(entry, *placed.program);
        entries.push_back(std::move(entry));
    }
    document["programs"] = std::move(entries);
    print_json(out, document);
    return true;
}

} // namespace morv_inspect
