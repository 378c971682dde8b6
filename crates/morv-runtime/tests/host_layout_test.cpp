// SPDX-License-Identifier: Apache-2.0
#include "host_layout_steps.hpp"
#include "print_results.hpp"
#include "test_graphs.hpp"

#include <morv/compiler/schedule.hpp>
#include <morv/exchange/error.hpp>
#include <morv/package/binding.hpp>
#include <morv/package/host_exchange.hpp>
#include <morv/runtime/host_layout.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

namespace morv_runtime {
namespace {

using morv_exchange::ExchangeError;
using morv_package::Binding;
using morv_package::HostExchange;
using morv_package::HostPage;
using morv_package::HostSlice;
using morv_package::RegionSlice;

// Checks how a graph's host inputs and outputs are laid out, from the arithmetic helpers up to
// build_host_layout as a whole. The layout tests build a graph out of binding and slice_at, then
// compare the resulting transfers and protocol with lists written by hand. In those lists the data
// of both sides starts at host offset 64 and the command page follows the data pages. Limits and
// failures sit in tables whose rows differ by a few bytes, so a change in rounding or in the order
// of the checks shows up as a different result.
constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t SIZE_MAX_COUNT = std::numeric_limits<std::size_t>::max();

// An aligned value stays as it is, so a cursor that already sits on a boundary leaves no gap; 65
// is the first value that moves on to 128.
static_assert(align_up(64, 64) == 64);
static_assert(align_up(65, 64) == 128);
static_assert(align_up(0, 64) == 0);
static_assert(align_up(4160, 4096) == 8192);
// The headroom the layout keeps below the top of host memory.
static_assert(align_up(0xFFFF'FFBF, 64) == 0xFFFF'FFC0);
// Refused although 0xFFFFFFC0 is already a multiple of 64: a full alignment step must fit above
// the value, and 0xFFFFFFC0 + 64 is 2^32. The largest value accepted is therefore 0xFFFFFFFF - 64
// = 0xFFFFFFBF.
static_assert(!align_up(0xFFFF'FFC0, 64));
static_assert(align_up(0xFFFF'EFFF, 4096) == 0xFFFF'F000);
// The same rule for pages: 0xFFFFF000 + 4096 is 2^32, so an area may end at 0xFFFFEFFF at the
// latest. RefusesGraphsBeyondTheHostAreaLimits reaches this bound through whole graphs.
static_assert(!align_up(0xFFFF'F000, 4096));

// Pins every field of a command read, because the expected lists below build theirs through the
// same function and would not notice a change in its tile, address or size.
static_assert(command_read_transfer(8192)
              == HostTransfer{.direction = HostDirection::CommandRead,
                              .physical_tile = 0,
                              .tile_address = 0x5'0000,
                              .host_offset = 8192,
                              .bytes = 4});

// Only the slices vary between these tests; the name, dtype and empty shape are fillers, and the
// sizes the tests expect come from the slices alone.
Binding binding(std::vector<RegionSlice> slices) {
    return {.name = "b", .dtype = "u8", .shape = {}, .slices = std::move(slices)};
}

// A slice on tile 0 at the start of the host exchange window.
RegionSlice slice_at(std::uint64_t file_offset, std::uint64_t size) {
    // Slices made here share one tile address even when a graph holds several of them.
    // PacksBindingsAndStreams lays out four such bindings, so the expected transfers differ only
    // in host offset and size.
    return {.tile = 0, .tile_address = 0x5'0000, .file_offset = file_offset, .size = size};
}

constexpr HostTransfer command_read(std::uint32_t host_offset) {
    return command_read_transfer(host_offset);
}

// The tile address comes before the host offset. Both are 32-bit, so swapped arguments would still
// compile.
constexpr HostTransfer to_tile(std::uint16_t tile, std::uint32_t tile_address,
                               std::uint32_t host_offset, std::uint32_t bytes) {
    return {.direction = HostDirection::ToTile,
            .physical_tile = tile,
            .tile_address = tile_address,
            .host_offset = host_offset,
            .bytes = bytes};
}

constexpr HostTransfer to_host(std::uint16_t tile, std::uint32_t tile_address,
                               std::uint32_t host_offset, std::uint32_t bytes) {
    return {.direction = HostDirection::ToHost,
            .physical_tile = tile,
            .tile_address = tile_address,
            .host_offset = host_offset,
            .bytes = bytes};
}

// The payload takes host bytes 64 to 4160, which round up to 8192, so pages 0 and 1 hold data and
// page 2 the command. Input and output use the same host bytes, which is why one list of slices
// serves both sides below.
TEST(BuildHostLayout, SelfTestGraph) {
    const Binding payload{
        .name = "payload",
        .dtype = "u8",
        .shape = {4096},
        .slices = {{.tile = 0, .tile_address = 0x5'3000, .file_offset = 0, .size = 4096}}};
    const auto layout = build_host_layout(graph({payload}, {payload}));
    ASSERT_TRUE(layout) << layout.error();

    // The 4096 bytes go out as three packets of 1024, then 960 that stop at the page boundary at
    // host offset 4096, then the last 64. Tile addresses advance by the same amounts: 0x53C00 +
    // 960 is 0x53FC0.
    EXPECT_EQ(layout->inputs, (std::vector<HostTransfer>{
                                  command_read(8192),
                                  to_tile(0, 0x5'3000, 64, 1024),
                                  to_tile(0, 0x5'3400, 1088, 1024),
                                  to_tile(0, 0x5'3800, 2112, 1024),
                                  to_tile(0, 0x5'3C00, 3136, 960),
                                  to_tile(0, 0x5'3FC0, 4096, 64),
                              }));
    // An output slice is one transfer whatever its size, so the page boundary at 4096 does not cut
    // it here; only the host slices are cut there.
    EXPECT_EQ(layout->outputs, (std::vector<HostTransfer>{
                                   command_read(8192),
                                   to_host(0, 0x5'3000, 64, 4096),
                               }));
    // The first page has 4096 - 64 = 4032 bytes left for the payload, and the remaining 64 open
    // page 1.
    const std::vector<HostSlice> slices{
        {.page = 0, .page_offset = 64, .file_offset = 0, .size = 4032},
        {.page = 1, .page_offset = 0, .file_offset = 4032, .size = 64},
    };
    // The 9 phases are one more than the 6 input and 2 output transfers. The command page comes
    // first in attach_order although its index is the highest.
    EXPECT_EQ(layout->protocol, (HostExchange{.startup_mark = 23,
                                              .command_page = 2,
                                              .command_offset = 0,
                                              .pages = {{.index = 0, .size = 4096},
                                                        {.index = 1, .size = 4096},
                                                        {.index = 2, .size = 4096}},
                                              .attach_order = {2, 0, 1},
                                              .calls = {{.name = "graph",
                                                         .command = 0,
                                                         .phases = 9,
                                                         .inputs = slices,
                                                         .outputs = slices}}}));
}

// The last argument of graph adds a command read to the inputs in the tests below. With no
// bindings on either side it adds nothing, and the protocol stays default-constructed, without
// pages or calls.
TEST(BuildHostLayout, NoHostBindingsGiveTheDefaultProtocol) {
    const auto layout = build_host_layout(graph({}, {}, true));
    ASSERT_TRUE(layout) << layout.error();
    EXPECT_EQ(*layout, (HostLayout{.inputs = {}, .outputs = {}, .protocol = {}}));
}

// The area ends at 64 + 8 = 72, so a single data page is enough and the command page is page 1. A
// side without bindings gets no transfers at all, not even a command read, which leaves 1 + 2 + 0
// = 3 phases.
TEST(BuildHostLayout, InputsOnly) {
    const auto layout = build_host_layout(graph({binding({slice_at(0, 8)})}, {}));
    ASSERT_TRUE(layout) << layout.error();
    EXPECT_EQ(layout->inputs,
              (std::vector<HostTransfer>{command_read(4096), to_tile(0, 0x5'0000, 64, 8)}));
    EXPECT_TRUE(layout->outputs.empty());
    EXPECT_EQ(layout->protocol.command_page, 1U);
    EXPECT_EQ(layout->protocol.pages,
              (std::vector<HostPage>{{.index = 0, .size = 4096}, {.index = 1, .size = 4096}}));
    EXPECT_EQ(layout->protocol.attach_order, (std::vector<std::uint32_t>{1, 0}));
    ASSERT_EQ(layout->protocol.calls.size(), 1U);
    EXPECT_EQ(layout->protocol.calls[0].phases, 3U);
    EXPECT_EQ(
        layout->protocol.calls[0].inputs,
        (std::vector<HostSlice>{{.page = 0, .page_offset = 64, .file_offset = 0, .size = 8}}));
    EXPECT_TRUE(layout->protocol.calls[0].outputs.empty());
}

// The inputs hold a command read although no input binding exists, because the graph is built with
// its last argument set. It counts as a phase: 1 + 1 + 2 = 4.
TEST(BuildHostLayout, OutputsOnlyWithPhases) {
    const auto layout = build_host_layout(graph({}, {binding({slice_at(0, 8)})}, true));
    ASSERT_TRUE(layout) << layout.error();
    EXPECT_EQ(layout->inputs, (std::vector<HostTransfer>{command_read(4096)}));
    EXPECT_EQ(layout->outputs,
              (std::vector<HostTransfer>{command_read(4096), to_host(0, 0x5'0000, 64, 8)}));
    EXPECT_EQ(layout->protocol.calls[0].phases, 4U);
    EXPECT_TRUE(layout->protocol.calls[0].inputs.empty());
}

// The same graph as in InputsOnly but for the last argument: a second read of the same command
// word must follow the data, not precede it.
TEST(BuildHostLayout, PhasesCloseTheInputTransfers) {
    const auto layout = build_host_layout(graph({binding({slice_at(0, 8)})}, {}, true));
    ASSERT_TRUE(layout) << layout.error();
    EXPECT_EQ(layout->inputs,
              (std::vector<HostTransfer>{command_read(4096), to_tile(0, 0x5'0000, 64, 8),
                                         command_read(4096)}));
}

// The data pages cover the larger of the two areas, rounded up to whole pages.
TEST(BuildHostLayout, DataPagesCoverTheLargerArea) {
    // Both areas begin at offset 64, so the pages follow from the larger size plus 64: 4032 ends
    // at 4096 and needs one page, 4036 ends at 4100 and needs two, and 8192 ends at 8256 and needs
    // three. The smaller side is 4 bytes, a size that both directions accept.
    struct Row {
        std::string_view name;
        std::uint64_t input_size;
        std::uint64_t output_size;
        std::uint32_t command_page;
    };

    constexpr Row rows[] = {
        {.name = "area ends exactly at a page end",
         .input_size = 4032,
         .output_size = 4,
         .command_page = 1},
        {.name = "area ends just past a page end",
         .input_size = 4036,
         .output_size = 4,
         .command_page = 2},
        {.name = "output area is the larger",
         .input_size = 4,
         .output_size = 8192,
         .command_page = 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto layout = build_host_layout(graph({binding({slice_at(0, row.input_size)})},
                                                    {binding({slice_at(0, row.output_size)})}));
        ASSERT_TRUE(layout) << layout.error();
        EXPECT_EQ(layout->protocol.command_page, row.command_page);
        // The command page lies right after the data pages, so its index equals their number and
        // the total is one more.
        EXPECT_EQ(layout->protocol.pages.size(), row.command_page + 1);
        // Both sides must read the command at the same offset, even the side whose own area is
        // shorter.
        EXPECT_EQ(layout->inputs.front(), command_read(row.command_page * 4096));
        EXPECT_EQ(layout->outputs.front(), command_read(row.command_page * 4096));
    }
}

// Bindings are packed at 64-byte alignment in host memory and without gaps in the stream.
TEST(BuildHostLayout, PacksBindingsAndStreams) {
    // The first binding ends at 64 + 100 = 164, so the second starts at 192 and ends at 220, and
    // the third starts at 256. In the stream they start at 0, 100 and 128 with no rounding. The
    // third binding counts as 120 bytes, the end of its slice, though the slice has only 20, so
    // the fourth starts at 128 + 120 = 248.
    const auto layout =
        build_host_layout(graph({binding({slice_at(0, 100)}), binding({slice_at(0, 28)}),
                                 binding({slice_at(100, 20)}), binding({slice_at(0, 4)})},
                                {}));
    ASSERT_TRUE(layout) << layout.error();
    EXPECT_EQ(layout->protocol.calls[0].inputs,
              (std::vector<HostSlice>{
                  {.page = 0, .page_offset = 64, .file_offset = 0, .size = 100},
                  {.page = 0, .page_offset = 192, .file_offset = 100, .size = 28},
                  // A slice at file offset 100 of a binding that begins at host offset 256.
                  {.page = 0, .page_offset = 356, .file_offset = 228, .size = 20},
                  // That binding's area is 120 bytes long: 256 + 120 aligned up.
                  {.page = 0, .page_offset = 384, .file_offset = 248, .size = 4},
              }));
    // The 100-byte slice is cut at host offset 128 into 64 and 36 bytes, while the shorter slices
    // go out in one packet each.
    EXPECT_EQ(layout->inputs, (std::vector<HostTransfer>{
                                  command_read(4096),
                                  to_tile(0, 0x5'0000, 64, 64),
                                  to_tile(0, 0x5'0040, 128, 36),
                                  to_tile(0, 0x5'0000, 192, 28),
                                  to_tile(0, 0x5'0000, 356, 20),
                                  to_tile(0, 0x5'0000, 384, 4),
                              }));
}

// A slice across a page boundary gives two host slices; its input packets stop at the boundary,
// its output transfer spans it.
TEST(BuildHostLayout, CutsSlicesAtPageBoundaries) {
    // The binding starts at host offset 64, so the slice starts at 64 + 3936 = 4000. That leaves
    // 96 bytes in page 0 and puts the other 104 in page 1.
    const RegionSlice crossing{
        .tile = 5, .tile_address = 0x5'0000, .file_offset = 3936, .size = 200};
    const auto layout = build_host_layout(graph({binding({crossing})}, {binding({crossing})}));
    ASSERT_TRUE(layout) << layout.error();
    const std::vector<HostSlice> slices{
        {.page = 0, .page_offset = 4000, .file_offset = 3936, .size = 96},
        {.page = 1, .page_offset = 0, .file_offset = 4032, .size = 104},
    };
    EXPECT_EQ(layout->protocol.calls[0].inputs, slices);
    EXPECT_EQ(layout->protocol.calls[0].outputs, slices);
    // The first packet takes only 32 bytes, up to the multiple of 64 at 4032. The next ends
    // exactly at the page boundary, and the 104 bytes after it go as 64 and 40.
    EXPECT_EQ(layout->inputs, (std::vector<HostTransfer>{
                                  command_read(8192),
                                  to_tile(5, 0x5'0000, 4000, 32),
                                  to_tile(5, 0x5'0020, 4032, 64),
                                  to_tile(5, 0x5'0060, 4096, 64),
                                  to_tile(5, 0x5'00A0, 4160, 40),
                              }));
    EXPECT_EQ(layout->outputs,
              (std::vector<HostTransfer>{command_read(8192), to_host(5, 0x5'0000, 4000, 200)}));
}

// The command word travels in a short packet, whose host offset must lie below 0x20000000.
TEST(BuildHostLayout, LastCommandPageThatCanBeRead) {
    // The area ends at 64 + 0x1FFFEF80 + 64 = 0x1FFFF000, already a page boundary, so the command
    // page starts there. Four bytes more would push it to 0x20000000, the case that
    // ReportsTheFirstFailure refuses.
    const auto layout = build_host_layout(graph({binding({slice_at(0x1FFF'EF80, 64)})}, {}));
    ASSERT_TRUE(layout) << layout.error();
    EXPECT_EQ(layout->protocol.command_page, 0x1'FFFFU);
    EXPECT_EQ(layout->inputs, (std::vector<HostTransfer>{command_read(0x1FFF'F000),
                                                         to_tile(0, 0x5'0000, 0x1FFF'EFC0, 64)}));
}

// The size is the largest file offset plus size, not the sum of the sizes: the unsorted row has
// ends at 120, 64 and 96, so 120 wins although it comes first. An end of exactly U64_MAX still
// fits.
TEST(BindingSize, LargestEndOfAnySlice) {
    struct Row {
        std::string_view name;
        std::vector<RegionSlice> slices;
        std::uint64_t size;
    };

    const Row rows[] = {
        {.name = "no slices", .slices = {}, .size = 0},
        {.name = "unsorted and overlapping",
         .slices = {slice_at(100, 20), slice_at(0, 64), slice_at(32, 64)},
         .size = 120},
        {.name = "end at the top of the range",
         .slices = {slice_at(U64_MAX - 4, 4)},
         .size = U64_MAX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(binding_size(binding(row.slices)), row.size);
    }
    // The end would be U64_MAX + 1. The ordinary slice in front shows that one bad slice is enough
    // to fail the whole binding.
    EXPECT_EQ(binding_size(binding({slice_at(0, 4), slice_at(U64_MAX - 3, 4)})),
              std::unexpected(Error::fixed("binding size overflow")));
}

// The cursor is rounded up before a binding and not after the last one: 64 + 100 = 164 becomes
// 192, and 192 + 28 gives 220, not 256. In the row that ends past 32 bits, 64 + 0xFFFFFFC0 is
// exactly 2^32, one more than the result can hold.
TEST(HostBindingsEnd, PacksAreasFromStart) {
    struct Row {
        std::string_view name;
        std::vector<Binding> bindings;
        // Host offset 64 is where build_host_layout's data begins; only the row about alignment
        // near the top replaces it.
        std::uint32_t start = 64;
        std::expected<std::uint32_t, Error> end;
    };

    const Row rows[] = {
        {.name = "no bindings", .bindings = {}, .end = 64},
        {.name = "100 and 28 bytes",
         .bindings = {binding({slice_at(0, 100)}), binding({slice_at(0, 28)})},
         .end = 220},
        // A binding without slices still moves the cursor to the next multiple of 64.
        {.name = "36 bytes and an empty binding",
         .bindings = {binding({slice_at(0, 36)}), binding({})},
         .end = 128},
        {.name = "a binding whose size overflows",
         .bindings = {binding({slice_at(U64_MAX - 3, 4)})},
         .end = std::unexpected(Error::fixed("binding size overflow"))},
        {.name = "an area ending past 32 bits",
         .bindings = {binding({slice_at(0, 0xFFFF'FFC0)})},
         .end = std::unexpected(Error::integer_conversion())},
        {.name = "a start too close to the top to align",
         .bindings = {binding({})},
         .start = 0xFFFF'FFC1,
         .end = std::unexpected(Error::fixed("host binding start overflow"))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(host_bindings_end(row.bindings, row.start), row.end);
    }
}

TEST(AppendHostSlices, CutsAtEveryPageBoundary) {
    // The slice already in the list must survive, since the call appends and does not start the
    // list afresh.
    std::vector<HostSlice> slices{{.page = 9, .page_offset = 0, .file_offset = 0, .size = 4}};
    // From offset 4000 the first page takes 96 bytes, two whole pages take 8192, and 10000 - 8288
    // = 1712 are left for page 3. File offsets run on from 500 by the same sizes.
    ASSERT_TRUE(append_host_slices(slices, 4000, 500, 10000, 4096));
    EXPECT_EQ(slices, (std::vector<HostSlice>{
                          {.page = 9, .page_offset = 0, .file_offset = 0, .size = 4},
                          {.page = 0, .page_offset = 4000, .file_offset = 500, .size = 96},
                          {.page = 1, .page_offset = 0, .file_offset = 596, .size = 4096},
                          {.page = 2, .page_offset = 0, .file_offset = 4692, .size = 4096},
                          {.page = 3, .page_offset = 0, .file_offset = 8788, .size = 1712},
                      }));

    // An empty run succeeds and adds no piece. The refusal of empty slices in
    // ReportsTheFirstFailure therefore does not come from this function.
    ASSERT_TRUE(append_host_slices(slices, 4000, 0, 0, 4096));
    EXPECT_EQ(slices.size(), 5U);
}

// A run that ends in its page, at the page's end included, is one piece; a byte more is two.
TEST(AppendHostSlices, ARunEndingInItsPageIsOnePiece) {
    // Offset 4100 is 4 bytes into page 1, so 4092 bytes reach its end at 8192 exactly. A run
    // ending there must not leave an empty piece on page 2. File offset 7 is on no boundary, which
    // shows that cuts follow the host offset alone.
    struct Row {
        std::string_view name;
        std::uint32_t host_offset;
        std::uint64_t size;
        std::vector<HostSlice> pieces;
    };

    const Row rows[] = {
        {.name = "inside the page",
         .host_offset = 4100,
         .size = 8,
         .pieces = {{.page = 1, .page_offset = 4, .file_offset = 7, .size = 8}}},
        {.name = "up to the page's end",
         .host_offset = 4100,
         .size = 4092,
         .pieces = {{.page = 1, .page_offset = 4, .file_offset = 7, .size = 4092}}},
        {.name = "one byte past the page's end",
         .host_offset = 4100,
         .size = 4093,
         .pieces = {{.page = 1, .page_offset = 4, .file_offset = 7, .size = 4092},
                    {.page = 2, .page_offset = 0, .file_offset = 4099, .size = 1}}},
        {.name = "a whole page",
         .host_offset = 8192,
         .size = 4096,
         .pieces = {{.page = 2, .page_offset = 0, .file_offset = 7, .size = 4096}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<HostSlice> slices;
        ASSERT_TRUE(append_host_slices(slices, row.host_offset, 7, row.size, 4096));
        EXPECT_EQ(slices, row.pieces);
    }
}

// The offsets just past every piece must fit, the last piece's included; pieces appended before
// the failure stay.
TEST(AppendHostSlices, OffsetsPastAPieceMustFit) {
    // In the first row the only piece fits its page, but the offset after it is 0xFFFFF000 + 4096
    // = 2^32, so the call fails with that piece already appended. In the second, 4 bytes fill page
    // 0 and the file offset after them would be U64_MAX + 1, so the second piece is never made.
    struct Row {
        std::string_view name;
        std::uint32_t host_offset;
        std::uint64_t file_offset;
        std::uint64_t size;
        std::vector<HostSlice> pieces;
        Error error;
    };

    const Row rows[] = {
        {.name = "host offset passes 32 bits",
         .host_offset = 0xFFFF'F000,
         .file_offset = 0,
         .size = 4096,
         .pieces = {{.page = 0xF'FFFF, .page_offset = 0, .file_offset = 0, .size = 4096}},
         .error = Error::fixed("host slice offset overflow")},
        {.name = "file offset passes 64 bits",
         .host_offset = 4092,
         .file_offset = U64_MAX - 3,
         .size = 8,
         .pieces = {{.page = 0, .page_offset = 4092, .file_offset = U64_MAX - 3, .size = 4}},
         .error = Error::fixed("host file offset overflow")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<HostSlice> slices;
        EXPECT_EQ(append_host_slices(slices, row.host_offset, row.file_offset, row.size, 4096),
                  std::unexpected(row.error));
        // Compared after the failure as well: a caller that gets an error must not take the list
        // for unchanged.
        EXPECT_EQ(slices, row.pieces);
    }
}

// No graph has enough transfers to reach either failure, so the count is checked by itself.
TEST(HostPhaseCount, IsOneMoreThanTheTransfersAndFitsIn32Bits) {
    // The sum is formed in the size type first and narrowed to 32 bits afterwards, so two errors
    // are possible. 1 + 0xFFFFFFFE + 1 is 2^32 and fails in the narrowing, while SIZE_MAX_COUNT as
    // the input count already fails when the 1 is added.
    struct Row {
        std::string_view name;
        std::size_t inputs;
        std::size_t outputs;
        std::expected<std::uint32_t, Error> phases;
    };

    const Error overflow = Error::fixed("host phase count overflow");
    const Row rows[] = {
        {.name = "the self-test's layout", .inputs = 6, .outputs = 2, .phases = 9},
        {.name = "no transfers", .inputs = 0, .outputs = 0, .phases = 1},
        {.name = "largest count", .inputs = 0xFFFF'FFFD, .outputs = 1, .phases = 0xFFFF'FFFF},
        {.name = "count past 32 bits",
         .inputs = 0xFFFF'FFFE,
         .outputs = 1,
         .phases = std::unexpected(Error::integer_conversion())},
        {.name = "1 + inputs passes the size type",
         .inputs = SIZE_MAX_COUNT,
         .outputs = 0,
         .phases = std::unexpected(overflow)},
        {.name = "adding the outputs passes the size type",
         .inputs = 1,
         .outputs = SIZE_MAX_COUNT - 1,
         .phases = std::unexpected(overflow)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(host_phase_count(row.inputs, row.outputs), row.phases);
    }
}

// Each failure that a graph can reach, with the smallest graph that reaches it.
TEST(BuildHostLayout, ReportsTheFirstFailure) {
    // Two errors that several rows share. A row whose graph breaks two rules is useful only when
    // the rules give different errors, since the error is all that tells which check ran first.
    const Error conversion = Error::integer_conversion();
    const Error host_packet = Error::exchange(ExchangeError::host_packet());

    struct Row {
        std::string_view name;
        std::vector<Binding> inputs;
        std::vector<Binding> outputs;
        Error error;
    };

    // Some rows break two rules to fix the order of the checks. Tile 0x10000 does not fit 16 bits
    // and would give the conversion error, so a different error shows that an earlier check spoke
    // first. Tile 4096 does fit and gets as far as the packet error. Tile address 0x54000 is the
    // first past the window: the self-test's last packet ends there and is accepted, but none may
    // start there.
    const Row rows[] = {
        {.name = "binding size overflow",
         .inputs = {binding({slice_at(U64_MAX, 1)})},
         .outputs = {},
         .error = Error::fixed("binding size overflow")},
        {.name = "input area ends above 0xFFFFFFFF",
         .inputs = {binding({slice_at(0xFFFF'FFBC, 4)})},
         .outputs = {},
         .error = conversion},
        {.name = "output area ends above 0xFFFFFFFF",
         .inputs = {},
         .outputs = {binding({slice_at(0xFFFF'FFBC, 4)})},
         .error = conversion},
        {.name = "output areas are measured before any input slice is planned",
         .inputs = {binding({{.tile = 0x1'0000, .tile_address = 0, .file_offset = 0, .size = 0}})},
         .outputs = {binding({slice_at(U64_MAX, 1)})},
         .error = Error::fixed("binding size overflow")},
        {.name = "input areas are measured before output areas",
         .inputs = {binding({slice_at(0xFFFF'FFBC, 4)})},
         .outputs = {binding({slice_at(U64_MAX, 1)})},
         .error = conversion},
        {.name = "command reads at host offset 0x20000000 cannot be encoded",
         .inputs = {binding({slice_at(0x1FFF'FFC0, 64)})},
         .outputs = {},
         .error = host_packet},
        {.name = "first command page that cannot be read",
         .inputs = {binding({slice_at(0x1FFF'EF80, 68)})},
         .outputs = {},
         .error = host_packet},
        // The input area ends at 0x20000000, where the command page lies.
        {.name = "the command read is confirmed before any input slice is laid out",
         .inputs = {binding({{.tile = 0x1'0000,
                              .tile_address = 0x5'0000,
                              .file_offset = 0x1FFF'FFBC,
                              .size = 4}})},
         .outputs = {},
         .error = host_packet},
        {.name = "tile above 65535 before the planner's refusal of size 0",
         .inputs = {binding(
             {{.tile = 0x1'0000, .tile_address = 0x5'0000, .file_offset = 0, .size = 0}})},
         .outputs = {},
         .error = conversion},
        {.name = "output tile above 65535",
         .inputs = {},
         .outputs = {binding({{.tile = 0x1'0000, .tile_address = 0, .file_offset = 0, .size = 4}})},
         .error = conversion},
        {.name = "input slice of size 0",
         .inputs = {binding({slice_at(0, 0)})},
         .outputs = {},
         .error = host_packet},
        {.name = "input slice of 6 bytes",
         .inputs = {binding({slice_at(0, 6)})},
         .outputs = {},
         .error = host_packet},
        {.name = "input tile above 4095",
         .inputs = {binding(
             {{.tile = 4096, .tile_address = 0x5'0000, .file_offset = 0, .size = 4}})},
         .outputs = {},
         .error = host_packet},
        {.name = "input tile address outside the window",
         .inputs = {binding({{.tile = 0, .tile_address = 0x5'4000, .file_offset = 0, .size = 4}})},
         .outputs = {},
         .error = host_packet},
        {.name = "output tile address not a multiple of 4",
         .inputs = {},
         .outputs = {binding({{.tile = 0, .tile_address = 2, .file_offset = 0, .size = 4}})},
         .error = host_packet},
        {.name = "output slice of size 0",
         .inputs = {binding({slice_at(0, 4)})},
         .outputs = {binding({slice_at(0, 0)})},
         .error = host_packet},
    };
    // A mismatch is recorded without ending the loop, so one run shows every row that changed,
    // each under its name.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(build_host_layout(graph(row.inputs, row.outputs)), std::unexpected(row.error));
    }
}

// Graphs beyond what the 32-bit host area supports are refused with the runtime's own messages;
// graphs right at a limit pass those checks and fail later for a reason of their own.
TEST(BuildHostLayout, RefusesGraphsBeyondTheHostAreaLimits) {
    // Each limit has a row just beyond it, and most have one right at it. Offsets in the rows are
    // relative to the binding's start, so the first binding adds 64 to them.
    struct Row {
        std::string_view name;
        std::vector<Binding> inputs;
        std::vector<Binding> outputs;
        Error error;
    };

    // An area ending at 0xFFFFEFC0 + 64 = 0xFFFFF000 cannot be rounded to a page. One byte less,
    // 0xFFFFEFFF, can, and fails only because the command page lies too high to be read. A cursor
    // at 0xFFFFFF80 + 64 = 0xFFFFFFC0 cannot be aligned for the next binding; at 0xFFFFFFBF it
    // can, and the page rounding refuses it instead. In 64 bits, 64 + (U64_MAX - 63) wraps, while
    // 64 + (U64_MAX - 64) is U64_MAX and fails in the narrowing to 32 bits.
    const Row rows[] = {
        {.name = "area ends above 0xFFFFEFFF",
         .inputs = {binding({slice_at(0xFFFF'EF80, 64)})},
         .outputs = {},
         .error = Error::fixed("host area end overflow")},
        {.name = "output area ends above 0xFFFFEFFF",
         .inputs = {},
         .outputs = {binding({slice_at(0xFFFF'EF80, 64)})},
         .error = Error::fixed("host area end overflow")},
        {.name = "area ends at 0xFFFFEFFF: its command page cannot be read",
         .inputs = {binding({slice_at(0xFFFF'EFBB, 4)})},
         .outputs = {},
         .error = Error::exchange(ExchangeError::host_packet())},
        {.name = "cursor above 0xFFFFFFBF before a further binding",
         .inputs = {binding({slice_at(0xFFFF'FF40, 64)}), binding({})},
         .outputs = {},
         .error = Error::fixed("host binding start overflow")},
        {.name = "cursor at 0xFFFFFFBF before a further binding",
         .inputs = {binding({slice_at(0xFFFF'FF7B, 4)}), binding({})},
         .outputs = {},
         .error = Error::fixed("host area end overflow")},
        {.name = "binding end passes 64 bits",
         .inputs = {binding({slice_at(0, U64_MAX - 63)})},
         .outputs = {},
         .error = Error::fixed("host binding end overflow")},
        {.name = "binding end at the top of 64 bits",
         .inputs = {binding({slice_at(0, U64_MAX - 64)})},
         .outputs = {},
         .error = Error::integer_conversion()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(build_host_layout(graph(row.inputs, row.outputs)), std::unexpected(row.error));
    }
}

} // namespace

} // namespace morv_runtime
