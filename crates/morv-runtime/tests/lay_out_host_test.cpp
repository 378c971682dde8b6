// SPDX-License-Identifier: Apache-2.0
// build_host_layout_diagnosed and build_host_layout_with_bindings_diagnosed against
// build_host_layout and the wrappers kept for existing callers: the same layout or the same
// diagnosis on graphs that the builder lays out and on one graph for each rule that a graph can
// break, and the bindings that the builder notes on the way.

#include "layout_agreement.hpp"
#include "test_graphs.hpp"

#include <morv/compiler/schedule.hpp>
#include <morv/package/binding.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morv_runtime {
namespace {

using morv_package::Binding;
using morv_package::RegionSlice;

constexpr std::uint64_t LAY_OUT_U64_MAX = std::numeric_limits<std::uint64_t>::max();

Binding named(std::string name, std::vector<RegionSlice> slices) {
    return {.name = std::move(name), .dtype = "u8", .shape = {}, .slices = std::move(slices)};
}

RegionSlice slice(std::uint32_t tile, std::uint32_t tile_address, std::uint64_t file_offset,
                  std::uint64_t size) {
    return {.tile = tile, .tile_address = tile_address, .file_offset = file_offset, .size = size};
}

const Binding good = named("good", {slice(0, 0x5'0000, 0, 64)});

struct Row {
    std::string_view name;
    ExecutableGraph graph;
    // The rule that the graph breaks; none for a graph that the builder lays out.
    std::optional<LayoutRule> rule;
};

TEST(LayOutHost, AgreesWithTheBuilderAndItsDiagnosis) {
    const Row rows[] = {
        {.name = "no host bindings", .graph = graph({}, {}, true), .rule = std::nullopt},
        {.name = "both sides, slices across page boundaries, phases",
         .graph = graph({good, named("crossing", {slice(1, 0x5'0000, 0xFC0, 128),
                                                  slice(2, 0x5'0100, 0, 4096)})},
                        {named("out", {slice(3, 0x100, 0x20, 8192)}), good}, true),
         .rule = std::nullopt},
        {.name = "bindings without slices between others, and overlapping slices",
         .graph =
             graph({named("empty", {}), good, named("none", {}),
                    named("overlap", {slice(4, 0x5'0000, 0, 256), slice(5, 0x5'0200, 64, 64)})},
                   {named("empty", {}), good}),
         .rule = std::nullopt},
        {.name = "slice end past 64 bits",
         .graph = graph(
             {good, named("w", {slice(0, 0x5'0000, 0, 4), slice(0, 0, LAY_OUT_U64_MAX, 1)})}, {}),
         .rule = LayoutRule::SliceEnd},
        {.name = "no room to start a further binding",
         .graph =
             graph({named("high", {slice(0, 0x5'0000, 0xFFFF'FF40, 64)}), named("next", {})}, {}),
         .rule = LayoutRule::BindingStart},
        {.name = "binding end past 64 bits",
         .graph = graph({named("huge", {slice(0, 0x5'0000, 0, LAY_OUT_U64_MAX - 63)})}, {}),
         .rule = LayoutRule::BindingEnd},
        {.name = "output area past 0xFFFFFFFF",
         .graph = graph({}, {good, named("big", {slice(0, 0, 0, 0xFFFF'FFFF)})}),
         .rule = LayoutRule::AreaEnd},
        {.name = "data area that cannot be rounded up to a page",
         .graph = graph({}, {named("top", {slice(0, 0, 0xFFFF'EF80, 64)})}),
         .rule = LayoutRule::DataEnd},
        {.name = "command page out of the command read's reach",
         .graph = graph({named("x", {slice(0, 0x5'0000, 0x1FFF'FFC0, 64)})}, {}),
         .rule = LayoutRule::CommandPage},
        {.name = "output tile above 65535",
         .graph = graph({good}, {good, named("far", {slice(70000, 0, 0, 4)})}),
         .rule = LayoutRule::Tile},
        {.name = "input slice of 6 bytes",
         .graph =
             graph({good, named("odd", {slice(2, 0x5'0000, 0, 4), slice(2, 0x5'0000, 4, 6)})}, {}),
         .rule = LayoutRule::Transfer},
        {.name = "output slice of size 0",
         .graph = graph({good}, {named("nothing", {slice(0, 0, 0, 0)})}),
         .rule = LayoutRule::Transfer},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(expect_entry_points_agree(row.graph), row.rule);
    }
}

// The bindings by hand for one graph: command reads serve none, a binding of size 0 serves
// nothing and starts where the next binding does, and a slice that crosses a page serves its
// binding from both host slices.
TEST(LayOutHostWithBindings, NotesEveryHostSliceAndTransferWithItsBinding) {
    const ExecutableGraph crossing =
        graph({named("a", {slice(1, 0x5'0000, 0, 64)}), named("empty", {}),
               named("b", {slice(2, 0x5'0000, 0, 4096)})},
              {named("c", {slice(3, 0x100, 0, 8)})}, true);
    const auto laid_out = build_host_layout_with_bindings_diagnosed(crossing);
    ASSERT_TRUE(laid_out) << laid_out.error();
    const LayoutBindings& bindings = laid_out->bindings;
    // "b" lies at host offset 128, so its 4096 bytes cross into page 1: two host slices, and five
    // packets (1024, 1024, 1024 and 896 bytes to the page's end, then 128), each a ToTile
    // transfer.
    EXPECT_EQ(bindings.input_slices, (std::vector<std::size_t>{0, 2, 2}));
    EXPECT_EQ(bindings.input_stream_starts, (std::vector<std::uint64_t>{0, 64, 64}));
    EXPECT_EQ(bindings.output_slices, (std::vector<std::size_t>{0}));
    EXPECT_EQ(bindings.output_stream_starts, (std::vector<std::uint64_t>{0}));
    ASSERT_EQ(laid_out->layout.inputs.size(), bindings.input_transfers.size());
    ASSERT_EQ(laid_out->layout.outputs.size(), bindings.output_transfers.size());
    std::ostringstream printed;
    printed << bindings;
    EXPECT_EQ(printed.str(), "LayoutBindings{input_slices [0, 2, 2], output_slices [0], "
                             "input_transfers [-, 0, 2, 2, 2, 2, 2, -], output_transfers [-, 0], "
                             "input_stream_starts [0x0, 0x40, 0x40], output_stream_starts [0x0]}");
    EXPECT_EQ(bindings, bindings_shown_by(crossing, laid_out->layout));
}

} // namespace
} // namespace morv_runtime
