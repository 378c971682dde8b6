// SPDX-License-Identifier: Apache-2.0
#include "verify_report.hpp"

#include "numbers.hpp"
#include "terminal_text.hpp"
#include "text_table.hpp"

#include <morv/model/verify.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <ostream>
#include <sstream>
#include <string>
#include <variant>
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

// The line that `progress` shows while verify takes `step`.
std::string stage_text(const morv_model::VerifyProgress& step) {
    switch (step.step) {
    case morv_model::VerifyStep::LayOut:
        return "laying out the graph...";
    case morv_model::VerifyStep::Assemble:
        return "assembling the programs of " + decimal(step.transfers) + " transfers...";
    case morv_model::VerifyStep::Run:
        return "running them on the model...";
    }
    return {};
}

// Why verify stopped: the layout builder's refusal with its diagnosis, a program that could not be
// assembled with its diagnosis, or what kept the model from running the programs.
void print_failure(std::ostream& out, const morv_model::VerifyError& error) {
    if (const auto& layout = error.layout; layout.has_value()) {
        out << "refused: " << escaped_text(layout->error) << '\n';
        out << "diagnosis: " << escaped_text(*layout) << '\n';
        return;
    }
    // A runtime error beside a program's diagnosis: the program could not be assembled.
    if (std::holds_alternative<morv_runtime::Error>(error.cause) && error.program) {
        if (error.program->error) {
            out << "refused: " << escaped_text(*error.program->error) << '\n';
        }
        out << "diagnosis: " << escaped_text(*error.program) << '\n';
        return;
    }
    out << "could not verify: " << escaped_text(error) << '\n';
    if (const auto& program = error.program; program.has_value()) {
        out << "diagnosis: " << escaped_text(*program) << '\n';
    }
}

} // namespace

int verify_graph(std::ostream& out, std::ostream* progress,
                 const morv_runtime::ExecutableGraph& graph,
                 const morv_runtime::ProgramPlacement& placement, std::uint64_t seed) {
    morv_model::VerifyProgressCallback heard;
    if (progress != nullptr) {
        heard = [progress](const morv_model::VerifyProgress& step) {
            stage(progress, stage_text(step));
        };
    }
    const auto verification = morv_model::verify(graph, placement, seed, heard);
    stage(progress, "");
    if (!verification) {
        print_failure(out, verification.error());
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
        out << "Stray packet: " << escaped_text(*stray) << '\n';
    }
    if (const auto& overwrite = verification->first_overwrite; overwrite.has_value()) {
        out << "Packet on program words: " << escaped_text(*overwrite) << '\n';
    }
    out << (verification->all_arrived() ? "verified: every byte arrived where the graph says\n"
                                        : "NOT verified: see above\n");
    return verification->all_arrived() ? 0 : 1;
}

} // namespace morv_inspect
