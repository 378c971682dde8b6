// SPDX-License-Identifier: Apache-2.0
#include "layout_agreement.hpp"
#include "print_results.hpp"

#include <morv/exchange/transfer_plan.hpp>
#include <morv/package/binding.hpp>
#include <morv/package/host_exchange.hpp>
#include <morv/runtime/host_layout.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace morv_runtime {
namespace {

using morv_exchange::HOST_PAGE_BYTES;
using morv_package::Binding;
using morv_package::HostCall;
using morv_package::HostPage;
using morv_package::HostSlice;
using morv_package::RegionSlice;

// Small graphs whose slices the planner accepts: up to three bindings a side, each with up to four
// slices in any order, overlapping and crossing pages at random, some bindings without slices.
class GraphGenerator {
public:
    // A fixed seed repeats the same graphs with the same standard library; the algorithm of
    // uniform_int_distribution is left to the library, so another one may draw other graphs.
    explicit GraphGenerator(std::uint64_t seed) : random_(seed) {}

    // The draws are taken in a fixed order: inputs, then outputs, then phases. Adding or moving
    // one changes the graphs that a seed gives from there on. Names, types and shapes of the
    // bindings keep their defaults.
    ExecutableGraph next() {
        std::vector<Binding> host_inputs(below(4));
        for (Binding& binding : host_inputs) {
            binding.slices.resize(below(5));
            for (RegionSlice& slice : binding.slices) {
                slice = input_slice();
            }
        }
        std::vector<Binding> host_outputs(below(4));
        for (Binding& binding : host_outputs) {
            binding.slices.resize(below(5));
            for (RegionSlice& slice : binding.slices) {
                slice = output_slice();
            }
        }
        // Zero or one phase, which decides whether a command read closes the layout's inputs.
        std::vector<morv_compiler::Phase> phases(below(2));
        return {.schedule = {.layouts = {},
                             .phases = std::move(phases),
                             .allocations = {},
                             .tile_count = 1472,
                             .peak_sram = {}},
                .initial_buffers = {},
                .outputs = {},
                .host_inputs = std::move(host_inputs),
                .host_outputs = std::move(host_outputs)};
    }

private:
    // Draws from 0 to bound - 1, because the distribution includes both ends. The bound has to be
    // at least 1; for 0 the subtraction would wrap to 4294967295.
    std::uint32_t below(std::uint32_t bound) {
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random_);
    }

    // Offsets and sizes in steps of 32 keep every planned packet's tile address a multiple of 32;
    // the slice stays within the host exchange window.
    RegionSlice input_slice() {
        // From 32 to 12288 bytes.
        const std::uint32_t size = 32 * (1 + below(384));
        const std::uint32_t window =
            morv_exchange::HOST_EXCHANGE_WINDOW_END - morv_exchange::HOST_EXCHANGE_WINDOW_BASE;
        // The + 1 lets a slice end exactly at the window's end: for a slice 64 bytes shorter than
        // the window, below(3) gives 0, 1 or 2, so it starts at most 64 bytes past the base. The
        // window has to be at least 12288 bytes long, or the subtraction would wrap for the
        // largest slice.
        return {.tile = below(4096),
                .tile_address =
                    morv_exchange::HOST_EXCHANGE_WINDOW_BASE + 32 * below((window - size) / 32 + 1),
                .file_offset = std::uint64_t{32} * below(300),
                .size = size};
    }

    // Output slices use steps of 4 and are not held to the host exchange window: tile addresses
    // run up to 1048572, file offsets up to 11996 and sizes from 4 to 12000 bytes.
    RegionSlice output_slice() {
        return {.tile = below(4096),
                .tile_address = 4 * below(0x4'0000),
                .file_offset = std::uint64_t{4} * below(3000),
                .size = std::uint64_t{4} * (1 + below(3000))};
    }

    std::mt19937_64 random_;
};

// Overlapping slices count in full for each slice, as the layout transfers them without merging. A
// generated side has at most 3 bindings of 4 slices with up to 12288 bytes, 147456 in total, so
// the plain sum does not wrap.
std::uint64_t region_bytes(const std::vector<Binding>& bindings) {
    std::uint64_t bytes = 0;
    for (const Binding& binding : bindings) {
        for (const RegionSlice& slice : binding.slices) {
            bytes += slice.size;
        }
    }
    return bytes;
}

std::size_t region_slice_count(const std::vector<Binding>& bindings) {
    std::size_t count = 0;
    for (const Binding& binding : bindings) {
        count += binding.slices.size();
    }
    return count;
}

// Cutting a slice at page boundaries changes the number of host slices but not this sum, which
// makes it comparable with region_bytes.
std::uint64_t host_slice_bytes(const std::vector<HostSlice>& slices) {
    std::uint64_t bytes = 0;
    for (const HostSlice& slice : slices) {
        bytes += slice.size;
    }
    return bytes;
}

// The filter is needed because the transfer lists also hold command reads, whose bytes belong to
// no binding.
std::uint64_t transfer_bytes(const std::vector<HostTransfer>& transfers, HostDirection direction) {
    std::uint64_t bytes = 0;
    for (const HostTransfer& transfer : transfers) {
        if (transfer.direction == direction) {
            bytes += transfer.bytes;
        }
    }
    return bytes;
}

std::size_t transfer_count(const std::vector<HostTransfer>& transfers, HostDirection direction) {
    std::size_t count = 0;
    for (const HostTransfer& transfer : transfers) {
        count += transfer.direction == direction ? 1 : 0;
    }
    return count;
}

// The command page is the last page by index but the first to be attached, and the data pages
// follow in ascending order. With command page 2 the pages are 0, 1, 2 and the attach order is 2,
// 0, 1.
void expect_pages(const morv_package::HostExchange& protocol) {
    // Fatal, as are the next line's sizes, because the code below indexes both lists. The page
    // number is widened first so that adding 1 cannot wrap in 32 bits.
    ASSERT_EQ(protocol.pages.size(), std::size_t{protocol.command_page} + 1);
    ASSERT_EQ(protocol.attach_order.size(), protocol.pages.size());
    EXPECT_EQ(protocol.attach_order.front(), protocol.command_page);
    for (std::uint32_t index = 0; index < protocol.pages.size(); ++index) {
        EXPECT_EQ(protocol.pages[index], (HostPage{.index = index, .size = HOST_PAGE_BYTES}));
        if (index < protocol.command_page) {
            EXPECT_EQ(protocol.attach_order[index + 1], index);
        }
    }
}

void expect_slices_in_data_pages(const std::vector<HostSlice>& slices, std::uint32_t command_page) {
    for (const HostSlice& slice : slices) {
        // Stricter than being different from the command page: data pages have the lower indexes.
        EXPECT_LT(slice.page, command_page) << slice;
        EXPECT_NE(slice.size, 0U) << slice;
        EXPECT_LE(slice.page_offset + slice.size, HOST_PAGE_BYTES) << slice;
    }
}

// Every transfer is accepted by the planner again; a ToTile transfer is one packet within a page.
void expect_replanned(const HostTransfer& transfer, std::uint32_t command_host_offset) {
    SCOPED_TRACE(testing::PrintToString(transfer));
    switch (transfer.direction) {
    case HostDirection::CommandRead:
        // Compared as a whole, so the layout decides nothing about a command read but its host
        // offset.
        EXPECT_EQ(transfer, command_read_transfer(command_host_offset));
        EXPECT_TRUE(morv_exchange::plan_host_to_tile(transfer.physical_tile, transfer.tile_address,
                                                     transfer.host_offset, transfer.bytes));
        return;
    case HostDirection::ToTile: {
        const auto chunks = morv_exchange::plan_host_to_tile(
            transfer.physical_tile, transfer.tile_address, transfer.host_offset, transfer.bytes);
        ASSERT_TRUE(chunks) << chunks.error();
        // Fatal, because front() below needs a chunk, and a single one has to carry the whole
        // transfer.
        ASSERT_EQ(chunks->size(), 1U);
        EXPECT_EQ(chunks->front().tile_address, transfer.tile_address);
        EXPECT_EQ(chunks->front().host_offset, transfer.host_offset);
        EXPECT_EQ(chunks->front().bytes, transfer.bytes);
        // The - 1 gives the last byte's page; without it a packet that ends right at a page
        // boundary would seem to cross it.
        EXPECT_EQ(transfer.host_offset / HOST_PAGE_BYTES,
                  (transfer.host_offset + transfer.bytes - 1) / HOST_PAGE_BYTES);
        return;
    }
    case HostDirection::ToHost: {
        const auto chunks = morv_exchange::plan_tile_to_host(
            transfer.physical_tile, transfer.tile_address, transfer.host_offset, transfer.bytes);
        // An output transfer may be planned as several chunks, so just the planner's acceptance is
        // checked here.
        EXPECT_TRUE(chunks) << chunks.error();
        return;
    }
    }
}

// Meant for graphs with at least one host binding; the caller handles the others, for which it
// expects a default layout.
void expect_layout_invariants(const ExecutableGraph& graph, const HostLayout& layout) {
    const auto& protocol = layout.protocol;
    ASSERT_EQ(protocol.calls.size(), 1U);
    const HostCall& call = protocol.calls.front();
    expect_pages(protocol);
    expect_slices_in_data_pages(call.inputs, protocol.command_page);
    expect_slices_in_data_pages(call.outputs, protocol.command_page);
    // With 3 input and 2 output transfers the call has 6 phases.
    EXPECT_EQ(call.phases, layout.inputs.size() + 1 + layout.outputs.size());

    // The next four comparisons tie both views of the layout to the graph: the protocol's host
    // slices and the transfers have to move the same number of bytes as the bindings' slices.
    EXPECT_EQ(host_slice_bytes(call.inputs), region_bytes(graph.host_inputs));
    EXPECT_EQ(host_slice_bytes(call.outputs), region_bytes(graph.host_outputs));
    EXPECT_EQ(transfer_bytes(layout.inputs, HostDirection::ToTile),
              region_bytes(graph.host_inputs));
    EXPECT_EQ(transfer_bytes(layout.outputs, HostDirection::ToHost),
              region_bytes(graph.host_outputs));

    // Command reads open the inputs and the outputs when there are any, and close the inputs when
    // the schedule has phases.
    if (!graph.host_inputs.empty()) {
        EXPECT_EQ(layout.inputs.front().direction, HostDirection::CommandRead);
    }
    if (!graph.schedule.phases.empty()) {
        EXPECT_EQ(layout.inputs.back().direction, HostDirection::CommandRead);
    }
    if (!graph.host_outputs.empty()) {
        EXPECT_EQ(layout.outputs.front().direction, HostDirection::CommandRead);
    }
    // The checks above look at the ends of the lists; the total rules out further command reads in
    // between. A graph with inputs, outputs and a phase has 3, one with inputs alone has 1.
    EXPECT_EQ(transfer_count(layout.inputs, HostDirection::CommandRead)
                  + transfer_count(layout.outputs, HostDirection::CommandRead),
              (graph.host_inputs.empty() ? 0U : 1U) + (graph.schedule.phases.empty() ? 0U : 1U)
                  + (graph.host_outputs.empty() ? 0U : 1U));
    // An output slice stays one transfer even where its host slices are split by page. Bindings
    // with 3 slices and 1 slice give 5 transfers with the command read, and bindings without
    // slices give just that read.
    EXPECT_EQ(layout.outputs.size(),
              graph.host_outputs.empty() ? 0 : 1 + region_slice_count(graph.host_outputs));

    // Pages lie one after another in host offsets, so command page 2 starts at 2 *
    // HOST_PAGE_BYTES.
    const std::uint32_t command_host_offset = protocol.command_page * HOST_PAGE_BYTES;
    for (const HostTransfer& transfer : layout.inputs) {
        EXPECT_NE(transfer.direction, HostDirection::ToHost);
        expect_replanned(transfer, command_host_offset);
    }
    for (const HostTransfer& transfer : layout.outputs) {
        EXPECT_NE(transfer.direction, HostDirection::ToTile);
        expect_replanned(transfer, command_host_offset);
    }
}

TEST(BuildHostLayout, RandomSmallGraphsKeepTheLayoutInvariants) {
    GraphGenerator generator(0x6D6F'7276);
    int inputs_only = 0;
    int outputs_only = 0;
    int page_crossings = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const ExecutableGraph graph = generator.next();
        const auto layout = build_host_layout(graph);
        ASSERT_TRUE(layout) << layout.error();
        // Without host bindings the layout has to be empty even if the schedule has a phase. There
        // is no host call then, so the round has to end before front() is used below.
        if (graph.host_inputs.empty() && graph.host_outputs.empty()) {
            EXPECT_EQ(*layout, (HostLayout{.inputs = {}, .outputs = {}, .protocol = {}}));
            continue;
        }
        expect_layout_invariants(graph, *layout);
        // At least one side has bindings here, so a graph without outputs has inputs.
        inputs_only += graph.host_outputs.empty() ? 1 : 0;
        outputs_only += graph.host_inputs.empty() ? 1 : 0;
        const HostCall& call = layout->protocol.calls.front();
        // More host slices than slices in the graph means that at least one was split at a page
        // boundary.
        page_crossings +=
            call.inputs.size() + call.outputs.size()
                    > region_slice_count(graph.host_inputs) + region_slice_count(graph.host_outputs)
                ? 1
                : 0;
    }
    // The generator reaches the shapes that the invariants are meant for.
    EXPECT_GT(inputs_only, 0);
    EXPECT_GT(outputs_only, 0);
    EXPECT_GT(page_crossings, 0);
}

// One slice of the graph, if it has any, changed so that the builder refuses the graph: a tile
// above 65535, a size that no packet moves, a tile address that no send names or a file offset
// that puts the binding's end past 64 bits.
void break_a_slice(ExecutableGraph& graph, std::mt19937_64& random) {
    // The pointers lead into the graph's own vectors, so the change below lands in the graph; they
    // stay valid because no vector is resized here.
    std::vector<RegionSlice*> slices;
    for (std::vector<Binding>* side : {&graph.host_inputs, &graph.host_outputs}) {
        for (Binding& binding : *side) {
            for (RegionSlice& slice : binding.slices) {
                slices.push_back(&slice);
            }
        }
    }
    // Bindings may all be without slices. The graph then stays as it is, and slices.size() - 1
    // below would wrap.
    if (slices.empty()) {
        return;
    }
    RegionSlice& slice =
        *slices[std::uniform_int_distribution<std::size_t>(0, slices.size() - 1)(random)];
    switch (std::uniform_int_distribution<int>(0, 3)(random)) {
    case 0:
        slice.tile = 70000;
        return;
    case 1:
        slice.size = 6;
        return;
    case 2:
        slice.tile_address += 2;
        // Generated addresses are multiples of 4, so adding 2 leaves one that is not.
        return;
    default:
        // This is 2^64 - 3, and the smallest generated size is 4, so the end comes to at least
        // 2^64 + 1.
        slice.file_offset = std::numeric_limits<std::uint64_t>::max() - 2;
        return;
    }
}

TEST(LayOutHost, AgreesWithTheBuilderOnRandomSmallGraphs) {
    GraphGenerator generator(0x6C61'796F);
    // A second random source keeps the choice of breakage from shifting the sequence of graphs
    // that the generator draws.
    std::mt19937_64 random(0x7275'6C65);
    int laid_out = 0;
    std::set<LayoutRule> rules;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ExecutableGraph graph = generator.next();
        // Odd rounds break a slice where there is one; the 200 even rounds keep the graph as
        // generated.
        if (round % 2 == 1) {
            break_a_slice(graph, random);
        }
        // A returned rule names the refusal that the entry points agreed on; no value counts as a
        // graph that was laid out.
        if (const std::optional<LayoutRule> rule = expect_entry_points_agree(graph)) {
            rules.insert(*rule);
        } else {
            ++laid_out;
        }
    }
    // Both outcomes, and refusals at more than one place in the builder.
    EXPECT_GT(laid_out, 100);
    // The set keeps one entry per rule, so this counts different rules and not refused graphs.
    EXPECT_GE(rules.size(), 3U);
}

} // namespace
} // namespace morv_runtime
