// SPDX-License-Identifier: Apache-2.0
#include "verify_report.hpp"

#include "json_document.hpp"
#include "numbers.hpp"
#include "terminal_text.hpp"
#include "text_table.hpp"

#include <morv/model/verify.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <cstddef>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace morv_inspect {

namespace {

// One line on the terminal, rewritten in place as the work moves on.
void stage(std::ostream* progress, std::string_view text) {
    // A null `progress` turns the line off, so callers need no check of their own. The carriage
    // return goes back to the line's start and the escape sequence erases what stood there, so a
    // short text leaves no tail of a longer one. Without a newline the text could sit in the
    // buffer, hence the flush.
    if (progress != nullptr) {
        *progress << "\r\033[K" << text << std::flush;
    }
}

// `checks` must have been made from `bindings`: each check holds an index into that list, and `at`
// throws std::out_of_range if the two do not belong together.
void print_checks(std::ostream& out, std::string_view heading,
                  const std::vector<morv_package::Binding>& bindings,
                  const std::vector<morv_model::BindingCheck>& checks) {
    out << heading << '\n';
    // Returns before the table is built, so an empty list shows "(none)" and not a header without
    // rows.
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
        // A check carries at most its first wrong byte, so the row tells where the loss starts,
        // not how many bytes were lost.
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
    // Reached only by a value that is none of the steps above. The empty text makes `stage` leave
    // a blank line.
    return {};
}

// Why verify stopped: the layout builder's refusal with its diagnosis, a program that could not be
// assembled with its diagnosis, or what kept the model from running the programs.
void print_failure(std::ostream& out, const morv_model::VerifyError& error) {
    // The layout's refusal is looked at first and ends the output. The verdict for a VerifyError
    // tests in the same order, so the two agree on why verify stopped; change them together.
    if (const auto& layout = error.layout; layout.has_value()) {
        out << "refused: " << escaped_text(layout->error) << '\n';
        out << "diagnosis: " << escaped_text(*layout) << '\n';
        return;
    }
    // A runtime error beside a program's diagnosis: the program could not be assembled.
    if (std::holds_alternative<morv_runtime::Error>(error.cause) && error.program) {
        // The diagnosis may come without an error of its own, and then only the diagnosis line is
        // printed.
        if (error.program->error) {
            out << "refused: " << escaped_text(*error.program->error) << '\n';
        }
        out << "diagnosis: " << escaped_text(*error.program) << '\n';
        return;
    }
    // Everything else lands here: a cause that is not a runtime error, or a runtime error with no
    // program beside it. The program's diagnosis follows only if there is one.
    out << "could not verify: " << escaped_text(error) << '\n';
    if (const auto& program = error.program; program.has_value()) {
        out << "diagnosis: " << escaped_text(*program) << '\n';
    }
}

// The one line that ends the report: what was compared, or what went wrong.
std::string verdict(const morv_model::Verification& verification) {
    // `output_pairs` checks the same host outputs a second time, so it is left out of the count: 2
    // inputs and 3 outputs are reported as 5 bindings, not 8.
    if (verification.all_arrived()) {
        return "verified: every byte arrived where the graph says ("
               + plural(verification.inputs.size() + verification.outputs.size(), "binding") + ", "
               + plural(verification.bytes_checked, "byte") + " compared)";
    }
    // Keyed by side and index, because inputs and outputs are both numbered within their own list.
    // If input 1 is lost, and output 1 is lost in both readings, the set holds (Input, 1) and
    // (Output, 1), which counts as 2 bindings.
    std::set<std::pair<morv_model::Side, std::size_t>> lost;
    const auto count_lost = [&lost](morv_model::Side side,
                                    const std::vector<morv_model::BindingCheck>& checks) {
        for (const auto& check : checks) {
            if (check.first_mismatch) {
                lost.emplace(side, check.binding);
            }
        }
    };
    count_lost(morv_model::Side::Input, verification.inputs);
    count_lost(morv_model::Side::Output, verification.outputs);
    // Entered under the same side as `outputs`, so that an output lost in both readings is counted
    // once.
    count_lost(morv_model::Side::Output, verification.output_pairs);
    std::vector<std::string> faults;
    if (!lost.empty()) {
        faults.push_back(plural(lost.size(), "binding") + " lost bytes");
    }
    // The faults are independent and all of them are collected, in this fixed order. Whatever
    // makes `all_arrived()` false needs an entry here, or the verdict would end after its colon.
    if (verification.command_word_found != verification.command_word) {
        faults.emplace_back("the command word did not arrive");
    }
    if (verification.first_stray) {
        faults.emplace_back("a packet landed outside its transfer");
    }
    if (verification.first_overwrite) {
        faults.emplace_back("a packet landed on program words");
    }
    // Joins the faults with "; ", as in "NOT verified: the command word did not arrive; a packet
    // landed on program words".
    std::string line = "NOT verified: ";
    for (std::size_t i = 0; i < faults.size(); ++i) {
        line += (i == 0 ? "" : "; ") + faults[i];
    }
    return line;
}

// The verdict when verify stopped before the model compared the bytes.
std::string verdict(const morv_model::VerifyError& error) {
    // Uses the constant from the header, so the wording stays the same wherever a refused graph
    // gets its verdict.
    if (error.layout) {
        return std::string(REFUSED_VERDICT);
    }
    // The same test as in `print_failure`: a runtime error counts as an assembly failure only when
    // a program's diagnosis comes with it.
    if (std::holds_alternative<morv_runtime::Error>(error.cause) && error.program) {
        return "NOT verified: a program cannot be assembled";
    }
    return "NOT verified: the programs could not be run";
}

// The JSON counterpart of `print_checks`, with the same rule that `checks` index into `bindings`.
// It starts from an explicit array, so no checks give [] and not null.
nlohmann::json checks_json(const std::vector<morv_package::Binding>& bindings,
                           const std::vector<morv_model::BindingCheck>& checks) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& check : checks) {
        // Stays null when every byte arrived, so "first_mismatch" is present in each entry and a
        // reader can test its value, not its presence.
        nlohmann::json mismatch = nullptr;
        if (const auto& first = check.first_mismatch) {
            mismatch = {{"slice", first->slice},          {"tile", first->tile},
                        {"address", hex(first->address)}, {"expected", hex(first->expected, 2)},
                        {"found", hex(first->found, 2)},  {"text", text_of(*first)}};
        }
        list.push_back({{"binding", check.binding},
                        {"binding_name", bindings.at(check.binding).name},
                        {"bytes", check.bytes},
                        {"arrived", !check.first_mismatch},
                        {"first_mismatch", std::move(mismatch)}});
    }
    return list;
}

// Builds the whole document before printing it once. The graph is needed only for the binding
// names, since the verification holds indices.
void print_verification_json(std::ostream& out, const morv_runtime::ExecutableGraph& graph,
                             const morv_runtime::ProgramPlacement& placement, std::uint64_t seed,
                             const morv_model::Verification& verification) {
    nlohmann::json document = json_document("verify");
    document["seed"] = seed;
    document["placement"] = placement_json(placement);
    document["bytes_checked"] = verification.bytes_checked;
    document["inputs"] = checks_json(graph.host_inputs, verification.inputs);
    document["outputs"] = checks_json(graph.host_outputs, verification.outputs);
    // Named from `host_outputs` as well: these are the same bindings, read back after the
    // coordinator and source programs.
    document["output_pairs"] = checks_json(graph.host_outputs, verification.output_pairs);
    document["command_word"] = {{"wrote", word(verification.command_word)},
                                {"found", word(verification.command_word_found)}};
    // Set to null first, so the key exists whether or not a stray packet was found; "overwrite"
    // below follows the same pattern.
    document["stray"] = nullptr;
    if (const auto& stray = verification.first_stray) {
        document["stray"] = {{"side", morv_runtime::side_word(stray->side)},
                             {"transfer", stray->transfer},
                             {"form", text_of(stray->form)},
                             {"in_host_memory", stray->in_host_memory},
                             {"tile", stray->tile},
                             {"address", hex(stray->address)},
                             {"bytes", stray->bytes},
                             {"text", text_of(*stray)}};
    }
    document["overwrite"] = nullptr;
    if (const auto& overwrite = verification.first_overwrite) {
        document["overwrite"] = {{"side", morv_runtime::side_word(overwrite->side)},
                                 {"transfer", overwrite->transfer},
                                 {"form", text_of(overwrite->form)},
                                 {"tile", overwrite->tile},
                                 {"address", hex(overwrite->address)},
                                 {"bytes", overwrite->bytes},
                                 {"area_end", hex(overwrite->area_end)},
                                 {"text", text_of(*overwrite)}};
    }
    // The flag, the verdict text and the exit status of `verify_graph` all rest on
    // `all_arrived()`, so they cannot contradict each other.
    document["verified"] = verification.all_arrived();
    document["verdict"] = verdict(verification);
    print_json(out, document);
}

// Prints the evidence without the verdict, which `verify_graph` adds as the last line.
void print_verification(std::ostream& out, const morv_runtime::ExecutableGraph& graph,
                        std::uint64_t seed, const morv_model::Verification& verification) {
    out << "Model run, seed " << seed << ": " << verification.bytes_checked
        << " bytes compared\n\n";
    print_checks(out, "Host inputs, after the input programs ran", graph.host_inputs,
                 verification.inputs);
    out << '\n';
    print_checks(out, "Host outputs, read back after the complete programs ran", graph.host_outputs,
                 verification.outputs);
    out << '\n';
    print_checks(out, "Host outputs, read back after the coordinator and source programs ran",
                 graph.host_outputs, verification.output_pairs);
    // Both words are printed even when they are equal, while the packet lines below appear only
    // when there is such a packet.
    out << "\nCommand word: wrote " << word(verification.command_word) << ", tile 0 holds "
        << word(verification.command_word_found) << '\n';
    if (const auto& stray = verification.first_stray; stray.has_value()) {
        out << "Stray packet: " << escaped_text(*stray) << '\n';
    }
    if (const auto& overwrite = verification.first_overwrite; overwrite.has_value()) {
        out << "Packet on program words: " << escaped_text(*overwrite) << '\n';
    }
}

} // namespace

int verify_graph(std::ostream& out, std::ostream* progress,
                 const morv_runtime::ExecutableGraph& graph, const morv_runtime::HostLayout& layout,
                 const morv_runtime::ProgramPlacement& placement, std::uint64_t seed,
                 VerifyOutput output) {
    // Stays empty without a progress stream, and is handed to verify either way.
    morv_model::VerifyProgressCallback heard;
    if (progress != nullptr) {
        // Captures the pointer, not the stream, so the stream must live as long as verify may call
        // back.
        heard = [progress](const morv_model::VerifyProgress& step) {
            stage(progress, stage_text(step));
        };
    }
    const auto verification = morv_model::verify(graph, layout, placement, seed, heard);
    // Wipes the last stage before anything goes to `out`, which may be the same terminal;
    // otherwise the report would start behind the leftover text.
    stage(progress, "");
    // Verify stopped before it had a result to compare. Each output form still tells why, and all
    // of them end in status 1.
    if (!verification) {
        switch (output) {
        case VerifyOutput::Report:
            print_failure(out, verification.error());
            out << verdict(verification.error()) << '\n';
            break;
        case VerifyOutput::Verdict:
            out << verdict(verification.error()) << '\n';
            break;
        case VerifyOutput::Json:
            // Under Json nothing else is written to `out`, so a failure too is one complete
            // document.
            print_refusal_json(out, "verify", verify_refusal_json(verification.error()));
            break;
        }
        return 1;
    }
    switch (output) {
    case VerifyOutput::Report:
        print_verification(out, graph, seed, *verification);
        out << verdict(*verification) << '\n';
        break;
    case VerifyOutput::Verdict:
        out << verdict(*verification) << '\n';
        break;
    case VerifyOutput::Json:
        print_verification_json(out, graph, placement, seed, *verification);
        break;
    }
    // A finished run can still fail: lost bytes give status 1 here, in each output form.
    return verification->all_arrived() ? 0 : 1;
}

} // namespace morv_inspect
