// SPDX-License-Identifier: Apache-2.0
#include "verify_report.hpp"

#include "numbers.hpp"
#include "text_table.hpp"

#include <morv/model/verify.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/layout_check.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <ostream>
#include <sstream>
#include <vector>

namespace morv_inspect {

namespace {

// One line on the terminal, rewritten in place as the work moves on.
void stage(std::ostream* progress, std::string_view text) {
    if (progress != nullptr) {
        *progress << "\r\033[K" << text << std::flush;
    }
}

void print_checks(std::ostream& out, std::string_view heading,
                  const std::vector<morv_package::Binding>& bindings,
                  const std::vector<morv_model::BindingCheck>& checks) {
    out << heading << '\n';
    if (checks.empty()) {
        out << "  (none)\n";
        return;
    }
    TextTable table({{"#", TextTable::Align::Right},
                     {"BINDING", TextTable::Align::Left},
                     {"BYTES", TextTable::Align::Right},
                     {"RESULT", TextTable::Align::Left}});
    for (const auto& check : checks) {
        std::ostringstream result;
        if (check.first_mismatch) {
            result << "FIRST WRONG BYTE: " << *check.first_mismatch;
        } else {
            result << "every byte arrived";
        }
        table.add_row({decimal(check.binding), bindings.at(check.binding).name,
                       decimal(check.bytes), result.str()});
    }
    table.print(out);
}

} // namespace

int verify_graph(std::ostream& out, std::ostream* progress,
                 const morv_runtime::ExecutableGraph& graph,
                 const morv_runtime::ProgramPlacement& placement, std::uint64_t seed) {
    stage(progress, "laying out the graph...");
    const auto layout = morv_runtime::build_host_layout(graph);
    if (!layout) {
        stage(progress, "");
        out << "refused: " << layout.error() << '\n';
        if (const auto diagnosis = morv_runtime::diagnose_host_layout(graph)) {
            out << "diagnosis: " << *diagnosis << '\n';
        }
        return 1;
    }
    stage(progress, "assembling the programs of "
                        + decimal(layout->inputs.size() + layout->outputs.size())
                        + " transfers...");
    const auto programs = morv_model::assemble_exchange_programs(*layout, placement);
    if (!programs) {
        stage(progress, "");
        morv_runtime::ProgramDiagnosis refusal = programs.error();
        // The programs are assembled from the layout alone: name the binding and slice too.
        if (const auto origin =
                morv_runtime::locate_transfer(graph, *layout, refusal.side, refusal.transfer)) {
            refusal.binding = origin->binding;
            refusal.binding_name = origin->binding_name;
            refusal.slice = origin->slice;
        }
        if (refusal.error) {
            out << "refused: " << *refusal.error << '\n';
        }
        out << "diagnosis: " << refusal << '\n';
        return 1;
    }
    stage(progress, "running them on the model...");
    const auto verification = morv_model::verify(graph, *layout, *programs, placement, seed);
    stage(progress, "");
    if (!verification) {
        out << "could not verify: " << verification.error() << '\n';
        if (const auto& program = verification.error().program; program.has_value()) {
            out << "diagnosis: " << *program << '\n';
        }
        return 1;
    }
    out << "Model run, seed " << seed << ": " << verification->bytes_checked
        << " bytes compared\n\n";
    print_checks(out, "Host inputs, after the input programs ran", graph.host_inputs,
                 verification->inputs);
    out << '\n';
    print_checks(out, "Host outputs, read back after the complete programs ran", graph.host_outputs,
                 verification->outputs);
    out << '\n';
    print_checks(out, "Host outputs, read back after the coordinator and source programs ran",
                 graph.host_outputs, verification->output_pairs);
    out << "\nCommand word: wrote " << word(verification->command_word) << ", tile 0 holds "
        << word(verification->command_word_found) << '\n';
    if (const auto& stray = verification->first_stray; stray.has_value()) {
        out << "Stray packet: " << *stray << '\n';
    }
    if (const auto& overwrite = verification->first_overwrite; overwrite.has_value()) {
        out << "Packet on program words: " << *overwrite << '\n';
    }
    out << (verification->all_arrived() ? "verified: every byte arrived where the graph says\n"
                                        : "NOT verified: see above\n");
    return verification->all_arrived() ? 0 : 1;
}

} // namespace morv_inspect
