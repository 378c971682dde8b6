#include "selftest/paging_measures.hpp"

#include <morv/exchange/error.hpp>
#include <morv/exchange/transfer_plan.hpp>
#include <morv/package/host_exchange.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace morv_runtime::tests {
namespace {

using morv_exchange::ExchangeError;
using morv_exchange::HostTransferChunk;
using morv_package::HostSlice;

constexpr std::uint64_t U64_MAX = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t SIZE_MAX_COUNT = std::numeric_limits<std::size_t>::max();

TEST(PagingMeasures, ShowExchangeErrorsInTheirDebugFormAndOthersByMessage) {
    EXPECT_EQ(shown(Error::exchange(ExchangeError::host_packet())), "HostPacket");
    EXPECT_EQ(shown(Error::exchange(ExchangeError::schedule("send instruction operand"))),
              R"(Schedule("send instruction operand"))");
    EXPECT_EQ(shown(Error::fixed("binding size overflow")), "binding size overflow");
    EXPECT_EQ(shown(Error::integer_conversion()),
              "out of range integral type conversion attempted");
}

HostSlice slice_of(std::uint64_t size) {
    return {.page = 0, .page_offset = 0, .file_offset = 0, .size = size};
}

TEST(PagingMeasures, TotalSizeHasNoValuePast64Bits) {
    EXPECT_EQ(total_size({}), std::optional<std::uint64_t>{0});
    EXPECT_EQ(total_size({slice_of(4032), slice_of(64)}), std::optional<std::uint64_t>{4096});
    EXPECT_EQ(total_size({slice_of(U64_MAX - 1), slice_of(1)}), std::optional{U64_MAX});
    EXPECT_EQ(total_size({slice_of(U64_MAX), slice_of(1)}), std::nullopt);
}

struct LastPageRow {
    std::string_view name;
    std::uint32_t host_offset;
    std::uint32_t bytes;
    std::optional<std::uint32_t> page;
};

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

constexpr PhaseCountRow phase_count_rows[] = {
    {.name = "the self-test's layout", .inputs = 6, .outputs = 2, .phases = 9},
    {.name = "no transfers", .inputs = 0, .outputs = 0, .phases = 1},
    {.name = "largest count", .inputs = 0xFFFF'FFFD, .outputs = 1, .phases = 0xFFFF'FFFF},
    {.name = "past 32 bits", .inputs = 0xFFFF'FFFE, .outputs = 1, .phases = std::nullopt},
    {.name = "1 + inputs wraps", .inputs = SIZE_MAX_COUNT, .outputs = 0, .phases = std::nullopt},
    {.name = "adding the outputs wraps",
     .inputs = 1,
     .outputs = SIZE_MAX_COUNT - 1,
     .phases = std::nullopt},
};

TEST(PagingMeasures, PhaseCountHasNoValuePast32Bits) {
    for (const PhaseCountRow& row : phase_count_rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(phase_count(row.inputs, row.outputs), row.phases);
    }
}

TEST(PagingMeasures, PlanAgainPlansEachDirectionAsTheExchangeLayerDoes) {
    const HostTransfer to_host{.direction = HostDirection::ToHost,
                               .physical_tile = 0,
                               .tile_address = 0x5'3000,
                               .host_offset = 64,
                               .bytes = 4096};
    EXPECT_EQ(plan_again(to_host), morv_exchange::plan_tile_to_host(0, 0x5'3000, 64, 4096));
    ASSERT_EQ(plan_again(to_host)->size(), 17U);

    HostTransfer to_tile = to_host;
    to_tile.direction = HostDirection::ToTile;
    EXPECT_EQ(plan_again(to_tile), morv_exchange::plan_host_to_tile(0, 0x5'3000, 64, 4096));
    ASSERT_EQ(plan_again(to_tile)->size(), 5U);

    const HostTransfer command_read = command_read_transfer(8192);
    EXPECT_EQ(plan_again(command_read), morv_exchange::plan_host_to_tile(0, 0x5'0000, 8192, 4));

    HostTransfer no_direction = to_host;
    no_direction.direction = static_cast<HostDirection>(3);
    EXPECT_EQ(plan_again(no_direction), std::unexpected(ExchangeError::host_packet()));
}

} // namespace
} // namespace morv_runtime::tests
