// SPDX-License-Identifier: Apache-2.0
#include <morv/exchange/diagnosis.hpp>
#include <morv/package/binding.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morv_runtime {
namespace {

using morv_package::Binding;
using morv_package::RegionSlice;

// Checks that when a graph's host bindings cannot be laid out, the diagnosis names the rule, side,
// binding, slice and value at which the layout builder stopped. Small helpers build graphs that
// hold nothing but host bindings, so a row's result depends on its slices. A table of failing
// graphs is run through diagnose_host_layout, and its error is compared with the one
// build_host_layout returns for the same graph. Two further tests cover graphs that lay out, which
// must give no diagnosis, and the exact printed text.
constexpr std::uint64_t DIAGNOSIS_U64_MAX = std::numeric_limits<std::uint64_t>::max();

// The shape stays empty because the expected sizes come from where the slices end: one slice of 64
// bytes at file offset 0xFFFFFF40 makes a binding of 0xFFFFFF80 bytes.
Binding diagnosis_named(std::string name, std::vector<RegionSlice> slices) {
    return {.name = std::move(name), .dtype = "u8", .shape = {}, .slices = std::move(slices)};
}

// The argument order is tile, tile address, file offset, size; the last three are plain integers,
// so swapping them compiles and silently changes which rule a row reaches.
RegionSlice diagnosis_slice(std::uint64_t tile, std::uint32_t tile_address,
                            std::uint64_t file_offset, std::uint64_t size) {
    // The cast is explicit because braces reject a narrowing conversion. Tile 70000 must arrive
    // whole: cut to 16 bits it would be 4464, which is a tile the layout accepts.
    return {.tile = static_cast<std::uint32_t>(tile), // every tile below fits in 32 bits
            .tile_address = tile_address,
            .file_offset = file_offset,
            .size = size};
}

// Schedule, initial buffers and outputs are left empty, so only the two binding lists can cause a
// diagnosis. Their order matters, since the rows expect indices into them.
ExecutableGraph diagnosis_graph(std::vector<Binding> host_inputs,
                                std::vector<Binding> host_outputs) {
    return {.schedule = {},
            .initial_buffers = {},
            .outputs = {},
            .host_inputs = std::move(host_inputs),
            .host_outputs = std::move(host_outputs)};
}

// A good binding to stand before the one at fault, so that indices other than 0 are shown.
const Binding diagnosis_good = diagnosis_named("good", {diagnosis_slice(0, 0x5'0000, 0, 64)});

// What each row's graph must be diagnosed with, worked out by hand from the graph: the rule, the
// side, the binding and slice indices and the value that breaks the rule.
struct DiagnosisRow {
    // Shown by SCOPED_TRACE with a failed check, as the rows share the same assertions.
    std::string_view name;
    ExecutableGraph graph;
    LayoutRule rule;
    // Shared goes with the rows whose limit belongs to the layout as a whole; those rows name
    // neither a binding nor a slice.
    LayoutSide side;
    // Counts from 0 within the list of the given side, not across inputs and outputs together.
    std::optional<std::size_t> binding;
    // Empty where the binding as a whole breaks the rule, even if it has just one slice, as in the
    // BindingEnd and AreaEnd rows.
    std::optional<std::size_t> slice;
    // What it measures depends on the rule: the file offset for SliceEnd, the end before rounding
    // for BindingStart and DataEnd, the binding's size for BindingEnd, the end itself for AreaEnd,
    // the page's host offset for CommandPage, the tile for Tile and the slice's size for Transfer.
    std::uint64_t value;
    // The exchange layer's rule, where it refused a transfer.
    std::optional<morv_exchange::DiagnosisRule> exchange_rule = std::nullopt;
};

TEST(DiagnoseHostLayout, NamesWhereAndWhyTheBuilderStopped) {
    // The command page row works out as follows: "x" ends at 64 + 0x1FFFFFC0 + 64 = 0x20000040,
    // and the next multiple of 4096 is 0x20001000. The output slice of 2^32 bytes is expected to
    // stop at the area's end, 64 + 2^32, before its own size is looked at, hence no slice index.
    // In "odd", slice 0 with 4 bytes passes and slice 1 with 6 is refused, as 6 is not a multiple
    // of 4.
    const DiagnosisRow rows[] = {
        {.name = "a slice whose end passes 64 bits",
         .graph = diagnosis_graph(
             {diagnosis_good, diagnosis_named("w", {diagnosis_slice(0, 0x5'0000, 0, 4),
                                                    diagnosis_slice(0, 0, DIAGNOSIS_U64_MAX, 1)})},
             {}),
         .rule = LayoutRule::SliceEnd,
         .side = LayoutSide::Input,
         .binding = 1,
         .slice = 1,
         .value = DIAGNOSIS_U64_MAX},
        {.name = "no room to align a further binding's start",
         // "high" ends at 64 + 0xFFFFFF40 + 64 = 0xFFFFFFC0; rounding that up to a multiple of
         // 64 takes 0xFFFFFFC0 + 64, which passes 32 bits.
         .graph = diagnosis_graph(
             {diagnosis_named("high", {diagnosis_slice(0, 0x5'0000, 0xFFFF'FF40, 64)}),
              diagnosis_named("next", {})},
             {}),
         .rule = LayoutRule::BindingStart,
         .side = LayoutSide::Input,
         .binding = 1,
         .slice = std::nullopt,
         .value = 0xFFFF'FFC0},
        {.name = "an output binding whose end passes 64 bits",
         // The area starts at 128, after "good" at 64; 128 + (2^64 - 128) = 2^64. The value is the
         // binding's size, not its start.
         .graph = diagnosis_graph(
             {}, {diagnosis_good,
                  diagnosis_named("huge", {diagnosis_slice(0, 0, 0, DIAGNOSIS_U64_MAX - 127)})}),
         .rule = LayoutRule::BindingEnd,
         .side = LayoutSide::Output,
         .binding = 1,
         .slice = std::nullopt,
         .value = DIAGNOSIS_U64_MAX - 127},
        {.name = "an input binding whose end passes 64 bits",
         // From 64: 64 + (2^64 - 64) = 2^64.
         .graph = diagnosis_graph(
             {diagnosis_named("huge", {diagnosis_slice(0, 0x5'0000, 0, DIAGNOSIS_U64_MAX - 63)})},
             {}),
         .rule = LayoutRule::BindingEnd,
         .side = LayoutSide::Input,
         .binding = 0,
         .slice = std::nullopt,
         .value = DIAGNOSIS_U64_MAX - 63},
        {.name = "data pages that cannot be rounded up to a whole page",
         // The output area ends at 64 + 0xFFFFEF80 + 64 = 0xFFFFF000, and 0xFFFFF000 + 4096 passes
         // 32 bits; the input area, at 128, is the smaller.
         .graph = diagnosis_graph(
             {diagnosis_good}, {diagnosis_named("top", {diagnosis_slice(0, 0, 0xFFFF'EF80, 64)})}),
         .rule = LayoutRule::DataEnd,
         .side = LayoutSide::Shared,
         .binding = std::nullopt,
         .slice = std::nullopt,
         .value = 0xFFFF'F000},
        {.name = "an output area that ends above 0xFFFFFFFF",
         .graph = diagnosis_graph(
             {}, {diagnosis_good, diagnosis_named("big", {diagnosis_slice(0, 0, 0, 0xFFFF'FFFF)})}),
         .rule = LayoutRule::AreaEnd,
         .side = LayoutSide::Output,
         .binding = 1,
         .slice = std::nullopt,
         // The second area starts at 128, after the first one's 64 bytes from 64.
         .value = 128 + 0xFFFF'FFFFULL},
        {.name = "a command page that the command read cannot name",
         .graph = diagnosis_graph(
             {diagnosis_named("x", {diagnosis_slice(0, 0x5'0000, 0x1FFF'FFC0, 64)})}, {}),
         .rule = LayoutRule::CommandPage,
         .side = LayoutSide::Shared,
         .binding = std::nullopt,
         .slice = std::nullopt,
         .value = 0x2000'1000,
         .exchange_rule = morv_exchange::DiagnosisRule::ShortHostOffset},
        {.name = "an input tile above 65535",
         .graph = diagnosis_graph(
             {diagnosis_good,
              diagnosis_named("weights", {diagnosis_slice(70000, 0x5'0000, 0, 64)})},
             {}),
         .rule = LayoutRule::Tile,
         .side = LayoutSide::Input,
         .binding = 1,
         .slice = 0,
         .value = 70000},
        {.name = "an output slice size above 32 bits",
         .graph = diagnosis_graph(
             {}, {diagnosis_named("o", {diagnosis_slice(1, 0x5'0000, 0, 0x1'0000'0000)})}),
         .rule = LayoutRule::AreaEnd,
         .side = LayoutSide::Output,
         .binding = 0,
         .slice = std::nullopt,
         .value = 64 + 0x1'0000'0000ULL},
        {.name = "an input slice of 6 bytes",
         .graph = diagnosis_graph(
             {diagnosis_good, diagnosis_named("odd", {diagnosis_slice(2, 0x5'0000, 0, 4),
                                                      diagnosis_slice(2, 0x5'0000, 4, 6)})},
             {}),
         .rule = LayoutRule::Transfer,
         .side = LayoutSide::Input,
         .binding = 1,
         .slice = 1,
         .value = 6,
         .exchange_rule = morv_exchange::DiagnosisRule::BytesAlignment},
        {.name = "an output tile address outside what a send can name",
         .graph = diagnosis_graph(
             {diagnosis_good},
             {diagnosis_good, diagnosis_named("far", {diagnosis_slice(3, 0x5'0002, 0, 4)})}),
         .rule = LayoutRule::Transfer,
         .side = LayoutSide::Output,
         .binding = 1,
         .slice = 0,
         .value = 4,
         .exchange_rule = morv_exchange::DiagnosisRule::TileAddressAlignment},
    };
    for (const DiagnosisRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<LayoutDiagnosis> diagnosis = diagnose_host_layout(row.graph);
        // A graph that lays out leaves nothing to dereference, so the row is recorded as failed
        // and skipped while the later rows still run.
        if (!diagnosis) {
            ADD_FAILURE() << "the graph was laid out";
            continue;
        }
        const LayoutDiagnosis& found = *diagnosis;
        // Equal only if the builder also failed, and with the same error; a layout that succeeded
        // compares unequal to std::unexpected.
        EXPECT_EQ(std::unexpected(found.error), build_host_layout(row.graph));
        EXPECT_EQ(found.rule, row.rule);
        EXPECT_EQ(found.side, row.side);
        EXPECT_EQ(found.binding, row.binding);
        EXPECT_EQ(found.slice, row.slice);
        EXPECT_EQ(found.value, row.value);
        // transform leaves an empty optional empty, so rows without an exchange_rule also check
        // that no exchange diagnosis is attached.
        EXPECT_EQ(found.exchange.transform([](const auto& exchange) { return exchange.rule; }),
                  row.exchange_rule);
        // The exchange layer's own error must be the one wrapped in the layout error, so the two
        // cannot disagree about the cause.
        if (const auto& exchange = found.exchange) {
            EXPECT_EQ(found.error, Error::exchange(exchange->error));
        }
        // Shared rows have no binding and never get here, which is why the choice below needs to
        // tell only Input from Output.
        if (const std::optional<std::size_t> binding = row.binding) {
            const auto& bindings =
                row.side == LayoutSide::Input ? row.graph.host_inputs : row.graph.host_outputs;
            // Looked up by the row's index, not the one found, so a wrong index in the diagnosis
            // cannot vouch for its own name. A bad index in the table makes at() throw and fails
            // the test.
            EXPECT_EQ(found.binding_name, bindings.at(*binding).name);
            if (const std::optional<std::size_t> slice = row.slice) {
                EXPECT_EQ(found.region_slice, bindings.at(*binding).slices.at(*slice));
            }
        }
    }
}

// Covers a graph with one good binding on both sides and one with no bindings at all; having
// nothing to transfer is not an error.
TEST(DiagnoseHostLayout, HasNothingToSayOfAGraphItLaysOut) {
    EXPECT_EQ(diagnose_host_layout(diagnosis_graph({diagnosis_good}, {diagnosis_good})),
              std::nullopt);
    EXPECT_EQ(diagnose_host_layout(diagnosis_graph({}, {})), std::nullopt);
}

// Compares whole strings, so a change of wording, number base or punctuation in any nested message
// fails here. The closing parentheses hold the error's own message.
TEST(DiagnoseHostLayout, PrintsThePlaceTheRuleAndTheUnchangedMessage) {
    const auto print = [](const ExecutableGraph& graph) {
        std::ostringstream out;
        // value() throws if the graph lays out, which fails the test instead of printing nothing.
        out << diagnose_host_layout(graph).value();
        return out.str();
    };
    EXPECT_EQ(
        print(diagnosis_graph(
            {diagnosis_good, diagnosis_named("weights", {diagnosis_slice(70000, 0x5'0000, 0, 64)})},
            {})),
        "host_inputs[1] \"weights\", slice 0 (tile 70000, tile_address 0x50000, "
        "file_offset 0x0, size 64): tile 70000 does not fit a 16-bit physical tile number "
        "(0 to 65535) (error: out of range integral type conversion attempted)");
    // With no binding to name, the text starts with "the layout", and the exchange layer's chunk
    // message follows the layout's own sentence.
    EXPECT_EQ(print(diagnosis_graph(
                  {diagnosis_named("x", {diagnosis_slice(0, 0x5'0000, 0x1FFF'FFC0, 64)})}, {})),
              "the layout: the command page would lie at host offset 0x20001000; the command "
              "read's short packet names host offsets up to 0x1FFFFFFC only: chunk 0 (tile address "
              "0x50000, host offset 0x20001000, 4 bytes): host offset 0x20001000 is past "
              "0x1FFFFFFC, the last host offset a short packet can name (error: host exchange "
              "address or length is not encodable)");
    // The host offset 0x40 is the area's start at 64 plus file offset 0. The address 0x50002
    // leaves 2 when divided by 4, so the transfer is refused although its 4 bytes are a valid
    // length.
    EXPECT_EQ(
        print(diagnosis_graph({}, {diagnosis_named("o", {diagnosis_slice(1, 0x5'0002, 0, 4)})})),
        "host_outputs[0] \"o\", slice 0 (tile 1, tile_address 0x50002, file_offset 0x0, size "
        "4): the exchange layer refuses its transfer HostTransfer{ToHost, tile 1, "
        "tile_address 0x50002, host_offset 0x40, bytes 4}: transfer: tile address 0x50002 is "
        "not a multiple of 4 (error: host exchange address or length is not encodable)");
}

} // namespace
} // namespace morv_runtime
