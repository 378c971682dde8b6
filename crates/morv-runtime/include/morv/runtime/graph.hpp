#pragma once

#include <morv/compiler/schedule.hpp>
#include <morv/package/binding.hpp>

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace morv_runtime {

// One block of words to be present in one tile's memory when the graph starts.
struct InitialBuffer {
    std::uint16_t tile;
    // Byte address of the first word.
    std::uint32_t address;
    std::vector<std::uint32_t> words;

    friend bool operator==(const InitialBuffer&, const InitialBuffer&) = default;
};

std::ostream& operator<<(std::ostream& out, const InitialBuffer& buffer);

// A compiled graph ready to run. Laying out its host exchange reads only the host bindings'
// slices and whether the schedule has phases; the other fields are carried for other users.
struct ExecutableGraph {
    morv_compiler::Schedule schedule;
    std::vector<InitialBuffer> initial_buffers;
    std::vector<morv_package::Binding> outputs;
    // Bindings whose bytes the host supplies to the device.
    std::vector<morv_package::Binding> host_inputs;
    // Bindings whose bytes the device returns to the host.
    std::vector<morv_package::Binding> host_outputs;

    friend bool operator==(const ExecutableGraph&, const ExecutableGraph&) = default;
};

std::ostream& operator<<(std::ostream& out, const ExecutableGraph& graph);

} // namespace morv_runtime
