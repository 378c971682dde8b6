// SPDX-License-Identifier: Apache-2.0
#include "layout_agreement.hpp"

#include "print_results.hpp"

#include <morv/runtime/host_memory.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace morv_runtime {
namespace {

using morv_package::HostSlice;

// Works out which binding each host slice and transfer of a layout serves, without using the
// builder's own notes, and compares the two while one graph runs through the entry points. Data
// flows from stream ranges to host slices by file offset, then from slices to transfers by host
// offset, once for inputs and once for outputs. Slices and transfers are borrowed by pointer, so
// the layout must outlive the pass. Mismatches are non-fatal test failures, so the code after them
// still runs and has to guard its own dereferences.
struct Side {
    std::vector<StreamRange> ranges;
    const std::vector<HostSlice>* slices;
    const std::vector<HostTransfer>* transfers;
};

// The three vectors must come in empty: the transfer loop reads slice_bindings back by slice
// index.
void show_side(const Side& side, std::vector<std::size_t>& slice_bindings,
               std::vector<std::optional<std::size_t>>& transfer_bindings,
               std::vector<std::uint64_t>& stream_starts) {
    for (const StreamRange& range : side.ranges) {
        stream_starts.push_back(range.offset);
    }
    for (const HostSlice& slice : *side.slices) {
        // Bindings of size 0 share their offset with the next binding and hold no host slice.
        const auto after =
            std::ranges::upper_bound(side.ranges, slice.file_offset, {}, &StreamRange::offset);
        // The range before the first one that starts beyond the slice is the slice's own. With
        // starts 0, 64, 64, a slice at file offset 64 gets 3 - 1 = 2, the binding that holds
        // bytes. A range must start at or before the slice, or the subtraction wraps.
        slice_bindings.push_back(static_cast<std::size_t>(after - side.ranges.begin()) - 1);
    }
    for (const HostTransfer& transfer : *side.transfers) {
        std::optional<std::size_t> binding;
        for (std::size_t index = 0; index < side.slices->size(); ++index) {
            const HostSlice& slice = (*side.slices)[index];
            const std::optional<std::uint64_t> begin = host_slice_offset(slice);
            if (begin && transfer.direction != HostDirection::CommandRead
                && *begin <= transfer.host_offset && transfer.host_offset < *begin + slice.size) {
                binding = slice_bindings[index];
                break;
            }
        }
        // Pushed even when empty, as for a command read, so that indexes match the layout's
        // transfers.
        transfer_bindings.push_back(binding);
    }
}

} // namespace

LayoutBindings bindings_shown_by(const ExecutableGraph& graph, const HostLayout& layout) {
    LayoutBindings bindings;
    // Stands in for the slices of a layout without calls; static, so its address stays valid.
    static const std::vector<HostSlice> no_slices;
    const bool called = !layout.protocol.calls.empty();
    const auto inputs = input_stream_ranges(graph);
    const auto outputs = output_stream_ranges(graph);
    EXPECT_TRUE(inputs && outputs) << "a graph that was laid out has stream ranges";
    // EXPECT_TRUE does not stop the function, so this return keeps the empty results from being
    // dereferenced.
    if (!inputs || !outputs) {
        return bindings;
    }
    show_side({.ranges = *inputs,
               .slices = called ? &layout.protocol.calls.front().inputs : &no_slices,
               .transfers = &layout.inputs},
              bindings.input_slices, bindings.input_transfers, bindings.input_stream_starts);
    show_side({.ranges = *outputs,
               .slices = called ? &layout.protocol.calls.front().outputs : &no_slices,
               .transfers = &layout.outputs},
              bindings.output_slices, bindings.output_transfers, bindings.output_stream_starts);
    return bindings;
}

std::optional<LayoutRule> expect_entry_points_agree(const ExecutableGraph& graph) {
    const auto diagnosed = build_host_layout_diagnosed(graph);
    const auto with_bindings = build_host_layout_with_bindings_diagnosed(graph);
    const auto built = build_host_layout(graph);
    // The wrappers kept for existing callers give what the forms they wrap give.
    EXPECT_TRUE(lay_out_host(graph) == diagnosed);
    EXPECT_TRUE(lay_out_host_with_bindings(graph) == with_bindings);
    EXPECT_EQ(diagnose_host_layout(graph),
              diagnosed ? std::nullopt : std::optional<LayoutDiagnosis>(diagnosed.error()));
    if (diagnosed) {
        if (built) {
            EXPECT_EQ(*built, *diagnosed);
        } else {
            ADD_FAILURE() << "build_host_layout refused: " << built.error();
        }
        if (!with_bindings) {
            ADD_FAILURE() << "build_host_layout_with_bindings_diagnosed refused: "
                          << with_bindings.error();
            return std::nullopt;
        }
        EXPECT_EQ(with_bindings->layout, *diagnosed);
        EXPECT_EQ(with_bindings->bindings, bindings_shown_by(graph, *diagnosed));
        return std::nullopt;
    }
    // Past this point all three results hold errors, which the error() calls below need. The empty
    // result returned here looks like a graph that breaks no rule, but the test has already
    // failed.
    if (built || with_bindings) {
        ADD_FAILURE() << "build_host_layout_diagnosed refused with " << diagnosed.error()
                      << ", but another entry point did not";
        return std::nullopt;
    }
    EXPECT_EQ(built.error(), diagnosed.error().error);
    EXPECT_EQ(with_bindings.error(), diagnosed.error()) << with_bindings.error();
    return diagnosed.error().rule;
}

} // namespace morv_runtime
