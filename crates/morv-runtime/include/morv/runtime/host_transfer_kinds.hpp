#pragma once

#include <cstdint>
#include <iosfwd>

namespace morv_runtime {

// Which way a host transfer moves bytes.
enum class HostDirection : std::uint8_t {
    // The tile reads the host's 4-byte command word from the command page.
    CommandRead = 0,
    // Host memory into tile memory.
    ToTile = 1,
    // Tile memory into host memory.
    ToHost = 2,
};

// The part that one assembled tile program plays in carrying out a host transfer.
enum class HostProgramRole : std::uint8_t {
    Complete = 0,
    Coordinator = 1,
    Source = 2,
};

std::ostream& operator<<(std::ostream& out, HostDirection direction);
std::ostream& operator<<(std::ostream& out, HostProgramRole role);

} // namespace morv_runtime
