#pragma once

// Graphs that the model's tests share.

#include <morv/package/binding.hpp>
#include <morv/runtime/graph.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace morv_model_test {

// A binding of the given slices.
inline morv_package::Binding binding(std::vector<morv_package::RegionSlice> slices) {
    return {.name = "b", .dtype = "u8", .shape = {}, .slices = std::move(slices)};
}

// The self-test's graph: one 4096-byte binding on tile 0 at 0x53000, both a host input and a
// host output.
inline morv_runtime::ExecutableGraph self_test_graph() {
    morv_runtime::ExecutableGraph graph{};
    graph.host_inputs = {
        binding({{.tile = 0, .tile_address = 0x5'3000, .file_offset = 0, .size = 4096}})};
    graph.host_outputs = graph.host_inputs;
    return graph;
}

} // namespace morv_model_test
