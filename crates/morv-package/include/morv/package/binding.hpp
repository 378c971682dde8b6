#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace morv_package {

// One piece of a binding's byte image, living at a fixed address in the memory of one tile.
struct RegionSlice {
    // Physical tile number; wider than a tile number so that the runtime can refuse what does not
    // fit in 16 bits.
    std::uint32_t tile;
    std::uint32_t tile_address;
    // Position of the piece in the binding's byte image.
    std::uint64_t file_offset;
    std::uint64_t size;

    friend bool operator==(const RegionSlice&, const RegionSlice&) = default;
};

// One named tensor that the host supplies or receives. Its byte image is as long as the largest
// end of its slices; slices may come in any order and may overlap.
struct Binding {
    std::string name;
    std::string dtype;
    std::vector<std::uint32_t> shape;
    std::vector<RegionSlice> slices;

    friend bool operator==(const Binding&, const Binding&) = default;
};

std::ostream& operator<<(std::ostream& out, const RegionSlice& slice);
std::ostream& operator<<(std::ostream& out, const Binding& binding);

} // namespace morv_package
