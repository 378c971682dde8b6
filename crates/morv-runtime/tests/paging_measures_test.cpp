// SPDX-License-Identifier: Apache-2.0
#include "selftest/paging_measures.hpp"

#include <morv/exchange/error.hpp>
#include <morv/exchange/transfer_plan.hpp>
#include <morv/package/host_exchange.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morv_runtime::tests {
namespace {

using morv_exchange::ExchangeError;
using morv_exchange::HostTransferChunk;
using morv_package::HostSlice;

// Tests the functions that measure host paging (sums, last pages, phase counts, packet cuts) and
// the checks built on such measures. The measures are called directly and compared with values
// worked out by hand, mostly at the edges of 32 and 64 bits. The checks tell their verdict through
// gtest failures, so report_of runs them under an interceptor and hands back the failure's last
// line, which is compared with the row's expected report; an empty report means that the check
// passed. Both halves use the same shape of call: 4096 bytes from host offset 64, whose final 64
// bytes lie on the second page.
constexpr std::uint64_t PAGING_U64_MAX = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t PAGING_SIZE_MAX_COUNT = std::numeric_limits<std::size_t>::max();

// An exchange error reads as its variant's name, with a text payload quoted in parentheses. The
// other two kinds read as their bare message, without a kind or quotes around it.
TEST(PagingMeasures, ShowExchangeErrorsInTheirDebugFormAndOthersByMessage) {
    EXPECT_EQ(shown(Error::exchange(ExchangeError::host_packet())), "HostPacket");
    EXPECT_EQ(shown(Error::exchange(ExchangeError::schedule("send instruction operand"))),
              R"(Schedule("send instruction operand"))");
    EXPECT_EQ(shown(Error::fixed("binding size overflow")), "binding size overflow");
    EXPECT_EQ(shown(Error::integer_conversion()),
              "out of range integral type conversion attempted");
}

// The sums depend on the sizes alone, so the place fields stay zero, even though the slices then
// overlap.
HostSlice slice_of(std::uint64_t size) {
    return {.page = 0, .page_offset = 0, .file_offset = 0, .size = size};
}

TEST(PagingMeasures, TotalSizeHasNoValuePast64Bits) {
    // An empty list is a sum of 0, which must stay distinct from the missing value that stands for
    // overflow.
    EXPECT_EQ(total_size({}), std::optional<std::uint64_t>{0});
    EXPECT_EQ(total_size({slice_of(4032), slice_of(64)}), std::optional<std::uint64_t>{4096});
    // (2^64 - 2) + 1 is 2^64 - 1, the largest sum that still has a value.
    EXPECT_EQ(total_size({slice_of(PAGING_U64_MAX - 1), slice_of(1)}),
              std::optional{PAGING_U64_MAX});
    // One byte more would wrap to 0 in unchecked arithmetic and read like an empty list.
    EXPECT_EQ(total_size({slice_of(PAGING_U64_MAX), slice_of(1)}), std::nullopt);
}

// An empty page covers two cases: a chunk without bytes has no last byte, and a last byte past 32
// bits has no host offset.
struct LastPageRow {
    std::string_view name;
    std::uint32_t host_offset;
    std::uint32_t bytes;
    std::optional<std::uint32_t> page;
};

// The last byte is at host_offset + bytes - 1: 0xFE0 + 32 - 1 is 0xFFF, on page 0, and 33 bytes
// reach 0x1000, on page 1. In the third row host_offset + bytes is already 2^32 while the last
// byte, 0xFFFFFFFF, still fits, so a 32-bit sum taken before the subtraction must not count as
// overflow. With no bytes the subtraction itself would go below zero.
constexpr LastPageRow last_page_rows[] = {
    {.name = "ends on the page's last byte", .host_offset = 0xFE0, .bytes = 32, .page = 0},
    {.name = "runs one byte into the next page", .host_offset = 0xFE0, .bytes = 33, .page = 1},
    {.name = "last byte of host memory", .host_offset = 0xFFFF'FFE0, .bytes = 32, .page = 0xF'FFFF},
    {.name = "last byte past 32 bits",
     .host_offset = 0xFFFF'FFE0,
     .bytes = 33,
     .page = std::nullopt},
    {.name = "no bytes", .host_offset = 0, .bytes = 0, .page = std::nullopt},
};

TEST(PagingMeasures, LastPageIsThePageOfTheLastByte) {
    for (const LastPageRow& row : last_page_rows) {
        SCOPED_TRACE(row.name);
        // The tile address and the header are the same for all rows; the expected page follows
        // from the offset and the byte count.
        const HostTransferChunk chunk{.tile_address = 0x5'0000,
                                      .host_offset = row.host_offset,
                                      .bytes = row.bytes,
                                      .header = {.word0 = 0, .word1 = 0}};
        EXPECT_EQ(last_page(chunk), row.page);
    }
}

struct PhaseCountRow {
    std::string_view name;
    std::size_t inputs;
    std::size_t outputs;
    std::optional<std::uint32_t> phases;
};

// The count is 1 + inputs + outputs: 1 + 6 + 2 gives 9, and 1 + 0xFFFFFFFD + 1 gives 0xFFFFFFFF,
// the last that fits. The two wrapping rows come out as 0 in size_t arithmetic, which would pass a
// range check made on the finished sum, so each addition needs its own check.
constexpr PhaseCountRow phase_count_rows[] = {
    {.name = "the self-test's layout", .inputs = 6, .outputs = 2, .phases = 9},
    {.name = "no transfers", .inputs = 0, .outputs = 0, .phases = 1},
    {.name = "largest count", .inputs = 0xFFFF'FFFD, .outputs = 1, .phases = 0xFFFF'FFFF},
    {.name = "past 32 bits", .inputs = 0xFFFF'FFFE, .outputs = 1, .phases = std::nullopt},
    {.name = "1 + inputs wraps",
     .inputs = PAGING_SIZE_MAX_COUNT,
     .outputs = 0,
     .phases = std::nullopt},
    {.name = "adding the outputs wraps",
     .inputs = 1,
     .outputs = PAGING_SIZE_MAX_COUNT - 1,
     .phases = std::nullopt},
};

TEST(PagingMeasures, PhaseCountHasNoValuePast32Bits) {
    for (const PhaseCountRow& row : phase_count_rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(phase_count(row.inputs, row.outputs), row.phases);
    }
}

// Keeps the planner's order, so comparing the sizes also checks the sequence in which the packets
// are cut.
std::vector<std::uint32_t> chunk_sizes(const std::vector<HostTransferChunk>& chunks) {
    std::vector<std::uint32_t> sizes;
    sizes.reserve(chunks.size());
    for (const HostTransferChunk& chunk : chunks) {
        sizes.push_back(chunk.bytes);
    }
    return sizes;
}

// Reads travel in packets of up to 1024 bytes and writes in packets of up to 256, both cut at the
// host page boundary at 4096.
TEST(PagingMeasures, PlanAgainCutsEachDirectionByItsOwnPacketLimit) {
    // The transfer covers host offsets 64 to 4160, so it starts off the page grid and has 64 bytes
    // beyond the boundary.
    const HostTransfer to_host{.direction = HostDirection::ToHost,
                               .physical_tile = 0,
                               .tile_address = 0x5'3000,
                               .host_offset = 64,
                               .bytes = 4096};
    const auto written = plan_again(to_host);
    // A fatal assertion, because the lines below dereference the result.
    ASSERT_TRUE(written) << written.error();
    // Parentheses make fifteen elements of 256; braces would make the two elements 15 and 256.
    // Fifteen full packets reach 64 + 3840 = 3904, the next has 192 bytes left before 4096, and
    // the final 64 bytes start the new page.
    std::vector<std::uint32_t> write_sizes(15, 256);
    write_sizes.push_back(192);
    write_sizes.push_back(64);
    EXPECT_EQ(chunk_sizes(*written), write_sizes);
    EXPECT_EQ(written->back().host_offset, 4096U);

    // The same range with the direction alone changed, so a different cut can come from nothing
    // but the packet limit.
    HostTransfer to_tile = to_host;
    to_tile.direction = HostDirection::ToTile;
    const auto read = plan_again(to_tile);
    ASSERT_TRUE(read) << read.error();
    // Three full packets reach 64 + 3072 = 3136, which leaves 960 bytes before the boundary and 64
    // after it. The outer parentheses keep the macro from splitting its arguments at the list's
    // commas.
    EXPECT_EQ(chunk_sizes(*read), (std::vector<std::uint32_t>{1024, 1024, 1024, 960, 64}));
    EXPECT_EQ(read->back().host_offset, 4096U);

    // A short read of one unit from host offset 8192 (2048 units) to exchange address 0.
    EXPECT_EQ(
        plan_again(command_read_transfer(8192)),
        (std::vector<HostTransferChunk>{{.tile_address = 0x5'0000,
                                         .host_offset = 8192,
                                         .bytes = 4,
                                         .header = {.word0 = 0xCC00'0200, .word1 = 0x8001}}}));

    HostTransfer no_direction = to_host;
    // A direction outside the two used above must come back as an error instead of being cut by
    // either limit.
    no_direction.direction = static_cast<HostDirection>(3);
    EXPECT_EQ(plan_again(no_direction), std::unexpected(ExchangeError::host_packet()));
}

// The last line of the one fatal failure that `check` reports, which names the check; empty when
// it reports none. Anything else that it reports fails the calling test. Called outside any
// SCOPED_TRACE, whose lines gtest would append to the message.
template <typename Check>
std::string report_of(const Check& check) {
    // Declared outside the block below, so that the recorded results outlive the interceptor that
    // fills them.
    testing::TestPartResultArray reported;
    {
        // Its destructor puts the former reporter back. The block must therefore end before the
        // expectations below, or their failures would be recorded here and not reach the calling
        // test.
        const testing::ScopedFakeTestPartResultReporter intercept(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reported);
        // A fatal failure returns from the check alone, so control comes back here with the
        // failure recorded.
        check();
    }
    if (reported.size() == 0) {
        return {};
    }
    // Expectations and not assertions: a fatal assertion returns without a value, which a function
    // that returns a string cannot do.
    EXPECT_EQ(reported.size(), 1);
    const testing::TestPartResult& failure = reported.GetTestPartResult(0);
    EXPECT_TRUE(failure.fatally_failed()) << failure.message();
    const std::string_view message = failure.message();
    // Without a line break rfind gives npos, and npos + 1 wraps to 0, so the whole message is
    // taken. The text is copied because the view points into results that end with this function.
    return std::string(message.substr(message.rfind('\n') + 1));
}

// The host slices of the self-test's call, inputs and outputs alike.
std::vector<HostSlice> self_test_slices() {
    // The first slice runs from 64 to the end of page 0 (64 + 4032 = 4096) and the second goes on
    // at the start of page 1. Together they hold 4096 bytes, and their file offsets follow on
    // without a gap.
    return {{.page = 0, .page_offset = 64, .file_offset = 0, .size = 4032},
            {.page = 1, .page_offset = 0, .file_offset = 4032, .size = 64}};
}

// The page after the two data pages. It starts at 2 * 4096 = 8192, the offset given to
// command_read_transfer in this file.
constexpr std::uint32_t SELF_TEST_COMMAND_PAGE = 2;

// Rows differ in their slices alone; the name, command and phase count are fixed. The 9 phases
// agree with phase_count(6, 2).
morv_package::HostCall call_of(std::vector<HostSlice> inputs, std::vector<HostSlice> outputs) {
    return {.name = "graph",
            .command = 0,
            .phases = 9,
            .inputs = std::move(inputs),
            .outputs = std::move(outputs)};
}

struct SliceCheckRow {
    std::string_view name;
    morv_package::HostCall call;
    // The failure's report; empty when the check passes.
    std::string_view report;
};

TEST(PagingChecks, SliceSizesFailOnSlicesThatAddUpWrong) {
    const std::vector<HostSlice> slices = self_test_slices();
    // Dropping the second slice leaves 4032 of the 4096 bytes. The check's number in the report
    // tells which side fell short, 2 for inputs and 3 for outputs.
    const SliceCheckRow rows[] = {
        {.name = "the self-test's call", .call = call_of(slices, slices), .report = {}},
        {.name = "input slices short of the binding",
         .call = call_of({slices.front()}, slices),
         .report = "check 2: the input slices' sizes"},
        {.name = "output slices short of the binding",
         .call = call_of(slices, {slices.front()}),
         .report = "check 3: the output slices' sizes"},
    };
    for (const SliceCheckRow& row : rows) {
        // Runs before the row's SCOPED_TRACE exists; with the trace active, the last line of the
        // message would belong to the trace and not to the report.
        const std::string report = report_of([&row] { check_slice_sizes(row.call, 4096); });
        SCOPED_TRACE(row.name);
        EXPECT_EQ(report, row.report);
    }
}

TEST(PagingChecks, SlicesWithinTheirPagesFailOnASliceOffItsPage) {
    // Ends at 4032 + 128 = 4160, 64 bytes past its page.
    const HostSlice past_page_end{.page = 1, .page_offset = 4032, .file_offset = 4032, .size = 128};
    // Fits within a page and keeps the total at 4096, so the page number is its one fault.
    const HostSlice in_command_page{
        .page = SELF_TEST_COMMAND_PAGE, .page_offset = 0, .file_offset = 4032, .size = 64};
    // 64 + (2^64 - 1) wraps to 63, an end that would seem to lie well within the page if the sum
    // were not guarded.
    const HostSlice end_past_64_bits{
        .page = 0, .page_offset = 64, .file_offset = 0, .size = PAGING_U64_MAX};
    const std::vector<HostSlice> slices = self_test_slices();
    // The faulty slice sits among the outputs in some rows and among the inputs in another, so
    // both lists must be walked. The expected texts also fix the notation: offsets in hexadecimal,
    // page and size in decimal.
    const SliceCheckRow rows[] = {
        {.name = "the self-test's call: a slice that ends at its page's end",
         .call = call_of(slices, slices),
         .report = {}},
        {.name = "an output slice that runs past its page",
         .call = call_of(slices, {slices.front(), past_page_end}),
         .report =
             "check 4: HostSlice{page 1, page_offset 0xFC0, file_offset 0xFC0, size 128} runs "
             "past its page"},
        {.name = "an input slice in the command page",
         .call = call_of({slices.front(), in_command_page}, slices),
         .report =
             "check 4: HostSlice{page 2, page_offset 0x0, file_offset 0xFC0, size 64} lies in "
             "the command page"},
        {.name = "a slice whose end passes 64 bits",
         .call = call_of(slices, {end_past_64_bits}),
         .report = "check 4: HostSlice{page 0, page_offset 0x40, file_offset 0x0, size "
                   "18446744073709551615} runs past its page"},
    };
    for (const SliceCheckRow& row : rows) {
        const std::string report = report_of(
            [&row] { check_slices_within_their_pages(row.call, SELF_TEST_COMMAND_PAGE); });
        SCOPED_TRACE(row.name);
        EXPECT_EQ(report, row.report);
    }
}

constexpr HostTransfer paging_transfer(HostDirection direction, std::uint32_t tile_address,
                                       std::uint32_t host_offset, std::uint32_t bytes) {
    return {.direction = direction,
            .physical_tile = 0,
            .tile_address = tile_address,
            .host_offset = host_offset,
            .bytes = bytes};
}

// A planner that forgets the host pages: every transfer in one packet.
std::expected<std::vector<HostTransferChunk>, ExchangeError>
one_packet_per_transfer(const HostTransfer& transfer) {
    // Has the signature of a planner, so that it can take plan_again's place in a row. The zero
    // header words reappear in the expected reports.
    return std::vector<HostTransferChunk>{{.tile_address = transfer.tile_address,
                                           .host_offset = transfer.host_offset,
                                           .bytes = transfer.bytes,
                                           .header = {.word0 = 0, .word1 = 0}}};
}

TEST(PagingChecks, NoPacketCrossesAPageFailsOnAChunkAcross4096) {
    // The self-test's layout: its input packets stop at 4096, its output transfer runs across it.
    const HostLayout self_test_layout{
        .inputs = {command_read_transfer(8192),
                   paging_transfer(HostDirection::ToTile, 0x5'3000, 64, 1024),
                   paging_transfer(HostDirection::ToTile, 0x5'3400, 1088, 1024),
                   paging_transfer(HostDirection::ToTile, 0x5'3800, 2112, 1024),
                   paging_transfer(HostDirection::ToTile, 0x5'3C00, 3136, 960),
                   paging_transfer(HostDirection::ToTile, 0x5'3FC0, 4096, 64)},
        .outputs = {command_read_transfer(8192),
                    paging_transfer(HostDirection::ToHost, 0x5'3000, 64, 4096)},
        .protocol = {}};
    // Covers 4064 to 4128, so its first byte is on page 0 and its last on page 1.
    const HostLayout input_across_4096{
        .inputs = {paging_transfer(HostDirection::ToTile, 0x5'3FC0, 4064, 64)},
        .outputs = {},
        .protocol = {}};
    // Six bytes are not a whole number of 4-byte units, so plan_again returns an error instead of
    // chunks.
    const HostLayout output_six_bytes{
        .inputs = {},
        .outputs = {paging_transfer(HostDirection::ToHost, 0x5'3000, 64, 6)},
        .protocol = {}};

    // The layout is held by reference, since two rows share one; the layouts above must outlive
    // the rows.
    struct Row {
        std::string_view name;
        const HostLayout& layout;
        TransferPlanner plan;
        std::string_view report;
    };

    // The first two rows differ in the planner alone. With one packet per transfer, the command
    // read and the five data inputs still stay within their pages, so the first chunk at fault is
    // the output's, from 64 to 4160. The last row reaches the check's other failure, where there
    // are no chunks to examine.
    const Row rows[] = {
        {.name = "the self-test's layout",
         .layout = self_test_layout,
         .plan = plan_again,
         .report = {}},
        {.name = "an output packet across 4096",
         .layout = self_test_layout,
         .plan = one_packet_per_transfer,
         .report = "check 5: HostTransferChunk{tile_address 0x53000, host_offset 0x40, bytes 4096, "
                   "header HostPacketHeader{word0 "
                   "0x00000000, word1 0x00000000}} of HostTransfer{ToHost, tile 0, tile_address "
                   "0x53000, host_offset 0x40, bytes 4096} crosses a host page (pages of its first "
                   "and last byte)"},
        {.name = "an input packet across 4096",
         .layout = input_across_4096,
         .plan = one_packet_per_transfer,
         .report = "check 5: HostTransferChunk{tile_address 0x53FC0, host_offset 0xFE0, bytes 64, "
                   "header HostPacketHeader{word0 "
                   "0x00000000, word1 0x00000000}} of HostTransfer{ToTile, tile 0, tile_address "
                   "0x53FC0, host_offset 0xFE0, bytes 64} crosses a host page (pages of its first "
                   "and last byte)"},
        {.name = "an output that cannot be planned",
         .layout = output_six_bytes,
         .plan = plan_again,
         .report = "check 5: planning HostTransfer{ToHost, tile 0, tile_address 0x53000, "
                   "host_offset 0x40, bytes 6} failed: HostPacket"},
    };
    for (const Row& row : rows) {
        const std::string report =
            report_of([&row] { check_no_packet_crosses_a_page(row.layout, row.plan); });
        SCOPED_TRACE(row.name);
        EXPECT_EQ(report, row.report);
    }
}

} // namespace
} // namespace morv_runtime::tests
