// SPDX-License-Identifier: Apache-2.0
#include "bindings.hpp"
#include "enums.hpp"
#include "errors.hpp"
#include "record.hpp"

#include <morv/model.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace morv_python {

using namespace pybind11::literals;
namespace mm = morv_model;

namespace {

// The value, or raises the refusal: LayoutError for the runtime's, VerifyError for a program
// that could not be run; either carries the program's diagnosis when there is one.
mm::Verification verification_or_raise(std::expected<mm::Verification, mm::VerifyError> result) {
    // The cause decides which exception Python sees. A morv_runtime::Error inside the variant
    // becomes a LayoutError, and what remains must be a ProgramFault, which becomes a VerifyError.
    // Both branches leave by an exception, so raise must not return: control that ran on past this
    // block would dereference an expected that holds no value.
    if (!result) {
        // A reference into the by-value parameter, so it stays good until the function is left.
        // Both branches hand it on, so that the Python exception can say which program was refused
        // or stopped.
        const auto& program = result.error().program;
        if (const auto* error = std::get_if<morv_runtime::Error>(&result.error().cause)) {
            raise(layout_error(*error, std::nullopt, program));
        }
        // std::get throws std::bad_variant_access if the cause holds some other alternative, so a
        // new kind of cause needs a branch of its own ahead of this line.
        const auto& fault = std::get<mm::ProgramFault>(result.error().cause);
        // VerifyError is a Python class, looked up by name when the error occurs. The printed
        // error is its only positional argument, while fault and program go by keyword, so the
        // Python constructor has to keep those two names.
        raise(py::module_::import("morv._errors")
                  .attr("VerifyError")(printed(result.error()), py::arg("fault") = fault,
                                       py::arg("program") = program));
    }
    // The dereferenced parameter is an lvalue, so without std::move the return would copy the
    // whole Verification, its lists of binding checks included.
    return std::move(*result);
}

// The programs, or raises the refusal: a LayoutError with the assembler's error, carrying the
// program's diagnosis.
mm::ExchangePrograms
programs_or_raise(std::expected<mm::ExchangePrograms, morv_runtime::ProgramDiagnosis> result) {
    if (!result) {
        const auto& refused = result.error();
        // The error is optional and is dereferenced further down, so the empty case has to leave
        // the function first.
        if (!refused.error) {
            // A refused program's diagnosis always holds what the assembler returned; one without
            // it is a fault of the library, raised as RuntimeError with the diagnosis.
            throw std::logic_error(printed(refused));
        }
        // The second argument is the place for a layout's diagnosis, which build_host_layout
        // fills. Here the layout already exists and one of its programs was refused, so that place
        // stays empty and the program's diagnosis goes third.
        raise(layout_error(*refused.error, std::nullopt, refused));
    }
    return std::move(*result);
}

// Needs LayoutSide in the module already, which bind_runtime_enums puts there. Reading the
// attribute before that raises AttributeError and the import fails.
void bind_model_enums(py::module_& m) {
    using Fault = mm::RunFault;
    // The pairs are written by hand and the compiler does not compare them with the C++ enum, so a
    // new enumerator needs a pair here before Python has a name for it.
    bind_enum<Fault>(m, "RunFault", "What stops a program's run in the model.",
                     {{"UnknownInstruction", Fault::UnknownInstruction},
                      {"SendDirection", Fault::SendDirection},
                      {"NoHeader", Fault::NoHeader},
                      {"DataMissing", Fault::DataMissing},
                      {"DataAfterClose", Fault::DataAfterClose},
                      {"WrongTile", Fault::WrongTile},
                      {"OutsideHostMemory", Fault::OutsideHostMemory}});

    // The model's side is the layout's enum, bound already as LayoutSide: Side names the same
    // class, so that Side.Input and LayoutSide.Input are one value.
    m.attr("Side") = m.attr("LayoutSide");

    // StrayPacket and ProgramOverwrite carry this value as form, to tell which of the two output
    // runs a packet belongs to. Verification keeps the results of the same two runs apart, as
    // outputs and output_pairs.
    bind_enum<mm::OutputForm>(m, "OutputForm", "How the output transfers were run.",
                              {{"Complete", mm::OutputForm::Complete},
                               {"CoordinatorAndSource", mm::OutputForm::CoordinatorAndSource}});
}

// Parts are bound ahead of the records that hold them, because pybind11 writes a signature when a
// function is defined and can give only a registered type its Python name.
void bind_model_records(py::module_& m) {
    // There is no .init() in this chain, in contrast to ExchangePrograms: the record is a result
    // that the model hands out, so no constructor is asked for.
    Record<mm::RunError>(m, "RunError", "Why the model could not run a program to its end.")
        .field("fault", &mm::RunError::fault, "What went wrong.")
        .field("position", &mm::RunError::position, "The instruction or stream word at fault.")
        .field("word", &mm::RunError::word, "The word there.")
        .field("tile", &mm::RunError::tile, "The tile that ran the program.")
        .finish(Repr::Fields);

    Record<mm::ProgramFault>(m, "ProgramFault", "A program that the model could not run.")
        .field("side", &mm::ProgramFault::side, "The side of its transfer.")
        .field("transfer", &mm::ProgramFault::transfer, "The transfer's index in its side.")
        .field("role", &mm::ProgramFault::role, "The program's role.")
        .field("error", &mm::ProgramFault::error, "What stopped it.")
        .finish(Repr::Fields);

    Record<mm::ByteMismatch>(m, "ByteMismatch", "The first byte of a binding that did not arrive.")
        .field("binding", &mm::ByteMismatch::binding, "The binding's index.")
        .field("slice", &mm::ByteMismatch::slice, "The region slice's index.")
        .field("tile", &mm::ByteMismatch::tile, "The slice's tile.")
        .field("address", &mm::ByteMismatch::address, "The byte's tile address.")
        .field("expected", &mm::ByteMismatch::expected, "The byte that should be there.")
        .field("found", &mm::ByteMismatch::found, "The byte that is there.")
        .finish(Repr::Fields);

    Record<mm::BindingCheck>(m, "BindingCheck", "One binding's outcome on one side.")
        .field("binding", &mm::BindingCheck::binding, "The binding's index.")
        .field("bytes", &mm::BindingCheck::bytes, "The bytes compared.")
        .field("first_mismatch", &mm::BindingCheck::first_mismatch, "None when every byte arrived.")
        .finish(Repr::Fields);

    // Read address together with in_host_memory, which says whether the packet wrote host memory
    // or a tile's.
    Record<mm::StrayPacket>(m, "StrayPacket", "A packet that landed outside its transfer.")
        .field("side", &mm::StrayPacket::side, "The side of the transfer.")
        .field("transfer", &mm::StrayPacket::transfer, "The transfer's index.")
        .field("form", &mm::StrayPacket::form, "How the outputs were run.")
        .field("in_host_memory", &mm::StrayPacket::in_host_memory, "It wrote host memory.")
        .field("tile", &mm::StrayPacket::tile, "The tile that ran the program.")
        .field("address", &mm::StrayPacket::address, "Where its bytes began.")
        .field("bytes", &mm::StrayPacket::bytes, "Its byte count.")
        .finish(Repr::Fields);

    // The packet words fill the half-open range from the packet address to area_end. If they lie
    // from 0x1000 to an area_end of 0x1040, a packet of 16 bytes at 0x1038 reaches 0x1048 and
    // lands on their last 8 bytes.
    Record<mm::ProgramOverwrite>(m, "ProgramOverwrite",
                                 "Bytes that landed on the packet words of a program of the same "
                                 "side loaded on the tile.")
        .field("side", &mm::ProgramOverwrite::side, "The side of the transfer whose packet landed.")
        .field("transfer", &mm::ProgramOverwrite::transfer, "The transfer's index.")
        .field("form", &mm::ProgramOverwrite::form, "How the outputs were run.")
        .field("tile", &mm::ProgramOverwrite::tile, "The tile.")
        .field("address", &mm::ProgramOverwrite::address, "Where the packet's bytes began.")
        .field("bytes", &mm::ProgramOverwrite::bytes, "Its byte count.")
        .field("area_end", &mm::ProgramOverwrite::area_end,
               "The end of the side's packet words on the tile, which begin at the packet "
               "address.")
        .finish(Repr::Fields);

    // The order of the fields is part of the Python interface, since match patterns can name them
    // by position: add new ones at the end. The outputs are checked twice, once for each
    // OutputForm, so a look at outputs alone misses a failure of the coordinator and source
    // programs.
    Record<mm::Verification>(m, "Verification", "What verify found.")
        .field("inputs", &mm::Verification::inputs, "Every host input binding.")
        .field("outputs", &mm::Verification::outputs,
               "Every host output binding, after the complete programs.")
        .field("output_pairs", &mm::Verification::output_pairs,
               "Every host output binding, after the coordinator and source programs.")
        .field("command_word", &mm::Verification::command_word, "The command word written.")
        .field("command_word_found", &mm::Verification::command_word_found,
               "The command word found on tile 0.")
        .field("first_stray", &mm::Verification::first_stray, "The first stray packet, if any.")
        .field("bytes_checked", &mm::Verification::bytes_checked, "Bytes compared in all.")
        // Last, after the attributes that existing match patterns name by position.
        .field("first_overwrite", &mm::Verification::first_overwrite,
               "The first packet that landed on loaded packet words, if any.")
        .finish(Repr::Fields)
        .def("all_arrived", &mm::Verification::all_arrived,
             "Whether every byte arrived where it should, and nothing landed anywhere else.");

    // Has .init(), so Python code can build a set of programs itself and give it to the verify
    // overload that takes a layout and programs. The entries of coordinators and sources stand for
    // output transfers, with None holding the place of a command read.
    Record<mm::ExchangePrograms>(m, "ExchangePrograms",
                                 "The programs that carry out a layout's transfers.")
        .field("inputs", &mm::ExchangePrograms::inputs, "Each input transfer's program.")
        .field("outputs", &mm::ExchangePrograms::outputs, "Each output transfer's program.")
        .field("coordinators", &mm::ExchangePrograms::coordinators,
               "Each output transfer's coordinator program; None for a command read.")
        .field("sources", &mm::ExchangePrograms::sources,
               "Each output transfer's source program; None for a command read.")
        .init()
        .finish(Repr::Fields);
}

// pybind11 converts a default argument to a Python object while the function is being defined.
// ProgramPlacement must therefore be bound before this runs, or the import fails at the first
// default placement.
void bind_model_functions(py::module_& m) {
    m.def(
        "assemble_exchange_programs",
        [](const morv_runtime::HostLayout& layout,
           const morv_runtime::ProgramPlacement& placement) {
            return programs_or_raise(mm::assemble_exchange_programs(layout, placement));
        },
        "layout"_a, py::kw_only(), "placement"_a = morv_runtime::ProgramPlacement{},
        "Assembles every program of the layout at the placement (the model's addresses by "
        "default); a refusal's LayoutError carries the program's diagnosis.");
    // pybind11 tries overloads in the order they are defined. This one takes at most two
    // positional arguments, so verify(graph, 7) ends here, while verify(graph, layout, programs)
    // does not fit and goes on to the next.
    m.def(
        "verify",
        [](const morv_runtime::ExecutableGraph& graph, std::uint64_t seed,
           const morv_runtime::ProgramPlacement& placement) {
            // The C++ function takes the placement before the seed, the reverse of the Python
            // order. The call keeps the GIL throughout, so other Python threads wait until the
            // model has finished.
            return verification_or_raise(mm::verify(graph, placement, seed));
        },
        "graph"_a, "seed"_a = 0, py::kw_only(), "placement"_a = morv_runtime::ProgramPlacement{},
        "Lays the graph out, assembles its programs at the placement and runs them in the model "
        "with seeded streams: whether every byte arrives where the graph says.");
    m.def(
        "verify",
        [](const morv_runtime::ExecutableGraph& graph, const morv_runtime::HostLayout& layout,
           const mm::ExchangePrograms& programs, std::uint64_t seed,
           const morv_runtime::ProgramPlacement& placement) {
            // Uses the caller's layout and programs as they are given, where the shorter overload
            // derives both from the graph. Failures take the same path through
            // verification_or_raise.
            return verification_or_raise(mm::verify(graph, layout, programs, placement, seed));
        },
        "graph"_a, "layout"_a, "programs"_a, "seed"_a = 0, py::kw_only(),
        "placement"_a = morv_runtime::ProgramPlacement{},
        "Runs the given layout and programs (not necessarily the runtime's) for the graph, the "
        "programs lying at the placement's packet address.");

    // These are converted once, at import. Assigning to the module attribute from Python changes
    // only that attribute and not the address that the model uses.
    m.attr("MODEL_PACKET_ADDRESS") = mm::PACKET_ADDRESS;
    m.attr("MODEL_COMMAND_ADDRESS") = mm::COMMAND_ADDRESS;
    m.attr("MODEL_ZERO_READ_ADDRESS") = mm::ZERO_READ_ADDRESS;
}

} // namespace

// Call this after bind_runtime on the same module: the enums need LayoutSide and the functions
// need ProgramPlacement. Within it, the functions come last so that their signatures and defaults
// find the types registered.
void bind_model(py::module_& m) {
    bind_model_enums(m);
    bind_model_records(m);
    bind_model_functions(m);
}

} // namespace morv_python
