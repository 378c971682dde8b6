// SPDX-License-Identifier: Apache-2.0
// The layout checker against the model. A graph built from the input to break the placement rules
// (overlapping slices, tile 0's command word, the packet words at the placement's packet address,
// outputs whose programs run far, tiles t and t + 2048, placements other than the default, and
// often slices one unit short of, touching or one unit over the edges of those ranges): when
// its layout is built, the checker must find an error exactly when verify, at the same placement,
// does not see every byte arrive; and its findings come sorted by tile and address.

#include "fuzz_check.hpp"
#include "placement_graphs.hpp"

#include <morv/model.hpp>
#include <morv/runtime.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <utility>

namespace {

struct InputChoices {
    FuzzedDataProvider& input;

    std::uint32_t below(std::uint32_t bound) {
        return input.ConsumeIntegralInRange<std::uint32_t>(0, bound - 1);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    InputChoices choices{input};
    morv_test::PlacementGraphs graphs(choices);
    const morv_test::PlacementCase made = graphs.next();
    const auto layout = morv_runtime::build_host_layout(made.graph);
    if (!layout) {
        return 0;
    }
    const auto check = morv_runtime::check_host_layout(made.graph, *layout, made.placement);
    MORV_FUZZ_CHECK(check.has_value());
    MORV_FUZZ_CHECK(std::ranges::is_sorted(check->findings, {}, [](const auto& finding) {
        return std::pair(finding.tile, finding.begin);
    }));
    for (const morv_runtime::LayoutFinding& finding : check->findings) {
        MORV_FUZZ_CHECK(finding.begin < finding.end);
    }
    // The layout just built, which verify would otherwise build again.
    const auto verification = morv_model::verify(made.graph, *layout, made.placement,
                                                 input.ConsumeIntegral<std::uint64_t>(), {});
    const bool runs = verification && verification->all_arrived();
    MORV_FUZZ_CHECK(check->has_errors() == !runs);
    return 0;
}
