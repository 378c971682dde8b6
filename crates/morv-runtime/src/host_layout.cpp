// SPDX-License-Identifier: Apache-2.0
#include "binding_areas.hpp"
#include "checked_result.hpp"
#include "host_layout_steps.hpp"
#include "layout_refusal.hpp"
#include "side_layout.hpp"

#include <morv/exchange/transfer_plan.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>

namespace morv_runtime {
namespace {

using morv_exchange::StaticText;
using morv_package::Binding;
using morv_package::HostSlice;

constexpr StaticText HOST_PHASE_COUNT_OVERFLOW = "host phase count overflow";
// An area too close to the top of host memory to round up to a whole page.
constexpr StaticText HOST_AREA_END_OVERFLOW = "host area end overflow";

constexpr char HOST_CALL_NAME[] = "graph";
constexpr std::uint32_t HOST_CALL_COMMAND = 0;

// The protocol record of a non-empty layout: data pages 0 to command_page - 1, then the command
// page, which is attached first.
morv_package::HostExchange host_exchange(std::uint32_t command_page, std::uint32_t phases,
                                         std::vector<HostSlice> input_slices,
                                         std::vector<HostSlice> output_slices) {
    const std::size_t page_count = std::size_t{command_page} + 1;
    std::vector<morv_package::HostPage> pages;
    pages.reserve(page_count);
    for (std::uint32_t index = 0; index <= command_page; ++index) {
        pages.push_back({.index = index, .size = morv_exchange::HOST_PAGE_BYTES});
    }
    std::vector<std::uint32_t> attach_order;
    attach_order.reserve(page_count);
    attach_order.push_back(command_page);
    for (std::uint32_t index = 0; index < command_page; ++index) {
        attach_order.push_back(index);
    }
    std::vector<morv_package::HostCall> calls;
    calls.push_back({.name = HOST_CALL_NAME,
                     .command = HOST_CALL_COMMAND,
                     .phases = phases,
                     .inputs = std::move(input_slices),
                     .outputs = std::move(output_slices)});
    return {.startup_mark = HOST_STARTUP_MARK,
            .command_page = command_page,
            .command_offset = 0,
            .pages = std::move(pages),
            .attach_order = std::move(attach_order),
            .calls = std::move(calls)};
}

// `refusal`, which came up from laying out `bindings`, the graph's `side`, as its diagnosis.
std::unexpected<LayoutDiagnosis> on_side(const LayoutRefusal& refusal, LayoutSide side,
                                         std::span<const Binding> bindings) {
    return std::unexpected(diagnosis_of(refusal, side, bindings));
}

// `refusal`, of what the sides share, as its diagnosis.
std::unexpected<LayoutDiagnosis> shared(const std::unexpected<LayoutRefusal>& refusal) {
    return std::unexpected(diagnosis_of(refusal.error(), LayoutSide::Shared, {}));
}

// The builder itself: the layout of `graph`, or where and why it stopped. When `notes` is given,
// also where it put each binding.
std::expected<HostLayout, LayoutDiagnosis> build_layout(const ExecutableGraph& graph,
                                                        LayoutBindings* notes) {
    if (graph.host_inputs.empty() && graph.host_outputs.empty()) {
        return HostLayout{.inputs = {}, .outputs = {}, .protocol = {}};
    }
    const auto input_extent = side_extent(graph.host_inputs, HOST_DATA_START, true);
    if (!input_extent) {
        return on_side(input_extent.error(), LayoutSide::Input, graph.host_inputs);
    }
    const auto output_extent = side_extent(graph.host_outputs, HOST_DATA_START, true);
    if (!output_extent) {
        return on_side(output_extent.error(), LayoutSide::Output, graph.host_outputs);
    }
    // The input and output areas share the data pages, which cover the larger one and at least
    // one page.
    const std::uint32_t area_end =
        std::max({input_extent->end, output_extent->end, morv_exchange::HOST_PAGE_BYTES});
    const std::optional<std::uint32_t> data_end =
        align_up(area_end, morv_exchange::HOST_PAGE_BYTES);
    if (!data_end) {
        return shared(refuse(LayoutRule::DataEnd, area_end, Error::fixed(HOST_AREA_END_OVERFLOW)));
    }
    // The command page follows the last data page, so its host offset is the end of the data
    // pages, a whole number of pages that fits in 32 bits.
    const std::uint32_t command_page = *data_end / morv_exchange::HOST_PAGE_BYTES;
    const std::uint32_t command_host_offset = *data_end;
    // The command word travels in one short packet, which cannot name a host offset from
    // 0x20000000 up: a layout whose command page lies that high could never be run.
    const HostTransfer command_read = command_read_transfer(command_host_offset);
    if (const auto confirmed = morv_exchange::count_host_to_tile_chunks_diagnosed(
            command_read.physical_tile, command_read.tile_address, command_read.host_offset,
            command_read.bytes);
        !confirmed) {
        return shared(refuse_transfer(LayoutRule::CommandPage, command_host_offset,
                                      confirmed.error(), command_read));
    }

    std::vector<HostSlice> input_slices;
    input_slices.reserve(host_slice_room(*input_extent));
    std::vector<HostTransfer> inputs;
    if (!graph.host_inputs.empty()) {
        inputs.push_back(command_read);
    }
    if (auto laid =
            lay_out_inputs(graph.host_inputs, input_extent->areas, input_slices, inputs, notes);
        !laid) {
        return on_side(laid.error(), LayoutSide::Input, graph.host_inputs);
    }
    if (!graph.schedule.phases.empty()) {
        inputs.push_back(command_read);
    }

    std::vector<HostSlice> output_slices;
    output_slices.reserve(host_slice_room(*output_extent));
    std::vector<HostTransfer> outputs;
    if (!graph.host_outputs.empty()) {
        outputs.reserve(1 + output_extent->region_slices);
        outputs.push_back(command_read);
    }
    if (auto laid = lay_out_outputs(graph.host_outputs, output_extent->areas, output_slices,
                                    outputs, notes);
        !laid) {
        return on_side(laid.error(), LayoutSide::Output, graph.host_outputs);
    }

    const auto phases = host_phase_count(inputs.size(), outputs.size());
    if (!phases) {
        return shared(refuse(LayoutRule::PhaseCount, saturating_add(inputs.size(), outputs.size()),
                             phases.error()));
    }
    if (notes != nullptr) {
        // The command reads after the last binding's transfers serve no binding either.
        notes->input_transfers.resize(inputs.size(), std::nullopt);
        notes->output_transfers.resize(outputs.size(), std::nullopt);
    }
    // Made in place, where the lists move once.
    return std::expected<HostLayout, LayoutDiagnosis>(
        std::in_place, std::move(inputs), std::move(outputs),
        host_exchange(command_page, *phases, std::move(input_slices), std::move(output_slices)));
}

} // namespace

std::expected<std::uint32_t, Error> host_phase_count(std::size_t inputs,
                                                     std::size_t outputs) noexcept {
    const auto with_inputs = checked_sum(std::size_t{1}, inputs, HOST_PHASE_COUNT_OVERFLOW);
    if (!with_inputs) {
        return std::unexpected(with_inputs.error());
    }
    const auto host_phases = checked_sum(*with_inputs, outputs, HOST_PHASE_COUNT_OVERFLOW);
    if (!host_phases) {
        return std::unexpected(host_phases.error());
    }
    return narrow<std::uint32_t>(*host_phases);
}

std::expected<HostLayout, LayoutDiagnosis>
build_host_layout_diagnosed(const ExecutableGraph& graph) {
    return build_layout(graph, nullptr);
}

std::expected<HostLayoutWithBindings, LayoutDiagnosis>
build_host_layout_with_bindings_diagnosed(const ExecutableGraph& graph) {
    LayoutBindings bindings;
    auto layout = build_layout(graph, &bindings);
    if (!layout) {
        return std::unexpected(std::move(layout.error()));
    }
    return std::expected<HostLayoutWithBindings, LayoutDiagnosis>(std::in_place, std::move(*layout),
                                                                  std::move(bindings));
}

std::expected<HostLayout, Error> build_host_layout(const ExecutableGraph& graph) {
    return narrow_refusal(build_host_layout_diagnosed(graph));
}

std::expected<HostLayout, LayoutDiagnosis> lay_out_host(const ExecutableGraph& graph) {
    return build_host_layout_diagnosed(graph);
}

std::expected<HostLayoutWithBindings, LayoutDiagnosis>
lay_out_host_with_bindings(const ExecutableGraph& graph) {
    return build_host_layout_with_bindings_diagnosed(graph);
}

std::optional<LayoutDiagnosis> diagnose_host_layout(const ExecutableGraph& graph) {
    auto layout = build_host_layout_diagnosed(graph);
    return layout ? std::nullopt : std::optional(std::move(layout.error()));
}

} // namespace morv_runtime
