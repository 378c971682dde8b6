// SPDX-License-Identifier: Apache-2.0
#include "printing.hpp"

#include <morv/compiler/ids.hpp>
#include <morv/compiler/schedule.hpp>

#include <ostream>
#include <utility>
#include <variant>

namespace morv_compiler {

using morv_printing::as_decimal;
using morv_printing::as_hex;
using morv_printing::write_list;

namespace {

// Writes the compiler's ids, layouts, phases, allocations and whole schedules as one-line text. A
// struct's printer writes the type name and labelled fields, and nested values go through their
// own operators, so changing how TensorId prints changes the text of the layouts, transfers and
// schedules that contain one. Numbers pass through as_decimal or as_hex instead of going to the
// stream directly. For variants, write_variant streams the active alternative with no sign of the
// variant around it; an alternative that lacks a stream operator fails to compile there.
template <typename... Alternatives>
void write_variant(std::ostream& out, const std::variant<Alternatives...>& value) {
    std::visit([&out](const auto& alternative) { out << alternative; }, value);
}

} // namespace

std::ostream& operator<<(std::ostream& out, TensorId id) {
    return out << "TensorId(" << as_decimal(id.value) << ')';
}

std::ostream& operator<<(std::ostream& out, OpId id) {
    return out << "OpId(" << as_decimal(id.value) << ')';
}

std::ostream& operator<<(std::ostream& out, Sharding sharding) {
    // With no default case, a compiler can warn when a new enumerator has no name here; until it
    // gets one, its value falls through to the numeric form below.
    switch (sharding) {
    case Sharding::Replicated:
        return out << "Replicated";
    case Sharding::Rows:
        return out << "Rows";
    case Sharding::Columns:
        return out << "Columns";
    case Sharding::Heads:
        return out << "Heads";
    }
    // A byte that names no enumerator: show the byte.
    return out << "Sharding(" << as_decimal(std::to_underlying(sharding)) << ')';
}

std::ostream& operator<<(std::ostream& out, const Layout& layout) {
    out << "Layout{tensor " << layout.tensor << ", tiles ";
    write_list(out, layout.tiles);
    return out << ", sharding " << layout.sharding << ", alignment " << as_decimal(layout.alignment)
               << '}';
}

std::ostream& operator<<(std::ostream& out, const Transfer& transfer) {
    return out << "Transfer{source_tile " << as_decimal(transfer.source_tile)
               << ", destination_tile " << as_decimal(transfer.destination_tile) << ", tensor "
               << transfer.tensor << ", bytes " << as_decimal(transfer.bytes) << '}';
}

std::ostream& operator<<(std::ostream& out, const SpecializationKey& key) {
    out << "SpecializationKey{operation \"" << key.operation << "\", shape ";
    write_list(out, key.shape);
    return out << ", worker_count " << as_decimal(key.worker_count) << ", role \"" << key.role
               << "\", alignment " << as_decimal(key.alignment) << '}';
}

std::ostream& operator<<(std::ostream& out, const KernelCommand& command) {
    out << "KernelCommand{tile " << as_decimal(command.tile) << ", output " << command.output
        << ", inputs ";
    write_list(out, command.inputs);
    return out << ", specialization " << command.specialization << '}';
}

std::ostream& operator<<(std::ostream& out, const Exchange& phase) {
    out << "Exchange{transfers ";
    write_list(out, phase.transfers);
    return out << '}';
}

std::ostream& operator<<(std::ostream& out, const Compute& phase) {
    out << "Compute{op " << phase.op << ", commands ";
    write_list(out, phase.commands);
    return out << '}';
}

// Home has no fields to show, so the bare name stands without braces and the parameter stays
// unnamed.
std::ostream& operator<<(std::ostream& out, Home /*kind*/) {
    return out << "Home";
}

std::ostream& operator<<(std::ostream& out, ExchangeStaging kind) {
    return out << "ExchangeStaging{phase " << as_decimal(kind.phase) << '}';
}

std::ostream& operator<<(std::ostream& out, const Allocation& allocation) {
    // The address alone is in hex; its neighbours are decimal, so address 0x400A0 and size 64 can
    // stand side by side.
    out << "Allocation{tensor " << allocation.tensor << ", tile " << as_decimal(allocation.tile)
        << ", address " << as_hex(allocation.address) << ", size " << as_decimal(allocation.size)
        << ", live_from " << as_decimal(allocation.live_from) << ", live_until "
        << as_decimal(allocation.live_until) << ", kind ";
    // std::variant has no stream operator of its own, so the kind is unwrapped first and reads
    // "kind Home" or "kind ExchangeStaging{phase 15}".
    write_variant(out, allocation.kind);
    return out << '}';
}

std::ostream& operator<<(std::ostream& out, const Schedule& schedule) {
    out << "Schedule{layouts ";
    write_list(out, schedule.layouts);
    out << ", phases [";
    const char* separator = "";
    // The separator is empty before the first phase and ", " afterwards, so no phases give "[]"
    // and two phases get one comma.
    for (const Phase& phase : schedule.phases) {
        out << separator;
        write_variant(out, phase);
        separator = ", ";
    }
    out << "], allocations ";
    write_list(out, schedule.allocations);
    out << ", tile_count " << as_decimal(schedule.tile_count) << ", peak_sram {";
    // Reset for the second list; otherwise, after a schedule with phases, the first peak_sram
    // entry would follow a stray ", ".
    separator = "";
    for (const auto& [tile, bytes] : schedule.peak_sram) {
        out << separator << as_decimal(tile) << ": " << as_decimal(bytes);
        separator = ", ";
    }
    // The first brace closes peak_sram, the second closes Schedule.
    return out << "}}";
}

} // namespace morv_compiler
