// SPDX-License-Identifier: Apache-2.0
#include "bindings.hpp"
#include "enums.hpp"
#include "record.hpp"

#include <morv/compiler/ids.hpp>
#include <morv/compiler/schedule.hpp>

namespace morv_python {

namespace mc = morv_compiler;

// Registers the compiler's types on the module, building blocks first: the ids precede the records
// that refer to them, and Schedule comes last. Keep that order when adding a type, because
// pybind11 writes a signature when a function is defined and can show the Python name only of
// types it already knows.
void bind_compiler(py::module_& m) {
    // The values are listed by hand, so a new enumerator stays invisible to Python until it is
    // added here.
    bind_enum<mc::Sharding>(m, "Sharding", "How a tensor is divided among the tiles of its layout.",
                            {{"Replicated", mc::Sharding::Replicated},
                             {"Rows", mc::Sharding::Rows},
                             {"Columns", mc::Sharding::Columns},
                             {"Heads", mc::Sharding::Heads}});

    // Tensor and operation ids both wrap a single value but are registered as separate classes, so
    // Python code can tell them apart by type. These two use Repr::Fields, whereas the other
    // records use Repr::Printer.
    Record<mc::TensorId>(m, "TensorId", "Identifies a tensor of the compiled graph.")
        .field("value", &mc::TensorId::value, "The number.")
        .init()
        .finish(Repr::Fields);

    Record<mc::OpId>(m, "OpId", "Identifies an operation of the compiled graph.")
        .field("value", &mc::OpId::value, "The number.")
        .init()
        .finish(Repr::Fields);

    // Each field pairs the Python name with a member pointer. Renaming the C++ member breaks the
    // build here, while changing the string breaks only the Python code that uses it.
    Record<mc::Layout>(m, "Layout", "The placement of one tensor on tiles.")
        .field("tensor", &mc::Layout::tensor, "The tensor placed.")
        .field("tiles", &mc::Layout::tiles, "The tiles that hold it.")
        .field("sharding", &mc::Layout::sharding, "How it is divided.")
        .field("alignment", &mc::Layout::alignment, "Byte alignment of its storage.")
        .init()
        .finish(Repr::Printer);

    Record<mc::Transfer>(m, "Transfer", "One movement of tensor data between two tiles.")
        .field("source_tile", &mc::Transfer::source_tile, "The sending tile.")
        .field("destination_tile", &mc::Transfer::destination_tile, "The receiving tile.")
        .field("tensor", &mc::Transfer::tensor, "The tensor moved.")
        .field("bytes", &mc::Transfer::bytes, "Bytes moved.")
        .init()
        .finish(Repr::Printer);

    Record<mc::SpecializationKey>(m, "SpecializationKey",
                                  "The key that selects a specialised kernel.")
        .field("operation", &mc::SpecializationKey::operation, "The operation's name.")
        .field("shape", &mc::SpecializationKey::shape, "The shape it is specialised for.")
        .field("worker_count", &mc::SpecializationKey::worker_count, "Workers per tile.")
        .field("role", &mc::SpecializationKey::role, "The kernel's role.")
        .field("alignment", &mc::SpecializationKey::alignment, "Byte alignment.")
        .init()
        .finish(Repr::Printer);

    // The specialization is a nested SpecializationKey, registered just above.
    Record<mc::KernelCommand>(m, "KernelCommand", "The work of one tile in a compute phase.")
        .field("tile", &mc::KernelCommand::tile, "The tile that runs it.")
        .field("output", &mc::KernelCommand::output, "The tensor it writes.")
        .field("inputs", &mc::KernelCommand::inputs, "The tensors it reads.")
        .field("specialization", &mc::KernelCommand::specialization, "The kernel's key.")
        .init()
        .finish(Repr::Printer);

    // Exchange, Compute and Schedule are the records that pass an argument to init: 0 here and for
    // Schedule, 1 for Compute.
    Record<mc::Exchange>(m, "Exchange", "A phase that moves tensor data between tiles.")
        .field("transfers", &mc::Exchange::transfers, "The movements of the phase.")
        .init(required<0>)
        .finish(Repr::Printer);

    Record<mc::Compute>(m, "Compute", "A phase that runs one operation as kernel commands.")
        .field("op", &mc::Compute::op, "The operation run.")
        .field("commands", &mc::Compute::commands, "The work of each tile.")
        .init(required<1>)
        .finish(Repr::Printer);

    // Home has no fields, so its type is all it tells.
    Record<mc::Home>(m, "Home", "An allocation that is the tensor's own storage.")
        .init()
        .finish(Repr::Printer);

    Record<mc::ExchangeStaging>(m, "ExchangeStaging",
                                "An allocation that stages data for one exchange phase.")
        .field("phase", &mc::ExchangeStaging::phase, "The exchange phase's number.")
        .init()
        .finish(Repr::Printer);

    // The kind is told apart by its class: only an ExchangeStaging has a phase to read, so Python
    // code has to check the type before asking for it.
    Record<mc::Allocation>(m, "Allocation", "One region of tile memory assigned to a tensor.")
        .field("tensor", &mc::Allocation::tensor, "The tensor stored.")
        .field("tile", &mc::Allocation::tile, "The tile whose memory holds it.")
        .field("address", &mc::Allocation::address, "The region's first byte.")
        .field("size", &mc::Allocation::size, "Bytes in the region.")
        .field("live_from", &mc::Allocation::live_from, "When the region comes into use.")
        .field("live_until", &mc::Allocation::live_until, "When it goes out of use.")
        .field("kind", &mc::Allocation::kind, "Why it exists: Home or ExchangeStaging.")
        .init()
        .finish(Repr::Printer);

    // The list of phases mixes two record types, so code that walks it must look at the class of
    // each entry: Exchange has transfers, Compute an operation and its commands.
    Record<mc::Schedule>(m, "Schedule", "The whole compiled schedule of a graph.")
        .field("layouts", &mc::Schedule::layouts, "Where each tensor is placed.")
        .field("phases", &mc::Schedule::phases, "The steps, Exchange or Compute, in order.")
        .field("allocations", &mc::Schedule::allocations, "The regions of tile memory.")
        .field("tile_count", &mc::Schedule::tile_count, "Tiles the graph runs on.")
        .field("peak_sram", &mc::Schedule::peak_sram, "Peak tile memory use by tile.")
        .init(required<0>)
        .finish(Repr::Printer);
}

} // namespace morv_python
