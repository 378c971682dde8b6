// SPDX-License-Identifier: Apache-2.0
#include "bindings.hpp"
#include "enums.hpp"
#include "errors.hpp"
#include "record.hpp"
#include "typed.hpp"

#include <morv/exchange/checked.hpp>
#include <morv/graph_json.hpp>
#include <morv/runtime.hpp>

#include <Python.h>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace morv_python {

using namespace pybind11::literals;
namespace mr = morv_runtime;

namespace {

// Any object that exports a C-contiguous buffer (bytes, bytearray, memoryview, a numpy array), and
// one that exports a writable one: type checkers know them by these names.
using ReadableBuffer = Typed<"_typeshed.ReadableBuffer">;
using WriteableBuffer = Typed<"_typeshed.WriteableBuffer">;
// A writable buffer that a function fills and returns: the caller gets back its own type.
using FilledBuffer = TypeVariable<"_WriteableBufferT", WriteableBuffer>;

// A contiguous buffer of any Python object that exports one, held for as long as this lives;
// the exporter cannot resize or free it meanwhile.
class HeldBuffer {
public:
    // Takes the buffer for the object's whole lifetime and needs the GIL. With writable set, a
    // read-only exporter such as bytes is refused with BufferError, while a bytearray is accepted
    // either way. A memoryview with a step of 2 is refused too, because its bytes are not
    // contiguous.
    HeldBuffer(py::handle object, bool writable) {
        const int flags = PyBUF_C_CONTIGUOUS | (writable ? PyBUF_WRITABLE : 0);
        if (PyObject_GetBuffer(object.ptr(), &view_, flags) != 0) {
            // Python has already set the exception, and error_already_set picks it up and carries
            // it through the C++ frames. As the constructor does not complete, the destructor will
            // not run, so a view that was never filled is not released.
            throw py::error_already_set();
        }
    }

    // A copy would hold the same Py_buffer and release it a second time. Declaring these also
    // keeps the compiler from making move operations, so a HeldBuffer stays in the scope that
    // created it.
    HeldBuffer(const HeldBuffer&) = delete;
    HeldBuffer& operator=(const HeldBuffer&) = delete;

    // PyBuffer_Release gives up a reference to the exporter and so needs the GIL. A HeldBuffer
    // must be declared outside any block that gives the lock up, so that it is destroyed after the
    // lock is back.
    ~HeldBuffer() { PyBuffer_Release(&view_); }

    // The exporter promises len >= 0 for a buffer it exported.
    [[nodiscard]] std::span<std::byte> bytes() const {
        // The length counts bytes whatever the exporter's item type: a numpy array of four 32-bit
        // floats gives a span of 16. The span's elements are mutable even when the buffer was
        // taken with writable false, so the caller must not write through such a span. It must not
        // outlive this object either.
        return {static_cast<std::byte*>(view_.buf), static_cast<std::size_t>(view_.len)};
    }

private:
    // Once filled, the view owns a reference to its exporter. That is why bytes() stays usable
    // even if the caller's last other reference goes away.
    Py_buffer view_{};
};

// Reads the output stream out of host memory into the writable buffer `output_stream`.
void read_host_outputs_into(const morv_package::HostExchange& protocol,
                            const ReadableBuffer& host_memory, const py::object& output_stream) {
    // Both buffers are taken before the GIL is given up, because taking and releasing them are
    // Python calls. If the second is refused, the destructor of the first releases it and nothing
    // has been read.
    const HeldBuffer memory(host_memory.object, false);
    const HeldBuffer output(output_stream, true);
    // Declared outside the block below so that the result outlives it and can be looked at once
    // the GIL is held again.
    std::expected<void, mr::Error> read;
    {
        // Other Python threads run during the copy, so nothing in this block may touch a Python
        // object; bytes() only reads fields of the view. The holds stop a bytearray from being
        // resized but do not stop writes to it, so the caller must keep other threads from
        // changing either buffer.
        const py::gil_scoped_release unlocked;
        read = mr::read_host_outputs(protocol, memory.bytes(), output.bytes());
    }
    // Stands after the block because raising builds a Python exception, which needs the GIL.
    host_memory_value_or_raise(read);
}

// Runs before the records and functions so that their signatures can name these enums. LayoutSide
// is used beyond this file as well: bind_model_enums publishes the same class again as Side.
void bind_runtime_enums(py::module_& m) {
    bind_enum<mr::Error::Kind>(m, "ErrorKind", "Which kind of runtime error.",
                               {{"Fixed", mr::Error::Kind::Fixed},
                                {"Exchange", mr::Error::Kind::Exchange},
                                {"IntegerConversion", mr::Error::Kind::IntegerConversion}});

    bind_enum<mr::HostDirection>(m, "HostDirection", "Which way a host transfer moves bytes.",
                                 {{"CommandRead", mr::HostDirection::CommandRead},
                                  {"ToTile", mr::HostDirection::ToTile},
                                  {"ToHost", mr::HostDirection::ToHost}});

    // Complete is one program that does the transfer alone, while Coordinator and Source are the
    // pair that shares an output transfer. Not every role fits every direction: a command read,
    // for one, has no coordinator or source.
    bind_enum<mr::HostProgramRole>(m, "HostProgramRole",
                                   "The part a tile program plays in a host transfer.",
                                   {{"Complete", mr::HostProgramRole::Complete},
                                    {"Coordinator", mr::HostProgramRole::Coordinator},
                                    {"Source", mr::HostProgramRole::Source}});

    bind_enum<mr::LayoutSide>(m, "LayoutSide", "Which part of the graph a layout stopped in.",
                              {{"Input", mr::LayoutSide::Input},
                               {"Output", mr::LayoutSide::Output},
                               {"Shared", mr::LayoutSide::Shared}});

    using Rule = mr::LayoutRule;
    // Each name appears once as the Python string and once as the enumerator, and nothing checks
    // that the two agree, so a slip in one pair would give a rule the wrong name. Transfer is the
    // rule for which LayoutDiagnosis fills its transfer field.
    bind_enum<Rule>(m, "LayoutRule", "The layout rule a graph broke.",
                    {{"SliceEnd", Rule::SliceEnd},
                     {"BindingStart", Rule::BindingStart},
                     {"BindingEnd", Rule::BindingEnd},
                     {"AreaEnd", Rule::AreaEnd},
                     {"DataEnd", Rule::DataEnd},
                     {"CommandPage", Rule::CommandPage},
                     {"SliceStart", Rule::SliceStart},
                     {"StreamPosition", Rule::StreamPosition},
                     {"HostSliceEnd", Rule::HostSliceEnd},
                     {"HostSliceStreamEnd", Rule::HostSliceStreamEnd},
                     {"Tile", Rule::Tile},
                     {"Size", Rule::Size},
                     {"Transfer", Rule::Transfer},
                     {"StreamEnd", Rule::StreamEnd},
                     {"PhaseCount", Rule::PhaseCount}});

    // str() of the checker's enums is the name that a finding prints, e.g. "input-overlap".
    print_like_cpp(bind_enum<mr::CheckRule>(m, "CheckRule", "The placement rule a finding reports.",
                                            {{"InputOverlap", mr::CheckRule::InputOverlap},
                                             {"CommandWord", mr::CheckRule::CommandWord},
                                             {"PacketWords", mr::CheckRule::PacketWords},
                                             {"Program", mr::CheckRule::Program},
                                             {"WindowEnd", mr::CheckRule::WindowEnd},
                                             {"OutputOverlap", mr::CheckRule::OutputOverlap},
                                             {"Placement", mr::CheckRule::Placement},
                                             {"TileAlias", mr::CheckRule::TileAlias}}));

    // print_like_cpp works on the enum that bind_enum returns, so str() of a severity is the C++
    // printed form, as it is for CheckRule.
    print_like_cpp(bind_enum<mr::Severity>(
        m, "Severity", "How bad a finding is.",
        {{"Error", mr::Severity::Error}, {"Warning", mr::Severity::Warning}}));

    // The kind tells which fields of a FindingParty mean something: binding and slice belong to
    // Slice, and transfer belongs to PacketWords.
    print_like_cpp(bind_enum<mr::PartyKind>(m, "PartyKind", "What a finding's bytes clash with.",
                                            {{"Slice", mr::PartyKind::Slice},
                                             {"CommandWord", mr::PartyKind::CommandWord},
                                             {"PacketWords", mr::PartyKind::PacketWords},
                                             {"SendReach", mr::PartyKind::SendReach},
                                             {"ExchangeRule", mr::PartyKind::ExchangeRule},
                                             {"WindowEnd", mr::PartyKind::WindowEnd}}));
}

// Every record that takes .init() can be built from Python; the others come only as results of the
// functions bound below. ProgramPlacement has to be bound here, ahead of bind_runtime_functions,
// which converts default placements as it defines its functions.
void bind_runtime_records(py::module_& m) {
    // One byte count serves both memories. With tile_address 0x100, host_offset 0x2000 and bytes
    // 64, the transfer pairs tile bytes 0x100 to 0x13f with host bytes 0x2000 to 0x203f, and
    // direction says which of the two is written.
    Record<mr::HostTransfer>(m, "HostTransfer",
                             "One movement of bytes between a tile's memory and host memory.")
        .field("direction", &mr::HostTransfer::direction, "Which way it moves bytes.")
        .field("physical_tile", &mr::HostTransfer::physical_tile, "The tile.")
        .field("tile_address", &mr::HostTransfer::tile_address,
               "Address in the tile's memory of the first byte moved.")
        .field("host_offset", &mr::HostTransfer::host_offset,
               "Offset in host memory of the first byte moved.")
        .field("bytes", &mr::HostTransfer::bytes, "Bytes moved.")
        .init()
        .finish(Repr::Printer);

    // The position of a transfer in inputs or outputs is its identity elsewhere: locate_transfer
    // and the diagnoses name it by side and index. Reordering a list would make such indices point
    // at other transfers.
    Record<mr::HostLayout>(m, "HostLayout",
                           "Where a graph's host bindings live and the transfers that move them.")
        .field("inputs", &mr::HostLayout::inputs, "The transfers into the tiles.")
        .field("outputs", &mr::HostLayout::outputs, "The transfers out of the tiles.")
        .field("protocol", &mr::HostLayout::protocol, "Pages, attach order and the host call.")
        .finish(Repr::Printer)
        .def(
            "to_text", [](const mr::HostLayout& layout) { return mr::to_text(layout); },
            "The layout for people: one field per line, each transfer, page, call and slice on a "
            "line of its own, nested lists indented by two spaces; str() is the one-line form.");

    // The range is half-open. With offset 128 and size 20, the binding's bytes are stream[128:148]
    // in Python.
    Record<mr::StreamRange>(m, "StreamRange", "Where one binding's byte image lies in its stream.")
        .field("offset", &mr::StreamRange::offset, "Its first byte in the stream.")
        .field("size", &mr::StreamRange::size, "The binding size.")
        .init()
        .finish(Repr::Printer);

    Record<mr::InitialBuffer>(m, "InitialBuffer",
                              "One block of words present in a tile's memory at the start.")
        .field("tile", &mr::InitialBuffer::tile, "The tile.")
        .field("address", &mr::InitialBuffer::address, "Byte address of the first word.")
        .field("words", &mr::InitialBuffer::words, "The words.")
        .init()
        .finish(Repr::Printer);

    // The numbers in python_order are positions in the field list below: schedule is 0,
    // initial_buffers 1, outputs 2, host_inputs 3 and host_outputs 4. So 3, 4, 0, 1, 2 puts the
    // host bindings first in the constructor. A field inserted in the middle shifts these
    // positions, and the order must be changed with it. required<0> lets every argument be left
    // out.
    Record<mr::ExecutableGraph>(m, "ExecutableGraph", "A compiled graph ready to run.")
        .field("schedule", &mr::ExecutableGraph::schedule, "The compiled schedule.")
        .field("initial_buffers", &mr::ExecutableGraph::initial_buffers,
               "Words present in tile memory at the start.")
        .field("outputs", &mr::ExecutableGraph::outputs, "The graph's outputs.")
        .field("host_inputs", &mr::ExecutableGraph::host_inputs,
               "Bindings whose bytes the host supplies.")
        .field("host_outputs", &mr::ExecutableGraph::host_outputs,
               "Bindings whose bytes the device returns.")
        // A graph is written with its host bindings first: host_inputs, host_outputs, schedule,
        // initial_buffers, outputs.
        .init(required<0>, python_order<3, 4, 0, 1, 2>)
        .finish(Repr::Printer)
        .def_static(
            "from_json",
            [](std::string_view text) {
                // The text is a view of memory that the Python argument keeps alive for this call,
                // so nothing is copied before parsing.
                auto graph = morv_graph_json::read_graph_json(text);
                if (!graph) {
                    // The message is positional and the path goes by keyword, so the Python class
                    // GraphJsonError must keep a parameter named path.
                    raise(py::module_::import("morv._errors")
                              .attr("GraphJsonError")(graph.error().message,
                                                      py::arg("path") = graph.error().path));
                }
                // Moves the graph out of the expected; returning the dereferenced value as it
                // stands would copy the schedule and all the buffers.
                return std::move(*graph);
            },
            "text"_a,
            "Reads a graph description in JSON, the format morv-inspect reads; GraphJsonError "
            "names the path of a bad field.")
        .def("to_json", &morv_graph_json::write_graph_json,
             "The graph as a JSON description that from_json reads back (the host bindings, the "
             "tile count and whether the schedule has phases).");

    // Reached in two ways: diagnose_host_layout returns it as a value, and build_host_layout
    // attaches it to the LayoutError that it raises. The index fields are None when the rule was
    // not broken by one binding or slice.
    Record<mr::LayoutDiagnosis>(m, "LayoutDiagnosis", "Where and why a graph's layout stopped.")
        .computed(
            "error",
            [](const mr::LayoutDiagnosis& diagnosis) {
                // Builds the exception object without raising it, so that reading the attribute
                // does not throw. The diagnosis is left out of this error, since the caller
                // already holds it.
                return LayoutErrorObject{layout_error(diagnosis.error, std::nullopt)};
            },
            "The unraised LayoutError that build_host_layout gives.")
        .field("rule", &mr::LayoutDiagnosis::rule, "The rule broken.")
        .field("side", &mr::LayoutDiagnosis::side, "The side laid out.")
        .field("binding", &mr::LayoutDiagnosis::binding, "The binding's index, if one broke it.")
        .field("binding_name", &mr::LayoutDiagnosis::binding_name, "The binding's name.")
        .field("slice", &mr::LayoutDiagnosis::slice, "The slice's index, if one broke it.")
        .field("region_slice", &mr::LayoutDiagnosis::region_slice, "The slice.")
        .field("value", &mr::LayoutDiagnosis::value, "The value that broke the rule.")
        .field("transfer", &mr::LayoutDiagnosis::transfer, "The transfer refused, for Transfer.")
        .finish(Repr::Fields);

    // The two addresses are fields of each placement and can be changed from Python, while
    // command_tile and command_address are static members that all placements share. With
    // required<0>, ProgramPlacement() gives the C++ defaults, the same values that the functions
    // use when no placement is passed.
    Record<mr::ProgramPlacement>(m, "ProgramPlacement",
                                 "Where a tile's host-exchange programs keep their words.")
        .writable_field("packet_address", &mr::ProgramPlacement::packet_address,
                        "Where every program's packet words begin, on the tile that runs it.")
        .writable_field("zero_read_address", &mr::ProgramPlacement::zero_read_address,
                        "Where the zero-byte read that closes a tile-to-host program points.")
        .init(required<0>)
        .finish(Repr::Printer)
        .def_readonly_static("command_tile", &mr::ProgramPlacement::command_tile,
                             "The tile on which a command read lands the command word.")
        .def_readonly_static("command_address", &mr::ProgramPlacement::command_address,
                             "Where on that tile the command word lands.");

    // Serves both as a refusal's explanation and as a plain description of where a program comes
    // from. In the second case, which locate_transfer gives, error is None.
    Record<mr::ProgramDiagnosis>(m, "ProgramDiagnosis",
                                 "Where a program of a layout comes from and why it was refused.")
        .field("side", &mr::ProgramDiagnosis::side, "The side of its transfer.")
        .field("transfer", &mr::ProgramDiagnosis::transfer, "The transfer's index in its side.")
        .field("host_transfer", &mr::ProgramDiagnosis::host_transfer, "The transfer itself.")
        .field("role", &mr::ProgramDiagnosis::role, "The program's role.")
        .field("binding", &mr::ProgramDiagnosis::binding,
               "The binding whose slice it carries; None for a command read.")
        .field("binding_name", &mr::ProgramDiagnosis::binding_name,
               "The binding's name; empty for a command read.")
        .field("slice", &mr::ProgramDiagnosis::slice, "The slice of that binding.")
        .computed(
            "error",
            [](const mr::ProgramDiagnosis& diagnosis) -> std::optional<LayoutErrorObject> {
                // An empty error is a normal state here and not a failure, so it is turned into
                // None before the dereference below, which would be undefined on an empty
                // optional.
                if (!diagnosis.error) {
                    return std::nullopt;
                }
                return LayoutErrorObject{layout_error(*diagnosis.error, std::nullopt)};
            },
            "The unraised LayoutError that assembling the program gave; None if it assembled.")
        .field("exchange", &mr::ProgramDiagnosis::exchange,
               "The exchange layer's Diagnosis of the refusal, if it has one.")
        .finish(Repr::Fields);

    // The range from begin to end is half-open: 0x40 to 0x60 is 32 bytes, with 0x5f the last of
    // them.
    Record<mr::FindingParty>(m, "FindingParty", "What a finding's bytes clash with.")
        .field("kind", &mr::FindingParty::kind, "What it is.")
        .field("side", &mr::FindingParty::side, "Its side, for a slice or packet words.")
        .field("binding", &mr::FindingParty::binding, "A slice's binding.")
        .field("binding_name", &mr::FindingParty::binding_name, "That binding's name.")
        .field("slice", &mr::FindingParty::slice, "A slice's index in its binding.")
        .field("transfer", &mr::FindingParty::transfer,
               "The transfer whose program's packet words these are.")
        .field("begin", &mr::FindingParty::begin, "Its first byte in the tile's memory.")
        .field("end", &mr::FindingParty::end, "The byte after its last.")
        .finish(Repr::Fields);

    // The fields on this record describe the bytes at fault and other describes what they meet, so
    // a clash of two slices names one here and the second under other. As in FindingParty, end is
    // one past the last byte.
    Record<mr::LayoutFinding>(m, "LayoutFinding",
                              "One reason why a laid-out graph would lose or corrupt bytes, or "
                              "where the device's behaviour is not stated.")
        .field("rule", &mr::LayoutFinding::rule, "The rule.")
        .field("severity", &mr::LayoutFinding::severity, "Error or warning.")
        .field("side", &mr::LayoutFinding::side, "The side of the slice or transfer at fault.")
        .field("binding", &mr::LayoutFinding::binding, "The binding of the slice at fault.")
        .field("binding_name", &mr::LayoutFinding::binding_name, "That binding's name.")
        .field("slice", &mr::LayoutFinding::slice, "The slice at fault.")
        .field("tile", &mr::LayoutFinding::tile, "The tile whose memory holds the bytes.")
        .field("begin", &mr::LayoutFinding::begin, "The first byte at fault.")
        .field("end", &mr::LayoutFinding::end, "The byte after the last at fault.")
        .field("other", &mr::LayoutFinding::other, "What they clash with.")
        .computed(
            "program",
            [](const mr::LayoutFinding& finding) {
                // The pointer is null for findings that have no program behind them. Otherwise the
                // diagnosis is copied, so what Python holds does not depend on the finding staying
                // alive.
                const mr::ProgramDiagnosis* program = finding.program();
                return program != nullptr ? std::optional<mr::ProgramDiagnosis>(*program)
                                          : std::nullopt;
            },
            "For Program: the transfer, the role and the exchange layer's diagnosis; for "
            "Placement, those of the first program it refuses.")
        .finish(Repr::Fields);

    // An empty list and has_errors() being false are different answers: a layout with only
    // warnings has findings and yet no errors.
    Record<mr::LayoutCheck>(m, "LayoutCheck", "Every finding of check_host_layout.")
        .field("findings", &mr::LayoutCheck::findings, "The findings, by tile and address.")
        .finish(Repr::Fields)
        .def("has_errors", &mr::LayoutCheck::has_errors,
             "Whether any finding is an error: the layout would lose or corrupt bytes.");
}

void bind_runtime_functions(py::module_& m) {
    m.def(
        "build_host_layout",
        [](const mr::ExecutableGraph& graph) {
            // Uses the diagnosed form because its error holds the rule, the binding and the slice
            // as well as the plain runtime error.
            auto layout = mr::build_host_layout_diagnosed(graph);
            if (!layout) {
                // The inner error supplies what went wrong, and the whole diagnosis goes along as
                // the second argument, so the Python exception can answer where and why without a
                // second layout run.
                raise(layout_error(layout.error().error, layout.error()));
            }
            return std::move(*layout);
        },
        "graph"_a, "Lays the graph's host bindings out in host pages; LayoutError if it cannot.");
    // Bound straight to the C++ function, with nothing to raise: the refusal that
    // build_host_layout throws comes back here as a value.
    m.def("diagnose_host_layout", &mr::diagnose_host_layout, "graph"_a,
          "Where and why build_host_layout refuses the graph, or None.");
    // All five arguments are required, so a call with only a transfer and a role does not fit this
    // overload, and pybind11 goes on to the one that takes a placement.
    m.def(
        "assemble_host_program",
        [](const mr::HostTransfer& transfer, mr::HostProgramRole role, std::uint32_t packet_address,
           std::uint32_t command_address, std::uint32_t zero_read_address) {
            // The last three arguments are all 32-bit integers, so the compiler would accept them
            // in any order. Keep packet, command and zero-read address in step with the names
            // given below.
            return value_or_raise(mr::assemble_host_program(transfer, role, packet_address,
                                                            command_address, zero_read_address));
        },
        "transfer"_a, "role"_a, "packet_address"_a, "command_address"_a, "zero_read_address"_a,
        "The tile program that plays the role in carrying out the transfer.");
    // Leaving the placement out gives the default one, converted to a Python object once, when
    // this function is defined.
    m.def(
        "assemble_host_program",
        [](const mr::HostTransfer& transfer, mr::HostProgramRole role,
           const mr::ProgramPlacement& placement) {
            return value_or_raise(mr::assemble_host_program(transfer, role, placement));
        },
        "transfer"_a, "role"_a, "placement"_a = mr::ProgramPlacement{},
        "The tile program that plays the role in carrying out the transfer, placed as the "
        "placement says.");
    // overload_cast picks the C++ overload that takes a placement, since the bare name would be
    // ambiguous. Because None also stands for a role that does not fit the direction, None alone
    // does not show that assemble_host_program will accept the call.
    m.def("diagnose_host_program",
          py::overload_cast<const mr::HostTransfer&, mr::HostProgramRole,
                            const mr::ProgramPlacement&>(&mr::diagnose_host_program),
          "transfer"_a, "role"_a, "placement"_a = mr::ProgramPlacement{},
          "Why assemble_host_program refuses the transfer at the placement, or None; None too "
          "for a role that does not fit the direction.");
    // The figure for reserving tile memory: it covers whichever of the transfer's programs is
    // largest. host_packet_size counts the complete program alone and so can be smaller.
    m.def(
        "host_program_area_bytes",
        [](const mr::HostTransfer& transfer) {
            return value_or_raise(mr::host_program_area_bytes(transfer));
        },
        "transfer"_a,
        "The bytes of packet words that the largest of the transfer's programs lays at the "
        "packet address.");
    m.def(
        "host_packet_size",
        [](const mr::HostTransfer& transfer) {
            return value_or_raise(mr::host_packet_size(transfer));
        },
        "transfer"_a, "The bytes of packet words that the transfer's complete program carries.");
    m.def("command_read_transfer", &mr::command_read_transfer, "host_offset"_a,
          "The tile fetching the host's command word from host_offset.");

    // Use these ranges to fill the input stream before write_host_inputs: a binding's bytes go at
    // its offset and take up its size.
    m.def(
        "input_stream_ranges",
        [](const mr::ExecutableGraph& graph) {
            return value_or_raise(mr::input_stream_ranges(graph));
        },
        "graph"_a, "Each host input binding's range in the input stream.");
    m.def(
        "output_stream_ranges",
        [](const mr::ExecutableGraph& graph) {
            return value_or_raise(mr::output_stream_ranges(graph));
        },
        "graph"_a, "Each host output binding's range in the output stream.");
    // The index counts within the list that side selects, so transfer 0 of Input and transfer 0 of
    // Output are different transfers.
    m.def(
        "locate_transfer",
        [](const mr::ExecutableGraph& graph, const mr::HostLayout& layout, mr::LayoutSide side,
           std::size_t transfer) {
            return value_or_raise(mr::locate_transfer(graph, layout, side, transfer));
        },
        "graph"_a, "layout"_a, "side"_a, "transfer"_a,
        "Which binding and slice a transfer of the graph's layout carries, as a ProgramDiagnosis "
        "with no refusal.");
    m.def(
        "check_host_layout",
        [](const mr::ExecutableGraph& graph, const mr::HostLayout& layout,
           const mr::ProgramPlacement& placement) {
            // Findings are returned and not raised: a layout that would corrupt bytes still gives
            // a LayoutCheck, and the caller must ask has_errors(). An exception means that the
            // check itself could not be carried out.
            return value_or_raise(mr::check_host_layout(graph, layout, placement));
        },
        "graph"_a, "layout"_a, "placement"_a = mr::ProgramPlacement{},
        "Every reason for which the graph's layout would lose or corrupt bytes when its programs "
        "run at the placement, and where the device's behaviour is not stated.");

    m.def("host_memory_size", &mr::host_memory_size, "protocol"_a,
          "The bytes of host memory that the protocol's pages cover.");
    m.def(
        "input_stream_size",
        [](const morv_package::HostExchange& protocol) {
            // The calls that work on a protocol turn their errors into exceptions through
            // host_memory_value_or_raise, where those on graphs and transfers use value_or_raise.
            // A new protocol function should stay with its group.
            return host_memory_value_or_raise(mr::input_stream_size(protocol));
        },
        "protocol"_a, "The length of the host call's input stream.");
    m.def(
        "output_stream_size",
        [](const morv_package::HostExchange& protocol) {
            return host_memory_value_or_raise(mr::output_stream_size(protocol));
        },
        "protocol"_a, "The length of the host call's output stream.");

    m.def(
        "write_host_inputs",
        [](const morv_package::HostExchange& protocol, const ReadableBuffer& input_stream,
           std::uint32_t command_word, const WriteableBuffer& host_memory) {
            // Only reading is asked for here, so an immutable bytes object will do as the input
            // stream.
            const HeldBuffer input(input_stream.object, false);
            // Host memory is the destination and must be writable. If it is bytes, the constructor
            // throws here, the hold on the input is released on the way out and nothing has been
            // written.
            const HeldBuffer memory(host_memory.object, true);
            std::expected<void, mr::Error> written;
            {
                // The same pattern as in read_host_outputs_into: both holds and the result live
                // outside this block, and no Python object is touched within it. Other threads can
                // run meanwhile and must leave both buffers alone.
                const py::gil_scoped_release unlocked;
                written =
                    mr::write_host_inputs(protocol, input.bytes(), command_word, memory.bytes());
            }
            // Raises only if the write failed; on success there is no value to pass on and Python
            // gets None.
            host_memory_value_or_raise(written);
        },
        "protocol"_a, "input_stream"_a, "command_word"_a, "host_memory"_a,
        "Writes the input stream (any contiguous buffer) and the command word into host memory "
        "(any writable contiguous buffer).");
    // Two overloads, so that the stub says what comes back: a new bytearray, or the buffer given.
    m.def(
        "read_host_outputs",
        [](const morv_package::HostExchange& protocol, const ReadableBuffer& host_memory,
           const py::none& /*output_stream*/) -> Typed<"bytearray"> {
            // The protocol's size is asked for first, and its own error is raised before any
            // narrowing. CPython takes lengths as a signed Py_ssize_t, so on a 64-bit platform a
            // size of 2^63 does not fit and leaves the result empty.
            const auto size = morv_exchange::checked_narrow<Py_ssize_t>(
                host_memory_value_or_raise(mr::output_stream_size(protocol)));
            if (!size) {
                // pybind11 turns std::bad_alloc into MemoryError, which is what Python raises for
                // a bytearray too large to create.
                throw std::bad_alloc();
            }
            // A null source makes CPython allocate the bytes without setting them, so the contents
            // mean nothing until the read below has filled them. The call returns a new reference,
            // and reinterpret_steal takes it over; borrowing it would leak the bytearray.
            auto output_stream =
                py::reinterpret_steal<py::object>(PyByteArray_FromStringAndSize(nullptr, *size));
            // A null result means that the allocation failed with a Python exception already set,
            // and that exception must go out before the object is used.
            if (!output_stream) {
                throw py::error_already_set();
            }
            // The helper has released its hold by the time it returns, so the caller gets a
            // bytearray that can be resized. If the read fails, the exception leaves from here and
            // the half-made bytearray is freed.
            read_host_outputs_into(protocol, host_memory, output_stream);
            return {std::move(output_stream)};
        },
        "protocol"_a, "host_memory"_a, "output_stream"_a = py::none(),
        "Reads the output stream out of host memory into a new bytearray and returns it.");
    // Reached when an output_stream other than None is given: the overload above accepts only None
    // there, whether passed or left out.
    m.def(
        "read_host_outputs",
        [](const morv_package::HostExchange& protocol, const ReadableBuffer& host_memory,
           FilledBuffer output_stream) {
            read_host_outputs_into(protocol, host_memory, output_stream.object);
            // Returns the object that was passed in and not a copy, so in Python the result is
            // output_stream itself.
            return output_stream;
        },
        "protocol"_a, "host_memory"_a, "output_stream"_a,
        "Reads the output stream out of host memory into output_stream (any writable contiguous "
        "buffer) and returns it.");

    // Converted once at import like the model's constants: Python code can read them to choose
    // addresses, but assigning to them does not alter what the runtime uses.
    m.attr("HOST_DATA_START") = mr::HOST_DATA_START;
    m.attr("HOST_BINDING_ALIGNMENT") = mr::HOST_BINDING_ALIGNMENT;
    m.attr("HOST_STARTUP_MARK") = mr::HOST_STARTUP_MARK;
    m.attr("COMMAND_WORD_ADDRESS") = mr::COMMAND_WORD_ADDRESS;
    m.attr("COMMAND_WORD_BYTES") = mr::COMMAND_WORD_BYTES;
    m.attr("MEASURE_PACKET_ADDRESS") = mr::MEASURE_PACKET_ADDRESS;
    m.attr("MEASURE_COMMAND_ADDRESS") = mr::MEASURE_COMMAND_ADDRESS;
    m.attr("MEASURE_ZERO_READ_ADDRESS") = mr::MEASURE_ZERO_READ_ADDRESS;
}

} // namespace

// The three steps must stay in this order, since the functions' default placements need
// ProgramPlacement registered. The whole must also run before bind_model, which reads LayoutSide
// from the module and has default placements of its own.
void bind_runtime(py::module_& m) {
    bind_runtime_enums(m);
    bind_runtime_records(m);
    bind_runtime_functions(m);
}

} // namespace morv_python
