#include <morv/compiler/ids.hpp>
#include <morv/compiler/schedule.hpp>

#include <ios>
#include <ostream>
#include <variant>
#include <vector>

namespace morv_compiler {
namespace {

// Writes `[a, b, ...]` with each element's own printer.
template <typename T>
void write_list(std::ostream& out, const std::vector<T>& items) {
    out << '[';
    const char* separator = "";
    for (const T& item : items) {
        out << separator << item;
        separator = ", ";
    }
    out << ']';
}

template <typename... Alternatives>
void write_variant(std::ostream& out, const std::variant<Alternatives...>& value) {
    std::visit([&out](const auto& alternative) { out << alternative; }, value);
}

// Writes an address in hexadecimal, leaving the stream's flags as they were.
void write_address(std::ostream& out, std::uint32_t address) {
    const std::ios_base::fmtflags flags = out.flags();
    out << "0x" << std::hex << address;
    out.flags(flags);
}

} // namespace

std::ostream& operator<<(std::ostream& out, TensorId id) {
    return out << "TensorId(" << id.value << ')';
}

std::ostream& operator<<(std::ostream& out, OpId id) {
    return out << "OpId(" << id.value << ')';
}

std::ostream& operator<<(std::ostream& out, Sharding sharding) {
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
    return out << "Sharding(" << static_cast<unsigned>(sharding) << ')';
}

std::ostream& operator<<(std::ostream& out, const Layout& layout) {
    out << "Layout{tensor " << layout.tensor << ", tiles ";
    write_list(out, layout.tiles);
    return out << ", sharding " << layout.sharding << ", alignment " << layout.alignment << '}';
}

std::ostream& operator<<(std::ostream& out, const Transfer& transfer) {
    return out << "Transfer{source_tile " << transfer.source_tile << ", destination_tile "
               << transfer.destination_tile << ", tensor " << transfer.tensor << ", bytes "
               << transfer.bytes << '}';
}

std::ostream& operator<<(std::ostream& out, const SpecializationKey& key) {
    out << "SpecializationKey{operation \"" << key.operation << "\", shape ";
    write_list(out, key.shape);
    return out << ", worker_count " << static_cast<unsigned>(key.worker_count) << ", role \""
               << key.role << "\", alignment " << key.alignment << '}';
}

std::ostream& operator<<(std::ostream& out, const KernelCommand& command) {
    out << "KernelCommand{tile " << command.tile << ", output " << command.output << ", inputs ";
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

std::ostream& operator<<(std::ostream& out, Home /*home*/) {
    return out << "Home";
}

std::ostream& operator<<(std::ostream& out, ExchangeStaging kind) {
    return out << "ExchangeStaging{phase " << kind.phase << '}';
}

std::ostream& operator<<(std::ostream& out, const Allocation& allocation) {
    out << "Allocation{tensor " << allocation.tensor << ", tile " << allocation.tile
        << ", address ";
    write_address(out, allocation.address);
    out << ", size " << allocation.size << ", live_from " << allocation.live_from << ", live_until "
        << allocation.live_until << ", kind ";
    write_variant(out, allocation.kind);
    return out << '}';
}

std::ostream& operator<<(std::ostream& out, const Schedule& schedule) {
    out << "Schedule{layouts ";
    write_list(out, schedule.layouts);
    out << ", phases [";
    const char* separator = "";
    for (const Phase& phase : schedule.phases) {
        out << separator;
        write_variant(out, phase);
        separator = ", ";
    }
    out << "], allocations ";
    write_list(out, schedule.allocations);
    out << ", tile_count " << schedule.tile_count << ", peak_sram {";
    separator = "";
    for (const auto& [tile, bytes] : schedule.peak_sram) {
        out << separator << tile << ": " << bytes;
        separator = ", ";
    }
    return out << "}}";
}

} // namespace morv_compiler
