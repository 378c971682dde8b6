// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// The executable graph record: a compiled graph ready to run, with its host bindings.

#include <morv/compiler/schedule.hpp>
#include <morv/package/binding.hpp>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace morv_runtime {

/// One block of words to be present in one tile's memory when the graph starts.
struct InitialBuffer {
    /// The tile whose memory holds the words.
    std::uint16_t tile;
    /// Byte address of the first word.
    std::uint32_t address;
    /// The words, from `address` up.
    std::vector<std::uint32_t> words;

    /// Equal when every field is equal.
    friend bool operator==(const InitialBuffer&, const InitialBuffer&) = default;
};

/// Debug form, e.g. `InitialBuffer{tile 7, address 0x50040, words [0x4180000F, 0x0000000C]}`.
std::ostream& operator<<(std::ostream& out, const InitialBuffer& buffer);

/// The buffer for people: `InitialBuffer{` and `}` around one field per line, the words on one
/// line as the one-line printer writes them. Every line ends with a newline.
[[nodiscard]] std::string to_text(const InitialBuffer& buffer);

/// A compiled graph ready to run. Laying out its host exchange reads only the host bindings'
/// slices and whether the schedule has phases; the other fields are carried for other users.
struct ExecutableGraph {
    /// The schedule the graph compiler produced.
    morv_compiler::Schedule schedule;
    /// Tile memory contents that the graph starts from.
    std::vector<InitialBuffer> initial_buffers;
    /// The graph's output bindings.
    std::vector<morv_package::Binding> outputs;
    /// Bindings whose bytes the host supplies to the device.
    std::vector<morv_package::Binding> host_inputs;
    /// Bindings whose bytes the device returns to the host.
    std::vector<morv_package::Binding> host_outputs;

    /// Equal when every field is equal.
    friend bool operator==(const ExecutableGraph&, const ExecutableGraph&) = default;
};

/// Debug form: `ExecutableGraph{schedule Schedule{...}, ...}` with each field by name.
std::ostream& operator<<(std::ostream& out, const ExecutableGraph& graph);

/// The graph for people: `ExecutableGraph{` and `}` around one field per line, the schedule as
/// its one-line printer writes it, the initial buffers and the bindings in their to_text forms
/// (morv_package::to_text(const morv_package::Binding&)), each level indented by two spaces.
/// Every line ends with a newline.
[[nodiscard]] std::string to_text(const ExecutableGraph& graph);

} // namespace morv_runtime
