#include "selftest/tests.hpp"

#include "host_layout.hpp"
#include "host_program.hpp"
#include "selftest/registered_tests.hpp"

#include <morv/compiler/schedule.hpp>
#include <morv/exchange/checked.hpp>
#include <morv/exchange/packet_rules.hpp>
#include <morv/exchange/transfer_plan.hpp>
#include <morv/package/binding.hpp>
#include <morv/package/host_exchange.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_transfer_kinds.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morv_runtime::tests {
namespace {

using morv_exchange::ExchangeError;
using morv_exchange::HOST_PACKET_ALIGNMENT;
using morv_exchange::HOST_PAGE_BYTES;
using morv_exchange::HostTransferChunk;
using morv_package::Binding;
using morv_package::HostCall;
using morv_package::HostPage;
using morv_package::HostSlice;

// An error as a failure report shows it: an exchange layer error in its debug form, any other by
// its message.
std::string shown(const Error& error) {
    if (const std::optional<ExchangeError> exchange = error.exchange_error()) {
        return exchange->debug();
    }
    return error.message();
}

// The sum of the slices' sizes, or no value when it passes 64 bits.
std::optional<std::uint64_t> total_size(const std::vector<HostSlice>& slices) {
    std::uint64_t total = 0;
    for (const HostSlice& slice : slices) {
        const std::optional<std::uint64_t> sum = morv_exchange::checked_add(total, slice.size);
        if (!sum) {
            return std::nullopt;
        }
        total = *sum;
    }
    return total;
}

// The transfer planned again as the exchange layer plans its direction.
std::expected<std::vector<HostTransferChunk>, ExchangeError> plan(const HostTransfer& transfer) {
    switch (transfer.direction) {
    case HostDirection::CommandRead:
    case HostDirection::ToTile:
        return morv_exchange::plan_host_to_tile(transfer.physical_tile, transfer.tile_address,
                                                transfer.host_offset, transfer.bytes);
    case HostDirection::ToHost:
        return morv_exchange::plan_tile_to_host(transfer.physical_tile, transfer.tile_address,
                                                transfer.host_offset, transfer.bytes);
    }
    // A byte that names no direction cannot be planned.
    return std::unexpected(ExchangeError::host_packet());
}

// The host page of a chunk's last byte, or no value when the chunk is empty or its last byte lies
// past 32 bits.
std::optional<std::uint32_t> last_page(const HostTransferChunk& chunk) {
    if (chunk.bytes == 0) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> last =
        morv_exchange::checked_add(chunk.host_offset, chunk.bytes - 1);
    if (!last) {
        return std::nullopt;
    }
    return *last / HOST_PAGE_BYTES;
}

// 1 plus the number of the layout's transfers, or no value when that does not fit in 32 bits.
std::optional<std::uint32_t> phase_count(const HostLayout& layout) {
    const std::optional<std::size_t> with_inputs =
        morv_exchange::checked_add(std::size_t{1}, layout.inputs.size());
    if (!with_inputs) {
        return std::nullopt;
    }
    const std::optional<std::size_t> with_outputs =
        morv_exchange::checked_add(*with_inputs, layout.outputs.size());
    if (!with_outputs) {
        return std::nullopt;
    }
    return morv_exchange::checked_narrow<std::uint32_t>(*with_outputs);
}

constexpr std::uint64_t PAGE_BYTES = HOST_PAGE_BYTES;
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
    ASSERT_TRUE(layout) << "build_host_layout failed: " << shown(layout.error());
    ASSERT_FALSE(layout->protocol.calls.empty()) << "the host exchange has no host call";
    const HostCall& call = layout->protocol.calls.front();

    for (const HostPage& page : layout->protocol.pages) {
        ASSERT_EQ(page.size, PAGE_BYTES)
            << "check 1: host page " << page.index << " does not have the standard size";
    }

    // No value when a sum passes 64 bits.
    ASSERT_EQ(total_size(call.inputs), std::optional{BINDING_BYTES})
        << "check 2: the input slices' sizes";
    ASSERT_EQ(total_size(call.outputs), std::optional{BINDING_BYTES})
        << "check 3: the output slices' sizes";

    for (const std::vector<HostSlice>* slices : {&call.inputs, &call.outputs}) {
        for (const HostSlice& slice : *slices) {
            ASSERT_NE(slice.page, layout->protocol.command_page)
                << "check 4: " << slice << " lies in the command page";
            const std::optional<std::uint64_t> end =
                morv_exchange::checked_add(slice.page_offset, slice.size);
            ASSERT_TRUE(end && *end <= PAGE_BYTES) << "check 4: " << slice << " runs past its page";
        }
    }

    for (const std::vector<HostTransfer>* transfers : {&layout->inputs, &layout->outputs}) {
        for (const HostTransfer& transfer : *transfers) {
            const auto chunks = plan(transfer);
            ASSERT_TRUE(chunks) << "check 5: planning " << transfer
                                << " failed: " << chunks.error().debug();
            for (const HostTransferChunk& chunk : *chunks) {
                ASSERT_EQ(std::optional{chunk.host_offset / HOST_PAGE_BYTES}, last_page(chunk))
                    << "check 5: " << chunk << " of " << transfer
                    << " crosses a host page (pages of its first and last byte)";
            }
        }
    }

    // No value when the count does not fit in 32 bits.
    ASSERT_EQ(std::optional{call.phases}, phase_count(*layout))
        << "check 6: the host call's phases against 1 + " << layout->inputs.size() << " + "
        << layout->outputs.size() << " transfers";

    const auto output =
        std::ranges::find(layout->outputs, HostDirection::ToHost, &HostTransfer::direction);
    ASSERT_NE(output, layout->outputs.end()) << "no ToHost transfer among the outputs";

    const std::expected<std::size_t, Error> packet_bytes = host_packet_size(*output);
    ASSERT_TRUE(packet_bytes) << "check 7: host_packet_size of " << *output
                              << " failed: " << shown(packet_bytes.error());
    ASSERT_GT(*packet_bytes, std::size_t{HOST_PACKET_ALIGNMENT})
        << "check 7: the packet bytes of " << *output;
}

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
