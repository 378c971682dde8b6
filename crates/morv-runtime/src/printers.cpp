#include "host_layout.hpp"

#include <morv/runtime/host_transfer_kinds.hpp>

#include <ios>
#include <ostream>

namespace morv_runtime {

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
    return out << "HostDirection(" << static_cast<unsigned>(direction) << ')';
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
    return out << "HostProgramRole(" << static_cast<unsigned>(role) << ')';
}

std::ostream& operator<<(std::ostream& out, const HostTransfer& transfer) {
    const std::ios_base::fmtflags flags = out.flags();
    out << "HostTransfer{" << transfer.direction << ", tile " << std::dec << transfer.physical_tile
        << ", tile_address 0x" << std::hex << transfer.tile_address << std::dec << ", host_offset "
        << transfer.host_offset << ", bytes " << transfer.bytes << '}';
    out.flags(flags);
    return out;
}

} // namespace morv_runtime
