// SPDX-License-Identifier: Apache-2.0
// The layout checker against the model on graphs built to break the placement rules: for every
// graph that lays out, the checker finds an error exactly when verify, at the same placement,
// does not see every byte arrive.

#include "placement_graphs.hpp"

#include <morv/model/verify.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/layout_check.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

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
        const auto verification =
            verify(made.graph, made.placement, static_cast<std::uint64_t>(index));
        // A verification that completes is not enough, as it can still report bytes that did not
        // arrive.
        const bool runs = verification && verification->all_arrived();
        // Warnings alone must not count as errors, so a graph with findings may still run.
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

} // namespace
} // namespace morv_model
