// SPDX-License-Identifier: Apache-2.0
#include "exchange_programs.hpp"

#include <morv/model/verify.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>
#include <morv/runtime/layout_check.hpp>

#include <cstddef>
#include <expected>
#include <optional>
#include <utility>

namespace morv_model {

using morv_exchange::TileToHostProgram;
using morv_runtime::Error;
using morv_runtime::HostDirection;
using morv_runtime::HostLayout;
using morv_runtime::HostProgramRole;
using morv_runtime::HostTransfer;
using morv_runtime::ProgramDiagnosis;
using morv_runtime::ProgramPlacement;

namespace {

// The program, or where and why it was refused: the assembler's error and the exchange layer's
// diagnosis, from the one run of the assembler.
std::expected<TileToHostProgram, ProgramDiagnosis>
assemble_program(Side side, std::size_t index, const HostTransfer& transfer, HostProgramRole role,
                 const ProgramPlacement& placement) {
    auto program = morv_runtime::assemble_host_program_diagnosed(transfer, role, placement);
    if (program) {
        return std::move(*program);
    }
    // The place is built from this call's own arguments, and only the error and the exchange
    // diagnosis are taken from the assembler's refusal. Binding and slice stay empty, since no
    // graph is at hand here.
    ProgramDiagnosis refused = program_place(side, index, transfer, role);
    refused.error = program.error().error;
    refused.exchange = program.error().exchange;
    return std::unexpected(std::move(refused));
}

} // namespace

// Fills in what the caller knows and leaves the rest empty. Two kinds of failure start from it: a
// program that the assembler refuses, which then adds its error, and a program that faults in
// Machine::run, which reports the place as it is.
ProgramDiagnosis program_place(Side side, std::size_t index, const HostTransfer& transfer,
                               HostProgramRole role) {
    return ProgramDiagnosis{.side = side,
                            .transfer = index,
                            .host_transfer = transfer,
                            .role = role,
                            .binding = std::nullopt,
                            .binding_name = {},
                            .slice = std::nullopt,
                            .error = std::nullopt,
                            .exchange = std::nullopt};
}

void name_origin(const morv_runtime::ExecutableGraph& graph, const HostLayout& layout,
                 ProgramDiagnosis& place) {
    // The lookup goes by the side and transfer already in `place`, so those must be set first.
    // When no origin is found, `place` stays as it was; even a found origin may leave binding or
    // slice empty, as both are optional.
    if (const auto origin =
            morv_runtime::locate_transfer(graph, layout, place.side, place.transfer)) {
        place.binding = origin->binding;
        place.binding_name = origin->binding_name;
        place.slice = origin->slice;
    }
}

std::expected<ExchangePrograms, ProgramDiagnosis>
assemble_exchange_programs(const HostLayout& layout, const ProgramPlacement& placement) {
    // The lists are filled in layout order, so that a transfer's index finds its programs without
    // a search: inputs[i] belongs to layout.inputs[i], and outputs[i], coordinators[i] and
    // sources[i] all belong to layout.outputs[i].
    ExchangePrograms programs;
    programs.inputs.reserve(layout.inputs.size());
    for (std::size_t index = 0; index < layout.inputs.size(); ++index) {
        auto program = assemble_program(Side::Input, index, layout.inputs[index],
                                        HostProgramRole::Complete, placement);
        if (!program) {
            // The first refusal ends the whole assembly, and the programs assembled so far are
            // dropped with `programs`.
            return std::unexpected(std::move(program.error()));
        }
        programs.inputs.push_back(std::move(*program));
    }
    for (std::size_t index = 0; index < layout.outputs.size(); ++index) {
        const HostTransfer& transfer = layout.outputs[index];
        auto program =
            assemble_program(Side::Output, index, transfer, HostProgramRole::Complete, placement);
        if (!program) {
            return std::unexpected(std::move(program.error()));
        }
        programs.outputs.push_back(std::move(*program));
        // Only a ToHost transfer has the coordinator and source pair. Another gets an empty entry
        // in both lists, which keeps their indexes in step: for ToHost, CommandRead, ToHost the
        // third pair stays at index 2, where without the empty entries it would slip to 1 and be
        // run for the wrong transfer.
        if (transfer.direction != HostDirection::ToHost) {
            programs.coordinators.emplace_back();
            programs.sources.emplace_back();
            continue;
        }
        // Complete, coordinator, source: this order decides which refusal is reported when more
        // than one program of a transfer would be refused.
        auto coordinator = assemble_program(Side::Output, index, transfer,
                                            HostProgramRole::Coordinator, placement);
        if (!coordinator) {
            return std::unexpected(std::move(coordinator.error()));
        }
        auto source =
            assemble_program(Side::Output, index, transfer, HostProgramRole::Source, placement);
        if (!source) {
            return std::unexpected(std::move(source.error()));
        }
        programs.coordinators.emplace_back(std::move(*coordinator));
        programs.sources.emplace_back(std::move(*source));
    }
    return programs;
}

// Assembles with the default placement and narrows a refusal to its error, so side, transfer and
// role are lost; a caller that has to name the program needs the overload that takes a placement.
std::expected<ExchangePrograms, Error> assemble_exchange_programs(const HostLayout& layout) {
    auto programs = assemble_exchange_programs(layout, ProgramPlacement{});
    if (!programs) {
        // Every refusal carries the assembler's error.
        return std::unexpected(programs.error().error.value_or(Error::fixed(PROGRAMS_MISMATCH)));
    }
    return std::move(*programs);
}

} // namespace morv_model
