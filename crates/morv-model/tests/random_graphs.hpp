#pragma once

// Seeded random graphs whose data keep clear of the tile memory that the exchange itself uses:
// inputs lie in the exchange window from 0x50400 (above the command word at 0x50000 and the
// packet area at 0x50160), outputs from 0x60000 (above every output program's packet area), and
// no two slices of one side share a byte of one tile. Several bindings on each side over a few
// tiles (among them tiles 2048 apart, whose host-to-tile headers are alike), slices out of order
// in their bindings with gaps between them, and bindings of several pages, so that slices cross
// host pages.

#include "model_graphs.hpp"

#include <morv/package/binding.hpp>
#include <morv/runtime/graph.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace morv_model_test {

inline constexpr std::array<std::uint32_t, 7> RANDOM_GRAPH_TILES = {0,    1,    5,   2047,
                                                                    2048, 2049, 4095};

class RandomGraphs {
public:
    explicit RandomGraphs(std::uint64_t seed) : random_(seed) {}

    morv_runtime::ExecutableGraph next() {
        morv_runtime::ExecutableGraph graph{};
        cursors_.clear();
        graph.host_inputs = bindings(INPUT_START, INPUT_END, 32);
        cursors_.clear();
        graph.host_outputs = bindings(OUTPUT_START, OUTPUT_END, 4);
        if (below(2) == 0) {
            graph.schedule.phases.emplace_back();
        }
        return graph;
    }

private:
    static constexpr std::uint32_t INPUT_START = 0x5'0400;
    static constexpr std::uint32_t INPUT_END = 0x5'4000;
    static constexpr std::uint32_t OUTPUT_START = 0x6'0000;
    static constexpr std::uint32_t OUTPUT_END = 0xF'0000;

    std::uint32_t below(std::uint32_t bound) {
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random_);
    }

    // 1 to 4 bindings of 1 to 6 slices each.
    std::vector<morv_package::Binding> bindings(std::uint32_t start, std::uint32_t end,
                                                std::uint32_t alignment) {
        std::vector<morv_package::Binding> list(1 + below(4));
        for (morv_package::Binding& each : list) {
            each = binding({});
            const std::uint32_t count = 1 + below(6);
            std::uint64_t file_offset = 0;
            for (std::uint32_t index = 0; index < count; ++index) {
                // A multiple of 32 in the image, usually of 64: every input slice then plans.
                file_offset += 32 * below(3) + (below(4) == 0 ? 32 : 0);
                file_offset = (file_offset + 31) / 32 * 32;
                const std::uint32_t size = 4 * (1 + below(1200));
                const std::uint32_t tile = RANDOM_GRAPH_TILES[below(
                    static_cast<std::uint32_t>(RANDOM_GRAPH_TILES.size()))];
                std::uint32_t& cursor = cursors_.try_emplace(tile, start).first->second;
                const std::uint32_t address =
                    (cursor + (alignment * below(4)) + alignment - 1) / alignment * alignment;
                if (address + size > end) {
                    continue;
                }
                cursor = address + size;
                each.slices.push_back({.tile = tile,
                                       .tile_address = address,
                                       .file_offset = file_offset,
                                       .size = size});
                file_offset += size;
            }
            std::ranges::shuffle(each.slices, random_);
        }
        return list;
    }

    std::mt19937_64 random_;
    // Where the next slice on a tile may begin.
    std::map<std::uint32_t, std::uint32_t> cursors_;
};

} // namespace morv_model_test
