// build_host_layout on arbitrary graphs decoded from the input (any number of bindings and slices,
// any 32- and 64-bit values, with or without phases): a layout keeps every invariant it promises,
// and a refusal carries a message; nothing crashes, even for sizes near 2^64. The diagnosis agrees
// with the builder on every graph, and names a binding and slice that the graph holds.

#include "fuzz_check.hpp"

#include <morv/compiler.hpp>
#include <morv/exchange.hpp>
#include <morv/package.hpp>
#include <morv/runtime.hpp>
#include <morv/runtime/host_layout.hpp>

#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <span>
#include <vector>

namespace {

using morv_exchange::HOST_PAGE_BYTES;
using morv_package::Binding;
using morv_package::HostSlice;
using morv_package::RegionSlice;
using morv_runtime::HostDirection;
using morv_runtime::HostTransfer;

// Mostly values a real graph holds, sometimes any value at all, so that both the layout's paths and
// its limits are reached.
template <typename T>
T pick(FuzzedDataProvider& input, T small_limit, T step) {
    // One flag from the input chooses between any value of the type and a small multiple of the
    // step. With limit 0x220 and step 32 the second kind runs from 0 to 0x4400.
    if (input.ConsumeBool()) {
        return input.ConsumeIntegral<T>();
    }
    return input.ConsumeIntegralInRange<T>(0, small_limit) * step;
}

RegionSlice decode_slice(FuzzedDataProvider& input) {
    // The small ranges reach just past real limits: tiles go to 4100, beyond 4095, and window
    // addresses to 0x5'4400, beyond 0x5'4000. With an arbitrary pick the 32-bit sum may wrap,
    // which is defined for unsigned values and gives one more address to try.
    return {.tile = pick<std::uint32_t>(input, 4100, 1),
            .tile_address = input.ConsumeBool() ? 0x5'0000U + pick<std::uint32_t>(input, 0x220, 32)
                                                : pick<std::uint32_t>(input, 0x4'0000, 4),
            .file_offset = pick<std::uint64_t>(input, 0x1000, 4),
            .size = pick<std::uint64_t>(input, 0x800, 4)};
}

std::vector<Binding> decode_bindings(FuzzedDataProvider& input) {
    // Zero bindings and bindings without slices are both possible. Once the input is used up the
    // counts come out as 0, so a short input still gives a valid, smaller graph.
    std::vector<Binding> bindings(input.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (Binding& binding : bindings) {
        binding.slices.resize(input.ConsumeIntegralInRange<std::size_t>(0, 6));
        for (RegionSlice& slice : binding.slices) {
            slice = decode_slice(input);
        }
    }
    return bindings;
}

std::uint64_t region_bytes(std::span<const Binding> bindings) {
    // At most 4 bindings of 6 slices are summed, so 24 sizes below 2^32 cannot overflow the 64-bit
    // total.
    std::uint64_t total = 0;
    for (const Binding& binding : bindings) {
        for (const RegionSlice& slice : binding.slices) {
            total += slice.size; // a layout was built, so every size fits in 32 bits
        }
    }
    return total;
}

// Checks each slice while adding up the sizes, so the caller can compare the total with the region
// bytes even where one region was cut into several host slices.
std::uint64_t host_slice_bytes(std::span<const HostSlice> slices, std::uint32_t command_page) {
    std::uint64_t total = 0;
    for (const HostSlice& slice : slices) {
        MORV_FUZZ_CHECK(slice.size != 0);
        // Pages below the command page hold the data, so no slice may name the command page
        // itself.
        MORV_FUZZ_CHECK(slice.page < command_page);
        // A slice stays inside one page; data that crosses a page boundary has to appear as more
        // than one slice.
        MORV_FUZZ_CHECK(slice.page_offset + slice.size <= HOST_PAGE_BYTES);
        total += slice.size;
    }
    return total;
}

void check_transfer(const HostTransfer& transfer, std::uint32_t command_host_offset) {
    switch (transfer.direction) {
    case HostDirection::CommandRead:
        // A command read has one fixed form: tile 0 receives four bytes at 0x5'0000 from the start
        // of the command page. It must also be a transfer that the exchange layer can plan.
        MORV_FUZZ_CHECK(transfer.physical_tile == 0 && transfer.tile_address == 0x5'0000U);
        MORV_FUZZ_CHECK(transfer.host_offset == command_host_offset && transfer.bytes == 4);
        MORV_FUZZ_CHECK(morv_exchange::plan_host_to_tile(transfer.physical_tile,
                                                         transfer.tile_address,
                                                         transfer.host_offset, transfer.bytes)
                            .has_value());
        return;
    case HostDirection::ToTile: {
        const auto plan = morv_exchange::plan_host_to_tile(
            transfer.physical_tile, transfer.tile_address, transfer.host_offset, transfer.bytes);
        // A transfer to a tile has to fit in a single packet, so the layout must already have
        // split larger slices. The direction to the host below may need several packets and only
        // has to have a plan.
        MORV_FUZZ_CHECK(plan && plan->size() == 1);
        // Widening before the addition keeps an end near 2^32 from wrapping to a small number and
        // passing. Data may end exactly where the command page begins.
        MORV_FUZZ_CHECK(transfer.host_offset + std::uint64_t{transfer.bytes}
                        <= command_host_offset);
        return;
    }
    case HostDirection::ToHost:
        MORV_FUZZ_CHECK(morv_exchange::plan_tile_to_host(transfer.physical_tile,
                                                         transfer.tile_address,
                                                         transfer.host_offset, transfer.bytes)
                            .has_value());
        MORV_FUZZ_CHECK(transfer.host_offset + std::uint64_t{transfer.bytes}
                        <= command_host_offset);
        return;
    }
    // Each case returns, so this line is reached only by a direction that is none of the three.
    MORV_FUZZ_CHECK(false);
}

void check_layout(const morv_runtime::ExecutableGraph& graph,
                  const morv_runtime::HostLayout& layout) {
    const morv_package::HostExchange& protocol = layout.protocol;
    // A graph without host bindings must give the default layout, even if it has phases. Returning
    // here matters because the checks below read the first call and the first attached page, which
    // need a layout with content.
    if (graph.host_inputs.empty() && graph.host_outputs.empty()) {
        MORV_FUZZ_CHECK(layout == morv_runtime::HostLayout{});
        return;
    }
    const std::uint32_t command_page = protocol.command_page;
    const std::uint32_t command_host_offset = command_page * HOST_PAGE_BYTES;
    MORV_FUZZ_CHECK(command_page >= 1 && protocol.startup_mark == 23
                    && protocol.command_offset == 0);
    // Pages run from 0 to command_page inclusive, each holding its own index, with the command
    // page last. That is why the count is one more than its index.
    MORV_FUZZ_CHECK(protocol.pages.size() == std::size_t{command_page} + 1);
    for (std::size_t index = 0; index < protocol.pages.size(); ++index) {
        MORV_FUZZ_CHECK(protocol.pages[index].index == index);
        MORV_FUZZ_CHECK(protocol.pages[index].size == HOST_PAGE_BYTES);
    }
    MORV_FUZZ_CHECK(protocol.attach_order.size() == protocol.pages.size());
    // The command page is attached first and the data pages follow in ascending order. With
    // command_page 2 the order is 2, 0, 1.
    MORV_FUZZ_CHECK(protocol.attach_order.front() == command_page);
    for (std::uint32_t index = 0; index < command_page; ++index) {
        MORV_FUZZ_CHECK(protocol.attach_order[index + 1] == index);
    }
    MORV_FUZZ_CHECK(protocol.calls.size() == 1);
    const morv_package::HostCall& call = protocol.calls.front();
    MORV_FUZZ_CHECK(call.name == "graph" && call.command == 0);
    // The call counts one phase for every transfer in both lists and one more: three input and two
    // output transfers make 6.
    MORV_FUZZ_CHECK(call.phases == 1 + layout.inputs.size() + layout.outputs.size());
    // Only totals are compared, since the layout may cut regions differently from the graph. No
    // byte may be lost or added on the way.
    MORV_FUZZ_CHECK(host_slice_bytes(call.inputs, command_page) == region_bytes(graph.host_inputs));
    MORV_FUZZ_CHECK(host_slice_bytes(call.outputs, command_page)
                    == region_bytes(graph.host_outputs));

    // Command reads frame the data. Host inputs require one at the start of the input list, phases
    // require one at its end even without host inputs, and host outputs require one at the start
    // of the output list.
    MORV_FUZZ_CHECK(graph.host_inputs.empty()
                    || layout.inputs.front().direction == HostDirection::CommandRead);
    MORV_FUZZ_CHECK(graph.schedule.phases.empty()
                    || layout.inputs.back().direction == HostDirection::CommandRead);
    MORV_FUZZ_CHECK(graph.host_outputs.empty()
                    || layout.outputs.front().direction == HostDirection::CommandRead);
    for (const HostTransfer& transfer : layout.inputs) {
        MORV_FUZZ_CHECK(transfer.direction != HostDirection::ToHost);
        check_transfer(transfer, command_host_offset);
    }
    for (const HostTransfer& transfer : layout.outputs) {
        MORV_FUZZ_CHECK(transfer.direction != HostDirection::ToTile);
        check_transfer(transfer, command_host_offset);
    }
}

} // namespace

// A diagnosis points into the graph: its binding and slice exist on its side and are the ones it
// copies, and a tile or size it blames is that slice's and out of range.
void check_diagnosis(const morv_runtime::ExecutableGraph& graph,
                     const morv_runtime::LayoutDiagnosis& diagnosis) {
    using morv_runtime::LayoutRule;
    using morv_runtime::LayoutSide;
    // A refused transfer carries the exchange layer's diagnosis, which names the same error.
    const bool refused_transfer =
        diagnosis.rule == LayoutRule::Transfer || diagnosis.rule == LayoutRule::CommandPage;
    MORV_FUZZ_CHECK(diagnosis.exchange.has_value() == refused_transfer);
    if (diagnosis.exchange) {
        MORV_FUZZ_CHECK(diagnosis.error
                        == morv_runtime::Error::exchange(diagnosis.exchange->error));
    }
    // Without a binding there is nothing for a slice number to refer to, so both slice fields must
    // be empty as well.
    if (!diagnosis.binding) {
        MORV_FUZZ_CHECK(!diagnosis.slice && !diagnosis.region_slice);
        return;
    }
    // The selection below treats every side but Input as Output, so Shared has to be ruled out
    // first.
    MORV_FUZZ_CHECK(diagnosis.side != LayoutSide::Shared);
    const auto& bindings =
        diagnosis.side == LayoutSide::Input ? graph.host_inputs : graph.host_outputs;
    // The index is checked before it is used, here and for the slice below, so a wrong diagnosis
    // stops at a failed property and not at an invalid read.
    MORV_FUZZ_CHECK(*diagnosis.binding < bindings.size());
    const Binding& binding = bindings[*diagnosis.binding];
    MORV_FUZZ_CHECK(diagnosis.binding_name == binding.name);
    if (!diagnosis.slice) {
        return;
    }
    MORV_FUZZ_CHECK(*diagnosis.slice < binding.slices.size());
    const RegionSlice& slice = binding.slices[*diagnosis.slice];
    MORV_FUZZ_CHECK(diagnosis.region_slice == slice);
    if (diagnosis.rule == LayoutRule::Tile) {
        // This rule covers only tiles that don't fit in 16 bits. Tile 5000 is above 4095 but still
        // fits, so it must not be blamed here.
        MORV_FUZZ_CHECK(diagnosis.value == slice.tile && slice.tile > 0xFFFF);
    }
    if (diagnosis.rule == LayoutRule::Transfer) {
        // The blamed transfer describes the whole slice, with its full size and its starting
        // address, not one packet of it.
        MORV_FUZZ_CHECK(diagnosis.transfer && diagnosis.transfer->bytes == slice.size);
        MORV_FUZZ_CHECK(diagnosis.transfer->tile_address == slice.tile_address);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    morv_runtime::ExecutableGraph graph;
    // One flag decides whether the graph has a phase, which decides whether the input list must
    // close with a command read. A single empty exchange is enough for that.
    if (input.ConsumeBool()) {
        graph.schedule.phases.emplace_back(morv_compiler::Exchange{});
    }
    graph.host_inputs = decode_bindings(input);
    graph.host_outputs = decode_bindings(input);

    // The builder and the diagnosis each work from the same graph, so their answers can be
    // compared: no diagnosis beside a layout, and the same error beside a refusal.
    const auto layout = morv_runtime::build_host_layout(graph);
    const auto diagnosis = morv_runtime::diagnose_host_layout(graph);
    if (layout) {
        check_layout(graph, *layout);
        MORV_FUZZ_CHECK(!diagnosis);
    } else {
        MORV_FUZZ_CHECK(!layout.error().message().empty());
        MORV_FUZZ_CHECK(diagnosis && diagnosis->error == layout.error());
        check_diagnosis(graph, *diagnosis);
    }
    return 0;
}
