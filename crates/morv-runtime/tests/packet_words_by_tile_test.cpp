// SPDX-License-Identifier: Apache-2.0
// The packet words of every tile at once: what packet_words_on says of each tile, on graphs that
// put programs on tiles 0 to 4095, at the placements those graphs choose.

#include "placement_graphs.hpp"

#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/layout_check.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>

namespace {

using morv_runtime::LayoutSide;

struct Engine {
    std::mt19937_64 random;

    std::uint32_t below(std::uint32_t bound) {
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random);
    }
};

TEST(PacketWordsByTile, SaysOfEachTileWhatPacketWordsOnSays) {
    Engine engine{std::mt19937_64(0x5EED'0030)};
    morv_test::PlacementGraphs graphs(engine);
    int laid_out = 0;
    for (int index = 0; index < 200; ++index) {
        const morv_test::PlacementCase made = graphs.next();
        const auto layout = morv_runtime::build_host_layout(made.graph);
        if (!layout) {
            continue;
        }
        ++laid_out;
        for (const LayoutSide side : {LayoutSide::Input, LayoutSide::Output}) {
            const auto words = morv_runtime::packet_words_by_tile(*layout, side, made.placement);
            for (std::uint32_t tile = 0; tile <= 4096; ++tile) {
                const auto one = morv_runtime::packet_words_on(
                    *layout, side, static_cast<std::uint16_t>(tile), made.placement);
                ASSERT_EQ(tile < words.size() ? words[tile] : std::nullopt, one)
                    << "graph " << index << ", tile " << tile;
            }
            // The list ends at the highest tile that has words.
            EXPECT_TRUE(words.empty() || words.back().has_value()) << "graph " << index;
        }
        EXPECT_TRUE(morv_runtime::packet_words_by_tile(*layout, LayoutSide::Shared, made.placement)
                        .empty());
    }
    EXPECT_GT(laid_out, 100);
}

} // namespace
