// SPDX-License-Identifier: Apache-2.0
#pragma once

/// @file
/// A host binding: a named tensor that the host supplies or receives, and the pieces of tile memory
/// that hold it.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace morv_package {

/// One piece of a binding's byte image, living at a fixed address in the memory of one tile.
struct RegionSlice {
    /// Physical tile number; wider than a tile number so that the runtime can refuse what does not
    /// fit in 16 bits.
    std::uint32_t tile;
    /// Byte address of the piece in the tile's memory.
    std::uint32_t tile_address;
    /// Position of the piece in the binding's byte image.
    std::uint64_t file_offset;
    /// Length of the piece in bytes.
    std::uint64_t size;

    /// Equal when every field is equal.
    friend bool operator==(const RegionSlice&, const RegionSlice&) = default;
};

/// One named tensor that the host supplies or receives. Its byte image is as long as the largest
/// end of its slices; slices may come in any order and may overlap.
struct Binding {
    /// The binding's name, e.g. "payload".
    std::string name;
    /// Name of the element type, e.g. "u8".
    std::string dtype;
    /// The tensor's dimensions.
    std::vector<std::uint32_t> shape;
    /// The pieces of the byte image, each in one tile's memory.
    std::vector<RegionSlice> slices;

    /// Equal when every field is equal.
    friend bool operator==(const Binding&, const Binding&) = default;
};

/// Debug form: `RegionSlice{tile N, tile_address 0x..., file_offset 0x..., size N}`.
std::ostream& operator<<(std::ostream& out, const RegionSlice& slice);

/// Debug form, e.g. `Binding{name "", dtype "f32", shape [], slices []}`.
std::ostream& operator<<(std::ostream& out, const Binding& binding);

/// The binding for people: `Binding{` and `}` around one field per line, each value as the
/// one-line printer writes it, and every slice on a line of its own, indented by two spaces per
/// level; every line ends with a newline.
[[nodiscard]] std::string to_text(const Binding& binding);

} // namespace morv_package
