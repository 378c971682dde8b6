// SPDX-License-Identifier: Apache-2.0
// The layout checker against the model on graphs built to break the placement rules: for every
// graph that lays out, the checker finds an error exactly when verify, at the same placement,
// does not see every byte arrive. Random graphs, and slices walked across the edges of every
// range the two reason about.

#include "placement_graphs.hpp"

#include <morv/model/verify.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/layout_check.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

namespace morv_model {
namespace {

// Each generated case is built into a host layout, checked, and then verified at the placement it
// came with, and the outcome is tallied by name. A graph the builder refuses goes no further,
// since there is no layout to check. The engine is seeded with a constant, so a failing case comes
// up again at the same index on the next run. The closing count of verdicts guards against a
// generator that stops reaching one of the outcomes.
constexpr int GRAPHS = 1000;

struct Engine {
    std::mt19937_64 random;

    // The bound must be at least 1: for 0 the subtraction wraps and the draw covers the whole
    // 32-bit range. A bound of 4 gives 0 to 3.
    std::uint32_t below(std::uint32_t bound) {
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random);
    }
};

std::string describe(const morv_runtime::ExecutableGraph& graph,
                     const morv_runtime::ProgramPlacement& placement) {
    std::ostringstream out;
    out << placement << '\n';
    for (const auto& binding : graph.host_inputs) {
        out << "input " << binding << '\n';
    }
    for (const auto& binding : graph.host_outputs) {
        out << "output " << binding << '\n';
    }
    return out.str();
}

// Findings matter only for a graph that runs, and verified only for one that does not: false,
// true, true gives "bytes lost".
const char* verdict(bool runs, bool no_findings, bool verified) {
    if (runs) {
        return no_findings ? "runs" : "runs, with warnings";
    }
    return verified ? "bytes lost" : "refused by verify";
}

TEST(CheckAgreement, CheckerFindsAnErrorExactlyWhenVerifyFails) {
    Engine engine{std::mt19937_64(0x5EED'0018)};
    morv_test::PlacementGraphs graphs(engine);
    std::map<std::string, int> verdicts;
    for (int index = 0; index < GRAPHS; ++index) {
        const morv_test::PlacementCase made = graphs.next();
        const auto layout = morv_runtime::build_host_layout(made.graph);
        if (!layout) {
            ++verdicts["refused by the builder"];
            continue;
        }
        SCOPED_TRACE(describe(made.graph, made.placement));
        const auto check = morv_runtime::check_host_layout(made.graph, *layout, made.placement);
        ASSERT_TRUE(check) << check.error();
        EXPECT_TRUE(std::ranges::is_sorted(check->findings, {}, [](const auto& finding) {
            return std::pair(finding.tile, finding.begin);
        }));
        for (const morv_runtime::LayoutFinding& finding : check->findings) {
            EXPECT_LT(finding.begin, finding.end) << finding;
        }
        const auto verification =
            verify(made.graph, made.placement, static_cast<std::uint64_t>(index));
        const bool runs = verification && verification->all_arrived();
        ASSERT_EQ(check->has_errors(), !runs)
            << *check
            << (verification ? (std::ostringstream() << *verification).str()
                             : (std::ostringstream() << verification.error()).str());
        ++verdicts[verdict(runs, check->findings.empty(), verification.has_value())];
    }
    for (const auto& [verdict, count] : verdicts) {
        std::cout << verdict << ": " << count << '\n';
    }
    // The generator reaches every verdict.
    EXPECT_EQ(verdicts.size(), 5U);
}

// An edge of a range, where a probe slice of the side goes, beside the anchor slice, if any, that
// makes the range or shares the tile.
struct EdgeCase {
    const char* range;
    bool input;
    std::uint32_t tile;
    // Where the edge lies: at `edge` (an offset from the packet address when below 0x5'0000), at
    // the anchor's start or end, or where the anchor's program's packet words end.
    enum class At : std::uint8_t { Fixed, AnchorStart, AnchorEnd, AnchorArea } at;
    std::uint32_t edge;
    std::optional<morv_package::RegionSlice> anchor;
};

morv_package::Binding binding_of(const char* name, morv_package::RegionSlice slice) {
    return {.name = name, .dtype = "u8", .shape = {}, .slices = {slice}};
}

morv_runtime::ExecutableGraph edge_graph(const EdgeCase& edge,
                                         std::optional<morv_package::RegionSlice> probe) {
    morv_runtime::ExecutableGraph graph{};
    std::vector<morv_package::Binding>& side = edge.input ? graph.host_inputs : graph.host_outputs;
    if (edge.anchor) {
        side.push_back(binding_of("anchor", *edge.anchor));
    }
    if (probe) {
        side.push_back(binding_of("probe", *probe));
    }
    return graph;
}

// Every edge of every reserved range, at two packet addresses (so that each side's packet words
// have an edge on the input side's 32-byte grid): slices of one unit and of 96 bytes that end one
// unit before the edge, at it and one unit past it, and that start one unit before it, at it and
// one unit past it. The checker and the model must agree on each, and every finding holds bytes.
TEST(CheckAgreement, AgreeOnEverySliceAtAnEdge) {
    using At = EdgeCase::At;
    constexpr morv_package::RegionSlice IN_ANCHOR{
        .tile = 5, .tile_address = 0x5'2000, .file_offset = 0, .size = 0x400};
    constexpr morv_package::RegionSlice OUT_ANCHOR{
        .tile = 5, .tile_address = 0x9'0000, .file_offset = 0, .size = 0x400};
    // Many packets, so that its program's packet words reach past a one-packet program's.
    constexpr morv_package::RegionSlice OUT_LARGE{
        .tile = 5, .tile_address = 0x8'0000, .file_offset = 0, .size = 0x1000};
    const std::vector<EdgeCase> edges = {
        {"command word start, input", true, 0, At::Fixed, 0x5'0000, std::nullopt},
        {"command word end, input", true, 0, At::Fixed, 0x5'0004, std::nullopt},
        {"command word start, output", false, 0, At::Fixed, 0x5'0000, std::nullopt},
        {"command word end, output", false, 0, At::Fixed, 0x5'0004, std::nullopt},
        {"input packet words start", true, 5, At::Fixed, 0, std::nullopt},
        {"input packet words end", true, 5, At::Fixed, 24, std::nullopt},
        {"output packet words start", false, 5, At::Fixed, 0, std::nullopt},
        {"one-packet output program's words end", false, 5, At::Fixed, 24, std::nullopt},
        {"one-packet program's end, under a larger", false, 5, At::Fixed, 24, OUT_LARGE},
        {"largest output program's words end", false, 5, At::AnchorArea, 0, OUT_LARGE},
        {"window end", true, 5, At::Fixed, 0x5'4000, std::nullopt},
        {"send reach", false, 5, At::Fixed, 0x10'0000, std::nullopt},
        {"another input slice's start", true, 5, At::AnchorStart, 0, IN_ANCHOR},
        {"another input slice's end", true, 5, At::AnchorEnd, 0, IN_ANCHOR},
        {"another output slice's start", false, 5, At::AnchorStart, 0, OUT_ANCHOR},
        {"another output slice's end", false, 5, At::AnchorEnd, 0, OUT_ANCHOR},
    };
    // Edges relative to the packet address are those below 0x5'0000.
    const auto edge_address = [](const EdgeCase& edge,
                                 const morv_runtime::ProgramPlacement& placement) -> std::uint64_t {
        switch (edge.at) {
        case At::Fixed:
            return edge.edge < 0x5'0000 ? std::uint64_t{placement.packet_address} + edge.edge
                                        : edge.edge;
        case At::AnchorStart:
            return edge.anchor->tile_address;
        case At::AnchorEnd:
            return std::uint64_t{edge.anchor->tile_address} + edge.anchor->size;
        case At::AnchorArea: {
            const auto layout = morv_runtime::build_host_layout(edge_graph(edge, std::nullopt));
            const auto area =
                morv_runtime::packet_words_on(*layout, morv_runtime::LayoutSide::Output,
                                              static_cast<std::uint16_t>(edge.tile), placement);
            return area->end;
        }
        }
        return 0;
    };
    std::map<std::string, int> verdicts;
    int graphs = 0;
    for (const std::uint32_t packet_address : {0x5'0160U, 0x5'1008U}) {
        const morv_runtime::ProgramPlacement placement{.packet_address = packet_address};
        for (const EdgeCase& edge : edges) {
            const std::uint64_t at = edge_address(edge, placement);
            const std::uint64_t unit = edge.input ? 32 : 4;
            if (at % unit != 0) {
                continue; // no slice of the side can start or end there
            }
            for (const std::uint64_t size : {unit, std::uint64_t{96}}) {
                for (const std::uint64_t start :
                     {at - size - unit, at - size, at - size + unit, at - unit, at, at + unit}) {
                    const morv_package::RegionSlice probe{.tile = edge.tile,
                                                          .tile_address =
                                                              static_cast<std::uint32_t>(start),
                                                          .file_offset = 0,
                                                          .size = static_cast<std::uint32_t>(size)};
                    const morv_runtime::ExecutableGraph graph = edge_graph(edge, probe);
                    const auto layout = morv_runtime::build_host_layout(graph);
                    if (!layout) {
                        continue;
                    }
                    SCOPED_TRACE((std::ostringstream() << edge.range << ", edge 0x" << std::hex
                                                       << at << ": " << describe(graph, placement))
                                     .str());
                    const auto check = morv_runtime::check_host_layout(graph, *layout, placement);
                    ASSERT_TRUE(check) << check.error();
                    for (const morv_runtime::LayoutFinding& finding : check->findings) {
                        EXPECT_LT(finding.begin, finding.end) << finding;
                    }
                    const auto verification = verify(graph, placement, start);
                    const bool runs = verification && verification->all_arrived();
                    EXPECT_EQ(check->has_errors(), !runs)
                        << *check
                        << (verification ? (std::ostringstream() << *verification).str()
                                         : (std::ostringstream() << verification.error()).str());
                    ++verdicts[verdict(runs, check->findings.empty(), verification.has_value())];
                    ++graphs;
                }
            }
        }
    }
    for (const auto& [verdict, count] : verdicts) {
        std::cout << verdict << ": " << count << '\n';
    }
    std::cout << graphs << " graphs\n";
    // Every verdict of a graph that lays out.
    EXPECT_EQ(verdicts.size(), 4U);
}

} // namespace
} // namespace morv_model
