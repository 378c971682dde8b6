// SPDX-License-Identifier: Apache-2.0
// verify over a few hundred seeded random graphs: every byte of every binding arrives, both ways.

#include "random_graphs.hpp"

#include <morv/model/verify.hpp>
#include <morv/runtime/host_layout.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>

namespace morv_model {
namespace {

constexpr int PROPERTY_GRAPHS = 300;

TEST(VerifyProperty, EveryRandomGraphMovesEveryByte) {
    // The fixed seed repeats the same sequence on each run with one standard library. Graphs share
    // one generator, so reproducing graph 17 takes the 17 next() calls before it.
    morv_model_test::RandomGraphs graphs(0x5EED'0011);
    std::uint64_t bytes = 0;
    std::uint64_t page_crossing = 0;
    for (int index = 0; index < PROPERTY_GRAPHS; ++index) {
        const morv_runtime::ExecutableGraph graph = graphs.next();
        SCOPED_TRACE(index);
        const auto verification = verify(graph, static_cast<std::uint64_t>(index));
        // A fatal assertion ends the test here, so the dereferences below only see a result that
        // exists.
        ASSERT_TRUE(verification) << verification.error();
        ASSERT_TRUE(verification->all_arrived()) << *verification;
        bytes += verification->bytes_checked;
        const auto layout = morv_runtime::build_host_layout(graph);
        ASSERT_TRUE(layout);
        for (const morv_runtime::HostTransfer& transfer : layout->outputs) {
            // The end is exclusive: 96 bytes at page offset 4000 reach exactly 4096 and do not
            // count, 100 bytes do.
            page_crossing += (transfer.host_offset % 4096) + transfer.bytes > 4096 ? 1 : 0;
        }
    }
    // The closing note's figures.
    std::cout << PROPERTY_GRAPHS << " random graphs, " << bytes << " bytes checked, "
              << page_crossing << " output slices crossing a host page\n";
    // At least 31 crossings over the 300 graphs, so that a change to the generator cannot quietly
    // leave slices across pages untested.
    EXPECT_GT(page_crossing, PROPERTY_GRAPHS / 10);
}

} // namespace
} // namespace morv_model
