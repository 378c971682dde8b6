// SPDX-License-Identifier: Apache-2.0
#include <morv/compiler.hpp>

#include <gtest/gtest.h>

#include <unordered_set>
#include <variant>

namespace morv_compiler {
namespace {

// Checks the value behaviour of the schedule types: the order of the Phase alternatives, the size
// of Sharding, deep copies, equality and hashing. The assertions here run at compile time, so
// reordering Phase or widening Sharding stops the build before a test can run.
static_assert(std::is_same_v<std::variant_alternative_t<0, Phase>, Exchange>);
static_assert(std::is_same_v<std::variant_alternative_t<1, Phase>, Compute>);
static_assert(sizeof(Sharding) == 1);

// Returns a fresh schedule on each call. CopyIsDeep depends on its shape: phase 1 must be a
// Compute with a command, and the first layout must have a tile to remove.
Schedule small_schedule() {
    return Schedule{
        .layouts = {{.tensor = {1}, .tiles = {0, 1}, .sharding = Sharding::Rows, .alignment = 8}},
        .phases = {Exchange{
                       .transfers =
                           {{.source_tile = 0, .destination_tile = 1, .tensor = {1}, .bytes = 64}}},
                   Compute{.op = {3},
                           .commands = {{.tile = 1,
                                         .output = {2},
                                         .inputs = {{1}},
                                         .specialization = {.operation = "add",
                                                            .shape = {16, 4},
                                                            .worker_count = 6,
                                                            .role = "main",
                                                            .alignment = 8}}}}},
        .allocations = {{.tensor = {1},
                         .tile = 1,
                         .address = 0x4'0000,
                         .size = 64,
                         .live_from = 0,
                         .live_until = 1,
                         .kind = ExchangeStaging{0}}},
        .tile_count = 2,
        .peak_sram = {{1, 128}, {0, 64}},
    };
}

TEST(Schedule, CopyIsDeep) {
    const Schedule original = small_schedule();
    Schedule copy = original;
    std::get<Compute>(copy.phases[1]).commands[0].specialization.shape.push_back(2);
    std::get<Compute>(copy.phases[1]).commands[0].specialization.role = "tail";
    copy.layouts[0].tiles.pop_back();
    // This indexes by tile, not position: tile 0 already has 64 bytes, so the entry is overwritten
    // and none is added.
    copy.peak_sram[0] = 1;

    // Comparing with a newly built schedule reveals any edit that reached the original through
    // shared storage.
    EXPECT_EQ(original, small_schedule());
    EXPECT_NE(copy, original);
}

TEST(AllocationKind, EqualByVariantAndPhase) {
    EXPECT_EQ(AllocationKind{Home{}}, AllocationKind{Home{}});
    EXPECT_EQ(AllocationKind{ExchangeStaging{4}}, AllocationKind{ExchangeStaging{4}});
    EXPECT_NE(AllocationKind{ExchangeStaging{4}}, AllocationKind{ExchangeStaging{5}});
    // Phase 0 is still staging; a zero payload must not make it equal to Home.
    EXPECT_NE(AllocationKind{Home{}}, AllocationKind{ExchangeStaging{0}});
}

TEST(TensorId, HashesByValue) {
    const std::unordered_set<TensorId> ids{{1}, {2}, {1}};
    EXPECT_EQ(ids.size(), 2U);
    EXPECT_TRUE(ids.contains(TensorId{2}));
    // A constant hash would pass the set checks above, since equality separates the ids, but it
    // fails here.
    EXPECT_NE(std::hash<TensorId>{}(TensorId{7}), std::hash<TensorId>{}(TensorId{8}));
}

} // namespace
} // namespace morv_compiler
