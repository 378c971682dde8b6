// SPDX-License-Identifier: Apache-2.0
// verify moves the host streams through paged host memory; a protocol that the host side refuses
// still gives exactly the error that the runtime's copies give on whole byte arrays.

#include "model_graphs.hpp"

#include <morv/model/verify.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_memory.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <variant>
#include <vector>

namespace morv_model {
namespace {

using morv_model_test::binding;
using morv_package::HostExchange;

// Two slices each way on two tiles, so that the protocol has slices to break on both sides.
morv_runtime::ExecutableGraph two_tile_graph() {
    // The file offsets leave no gap: the input slices end at 256 + 512 = 768 and the output slices
    // at 320 + 64 = 384. The stream rows below break these sums.
    morv_runtime::ExecutableGraph graph{};
    graph.host_inputs = {
        binding({{.tile = 5, .tile_address = 0x5'0400, .file_offset = 0, .size = 256},
                 {.tile = 6, .tile_address = 0x5'0400, .file_offset = 256, .size = 512}})};
    graph.host_outputs = {
        binding({{.tile = 5, .tile_address = 0x6'0000, .file_offset = 0, .size = 320},
                 {.tile = 6, .tile_address = 0x6'0000, .file_offset = 320, .size = 64}})};
    return graph;
}

// What the runtime's copies say of `protocol`, with streams of the graph's sizes: the input
// side's error, else the output side's, else none.
std::expected<void, morv_runtime::Error> runtime_says(const morv_runtime::ExecutableGraph& graph,
                                                      const HostExchange& protocol) {
    // The end of the last range is taken as the stream's length, with 0 for a graph that has no
    // ranges.
    const auto size = [](const auto& ranges) {
        return ranges->empty() ? 0 : ranges->back().offset + ranges->back().size;
    };
    // Host memory is sized from the protocol as mutated, while both streams keep the graph's
    // sizes, so a protocol that disagrees with the graph meets buffers of the right length.
    std::vector<std::byte> memory(morv_runtime::host_memory_size(protocol));
    std::vector<std::byte> input(size(morv_runtime::input_stream_ranges(graph)));
    // Returning here lets the input side's error win when both sides would refuse.
    if (auto written = morv_runtime::write_host_inputs(protocol, input, 0, memory); !written) {
        return written;
    }
    std::vector<std::byte> output(size(morv_runtime::output_stream_ranges(graph)));
    return morv_runtime::read_host_outputs(protocol, memory, output);
}

TEST(HostStreams, RefusedProtocolGivesTheRuntimesError) {
    struct Row {
        const char* name;
        std::function<void(HostExchange&)> mutate;
    };

    // Each row makes one change to a protocol that was good before it. The rows index the first
    // call and its second slices, so they rely on the graph having two slices each way.
    const std::vector<Row> rows = {
        {"no call",
         [](HostExchange& p) {
             p.calls.clear();
         }},
        {"two calls",
         [](HostExchange& p) {
             p.calls.push_back(p.calls.front());
         }},
        {"a page missing",
         [](HostExchange& p) {
             p.pages.pop_back();
         }},
        {"a page of another size",
         [](HostExchange& p) {
             p.pages.front().size = 2048;
         }},
        {"command word past its page",
         [](HostExchange& p) {
             p.command_offset = 4094;
         }},
        {"input slice in the command page",
         [](HostExchange& p) {
             p.calls[0].inputs[1].page = p.command_page;
         }},
        {"input slice past its page",
         [](HostExchange& p) {
             // With the graph's 256-byte first slice, this would end at 4000 + 256 = 4256.
             p.calls[0].inputs[0].page_offset = 4000;
         }},
        {"input stream longer",
         [](HostExchange& p) {
             // Moving the last slice by 4 leaves a gap after the first one and ends the stream at
             // 772 instead of 768.
             p.calls[0].inputs[1].file_offset += 4;
         }},
        {"input stream shorter",
         [](HostExchange& p) {
             // The stream now ends at 764, 4 bytes short of the graph's.
             p.calls[0].inputs[1].size -= 4;
         }},
        {"output slice in the command page",
         [](HostExchange& p) {
             p.calls[0].outputs[0].page = p.command_page;
         }},
        {"output slice past its page",
         [](HostExchange& p) {
             p.calls[0].outputs[1].page_offset = 4090;
         }},
        {"output stream longer",
         [](HostExchange& p) {
             // The last slice now ends at 328 + 64 = 392, past the 384 bytes of the output stream.
             p.calls[0].outputs[1].file_offset += 8;
         }},
        {"output slice ending past 64 bits",
         [](HostExchange& p) {
             // Adding the slice's 64 bytes wraps to 55, which a plain comparison with the stream's
             // 384 bytes would accept.
             p.calls[0].outputs[1].file_offset = UINT64_MAX - 8;
         }},
    };
    const morv_runtime::ExecutableGraph graph = two_tile_graph();
    const auto layout = morv_runtime::build_host_layout(graph);
    ASSERT_TRUE(layout) << layout.error();
    // The programs come from the layout before any mutation and serve every row, so the protocol
    // is the only thing that differs from a good run.
    const auto programs = assemble_exchange_programs(*layout);
    ASSERT_TRUE(programs) << programs.error();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row keeps one mutation from leaking into the next.
        morv_runtime::HostLayout mutated = *layout;
        row.mutate(mutated.protocol);
        const auto expected = runtime_says(graph, mutated.protocol);
        // The reference copies have to refuse the protocol first, or there would be no error to
        // compare with below.
        ASSERT_FALSE(expected) << "the runtime accepts the mutated protocol";
        const auto verification = verify(graph, mutated, *programs, 3);
        ASSERT_FALSE(verification);
        // The whole error is compared, so its second member must be empty as well as the runtime's
        // error being the same.
        EXPECT_EQ(verification.error(), (VerifyError{expected.error(), std::nullopt}));
    }
}

} // namespace
} // namespace morv_model
