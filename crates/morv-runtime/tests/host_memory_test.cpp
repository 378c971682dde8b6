// SPDX-License-Identifier: Apache-2.0
#include "print_results.hpp"

#include <morv/package/binding.hpp>
#include <morv/package/host_exchange.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_memory.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morv_runtime {
namespace {

using morv_package::Binding;
using morv_package::HostExchange;
using morv_package::HostSlice;
using morv_package::RegionSlice;

using Bytes = std::vector<std::byte>;

// Checks how bytes move between a contiguous stream and paged host memory, using hand-computed
// layouts, fault tables and seeded random cases. A graph goes through protocol_of to become a
// HostExchange; write_host_inputs then copies a stream and a command word into memory, and
// read_host_outputs copies slices of memory back into a stream. Expected buffers are built
// separately, byte by byte, over the same UNTOUCHED fill as the real ones, so a missing copy and a
// stray write both show as a difference. Refusal cases compare buffers with copies taken
// beforehand. The later tests skip the layout builder and hand slice lists straight to the copy
// functions.
constexpr std::uint64_t MEMORY_U64_MAX = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t PAGE = 4096;
// Destination buffers are filled with this before a call and so are the expected buffers, so
// comparing whole buffers also proves that gaps between slices kept their old contents.
constexpr std::byte UNTOUCHED{0xEE};

// A byte that differs from its neighbours and, over a few pages, from the bytes a page away.
std::byte pattern(std::size_t index, std::uint8_t seed = 0) {
    // Because 256 * 37 is a multiple of 256, the low byte of the product alone repeats every 256
    // bytes; the shifted index breaks that. Index 0 gives 0, and index 4096 gives a product byte
    // of 0 XOR 16, so 0x10. Without the shift, a copy that is off by a whole page would go
    // unnoticed. The seed is XORed into each byte, so two different seeds give buffers that differ
    // at the same index throughout.
    return static_cast<std::byte>(((index * 37) ^ (index >> 8) ^ seed) & 0xFF);
}

// Gives the byte at each index the value pattern computes for it, so a test can recompute where a
// byte came from. A size of 0 gives an empty buffer, which the empty stream row relies on.
Bytes patterned(std::size_t size, std::uint8_t seed = 0) {
    Bytes bytes(size);
    for (std::size_t index = 0; index < size; ++index) {
        bytes[index] = pattern(index, seed);
    }
    return bytes;
}

// Names the first byte in which two buffers differ, rather than printing both.
testing::AssertionResult same_bytes(std::span<const std::byte> actual,
                                    std::span<const std::byte> expected) {
    // Sizes are compared first because the loop below indexes both spans with the bounds of the
    // first one.
    if (actual.size() != expected.size()) {
        return testing::AssertionFailure()
               << actual.size() << " bytes where " << expected.size() << " were expected";
    }
    for (std::size_t index = 0; index < actual.size(); ++index) {
        if (actual[index] != expected[index]) {
            return testing::AssertionFailure()
                   << "byte " << index << " is " << std::to_integer<int>(actual[index]) << " where "
                   << std::to_integer<int>(expected[index]) << " was expected";
        }
    }
    return testing::AssertionSuccess();
}

// Name, dtype and the empty shape are the same for each binding made here, so only the slices
// influence the layouts under test.
Binding memory_binding(std::vector<RegionSlice> slices) {
    return {.name = "b", .dtype = "u8", .shape = {}, .slices = std::move(slices)};
}

// Leaves schedule, initial buffers and outputs empty: these tests need nothing but the two host
// sides. Both lists are taken by value and moved in, so a caller can pass a temporary or keep its
// own copy.
ExecutableGraph memory_graph(std::vector<Binding> host_inputs, std::vector<Binding> host_outputs) {
    return {.schedule = {},
            .initial_buffers = {},
            .outputs = {},
            .host_inputs = std::move(host_inputs),
            .host_outputs = std::move(host_outputs)};
}

// The self-test's graph: one 4096-byte binding on tile 0 at 0x53000, both input and output.
ExecutableGraph self_test_graph() {
    const Binding payload{
        .name = "payload",
        .dtype = "u8",
        .shape = {4096},
        .slices = {{.tile = 0, .tile_address = 0x5'3000, .file_offset = 0, .size = 4096}}};
    // The same binding on both sides gives both directions the same host area, which is why a
    // write followed by a read returns the input stream unchanged.
    return memory_graph({payload}, {payload});
}

// Runs the layout builder and keeps its protocol. A builder error marks the test as failed without
// stopping it, and the caller then goes on with a value-initialized HostExchange. The error is
// streamed only when the expectation fails, so it is not touched on success.
HostExchange protocol_of(const ExecutableGraph& graph) {
    auto layout = build_host_layout(graph);
    EXPECT_TRUE(layout) << layout.error();
    return layout ? std::move(layout->protocol) : HostExchange{};
}

// One run of bytes between a stream and host memory, worked out by hand.
struct ByteRun {
    // Counted from the start of host memory across page boundaries: page 1 offset 0 is 4096.
    std::size_t host_offset;
    // Counted from the start of that side's whole stream, so it includes the bytes of the bindings
    // before this one and is not the same as a slice's file offset within its binding.
    std::size_t stream_offset;
    std::size_t size;
};

// Follows one full exchange: ranges and sizes first, since the buffers depend on them, then a
// write checked against a hand-built memory image, then a read from that same memory.
TEST(HostMemory, SelfTestGraphByteForByte) {
    const ExecutableGraph graph = self_test_graph();
    const HostExchange protocol = protocol_of(graph);
    EXPECT_EQ(input_stream_ranges(graph), (std::vector<StreamRange>{{.offset = 0, .size = 4096}}));
    EXPECT_EQ(output_stream_ranges(graph), (std::vector<StreamRange>{{.offset = 0, .size = 4096}}));
    // Two data pages and the command page.
    ASSERT_EQ(host_memory_size(protocol), 3U * 4096);
    EXPECT_EQ(input_stream_size(protocol), 4096U);
    EXPECT_EQ(output_stream_size(protocol), 4096U);

    const Bytes input = patterned(4096);
    Bytes memory(3 * PAGE, UNTOUCHED);
    // Asserted rather than expected, because the comparisons below would report only follow-on
    // differences after a refused write.
    ASSERT_TRUE(write_host_inputs(protocol, input, 0x1234'5678, memory));

    // Page 0 from offset 64 holds stream bytes 0 to 4031 and page 1 up to offset 63 the rest: the
    // binding lies at host offsets 64 to 4159 in one piece. The command word opens page 2.
    Bytes expected(3 * PAGE, UNTOUCHED);
    for (std::size_t index = 0; index < 4096; ++index) {
        expected[64 + index] = input[index];
    }
    // The command word is stored least significant byte first. The command page is page 2, so with
    // command offset 0 the word starts at 2 * 4096 = 0x2000, and the low byte 0x78 of 0x12345678
    // lands there.
    expected[0x2000] = std::byte{0x78};
    expected[0x2001] = std::byte{0x56};
    expected[0x2002] = std::byte{0x34};
    expected[0x2003] = std::byte{0x12};
    EXPECT_TRUE(same_bytes(memory, expected));

    Bytes output(4096, UNTOUCHED);
    ASSERT_TRUE(read_host_outputs(protocol, memory, output));
    // The 4096 output bytes come from host offsets 64 to 4159, the area the input was written to,
    // so the command word in page 2 must not appear among them.
    EXPECT_TRUE(same_bytes(output, input));
}

// Bindings packed at 64-byte alignment, one whose only slice begins at file offset 100, one whose
// slices come out of order and cross a page boundary; each side's stream holds the bindings'
// images back to back, gaps included.
TEST(HostMemory, SeveralBindingsByteForByte) {
    // Host areas start at multiples of 64 while stream images are packed without padding. For the
    // inputs, 64 + 100 = 164 rounds up to 192 and 192 + 120 = 312 rounds up to 320. The second
    // image is 120 bytes long, not 20, because it reaches from file offset 0 to the end of its
    // slice. For the outputs, 64 + 4100 = 4164 rounds up to 4224.
    const ExecutableGraph graph = morv_runtime::memory_graph(
        {
            memory_binding({{.tile = 1, .tile_address = 0x5'0000, .file_offset = 0, .size = 100}}),
            memory_binding({{.tile = 2, .tile_address = 0x5'0100, .file_offset = 100, .size = 20}}),
            memory_binding({{.tile = 3, .tile_address = 0x5'0200, .file_offset = 4000, .size = 200},
                            {.tile = 3, .tile_address = 0x5'1000, .file_offset = 0, .size = 4000}}),
        },
        {
            memory_binding({{.tile = 9, .tile_address = 0x6'0000, .file_offset = 0, .size = 4100}}),
            memory_binding({{.tile = 8, .tile_address = 0x7'0000, .file_offset = 16, .size = 8}}),
        });
    const HostExchange protocol = protocol_of(graph);
    EXPECT_EQ(input_stream_ranges(graph),
              (std::vector<StreamRange>{{.offset = 0, .size = 100},
                                        {.offset = 100, .size = 120},
                                        {.offset = 220, .size = 4200}}));
    // The second image counts 24 bytes: 16 before its slice and the 8 the slice covers.
    EXPECT_EQ(
        output_stream_ranges(graph),
        (std::vector<StreamRange>{{.offset = 0, .size = 4100}, {.offset = 4100, .size = 24}}));
    // The input area ends at 320 + 4200 = 4520: two data pages.
    ASSERT_EQ(host_memory_size(protocol), 3U * 4096);
    // These are the last range's offset plus its size: 220 + 4200 for the inputs and 4100 + 24 for
    // the outputs. The streams below must have exactly these lengths.
    ASSERT_EQ(input_stream_size(protocol), 4420U);
    ASSERT_EQ(output_stream_size(protocol), 4124U);

    // Inputs: the bindings begin at host offsets 64, 192 and 320.
    constexpr ByteRun input_runs[] = {
        {.host_offset = 64, .stream_offset = 0, .size = 100},
        {.host_offset = 192 + 100, .stream_offset = 100 + 100, .size = 20},
        {.host_offset = 320 + 4000, .stream_offset = 220 + 4000, .size = 200},
        {.host_offset = 320, .stream_offset = 220, .size = 4000},
    };
    const Bytes input = patterned(4420);
    Bytes memory(3 * PAGE, UNTOUCHED);
    ASSERT_TRUE(write_host_inputs(protocol, input, 0xA1B2'C3D4, memory));
    Bytes expected(3 * PAGE, UNTOUCHED);
    for (const ByteRun& run : input_runs) {
        for (std::size_t index = 0; index < run.size; ++index) {
            expected[run.host_offset + index] = input[run.stream_offset + index];
        }
    }
    expected[0x2000] = std::byte{0xD4};
    expected[0x2001] = std::byte{0xC3};
    expected[0x2002] = std::byte{0xB2};
    expected[0x2003] = std::byte{0xA1};
    EXPECT_TRUE(same_bytes(memory, expected));

    // Outputs: the bindings begin at host offsets 64 and 4224; stream bytes 4100 to 4115, the
    // second binding's first 16 bytes, belong to no slice and stay as they were.
    constexpr ByteRun output_runs[] = {
        {.host_offset = 64, .stream_offset = 0, .size = 4100},
        {.host_offset = 4224 + 16, .stream_offset = 4100 + 16, .size = 8},
    };
    // A fresh pattern with another seed stands for what a device left in memory. Input and output
    // areas both start at host offset 64, so reading the memory written above would mix the two
    // directions in the expected values.
    const Bytes device_memory = patterned(3 * PAGE, 0x5A);
    Bytes output(4124, UNTOUCHED);
    ASSERT_TRUE(read_host_outputs(protocol, device_memory, output));
    // Starts from the same fill as the real output, which makes the comparison check the 16-byte
    // gap as well as the copied runs.
    Bytes expected_output(4124, UNTOUCHED);
    for (const ByteRun& run : output_runs) {
        for (std::size_t index = 0; index < run.size; ++index) {
            expected_output[run.stream_offset + index] = device_memory[run.host_offset + index];
        }
    }
    EXPECT_TRUE(same_bytes(output, expected_output));
}

// Stream positions are 64-bit and never wrap: a binding image or a stream that would end past 64
// bits is refused, with the layout builder's own messages.
TEST(HostMemory, StreamRangesAndSizesNeverWrap) {
    // Each half is 2^63 bytes long. One fits, but two back to back end at 2^64, one more than 64
    // bits can hold.
    const Binding half = memory_binding(
        {{.tile = 0, .tile_address = 0, .file_offset = 0, .size = MEMORY_U64_MAX / 2 + 1}});
    // One byte at the largest file offset ends at 2^64, so the binding's own image size overflows
    // before any stream is summed up.
    const Binding past =
        memory_binding({{.tile = 0, .tile_address = 0, .file_offset = MEMORY_U64_MAX, .size = 1}});
    // Ends exactly at the largest 64-bit value, the limit that must still be accepted. These sizes
    // are only computed with; no buffer of that length is made.
    const Binding top =
        memory_binding({{.tile = 0, .tile_address = 0, .file_offset = 0, .size = MEMORY_U64_MAX}});
    const Error binding_size = Error::fixed("binding size overflow");

    // The same binding is tried on each side in turn. An overflow inside one binding has one
    // message for both sides, while an overflow of the sum below names the side.
    EXPECT_EQ(input_stream_ranges(memory_graph({past}, {})), std::unexpected(binding_size));
    EXPECT_EQ(output_stream_ranges(memory_graph({}, {past})), std::unexpected(binding_size));
    EXPECT_EQ(input_stream_ranges(memory_graph({half, half}, {})),
              std::unexpected(Error::fixed("host input size overflow")));
    EXPECT_EQ(output_stream_ranges(memory_graph({}, {half, half})),
              std::unexpected(Error::fixed("host output size overflow")));
    // A stream that ends exactly at the top of 64 bits still has its ranges.
    EXPECT_EQ(input_stream_ranges(memory_graph({top, memory_binding({})}, {})),
              (std::vector<StreamRange>{{.offset = 0, .size = MEMORY_U64_MAX},
                                        {.offset = MEMORY_U64_MAX, .size = 0}}));

    HostExchange protocol = protocol_of(self_test_graph());
    // The last slice is 64 bytes long, so its stream end would pass 64 bits. Only the output side
    // is changed, and the input size must still come out as 4096: the two sides are measured
    // independently.
    protocol.calls[0].outputs.back().file_offset = MEMORY_U64_MAX - 10;
    EXPECT_EQ(input_stream_size(protocol), 4096U);
    EXPECT_EQ(output_stream_size(protocol),
              std::unexpected(Error::fixed("host file offset overflow")));
    // The output side already holds a bad offset, so the input side, sound until now, is the one
    // that shows the effect of a second call. A protocol must have exactly one call before a
    // stream size can be given.
    protocol.calls.push_back(protocol.calls[0]);
    EXPECT_EQ(input_stream_size(protocol),
              std::unexpected(Error::fixed("host exchange protocol has more than one call")));
}

// The last place in the command page where the word fits; the bytes around it stay.
TEST(HostMemory, CommandWordAtTheEndOfItsPage) {
    HostExchange protocol = protocol_of(self_test_graph());
    // 4092 + 4 = 4096, so the word ends exactly at the end of its page. In host memory that is
    // 0x2000 + 0xFFC = 0x2FFC, the first of the four bytes checked below.
    protocol.command_offset = 4092;
    const Bytes input = patterned(4096);
    Bytes memory(3 * PAGE, UNTOUCHED);
    ASSERT_TRUE(write_host_inputs(protocol, input, 0x0102'0304, memory));
    EXPECT_EQ(memory[0x2FFB], UNTOUCHED);
    EXPECT_EQ(memory[0x2FFC], std::byte{0x04});
    EXPECT_EQ(memory[0x2FFD], std::byte{0x03});
    EXPECT_EQ(memory[0x2FFE], std::byte{0x02});
    EXPECT_EQ(memory[0x2FFF], std::byte{0x01});
    // The start of the page keeps its fill, which shows that the word goes to command_offset and
    // is not written at the page start as well.
    EXPECT_EQ(memory[0x2000], UNTOUCHED);
}

// A graph without host bindings has a protocol without pages or calls: it needs no host memory,
// and there is no call to write through.
TEST(HostMemory, LayoutWithoutHostBindings) {
    // The layout itself must succeed here: protocol_of would mark the test as failed if the
    // builder refused an empty graph.
    const HostExchange protocol = protocol_of(memory_graph({}, {}));
    EXPECT_EQ(host_memory_size(protocol), 0U);
    const Error no_call = Error::fixed("host exchange protocol has no call");
    EXPECT_EQ(input_stream_size(protocol), std::unexpected(no_call));
    EXPECT_EQ(output_stream_size(protocol), std::unexpected(no_call));
    // Memory and streams are empty, which matches the size of 0 above, so the missing call is the
    // reported reason and not a size mismatch.
    EXPECT_EQ(write_host_inputs(protocol, {}, 0, {}), std::unexpected(no_call));
    EXPECT_EQ(read_host_outputs(protocol, {}, {}), std::unexpected(no_call));
}

// Every fault refused before a byte is written, in both directions, from the self-test's layout
// (memory of 3 × 4096 bytes, both streams 4096 bytes, each side's slices page 0 offset 64 with
// 4032 bytes and page 1 offset 0 with 64). A fault in a slice sits in the last one, after a slice
// that could have been copied. Reading ignores the command word.
TEST(HostMemory, RefusesBadInputAndWritesNothing) {
    const Error no_call = Error::fixed("host exchange protocol has no call");
    const Error several_calls = Error::fixed("host exchange protocol has more than one call");
    const Error pages =
        Error::fixed("host pages are not pages 0 to the command page of 4096 bytes");
    const Error command_word = Error::fixed("command word does not fit in the command page");
    const Error memory_size = Error::fixed("host memory size does not match the layout");
    const Error outside = Error::fixed("host slice does not lie in a data page");
    const Error past_page = Error::fixed("host slice runs past the end of its page");
    const Error file_offset = Error::fixed("host file offset overflow");
    const Error input_size = Error::fixed("input stream size does not match the layout");
    const Error output_size = Error::fixed("output stream size does not match the layout");
    const std::expected<void, Error> success{};

    // One fault and its outcome in each direction. The default sizes fit the unchanged layout, so
    // a row names memory_bytes or stream_bytes only when the size is itself the fault. The change
    // runs on a private copy of the protocol, and write and read are compared with the full
    // result, message included.
    struct Row {
        std::string_view name;
        void (*change)(HostExchange&);
        std::size_t memory_bytes = 3 * PAGE;
        std::size_t stream_bytes = 4096;
        std::expected<void, Error> write;
        std::expected<void, Error> read;
    };

    // Changes the last slice of both sides alike.
    using Change = void (*)(HostSlice&);
    // Must be static so that the captureless lambdas in the rows can name it; those need to stay
    // captureless to convert to the plain function pointers in Row and Change. Changing both sides
    // lets one row test writing and reading.
    static constexpr auto last_slices = [](HostExchange& protocol, Change change) {
        change(protocol.calls[0].inputs.back());
        change(protocol.calls[0].outputs.back());
    };

    // The numbers sit one step past a limit where there is one: command offset 4093 + 4 = 4097,
    // and page offset 4033 + 64 = 4097, both against a page of 4096. A slice at file offset 5000
    // is reported as a stream size mismatch, because the layout's stream length is taken from its
    // slices and becomes 5000 + 64 = 5064 while the caller still passes 4096 bytes.
    const Row rows[] = {
        {.name = "no call",
         .change = [](HostExchange& p) { p.calls.clear(); },
         .write = std::unexpected(no_call),
         .read = std::unexpected(no_call)},
        {.name = "two calls",
         .change = [](HostExchange& p) { p.calls.push_back(p.calls[0]); },
         .write = std::unexpected(several_calls),
         .read = std::unexpected(several_calls)},
        {.name = "the command page missing from the pages",
         .change = [](HostExchange& p) { p.pages.pop_back(); },
         .write = std::unexpected(pages),
         .read = std::unexpected(pages)},
        {.name = "a page of 8192 bytes",
         .change = [](HostExchange& p) { p.pages[1].size = 8192; },
         .write = std::unexpected(pages),
         .read = std::unexpected(pages)},
        {.name = "pages out of order",
         .change = [](HostExchange& p) { std::swap(p.pages[0], p.pages[1]); },
         .write = std::unexpected(pages),
         .read = std::unexpected(pages)},
        {.name = "command word one byte past its page",
         .change = [](HostExchange& p) { p.command_offset = 4093; },
         .write = std::unexpected(command_word),
         .read = success},
        {.name = "command offset at the top of 64 bits",
         .change = [](HostExchange& p) { p.command_offset = MEMORY_U64_MAX - 1; },
         .write = std::unexpected(command_word),
         .read = success},
        {.name = "host memory a byte short",
         .change = [](HostExchange&) {},
         .memory_bytes = (3 * PAGE) - 1,
         .write = std::unexpected(memory_size),
         .read = std::unexpected(memory_size)},
        {.name = "host memory a byte long",
         .change = [](HostExchange&) {},
         .memory_bytes = (3 * PAGE) + 1,
         .write = std::unexpected(memory_size),
         .read = std::unexpected(memory_size)},
        {.name = "host memory without the command page",
         .change = [](HostExchange&) {},
         .memory_bytes = 2 * PAGE,
         .write = std::unexpected(memory_size),
         .read = std::unexpected(memory_size)},
        {.name = "a slice in the command page",
         .change = [](HostExchange& p) { last_slices(p, [](HostSlice& s) { s.page = 2; }); },
         .write = std::unexpected(outside),
         .read = std::unexpected(outside)},
        {.name = "a slice past every page",
         .change =
             [](HostExchange& p) { last_slices(p, [](HostSlice& s) { s.page = 0xFFFF'FFFF; }); },
         .write = std::unexpected(outside),
         .read = std::unexpected(outside)},
        {.name = "a slice one byte past its page",
         .change =
             [](HostExchange& p) { last_slices(p, [](HostSlice& s) { s.page_offset = 4033; }); },
         .write = std::unexpected(past_page),
         .read = std::unexpected(past_page)},
        {.name = "an empty slice beyond its page",
         .change =
             [](HostExchange& p) {
                 // Even a slice that moves nothing must have its offset within the page. 4097 lies
                 // beyond the end, and a size of 0 does not excuse it.
                 last_slices(p, [](HostSlice& s) {
                     s.page_offset = 4097;
                     s.size = 0;
                 });
             },
         .write = std::unexpected(past_page),
         .read = std::unexpected(past_page)},
        {.name = "page offset and size that wrap past 64 bits",
         .change =
             [](HostExchange& p) {
                 // Added in 64 bits, the offset and size wrap round to 1, which looks like a slice
                 // well inside the page. The row fails if the bound is tested on the wrapped sum.
                 last_slices(p, [](HostSlice& s) {
                     s.page_offset = MEMORY_U64_MAX;
                     s.size = 2;
                 });
             },
         .write = std::unexpected(past_page),
         .read = std::unexpected(past_page)},
        {.name = "a slice whose stream end passes 64 bits",
         .change =
             [](HostExchange& p) {
                 // With the slice's 64 bytes the end would wrap to 53, smaller than the stream. It
                 // must be reported as an overflow, before that value can be taken for a valid
                 // end.
                 last_slices(p, [](HostSlice& s) { s.file_offset = MEMORY_U64_MAX - 10; });
             },
         .write = std::unexpected(file_offset),
         .read = std::unexpected(file_offset)},
        {.name = "stream a byte short",
         .change = [](HostExchange&) {},
         .stream_bytes = 4095,
         .write = std::unexpected(input_size),
         .read = std::unexpected(output_size)},
        {.name = "stream a byte long",
         .change = [](HostExchange&) {},
         .stream_bytes = 4097,
         .write = std::unexpected(input_size),
         .read = std::unexpected(output_size)},
        {.name = "a slice past the end of the stream",
         .change =
             [](HostExchange& p) { last_slices(p, [](HostSlice& s) { s.file_offset = 5000; }); },
         .write = std::unexpected(input_size),
         .read = std::unexpected(output_size)},
        {.name = "empty stream",
         .change = [](HostExchange&) {},
         .stream_bytes = 0,
         .write = std::unexpected(input_size),
         .read = std::unexpected(output_size)},
    };

    // Built once and copied for each row, so one row's change cannot reach the next.
    const HostExchange sound = protocol_of(self_test_graph());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostExchange protocol = sound;
        row.change(protocol);

        // Memory and input have different seeds. If the first, valid slice were copied before the
        // fault in the last one was found, memory would change and the comparison below would
        // fail.
        Bytes memory = patterned(row.memory_bytes, 0x11);
        const Bytes memory_before = memory;
        const Bytes input = patterned(row.stream_bytes, 0x22);
        // The command word has all bits set so that a word written in spite of a refusal would
        // stand out from the pattern too.
        EXPECT_EQ(write_host_inputs(protocol, input, 0xFFFF'FFFF, memory), row.write);
        if (!row.write) {
            EXPECT_TRUE(same_bytes(memory, memory_before));
        }

        Bytes output(row.stream_bytes, UNTOUCHED);
        const Bytes output_before = output;
        // Reads from the saved copy, not from the memory just passed to the write, so the result
        // in this direction does not depend on what the write did. It must equal row.read, which
        // is success for the rows where only the command offset is bad.
        EXPECT_EQ(read_host_outputs(protocol, memory_before, output), row.read);
        if (!row.read) {
            EXPECT_TRUE(same_bytes(output, output_before));
        }
    }
}

// A stream that shares bytes with host memory is refused, one right beside it is not.
TEST(HostMemory, StreamsMustNotOverlapHostMemory) {
    // Memory and stream are cut from one buffer, so their relative position is exact. The layout
    // needs three pages of memory and a 4096-byte stream, and the fourth page leaves room for a
    // stream beside the memory.
    const HostExchange protocol = protocol_of(self_test_graph());
    const Error overlap = Error::fixed("host stream overlaps host memory");
    Bytes buffer = patterned(4 * PAGE);
    const Bytes before = buffer;
    const std::span<std::byte> whole(buffer);

    const std::span<std::byte> memory = whole.first(3 * PAGE);
    const std::span<std::byte> inside = whole.subspan(4096, 4096);
    EXPECT_EQ(write_host_inputs(protocol, inside, 0, memory), std::unexpected(overlap));
    EXPECT_EQ(read_host_outputs(protocol, memory, inside), std::unexpected(overlap));
    // Covers buffer offsets 8193 to 12288, while memory ends at 12287: all but the last byte are
    // shared. An overlap must be found even when the stream runs out past the end of memory.
    const std::span<std::byte> straddling = whole.subspan((2 * PAGE) + 1, 4096);
    EXPECT_EQ(write_host_inputs(protocol, straddling, 0, memory), std::unexpected(overlap));
    EXPECT_EQ(read_host_outputs(protocol, memory, straddling), std::unexpected(overlap));
    // Checked once after four refused calls: neither the memory nor the streams within the buffer
    // may have changed.
    EXPECT_TRUE(same_bytes(buffer, before));

    // Begins at 12288, the first byte after memory. The ranges touch but share nothing, so both
    // directions must go through.
    const std::span<std::byte> beside = whole.subspan(3 * PAGE, 4096);
    EXPECT_TRUE(write_host_inputs(protocol, beside, 0, memory));
    EXPECT_TRUE(read_host_outputs(protocol, memory, beside));
}

// A protocol of one data page and the command page (8192 bytes of host memory) whose streams are
// `stream_bytes` long: one 64-byte slice at the start of page 0 holds the stream's last 64 bytes.
HostExchange protocol_with_stream(std::uint64_t stream_bytes) {
    // The stream's length follows from where its last slice ends, so one small slice is enough to
    // ask for a stream of any length from 64 bytes up. For 8320 the slice starts at file offset
    // 8256. With fewer than 64 bytes the subtraction would wrap, so callers must pass at least
    // that.
    const HostSlice last{.page = 0, .page_offset = 0, .file_offset = stream_bytes - 64, .size = 64};
    return {.startup_mark = 0,
            .command_page = 1,
            .command_offset = 0,
            .pages = {{.index = 0, .size = 4096}, {.index = 1, .size = 4096}},
            .attach_order = {1, 0},
            .calls = {
                {.name = "graph", .command = 0, .phases = 1, .inputs = {last}, .outputs = {last}}}};
}

// Every way a stream can lie against host memory, both lying in one buffer: host memory at buffer
// offsets 0x3000 to 0x4FFF, the stream from `start` on.
TEST(HostMemory, StreamOverlapsHostMemoryWhereverTheyShareAByte) {
    // Here start is an offset into the shared buffer and overlaps is the expected verdict for both
    // directions.
    struct Row {
        std::string_view name;
        std::size_t stream_bytes;
        std::size_t start;
        bool overlaps;
    };

    // A stream's last byte is at start + stream_bytes - 1. From 0x2000, 4096 bytes end at 0x2FFF,
    // just before memory; from 0x2001 they end at 0x3000, its first byte. The covering stream runs
    // from 0x2FC0 to 0x503F, 64 bytes beyond memory on each side. The whole stream counts, not
    // just the bytes a slice moves: the one starting at 0x4FFF is refused although its slice
    // covers only the last 64 bytes.
    const Row rows[] = {
        {.name = "ends a byte before it", .stream_bytes = 4096, .start = 0x1FFF, .overlaps = false},
        {.name = "ends at its start", .stream_bytes = 4096, .start = 0x2000, .overlaps = false},
        {.name = "starts before it and ends at its first byte",
         .stream_bytes = 4096,
         .start = 0x2001,
         .overlaps = true},
        {.name = "starts before it and ends inside",
         .stream_bytes = 4096,
         .start = 0x2800,
         .overlaps = true},
        {.name = "starts at its start", .stream_bytes = 4096, .start = 0x3000, .overlaps = true},
        {.name = "lies inside", .stream_bytes = 4096, .start = 0x3800, .overlaps = true},
        {.name = "ends exactly at its end",
         .stream_bytes = 4096,
         .start = 0x4000,
         .overlaps = true},
        {.name = "starts inside and runs past",
         .stream_bytes = 4096,
         .start = 0x4800,
         .overlaps = true},
        {.name = "starts at its last byte",
         .stream_bytes = 4096,
         .start = 0x4FFF,
         .overlaps = true},
        {.name = "starts at its end", .stream_bytes = 4096, .start = 0x5000, .overlaps = false},
        {.name = "is exactly it", .stream_bytes = 8192, .start = 0x3000, .overlaps = true},
        {.name = "covers it whole", .stream_bytes = 8320, .start = 0x2FC0, .overlaps = true},
    };
    const Error overlap = Error::fixed("host stream overlaps host memory");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HostExchange protocol = protocol_with_stream(row.stream_bytes);
        // Six pages are what the furthest row needs: 0x5000 + 4096 = 0x6000. The buffer is rebuilt
        // for each row because accepted calls change it.
        Bytes buffer = patterned(6 * PAGE);
        const Bytes before = buffer;
        const std::span<std::byte> whole(buffer);
        const std::span<std::byte> memory = whole.subspan(3 * PAGE, 2 * PAGE);
        const std::span<std::byte> stream = whole.subspan(row.start, row.stream_bytes);
        // Both calls run before either result is checked, so the comparison for a refused row
        // covers the pair. Accepted rows are judged by their results alone, since their bytes are
        // meant to move.
        const auto written = write_host_inputs(protocol, stream, 0, memory);
        const auto read = read_host_outputs(protocol, memory, stream);
        if (row.overlaps) {
            EXPECT_EQ(written, std::unexpected(overlap));
            EXPECT_EQ(read, std::unexpected(overlap));
            EXPECT_TRUE(same_bytes(buffer, before));
        } else {
            EXPECT_TRUE(written) << written.error();
            EXPECT_TRUE(read) << read.error();
        }
    }
}

// Random graphs: up to three bindings a side, each with up to four slices in any order,
// overlapping and crossing pages, some bindings without slices; the outputs are the inputs half
// of the time. Where every byte belongs is worked out here from the bindings alone: each side's
// areas are packed from host offset 64 at 64-byte alignment, its images back to back in the
// stream.
class RoundTrip {
public:
    // A fixed seed makes a failing round repeatable. The engine's sequence is set by the C++
    // standard, but how a distribution uses it is not, so another standard library may produce
    // other graphs.
    explicit RoundTrip(std::uint64_t seed) : random_(seed) {}

    ExecutableGraph next_graph() {
        std::vector<Binding> inputs = bindings();
        // Copying the inputs gives the rounds in which written bytes can be compared directly with
        // those read back. A second list is drawn only in the other case.
        std::vector<Binding> outputs = below(2) == 0 ? inputs : bindings();
        return memory_graph(std::move(inputs), std::move(outputs));
    }

    // Gives a value from 0 to bound - 1. The bound must be at least 1, since 0 - 1 would wrap and
    // open the full 32-bit range. It is public so that the test can take its command word from the
    // same engine.
    std::uint32_t below(std::uint32_t bound) {
        return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random_);
    }

private:
    std::vector<Binding> bindings() {
        // Zero to three bindings, each with zero to four slices, so empty sides and bindings
        // without bytes both occur.
        std::vector<Binding> list(below(4));
        for (Binding& binding : list) {
            binding.slices.resize(below(5));
            for (RegionSlice& slice : binding.slices) {
                // Steps of 32 keep every planned packet aligned; the slice stays in the window.
                const std::uint32_t size = 32 * (1 + below(384));
                // The size lies between 32 and 12288 bytes. For the largest, (0x4000 - 12288) / 32
                // + 1 = 129 choices put the address at most 4096 above 0x50000, so the slice ends
                // by 0x54000. File offsets reach 9568, so a single binding can span several host
                // pages, and its slices may overlap or leave gaps.
                slice = {.tile = below(4096),
                         .tile_address = 0x5'0000 + (32 * below(((0x4000 - size) / 32) + 1)),
                         .file_offset = std::uint64_t{32} * below(300),
                         .size = size};
            }
        }
        return list;
    }

    // Shared by the graphs and the command words, so adding, removing or reordering a draw changes
    // what later rounds test.
    std::mt19937_64 random_;
};

// The image reaches to the furthest slice end; it is not the sum of the slice sizes. A lone slice
// at file offset 100 with 20 bytes gives 120, overlapping slices are not counted twice, and a
// binding without slices gives 0.
std::uint64_t image_size(const Binding& binding) {
    std::uint64_t size = 0;
    for (const RegionSlice& slice : binding.slices) {
        size = std::max(size, slice.file_offset + slice.size);
    }
    return size;
}

// Calls `run` with each region slice's run between the stream and host memory.
template <typename Visit>
void for_each_run(const std::vector<Binding>& bindings, Visit visit) {
    std::size_t host_base = 64;
    std::size_t stream_base = 0;
    for (const Binding& binding : bindings) {
        for (const RegionSlice& slice : binding.slices) {
            // Within one binding the file offset is added to both bases, so slices that overlap
            // carry the same stream byte to the same host byte, and the order of the visits does
            // not matter.
            visit(ByteRun{.host_offset = host_base + slice.file_offset,
                          .stream_offset = stream_base + slice.file_offset,
                          .size = slice.size});
        }
        const std::size_t size = image_size(binding);
        // Only the host base is rounded up to a multiple of 64; the stream base grows by the exact
        // image size. After a first image of 100 bytes the bases are 192 and 100. An empty image
        // moves neither.
        host_base = (host_base + size + 63) / 64 * 64;
        stream_base += size;
    }
}

// Works out the ranges without the code under test. A binding without slices still gets a range of
// size 0, so ranges and bindings match one to one by position.
std::vector<StreamRange> expected_ranges(const std::vector<Binding>& bindings) {
    std::vector<StreamRange> ranges;
    std::uint64_t offset = 0;
    for (const Binding& binding : bindings) {
        ranges.push_back({.offset = offset, .size = image_size(binding)});
        offset += image_size(binding);
    }
    return ranges;
}

std::uint64_t stream_size(const std::vector<Binding>& bindings) {
    const std::vector<StreamRange> ranges = expected_ranges(bindings);
    // The last range ends where the stream ends. Without bindings there is no last range to ask,
    // hence the separate 0.
    return ranges.empty() ? 0 : ranges.back().offset + ranges.back().size;
}

// Checks each random graph in stages: ranges and sizes against those worked out from the bindings,
// the written memory image, the output read from that image, and, where both sides are equal,
// output against input.
TEST(HostMemory, RandomLayoutsMoveEveryByteToItsPlace) {
    RoundTrip generator(0x686F'7374);
    int coinciding = 0;
    std::uint64_t bytes_moved = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const ExecutableGraph graph = generator.next_graph();
        // A graph without bindings on either side has a protocol without a call, which
        // LayoutWithoutHostBindings covers. If only one side is empty the round goes on, and that
        // side's stream is empty.
        if (graph.host_inputs.empty() && graph.host_outputs.empty()) {
            continue;
        }
        const HostExchange protocol = protocol_of(graph);
        ASSERT_FALSE(protocol.calls.empty());
        EXPECT_EQ(input_stream_ranges(graph), expected_ranges(graph.host_inputs));
        EXPECT_EQ(output_stream_ranges(graph), expected_ranges(graph.host_outputs));
        ASSERT_EQ(input_stream_size(protocol), stream_size(graph.host_inputs));
        ASSERT_EQ(output_stream_size(protocol), stream_size(graph.host_outputs));
        // The command page is the last one, so its index plus one is the number of pages. Widening
        // to size_t before multiplying keeps the product out of 32-bit arithmetic.
        const std::size_t memory_size = (std::size_t{protocol.command_page} + 1) * 4096;
        ASSERT_EQ(host_memory_size(protocol), memory_size);

        // Keeps the low eight bits of the round number, so from round 256 on the seeds repeat.
        const auto seed = static_cast<std::uint8_t>(round);
        const Bytes input = patterned(stream_size(graph.host_inputs), seed);
        const std::uint32_t command_word = generator.below(0xFFFF'FFFF);
        Bytes memory(memory_size, UNTOUCHED);
        ASSERT_TRUE(write_host_inputs(protocol, input, command_word, memory));

        Bytes expected(memory_size, UNTOUCHED);
        for_each_run(graph.host_inputs, [&](const ByteRun& run) {
            for (std::size_t index = 0; index < run.size; ++index) {
                expected[run.host_offset + index] = input[run.stream_offset + index];
            }
            bytes_moved += run.size;
        });
        // Stores the word least significant byte first at the very start of the command page.
        // Since the whole of memory is compared next, this also requires the builder to have left
        // the command offset at 0.
        for (std::size_t byte = 0; byte < 4; ++byte) {
            expected[(protocol.command_page * std::size_t{4096}) + byte] =
                static_cast<std::byte>((command_word >> (8 * byte)) & 0xFF);
        }
        ASSERT_TRUE(same_bytes(memory, expected));

        Bytes output(stream_size(graph.host_outputs), UNTOUCHED);
        // Reads the memory the write produced, so output areas the inputs did not cover yield the
        // fill value. The expected output is taken from memory for the same reason, not from the
        // input stream.
        ASSERT_TRUE(read_host_outputs(protocol, memory, output));
        Bytes expected_output(output.size(), UNTOUCHED);
        for_each_run(graph.host_outputs, [&](const ByteRun& run) {
            for (std::size_t index = 0; index < run.size; ++index) {
                expected_output[run.stream_offset + index] = memory[run.host_offset + index];
            }
            bytes_moved += run.size;
        });
        ASSERT_TRUE(same_bytes(output, expected_output));

        // Through the same slices, what was written comes back wherever a slice put it.
        if (graph.host_inputs == graph.host_outputs) {
            // Counted so that the check at the end can tell whether this comparison ran often
            // enough to mean something.
            ++coinciding;
            for_each_run(graph.host_inputs, [&](const ByteRun& run) {
                for (std::size_t index = 0; index < run.size; ++index) {
                    // A failure here leaves only the lambda, not the test, so the remaining runs
                    // are still visited.
                    ASSERT_EQ(output[run.stream_offset + index], input[run.stream_offset + index]);
                }
            });
        }
    }
    // These two limits guard the generator: if a change made equal sides rare or graphs nearly
    // empty, the loop above could pass while testing little. The byte count adds up the runs in
    // both directions and must exceed 1048576.
    EXPECT_GT(coinciding, 50);
    EXPECT_GT(bytes_moved, std::uint64_t{1} << 20);
}

// A protocol of `data_pages` data pages and the command page after them, its command word at the
// command page's start, whose one call moves `slices` both ways.
HostExchange protocol_of_slices(std::uint32_t data_pages, const std::vector<HostSlice>& slices) {
    // The attach order stays empty here and is {1, 0} in protocol_with_stream; the copies are
    // expected to succeed with either. Slices are taken over in the caller's order, which matters
    // where they overlap.
    HostExchange protocol{
        .startup_mark = 0,
        .command_page = data_pages,
        .command_offset = 0,
        .pages = {},
        .attach_order = {},
        .calls = {
            {.name = "graph", .command = 0, .phases = 1, .inputs = slices, .outputs = slices}}};
    // The bound is inclusive because the command page, with index data_pages, comes after the data
    // pages. Pages must be listed in index order with 4096 bytes each, or the protocol is refused.
    for (std::uint32_t page = 0; page <= data_pages; ++page) {
        protocol.pages.push_back({.index = page, .size = 4096});
    }
    return protocol;
}

// The oracle: each slice's bytes copied one at a time, in the order the call lists the slices.
void write_each_byte(const std::vector<HostSlice>& slices, std::span<const std::byte> from_stream,
                     std::span<std::byte> to_memory) {
    // Where two slices name the same host byte, the later one in the list wins. A merged or
    // reordered copy must end with the same result.
    for (const HostSlice& slice : slices) {
        for (std::size_t index = 0; index < slice.size; ++index) {
            to_memory[(slice.page * PAGE) + slice.page_offset + index] =
                from_stream[slice.file_offset + index];
        }
    }
}

// The reverse of write_each_byte. Here it is a shared stream range that makes order matter: two
// slices with file offset 0 both fill the same stream bytes, and the later slice's host bytes
// remain.
void read_each_byte(const std::vector<HostSlice>& slices, std::span<const std::byte> from_memory,
                    std::span<std::byte> to_stream) {
    for (const HostSlice& slice : slices) {
        for (std::size_t index = 0; index < slice.size; ++index) {
            to_stream[slice.file_offset + index] =
                from_memory[(slice.page * PAGE) + slice.page_offset + index];
        }
    }
}

// Moves a patterned stream into host memory and patterned host memory into a stream through
// `slices`, and holds both to the oracle; bytes no slice names must stay as they were.
void expect_moved_as_oracle(std::uint32_t data_pages, const std::vector<HostSlice>& slices,
                            std::uint8_t seed) {
    const HostExchange protocol = protocol_of_slices(data_pages, slices);
    std::size_t stream_bytes = 0;
    for (const HostSlice& slice : slices) {
        // The stream must be exactly as long as the furthest slice end, so the maximum is taken
        // over the whole list; the slice listed last need not be the one that ends last.
        stream_bytes = std::max(stream_bytes, slice.file_offset + slice.size);
    }
    const std::size_t memory_bytes = (std::size_t{data_pages} + 1) * PAGE;

    const Bytes input = patterned(stream_bytes, seed);
    Bytes memory(memory_bytes, UNTOUCHED);
    ASSERT_TRUE(write_host_inputs(protocol, input, 0x0403'0201, memory));
    Bytes expected(memory_bytes, UNTOUCHED);
    write_each_byte(slices, input, expected);
    for (std::size_t byte = 0; byte < 4; ++byte) {
        // The word 0x04030201 stored least significant byte first is 1, 2, 3, 4, so each expected
        // byte is its position plus one. The slices lie in data pages, so writing the word after
        // them overwrites none of their bytes.
        expected[(data_pages * PAGE) + byte] = static_cast<std::byte>(byte + 1);
    }
    EXPECT_TRUE(same_bytes(memory, expected));

    // Reading starts from a separate pattern with a different seed, so an error in the write
    // direction cannot hide or cause one here.
    const Bytes device_memory = patterned(memory_bytes, static_cast<std::uint8_t>(seed ^ 0x5A));
    Bytes output(stream_bytes, UNTOUCHED);
    ASSERT_TRUE(read_host_outputs(protocol, device_memory, output));
    Bytes expected_output(stream_bytes, UNTOUCHED);
    read_each_byte(slices, device_memory, expected_output);
    EXPECT_TRUE(same_bytes(output, expected_output));
}

// Protocols made by hand, whose slices continue one another in host memory but not in the stream,
// or the reverse, or are listed out of order: only slices that continue one another in both may
// be moved as one.
TEST(HostMemory, HandMadeProtocolsWhereHostAndStreamOrderDiffer) {
    struct Row {
        std::string_view name;
        std::uint32_t data_pages;
        std::vector<HostSlice> slices;
    };

    // The first row shows the danger. Its slices fill host bytes 0 to 199 without a break, but
    // from stream bytes 100 to 199 and then 0 to 99; joined by host position alone, a 200-byte
    // copy from stream offset 100 would run past the stream's 200 bytes. The row with an empty
    // slice checks that a slice continuing its predecessor in both does not hide the break in the
    // stream that follows.
    const Row rows[] = {
        {.name = "adjacent in host memory, swapped in the stream",
         .data_pages = 1,
         .slices = {{.page = 0, .page_offset = 0, .file_offset = 100, .size = 100},
                    {.page = 0, .page_offset = 100, .file_offset = 0, .size = 100}}},
        {.name = "adjacent in host memory, a gap between them in the stream",
         .data_pages = 1,
         .slices = {{.page = 0, .page_offset = 64, .file_offset = 0, .size = 100},
                    {.page = 0, .page_offset = 164, .file_offset = 132, .size = 50}}},
        {.name = "adjacent in host memory, the second a byte back in the stream",
         .data_pages = 1,
         .slices = {{.page = 0, .page_offset = 0, .file_offset = 1, .size = 40},
                    {.page = 0, .page_offset = 40, .file_offset = 40, .size = 40}}},
        {.name = "three adjacent in host memory, the third back where the second begins in the "
                 "stream",
         .data_pages = 1,
         .slices = {{.page = 0, .page_offset = 0, .file_offset = 0, .size = 10},
                    {.page = 0, .page_offset = 10, .file_offset = 10, .size = 10},
                    {.page = 0, .page_offset = 20, .file_offset = 10, .size = 10}}},
        {.name = "three adjacent in the stream, the third back where the second begins in host "
                 "memory",
         .data_pages = 1,
         .slices = {{.page = 0, .page_offset = 0, .file_offset = 0, .size = 10},
                    {.page = 0, .page_offset = 10, .file_offset = 10, .size = 10},
                    {.page = 0, .page_offset = 10, .file_offset = 20, .size = 10}}},
        {.name = "adjacent in the stream, a gap between them in host memory",
         .data_pages = 1,
         .slices = {{.page = 0, .page_offset = 0, .file_offset = 0, .size = 100},
                    {.page = 0, .page_offset = 200, .file_offset = 100, .size = 100}}},
        {.name = "adjacent in the stream, the second before the first in host memory",
         .data_pages = 1,
         .slices = {{.page = 0, .page_offset = 100, .file_offset = 0, .size = 100},
                    {.page = 0, .page_offset = 0, .file_offset = 100, .size = 100}}},
        {.name = "adjacent in the stream, the second a page on in host memory",
         .data_pages = 2,
         .slices = {{.page = 0, .page_offset = 8, .file_offset = 0, .size = 24},
                    {.page = 1, .page_offset = 32, .file_offset = 24, .size = 24}}},
        {.name = "across a page boundary in host memory, swapped in the stream",
         .data_pages = 2,
         .slices = {{.page = 0, .page_offset = 4000, .file_offset = 64, .size = 96},
                    {.page = 1, .page_offset = 0, .file_offset = 0, .size = 64}}},
        {.name = "across a page boundary in host memory, one stream: moved as one",
         .data_pages = 2,
         .slices = {{.page = 0, .page_offset = 4000, .file_offset = 0, .size = 96},
                    {.page = 1, .page_offset = 0, .file_offset = 96, .size = 64}}},
        {.name = "a run of three continuing in both, then one that continues only in host memory",
         .data_pages = 1,
         .slices = {{.page = 0, .page_offset = 0, .file_offset = 0, .size = 10},
                    {.page = 0, .page_offset = 10, .file_offset = 10, .size = 20},
                    {.page = 0, .page_offset = 30, .file_offset = 30, .size = 30},
                    {.page = 0, .page_offset = 60, .file_offset = 200, .size = 40}}},
        {.name = "a run of three continuing in both, then one that continues only in the stream",
         .data_pages = 1,
         .slices = {{.page = 0, .page_offset = 0, .file_offset = 0, .size = 10},
                    {.page = 0, .page_offset = 10, .file_offset = 10, .size = 20},
                    {.page = 0, .page_offset = 30, .file_offset = 30, .size = 30},
                    {.page = 0, .page_offset = 300, .file_offset = 60, .size = 40}}},
        {.name = "adjacent in both, listed in reverse",
         .data_pages = 1,
         .slices = {{.page = 0, .page_offset = 200, .file_offset = 200, .size = 100},
                    {.page = 0, .page_offset = 100, .file_offset = 100, .size = 100},
                    {.page = 0, .page_offset = 0, .file_offset = 0, .size = 100}}},
        {.name = "host order the reverse of stream order",
         .data_pages = 1,
         .slices = {{.page = 0, .page_offset = 0, .file_offset = 200, .size = 100},
                    {.page = 0, .page_offset = 100, .file_offset = 100, .size = 100},
                    {.page = 0, .page_offset = 200, .file_offset = 0, .size = 100}}},
        {.name = "an empty slice between two that continue only in host memory",
         .data_pages = 1,
         .slices = {{.page = 0, .page_offset = 0, .file_offset = 50, .size = 50},
                    {.page = 0, .page_offset = 50, .file_offset = 100, .size = 0},
                    {.page = 0, .page_offset = 50, .file_offset = 0, .size = 50}}},
        {.name = "a slice that overlaps the one before it in host memory, the later one wins",
         .data_pages = 1,
         .slices = {{.page = 0, .page_offset = 0, .file_offset = 0, .size = 100},
                    {.page = 0, .page_offset = 50, .file_offset = 100, .size = 100}}},
        {.name = "two slices from one stream range to two places in host memory",
         .data_pages = 2,
         .slices = {{.page = 0, .page_offset = 16, .file_offset = 0, .size = 64},
                    {.page = 1, .page_offset = 16, .file_offset = 0, .size = 64}}},
    };
    std::uint8_t seed = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expect_moved_as_oracle(row.data_pages, row.slices, seed++);
    }
}

// Random protocols: pieces laid through a few data pages with random gaps or none (a piece cut at
// every page boundary it crosses), placed in the stream in a random order with random gaps or
// none, and listed in host order, in reverse or shuffled; held to the oracle.
TEST(HostMemory, RandomProtocolsMoveBytesAsTheOracle) {
    // One engine feeds both the draws below and the shuffles, so each of them shifts what comes
    // after it. The fixed seed keeps the rounds repeatable with a given standard library.
    std::mt19937_64 random(0x7072'6F74);
    const auto below = [&random](std::uint64_t bound) {
        return std::uniform_int_distribution<std::uint64_t>(0, bound - 1)(random);
    };
    // How often two slices listed one after the other continue each other in host memory but not
    // in the stream, and in both: the cases a merged copy gets wrong and right.
    int host_only = 0;
    int both = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const auto data_pages = static_cast<std::uint32_t>(1 + below(3));
        const std::uint64_t memory_end = data_pages * std::uint64_t{PAGE};

        std::vector<HostSlice> pieces;
        std::uint64_t host = below(2) == 0 ? 0 : below(200);
        // Lays one to ten pieces, fewer if the data pages run out. The host position only grows,
        // so pieces do not overlap in memory, and a piece is always started inside a data page.
        for (std::uint64_t count = 1 + below(10); count > 0 && host < memory_end; --count) {
            // A quarter of the pieces are 0 to 7 bytes long, which brings in empty and very short
            // slices; the others go up to 1499.
            const std::uint64_t size = below(4) == 0 ? below(8) : below(1500);
            const std::uint64_t page = host / PAGE;
            const std::uint64_t offset = host % PAGE;
            // Shortens the piece to what is left of its page, since a slice may not cross a page
            // end. At host position 4000 with size 300 the cut is 96, and with no gap the next
            // piece starts at 4096, continuing it across the boundary.
            const std::uint64_t cut = std::min(size, PAGE - offset);
            pieces.push_back({.page = static_cast<std::uint32_t>(page), // below data_pages
                              .page_offset = offset,
                              .file_offset = 0,
                              .size = cut});
            host += cut;
            // About half the time no gap is added, so that the next piece continues this one in
            // host memory.
            if (below(2) == 0) {
                host += 1 + below(300);
            }
        }

        std::vector<std::size_t> stream_order(pieces.size());
        std::iota(stream_order.begin(), stream_order.end(), std::size_t{0});
        // In about a third of the rounds the stream keeps the host order, the main source of pairs
        // that continue in both. In the others the shuffled order breaks the match and yields
        // pairs that continue in host memory alone.
        if (below(3) != 0) {
            std::shuffle(stream_order.begin(), stream_order.end(), random);
        }
        std::uint64_t stream = below(2) == 0 ? 0 : below(100);
        for (const std::size_t index : stream_order) {
            // Offsets are handed out in stream order but stored with the piece they belong to. The
            // position advances by each size, so pieces do not overlap in the stream either.
            pieces[index].file_offset = stream;
            stream += pieces[index].size;
            if (below(3) == 0) {
                // A gap drawn after the last piece has no effect, since expect_moved_as_oracle
                // measures the stream by the slices' ends.
                stream += 1 + below(100);
            }
        }

        // Changes only the order in the call's list, after both positions are fixed, so each slice
        // still joins the same host and stream bytes.
        switch (below(3)) {
        case 0:
            break;
        case 1:
            std::ranges::reverse(pieces);
            break;
        default:
            std::ranges::shuffle(pieces, random);
            break;
        }
        for (std::size_t index = 1; index < pieces.size(); ++index) {
            const HostSlice& before = pieces[index - 1];
            const HostSlice& after = pieces[index];
            // Positions are compared across the whole of host memory, so a piece ending at 4096
            // and one at page 1 offset 0 count as continuous although their page numbers differ.
            const bool host_continues = (after.page * PAGE) + after.page_offset
                                        == (before.page * PAGE) + before.page_offset + before.size;
            const bool stream_continues = after.file_offset == before.file_offset + before.size;
            host_only += host_continues && !stream_continues ? 1 : 0;
            both += host_continues && stream_continues ? 1 : 0;
        }
        expect_moved_as_oracle(data_pages, pieces, static_cast<std::uint8_t>(round));
        // An ASSERT inside the helper returns from the helper only. Without this test the loop
        // would go on and bury the first failing round under later ones.
        if (HasFatalFailure()) {
            return;
        }
    }
    // Guards the generator as the limits in RandomLayoutsMoveEveryByteToItsPlace do: both kinds of
    // pair must turn up more than 50 times, or the rounds would say little about when slices may
    // be joined.
    EXPECT_GT(host_only, 50);
    EXPECT_GT(both, 50);
}

} // namespace
} // namespace morv_runtime
