#include "host_layout.hpp"
#include "printing.hpp"

#include <morv/runtime/host_transfer_kinds.hpp>

#include <ostream>
#include <utility>

namespace morv_runtime {

using morv_printing::as_decimal;
using morv_printing::as_hex;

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
               << as_hex(transfer.tile_address) << ", host_offset "
               << as_decimal(transfer.host_offset) << ", bytes " << as_decimal(transfer.bytes)
               << '}';
}

} // namespace morv_runtime
