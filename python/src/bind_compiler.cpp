// SPDX-License-Identifier: Apache-2.0
#include "bindings.hpp"
#include "record.hpp"

#include <morv/compiler/ids.hpp>
#include <morv/compiler/schedule.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace morv_python {

using namespace pybind11::literals;
namespace mc = morv_compiler;

void bind_compiler(py::module_& m) {
    py::enum_<mc::Sharding>(m, "Sharding", "How a tensor is divided among the tiles of its layout.")
        .value("Replicated", mc::Sharding::Replicated)
        .value("Rows", mc::Sharding::Rows)
        .value("Columns", mc::Sharding::Columns)
        .value("Heads", mc::Sharding::Heads);

    Record<mc::TensorId>(m, "TensorId", "Identifies a tensor of the compiled graph.")
        .init([](std::uint64_t value) { return mc::TensorId{value}; }, "value"_a)
        .field("value", &mc::TensorId::value, "The number.")
        .finish(Repr::Fields);

    Record<mc::OpId>(m, "OpId", "Identifies an operation of the compiled graph.")
        .init([](std::uint64_t value) { return mc::OpId{value}; }, "value"_a)
        .field("value", &mc::OpId::value, "The number.")
        .finish(Repr::Fields);

    Record<mc::Layout>(m, "Layout", "The placement of one tensor on tiles.")
        .init(
            [](mc::TensorId tensor, std::vector<std::uint16_t> tiles, mc::Sharding sharding,
               std::uint32_t alignment) {
                return mc::Layout{tensor, std::move(tiles), sharding, alignment};
            },
            "tensor"_a, "tiles"_a, "sharding"_a, "alignment"_a)
        .field("tensor", &mc::Layout::tensor, "The tensor placed.")
        .field("tiles", &mc::Layout::tiles, "The tiles that hold it.")
        .field("sharding", &mc::Layout::sharding, "How it is divided.")
        .field("alignment", &mc::Layout::alignment, "Byte alignment of its storage.")
        .finish(Repr::Printer);

    Record<mc::Transfer>(m, "Transfer", "One movement of tensor data between two tiles.")
        .init(
            [](std::uint16_t source_tile, std::uint16_t destination_tile, mc::TensorId tensor,
               std::uint32_t bytes) {
                return mc::Transfer{source_tile, destination_tile, tensor, bytes};
            },
            "source_tile"_a, "destination_tile"_a, "tensor"_a, "bytes"_a)
        .field("source_tile", &mc::Transfer::source_tile, "The sending tile.")
        .field("destination_tile", &mc::Transfer::destination_tile, "The receiving tile.")
        .field("tensor", &mc::Transfer::tensor, "The tensor moved.")
        .field("bytes", &mc::Transfer::bytes, "Bytes moved.")
        .finish(Repr::Printer);

    Record<mc::SpecializationKey>(m, "SpecializationKey",
                                  "The key that selects a specialised kernel.")
        .init(
            [](std::string operation, std::vector<std::uint64_t> shape, std::uint8_t worker_count,
               std::string role, std::uint32_t alignment) {
                return mc::SpecializationKey{std::move(operation), std::move(shape), worker_count,
                                             std::move(role), alignment};
            },
            "operation"_a, "shape"_a, "worker_count"_a, "role"_a, "alignment"_a)
        .field("operation", &mc::SpecializationKey::operation, "The operation's name.")
        .field("shape", &mc::SpecializationKey::shape, "The shape it is specialised for.")
        .field("worker_count", &mc::SpecializationKey::worker_count, "Workers per tile.")
        .field("role", &mc::SpecializationKey::role, "The kernel's role.")
        .field("alignment", &mc::SpecializationKey::alignment, "Byte alignment.")
        .finish(Repr::Printer);

    Record<mc::KernelCommand>(m, "KernelCommand", "The work of one tile in a compute phase.")
        .init(
            [](std::uint16_t tile, mc::TensorId output, std::vector<mc::TensorId> inputs,
               mc::SpecializationKey specialization) {
                return mc::KernelCommand{tile, output, std::move(inputs),
                                         std::move(specialization)};
            },
            "tile"_a, "output"_a, "inputs"_a, "specialization"_a)
        .field("tile", &mc::KernelCommand::tile, "The tile that runs it.")
        .field("output", &mc::KernelCommand::output, "The tensor it writes.")
        .field("inputs", &mc::KernelCommand::inputs, "The tensors it reads.")
        .field("specialization", &mc::KernelCommand::specialization, "The kernel's key.")
        .finish(Repr::Printer);

    Record<mc::Exchange>(m, "Exchange", "A phase that moves tensor data between tiles.")
        .init(
            [](std::vector<mc::Transfer> transfers) { return mc::Exchange{std::move(transfers)}; },
            "transfers"_a = std::vector<mc::Transfer>{})
        .field("transfers", &mc::Exchange::transfers, "The movements of the phase.")
        .finish(Repr::Printer);

    Record<mc::Compute>(m, "Compute", "A phase that runs one operation as kernel commands.")
        .init(
            [](mc::OpId op, std::vector<mc::KernelCommand> commands) {
                return mc::Compute{op, std::move(commands)};
            },
            "op"_a, "commands"_a = std::vector<mc::KernelCommand>{})
        .field("op", &mc::Compute::op, "The operation run.")
        .field("commands", &mc::Compute::commands, "The work of each tile.")
        .finish(Repr::Printer);

    Record<mc::Home>(m, "Home", "An allocation that is the tensor's own storage.")
        .init([] { return mc::Home{}; })
        .finish(Repr::Printer);

    Record<mc::ExchangeStaging>(m, "ExchangeStaging",
                                "An allocation that stages data for one exchange phase.")
        .init([](std::uint64_t phase) { return mc::ExchangeStaging{phase}; }, "phase"_a)
        .field("phase", &mc::ExchangeStaging::phase, "The exchange phase's number.")
        .finish(Repr::Printer);

    Record<mc::Allocation>(m, "Allocation", "One region of tile memory assigned to a tensor.")
        .init(
            [](mc::TensorId tensor, std::uint16_t tile, std::uint32_t address, std::uint32_t size,
               std::uint64_t live_from, std::uint64_t live_until, mc::AllocationKind kind) {
                return mc::Allocation{tensor, tile, address, size, live_from, live_until, kind};
            },
            "tensor"_a, "tile"_a, "address"_a, "size"_a, "live_from"_a, "live_until"_a, "kind"_a)
        .field("tensor", &mc::Allocation::tensor, "The tensor stored.")
        .field("tile", &mc::Allocation::tile, "The tile whose memory holds it.")
        .field("address", &mc::Allocation::address, "The region's first byte.")
        .field("size", &mc::Allocation::size, "Bytes in the region.")
        .field("live_from", &mc::Allocation::live_from, "When the region comes into use.")
        .field("live_until", &mc::Allocation::live_until, "When it goes out of use.")
        .field("kind", &mc::Allocation::kind, "Why it exists: Home or ExchangeStaging.")
        .finish(Repr::Printer);

    Record<mc::Schedule>(m, "Schedule", "The whole compiled schedule of a graph.")
        .init(
            [](std::vector<mc::Layout> layouts, std::vector<mc::Phase> phases,
               std::vector<mc::Allocation> allocations, std::uint16_t tile_count,
               std::map<std::uint16_t, std::uint32_t> peak_sram) {
                return mc::Schedule{std::move(layouts), std::move(phases), std::move(allocations),
                                    tile_count, std::move(peak_sram)};
            },
            "layouts"_a = std::vector<mc::Layout>{}, "phases"_a = std::vector<mc::Phase>{},
            "allocations"_a = std::vector<mc::Allocation>{}, "tile_count"_a = 0,
            "peak_sram"_a = std::map<std::uint16_t, std::uint32_t>{})
        .field("layouts", &mc::Schedule::layouts, "Where each tensor is placed.")
        .field("phases", &mc::Schedule::phases, "The steps, Exchange or Compute, in order.")
        .field("allocations", &mc::Schedule::allocations, "The regions of tile memory.")
        .field("tile_count", &mc::Schedule::tile_count, "Tiles the graph runs on.")
        .field("peak_sram", &mc::Schedule::peak_sram, "Peak tile memory use by tile.")
        .finish(Repr::Printer);
}

} // namespace morv_python
