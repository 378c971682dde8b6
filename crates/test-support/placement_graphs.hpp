// SPDX-License-Identifier: Apache-2.0
#pragma once

// Graphs built to break the placement rules, for holding the layout checker and the model to
// agreement: slices on tile 0 over the command word, over the packet words at the placement's
// packet address and past the window's end; input slices that share tile bytes, with the same
// stream bytes there or with others; output slices that share tile bytes; outputs large enough
// that their own program's words reach them or their sends cannot reach; tiles t and t + 2048,
// whose host-to-tile headers are alike; and now and then a placement other than the default.
// Often a slice sits at an edge of one of those ranges, or of the send's reach or an earlier
// slice: ending a unit before it, at it or a unit past it, or starting a unit before it, at it or
// a unit past it.
//
// `Choices` supplies the randomness: `below(n)` returns a number in [0, n), and `seed()` any 64
// bits. The fuzz target draws them from its input, the property test from a seeded engine.

#include <morv/package/binding.hpp>
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_program.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morv_test {

struct PlacementCase {
    morv_runtime::ExecutableGraph graph;
    morv_runtime::ProgramPlacement placement;
};

template <typename Choices>
class PlacementGraphs {
public:
    explicit PlacementGraphs(Choices& choices) : choices_(choices) {}

    PlacementCase next() {
        PlacementCase made{.graph = {}, .placement = placement()};
        // Now and then one or two slices a side, so that a slice at an edge is the graph's only
        // fault.
        sparse_ = pick(4) == 0;
        used_.clear();
        made.graph.host_inputs = bindings(true, made.placement);
        used_.clear();
        made.graph.host_outputs = bindings(false, made.placement);
        if (pick(2) == 0) {
            made.graph.schedule.phases.emplace_back();
        }
        return made;
    }

private:
    static constexpr std::array<std::uint32_t, 7> TILES = {0, 1, 5, 2047, 2048, 2049, 4095};

    struct Used {
        std::uint32_t tile;
        std::uint32_t address;
        std::uint64_t file_offset;
        std::uint32_t size;
    };

    std::uint32_t pick(std::uint32_t bound) { return choices_.below(bound); }

    morv_runtime::ProgramPlacement placement() {
        // 0x5'1008: a one-packet program's words then end on the input side's 32-byte grid.
        static constexpr std::array<std::uint32_t, 7> packet = {
            0x5'0160, 0x5'0000, 0x5'1000, 0x5'1008, 0x5'0164, 0x5'3000, 0xF'FFE0};
        static constexpr std::array<std::uint32_t, 3> zero_read = {0x5'0020, 0x5'0010, 0x5'3FE0};
        morv_runtime::ProgramPlacement placement{};
        if (pick(4) == 0) {
            placement.packet_address = packet.at(pick(packet.size()));
        }
        if (pick(8) == 0) {
            placement.zero_read_address = zero_read.at(pick(zero_read.size()));
        }
        return placement;
    }

    // A tile address for a slice of `size` bytes: a place that breaks a rule, one that an earlier
    // slice holds, or anywhere the side's transfers can reach.
    std::uint32_t address(bool input, std::uint32_t tile, std::uint32_t size,
                          const morv_runtime::ProgramPlacement& placement) {
        const std::uint32_t unit = input ? 32 : 4;
        switch (pick(8)) {
        case 0:
            return 0x5'0000; // the command word
        case 1:
            return (placement.packet_address / unit * unit) - (unit * pick(3)); // packet words
        case 2:
            return input ? 0x5'4000 - (32 * (1 + pick(4))) : 0xF'FF00 + (4 * pick(64));
        case 3:
            for (const Used& earlier : used_) {
                if (earlier.tile == tile && pick(2) == 0) {
                    return earlier.address + (unit * pick(4));
                }
            }
            [[fallthrough]];
        case 4:
        case 5:
            return near_edge(unit, edge(input, tile, placement), size);
        default:
            if (input) {
                return 0x5'0000 + (32 * pick((0x4000 - size) / 32 + 1));
            }
            return 0x5'0000 + (4 * pick(0x2'0000));
        }
    }

    // An edge of a range that a slice of `side` on `tile` must keep clear of, or that it may touch.
    std::uint64_t edge(bool input, std::uint32_t tile,
                       const morv_runtime::ProgramPlacement& placement) {
        const std::uint64_t packet = placement.packet_address;
        switch (pick(8)) {
        case 0:
            return 0x5'0000; // the command word's start
        case 1:
            return 0x5'0004; // and its end
        case 2:
            return packet;
        case 3:
            return packet + 24; // a one-packet program's words
        case 4:
            // About where the words of an earlier slice's program end: 16 bytes and a pair for
            // each packet of up to 256 bytes, or one packet more.
            for (const Used& earlier : used_) {
                if (earlier.tile == tile && pick(2) == 0) {
                    return packet + 16 + (8 * ((earlier.size + 255) / 256 + pick(2)));
                }
            }
            return packet + 24;
        case 5:
            return input ? 0x5'4000 : 0x10'0000; // the window's end, the send's reach
        default:
            for (const Used& earlier : used_) {
                if (earlier.tile == tile && pick(2) == 0) {
                    return std::uint64_t{earlier.address} + (pick(2) == 0 ? 0 : earlier.size);
                }
            }
            return 0x5'0000;
        }
    }

    // A slice of `size` bytes next to `edge`, on the side's grid of `unit` bytes.
    std::uint32_t near_edge(std::uint32_t unit, std::uint64_t edge, std::uint32_t size) {
        const std::int64_t at = static_cast<std::int64_t>(edge / unit * unit);
        const std::int64_t step = unit;
        const std::array<std::int64_t, 6> starts = {at - size - step, at - size, at - size + step,
                                                    at - step,        at,        at + step};
        const std::int64_t start = starts.at(pick(starts.size()));
        // Every edge lies below 2^21: a start at or above 0 fits.
        return start < 0 ? static_cast<std::uint32_t>(at) : static_cast<std::uint32_t>(start);
    }

    std::uint32_t size(bool input) {
        switch (pick(input ? 4 : 5)) {
        case 0:
            return 4 * (1 + pick(15)); // one short packet
        case 1:
            return 64 * (1 + pick(16)); // long packets
        case 4:
            return 4 * (0x8000 + pick(0x1'0000)); // a program whose words run far
        default:
            return 4 * (1 + pick(600));
        }
    }

    std::vector<morv_package::Binding> bindings(bool input,
                                                const morv_runtime::ProgramPlacement& placement) {
        std::vector<morv_package::Binding> list(sparse_ ? 1 : pick(4));
        for (std::size_t index = 0; index < list.size(); ++index) {
            morv_package::Binding& binding = list[index];
            binding.name = (input ? "in" : "out") + std::to_string(index);
            binding.dtype = "u8";
            std::uint64_t file_offset = 0;
            const std::uint32_t count = sparse_ ? 1 + pick(2) : pick(4);
            for (std::uint32_t slice = 0; slice < count; ++slice) {
                const std::uint32_t tile = TILES.at(pick(TILES.size()));
                const std::uint32_t bytes = size(input);
                std::uint32_t at = address(input, tile, bytes, placement);
                std::uint64_t offset = file_offset + (64 * pick(2));
                // Now and then the very tile bytes and image bytes of an earlier slice: the same
                // stream bytes when that slice is of the same binding, other ones when not.
                if (!used_.empty() && pick(6) == 0) {
                    const Used& earlier = used_.at(pick(static_cast<std::uint32_t>(used_.size())));
                    binding.slices.push_back({.tile = earlier.tile,
                                              .tile_address = earlier.address,
                                              .file_offset = earlier.file_offset,
                                              .size = earlier.size});
                    continue;
                }
                binding.slices.push_back(
                    {.tile = tile, .tile_address = at, .file_offset = offset, .size = bytes});
                used_.push_back(
                    {.tile = tile, .address = at, .file_offset = offset, .size = bytes});
                file_offset = offset + bytes;
            }
        }
        return list;
    }

    Choices& choices_;
    bool sparse_ = false;
    std::vector<Used> used_;
};

} // namespace morv_test
