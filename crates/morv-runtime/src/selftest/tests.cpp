// SPDX-License-Identifier: Apache-2.0
#include "selftest/tests.hpp"

#include "selftest/paging_measures.hpp"
#include "selftest/registered_tests.hpp"

#include <morv/compiler/schedule.hpp>
#include <morv/exchange/checked.hpp>
#include <morv/exchange/packet_rules.hpp>
#include <morv/exchange/transfer_plan.hpp>
#include <morv/package/binding.hpp>
#include <morv/package/host_exchange.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

namespace morv_runtime::tests {
namespace {

using morv_exchange::HOST_PACKET_ALIGNMENT;
using morv_exchange::HOST_PAGE_BYTES;
using morv_package::Binding;
using morv_package::HostCall;
using morv_package::HostPage;

// Runs one layout end to end: the test builds an ExecutableGraph by hand, passes it to
// build_host_layout and asserts on the HostLayout that comes back. Its first assertions make sure
// that there is a layout with a host call, because the later ones dereference both. The checks
// that walk slices and packets are separate functions, so after each of them the test asks the
// runner for a fatal failure and returns if there is one. The table at the end ties the test to
// the runner by its name, its function pointer and the place of its definition.
constexpr std::uint64_t PAGE_BYTES = HOST_PAGE_BYTES;
// Has to agree with the binding's shape of 4096 one-byte elements; checks 2 and 3 expect this sum
// on each side.
constexpr std::uint64_t BINDING_BYTES = 4096;

// The test function's definition below starts its line with "void " and then its name.
constexpr int FUNCTION_NAME_LINE = __LINE__ + 4;

} // namespace

void host_layout_pages_large_bindings_without_crossing_packets() {
    Binding binding{
        .name = "payload",
        .dtype = "u8",
        .shape = {4096},
        .slices = {{.tile = 0, .tile_address = 0x5'3000, .file_offset = 0, .size = BINDING_BYTES}}};
    // The input is a copy that shares nothing with `binding`; the output is `binding` itself.
    std::vector<Binding> host_inputs{binding};
    std::vector<Binding> host_outputs;
    // The copy for the inputs has to be taken before this move, which leaves `binding` without a
    // dependable content.
    host_outputs.push_back(std::move(binding));
    const ExecutableGraph graph{.schedule = {.layouts = {},
                                             .phases = {},
                                             .allocations = {},
                                             .tile_count = 1472,
                                             .peak_sram = {}},
                                .initial_buffers = {},
                                .outputs = {},
                                .host_inputs = std::move(host_inputs),
                                .host_outputs = std::move(host_outputs)};

    const std::expected<HostLayout, Error> layout = build_host_layout(graph);
    // The streamed text is evaluated just when the assertion fails, so error() is not called on a
    // layout that holds a value.
    ASSERT_TRUE(layout) << "build_host_layout failed: " << shown(layout.error());
    ASSERT_FALSE(layout->protocol.calls.empty()) << "the host exchange has no host call";
    const HostCall& call = layout->protocol.calls.front();

    for (const HostPage& page : layout->protocol.pages) {
        ASSERT_EQ(page.size, PAGE_BYTES)
            << "check 1: host page " << page.index << " does not have the standard size";
    }

    check_slice_sizes(call, BINDING_BYTES);
    if (testing::Test::HasFatalFailure()) {
        return;
    }
    check_slices_within_their_pages(call, layout->protocol.command_page);
    if (testing::Test::HasFatalFailure()) {
        return;
    }
    check_no_packet_crosses_a_page(*layout, plan_again);
    if (testing::Test::HasFatalFailure()) {
        return;
    }

    // No value when the count does not fit in 32 bits.
    ASSERT_EQ(std::optional{call.phases},
              phase_count(layout->inputs.size(), layout->outputs.size()))
        << "check 6: the host call's phases against 1 + " << layout->inputs.size() << " + "
        << layout->outputs.size() << " transfers";

    // Searched by direction, because a command read can stand before the ToHost transfers in this
    // list.
    const auto output =
        std::ranges::find(layout->outputs, HostDirection::ToHost, &HostTransfer::direction);
    // Guards the dereferences of `output` below.
    ASSERT_NE(output, layout->outputs.end()) << "no ToHost transfer among the outputs";

    const std::expected<std::size_t, Error> packet_bytes = host_packet_size(*output);
    ASSERT_TRUE(packet_bytes) << "check 7: host_packet_size of " << *output
                              << " failed: " << shown(packet_bytes.error());
    // The bound is strict: a packet of exactly HOST_PACKET_ALIGNMENT bytes fails.
    ASSERT_GT(*packet_bytes, std::size_t{HOST_PACKET_ALIGNMENT})
        << "check 7: the packet bytes of " << *output;
}

// A constexpr variable at namespace scope has internal linkage unless it is declared extern, and
// main.cpp needs to link to this one. The columns follow from the definition's text: "void " fills
// columns 1 to 5, and the name's 57 characters run from column 6 to column 62.
extern constexpr std::array<selftest::RegisteredTest, 1> REGISTERED_TESTS{{
    {.name = "tests::host_layout_pages_large_bindings_without_crossing_packets",
     .ignored = false,
     .ignore_reason = std::nullopt,
     .expected = selftest::ExpectedOutcome::ReturnsNormally,
     .kind = selftest::TestKind::Unit,
     .source = {.file = __FILE__, .line = FUNCTION_NAME_LINE, .first_column = 6, .last_column = 62},
     .function = &host_layout_pages_large_bindings_without_crossing_packets},
}};

} // namespace morv_runtime::tests
