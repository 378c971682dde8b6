#include "printing.hpp"

#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_memory.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <ostream>
#include <utility>

namespace morv_runtime {

using morv_printing::as_decimal;
using morv_printing::as_hex;
using morv_printing::write_list;
using morv_printing::write_word_list;

std::ostream& operator<<(std::ostream& out, HostDirection direction) {
    switch (direction) {
    case HostDirection::CommandRead:
        return out << "CommandRead";
    case HostDirection::ToTile:
        return out << "ToTile";
    case HostDirection::ToHost:
        return out << "ToHost";
    }
    // A byte that names no enumerator: show the byte.
    return out << "HostDirection(" << as_decimal(std::to_underlying(direction)) << ')';
}

std::ostream& operator<<(std::ostream& out, HostProgramRole role) {
    switch (role) {
    case HostProgramRole::Complete:
        return out << "Complete";
    case HostProgramRole::Coordinator:
        return out << "Coordinator";
    case HostProgramRole::Source:
        return out << "Source";
    }
    // A byte that names no enumerator: show the byte.
    return out << "HostProgramRole(" << as_decimal(std::to_underlying(role)) << ')';
}

std::ostream& operator<<(std::ostream& out, const HostTransfer& transfer) {
    return out << "HostTransfer{" << transfer.direction << ", tile "
               << as_decimal(transfer.physical_tile) << ", tile_address "
               << as_hex(transfer.tile_address) << ", host_offset " << as_hex(transfer.host_offset)
               << ", bytes " << as_decimal(transfer.bytes) << '}';
}

std::ostream& operator<<(std::ostream& out, const HostLayout& layout) {
    out << "HostLayout{inputs ";
    write_list(out, layout.inputs);
    out << ", outputs ";
    write_list(out, layout.outputs);
    return out << ", protocol " << layout.protocol << '}';
}

std::ostream& operator<<(std::ostream& out, const StreamRange& range) {
    return out << "StreamRange{offset " << as_hex(range.offset) << ", size "
               << as_decimal(range.size) << '}';
}

std::ostream& operator<<(std::ostream& out, const InitialBuffer& buffer) {
    out << "InitialBuffer{tile " << as_decimal(buffer.tile) << ", address "
        << as_hex(buffer.address) << ", words ";
    write_word_list(out, buffer.words);
    return out << '}';
}

std::ostream& operator<<(std::ostream& out, const ExecutableGraph& graph) {
    out << "ExecutableGraph{schedule " << graph.schedule << ", initial_buffers ";
    write_list(out, graph.initial_buffers);
    out << ", outputs ";
    write_list(out, graph.outputs);
    out << ", host_inputs ";
    write_list(out, graph.host_inputs);
    out << ", host_outputs ";
    write_list(out, graph.host_outputs);
    return out << '}';
}

} // namespace morv_runtime
