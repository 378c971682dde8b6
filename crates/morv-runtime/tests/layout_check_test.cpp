// SPDX-License-Identifier: Apache-2.0
// The layout checker on small graphs, one rule each, with every field of every finding worked out
// by hand from the graph: where the slices lie, where the programs' packet words lie (24 bytes
// for a command read or a host-to-tile packet, 8n + 16 for a tile-to-host transfer of n packets),
// and what each rule says about them.

#include <morv/exchange/diagnosis.hpp>
#include <morv/package/binding.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/layout_check.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
using Bytes = std::pair<std::uint64_t, std::uint64_t>;

// Runs check_host_layout on layouts that build_host_layout makes from tiny graphs and compares the
// findings with expected ones built by hand. The helpers below fill in graphs, finding parties and
// whole findings, and the table in rows() joins them into cases that one loop checks for content
// and order. The remaining tests cover what the table leaves out: a program that fails to
// assemble, other packet addresses, a layout paired with the wrong graph, and the printed text.
// Ranges are half-open, and this constant is the exclusive end of a party that reaches to the top
// of the 32-bit addresses.
constexpr std::uint64_t END_OF_32_BITS = 0x1'0000'0000;

Binding named(std::string name, std::vector<RegionSlice> slices) {
    return {.name = std::move(name), .dtype = "u8", .shape = {}, .slices = std::move(slices)};
}

// The file offset counts from the start of the slice's own binding, not of the whole stream. In a
// graph where "a" holds 128 bytes, offset 0 of the following "b" is stream byte 128.
RegionSlice slice(std::uint32_t tile, std::uint32_t tile_address, std::uint64_t file_offset,
                  std::uint64_t size) {
    return {.tile = tile, .tile_address = tile_address, .file_offset = file_offset, .size = size};
}

// Only the host bindings are filled, since the cases here differ in nothing else. The order of
// each list matters: it sets the binding indexes and where each binding's stream bytes start.
ExecutableGraph graph(std::vector<Binding> host_inputs, std::vector<Binding> host_outputs) {
    return {.schedule = {},
            .initial_buffers = {},
            .outputs = {},
            .host_inputs = std::move(host_inputs),
            .host_outputs = std::move(host_outputs)};
}

// The base for every expected party: it belongs to no side, binding, slice or transfer. Used as it
// is for fixed ranges such as the command word, while slice_party and packet_words set the fields
// that apply to them.
FindingParty party(PartyKind kind, std::uint64_t begin, std::uint64_t end) {
    return {.kind = kind,
            .side = LayoutSide::Shared,
            .binding = std::nullopt,
            .binding_name = {},
            .slice = std::nullopt,
            .transfer = std::nullopt,
            .begin = begin,
            .end = end};
}

// The range is the other slice's whole extent on the tile, not just the part that overlaps.
FindingParty slice_party(LayoutSide side, std::size_t binding, std::string name, std::size_t index,
                         std::uint64_t begin, std::uint64_t end) {
    FindingParty other = party(PartyKind::Slice, begin, end);
    other.side = side;
    other.binding = binding;
    other.binding_name = std::move(name);
    other.slice = index;
    return other;
}

// Binding and slice stay empty, because the words are named by their transfer. The index counts
// within the side's transfers, where 0 is the command read, so the first slice's transfer is 1.
FindingParty packet_words(LayoutSide side, std::size_t transfer, std::uint64_t begin,
                          std::uint64_t end) {
    FindingParty other = party(PartyKind::PacketWords, begin, end);
    other.side = side;
    other.transfer = transfer;
    return other;
}

// A finding on slice `index` of binding `binding`.
LayoutFinding on_slice(CheckRule rule, Severity severity, LayoutSide side, std::size_t binding,
                       std::string name, std::size_t index, std::uint16_t tile, std::uint64_t begin,
                       std::uint64_t end, FindingParty other) {
    // The program stays empty, so this helper suits the rules that compare address ranges. A
    // finding about a program that cannot be assembled carries a diagnosis and is checked field by
    // field in its own test.
    return {.rule = rule,
            .severity = severity,
            .side = side,
            .binding = binding,
            .binding_name = std::move(name),
            .slice = index,
            .tile = tile,
            .begin = begin,
            .end = end,
            .other = std::move(other),
            .program = std::nullopt};
}

// One case: a graph, where its programs are placed, and the complete list of findings in the order
// in which the checker gives them. An empty list means that the checker must stay silent.
struct Row {
    std::string_view name;
    ExecutableGraph graph;
    ProgramPlacement placement;
    std::vector<LayoutFinding> findings;
};

std::vector<Row> rows() {
    using enum CheckRule;
    using enum LayoutSide;
    // The rows expect a warning for output slices that overlap and for a packet past the window's
    // end, and an error for the other rules.
    const Severity error = Severity::Error;
    const Severity warning = Severity::Warning;
    // A finding's own range is the overlap, while the other party keeps its full range. In the
    // first row "a" covers 0x50400 to 0x50480 and "b" covers 0x50440 to 0x50480, so the finding on
    // "b" is [0x50440, 0x50480). Of two overlapping slices, the one that starts at the higher
    // address gets the finding and the other becomes its party. With the default placement packet
    // words start at 0x50160, so 24 bytes of them end at 0x50178.
    return {
        {.name = "two input slices land other stream bytes on the same tile bytes",
         // b's stream bytes start at 128, a's at 0: at tile byte 0x50440, a lands stream byte
         // 64 and b stream byte 128.
         .graph = graph(
             {named("a", {slice(3, 0x5'0400, 0, 128)}), named("b", {slice(3, 0x5'0440, 0, 64)})},
             {}),
         .placement = {},
         .findings = {on_slice(InputOverlap, error, Input, 1, "b", 0, 3, 0x5'0440, 0x5'0480,
                               slice_party(Input, 0, "a", 0, 0x5'0400, 0x5'0480))}},
        {.name = "two input slices land the same stream bytes on the same tile bytes",
         // Both carry stream byte 32 + k to tile byte 0x50420 + k.
         .graph = graph({named("a", {slice(3, 0x5'0400, 0, 64), slice(3, 0x5'0420, 32, 64)})}, {}),
         .placement = {},
         .findings = {}},
        {.name = "a slice that carries the same bytes as the furthest-reaching one, other bytes "
                 "than a shorter one",
         // a's two slices carry stream byte k - 0x50400 to tile byte k; b, from stream byte 256,
         // carries others over 0x50420 to 0x5045F.
         .graph = graph({named("a", {slice(3, 0x5'0400, 0, 256), slice(3, 0x5'0440, 64, 32)}),
                         named("b", {slice(3, 0x5'0420, 0, 64)})},
                        {}),
         .placement = {},
         .findings = {on_slice(InputOverlap, error, Input, 1, "b", 0, 3, 0x5'0420, 0x5'0460,
                               slice_party(Input, 0, "a", 0, 0x5'0400, 0x5'0500)),
                      on_slice(InputOverlap, error, Input, 0, "a", 1, 3, 0x5'0440, 0x5'0460,
                               slice_party(Input, 1, "b", 0, 0x5'0420, 0x5'0460))}},
        {.name = "an input slice over the command word",
         .graph = graph({named("a", {slice(0, 0x5'0000, 0, 32)})}, {}),
         .placement = {},
         .findings = {on_slice(CommandWord, error, Input, 0, "a", 0, 0, 0x5'0000, 0x5'0004,
                               party(PartyKind::CommandWord, 0x5'0000, 0x5'0004))}},
        {.name = "an output slice over the command word",
         .graph = graph({}, {named("o", {slice(0, 0x4'FFF0, 0, 32)})}),
         .placement = {},
         .findings = {on_slice(CommandWord, error, Output, 0, "o", 0, 0, 0x5'0000, 0x5'0004,
                               party(PartyKind::CommandWord, 0x5'0000, 0x5'0004))}},
        {.name = "an input slice over its own program's packet words",
         // Input transfers: the command read (0, tile 0), then the slice's one packet (1, tile 3).
         .graph = graph({named("a", {slice(3, 0x5'0160, 0, 32)})}, {}),
         .placement = {},
         .findings = {on_slice(PacketWords, error, Input, 0, "a", 0, 3, 0x5'0160, 0x5'0178,
                               packet_words(Input, 1, 0x5'0160, 0x5'0178))}},
        {.name = "an output slice under its own program's packet words",
         // 256 bytes from host offset 0x40: one packet, so 8 + 16 bytes of packet words.
         .graph = graph({}, {named("o", {slice(5, 0x5'0100, 0, 256)})}),
         .placement = {},
         .findings = {on_slice(PacketWords, error, Output, 0, "o", 0, 5, 0x5'0160, 0x5'0178,
                               packet_words(Output, 1, 0x5'0160, 0x5'0178))}},
        {.name = "input bytes under an output program's words are no finding",
         .graph = graph({named("a", {slice(5, 0x5'0160, 0, 32)})},
                        {named("o", {slice(5, 0x6'0000, 0, 256)})}),
         .placement = {.packet_address = 0x5'0180, .zero_read_address = 0x5'0020},
         .findings = {}},
        {.name = "a host-to-tile packet runs past the window's end",
         // 128 bytes from host offset 0x40 go in one long packet from 0x53FC0.
         .graph = graph({named("a", {slice(3, 0x5'3FC0, 0, 128)})}, {}),
         .placement = {},
         .findings = {on_slice(WindowEnd, warning, Input, 0, "a", 0, 3, 0x5'4000, 0x5'4040,
                               party(PartyKind::WindowEnd, 0x5'4000, END_OF_32_BITS))}},
        {.name = "two output slices read the same tile bytes into other stream bytes",
         .graph = graph({}, {named("o", {slice(5, 0x6'0000, 0, 64)}),
                             named("p", {slice(5, 0x6'0020, 0, 64)})}),
         .placement = {},
         .findings = {on_slice(OutputOverlap, warning, Output, 1, "p", 0, 5, 0x6'0020, 0x6'0040,
                               slice_party(Output, 0, "o", 0, 0x6'0000, 0x6'0040))}},
        {.name = "findings come sorted by tile, then address",
         .graph = graph({named("a", {slice(5, 0x5'0160, 0, 32), slice(3, 0x5'0400, 32, 96)}),
                         named("b", {slice(3, 0x5'0160, 0, 64), slice(3, 0x5'0440, 64, 32)})},
                        {}),
         .placement = {},
         // Input transfers: command read 0, then a's slices (1; 2 and 3, two packets from host
         // offset 0x60), then b's (4, 5). a's second slice carries stream bytes 32 to 127, b's
         // second stream bytes 192 to 223: tile byte 0x50440 gets stream byte 96 from a, 192 from
         // b.
         .findings = {on_slice(PacketWords, error, Input, 1, "b", 0, 3, 0x5'0160, 0x5'0178,
                               packet_words(Input, 2, 0x5'0160, 0x5'0178)),
                      on_slice(InputOverlap, error, Input, 1, "b", 1, 3, 0x5'0440, 0x5'0460,
                               slice_party(Input, 0, "a", 1, 0x5'0400, 0x5'0460)),
                      on_slice(PacketWords, error, Input, 0, "a", 0, 5, 0x5'0160, 0x5'0178,
                               packet_words(Input, 1, 0x5'0160, 0x5'0178))}},
    };
}

TEST(LayoutCheck, FindsEveryRuleWhereItIsBroken) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        const auto layout = build_host_layout(row.graph);
        // Stops the whole test, not just this row, because the layout is dereferenced next.
        ASSERT_TRUE(layout) << layout.error();
        const auto check = check_host_layout(row.graph, *layout, row.placement);
        ASSERT_TRUE(check) << check.error();
        // Compares whole vectors, so an extra finding, a missing one or another order fails the
        // row.
        EXPECT_EQ(check->findings, row.findings) << *check;
        // Warnings alone must not count as errors: the row for the window's end has one finding
        // and expects false here.
        EXPECT_EQ(check->has_errors(), std::ranges::any_of(row.findings, [](const auto& finding) {
                      return finding.severity == Severity::Error;
                  }));
    }
}

TEST(LayoutCheck, ProgramThatCannotBeAssembledCarriesItsDiagnosis) {
    // 512 bytes from host offset 0x40 go in two packets of 256; the second's data starts at
    // 0x100000, past the last address a send names.
    const ExecutableGraph big = graph({}, {named("big", {slice(5, 0xF'FF00, 0, 512)})});
    const auto layout = build_host_layout(big);
    ASSERT_TRUE(layout) << layout.error();
    const auto check = check_host_layout(big, *layout, {});
    ASSERT_TRUE(check) << check.error();
    // Guards the front() below, which needs a finding to exist.
    ASSERT_EQ(check->findings.size(), 1U) << *check;
    const LayoutFinding& finding = check->findings.front();
    EXPECT_EQ(finding.rule, CheckRule::Program);
    EXPECT_EQ(finding.severity, Severity::Error);
    EXPECT_EQ(finding.binding, 0U);
    EXPECT_EQ(finding.slice, 0U);
    EXPECT_EQ(finding.tile, 5);
    // The finding covers the whole slice, 0xFFF00 plus 512 bytes, although only its second half is
    // out of reach; the party in the next check starts at that half.
    EXPECT_EQ(std::pair(finding.begin, finding.end), Bytes(0xF'FF00, 0x10'0100));
    EXPECT_EQ(finding.other, party(PartyKind::SendReach, 0x10'0000, END_OF_32_BITS));
    const std::optional<ProgramDiagnosis>& program = finding.program;
    // Each level is optional in turn, so all three are tested before the checks below dereference
    // them.
    if (!program || !program->exchange || !program->exchange->send) {
        ADD_FAILURE() << "no diagnosis of the send: " << finding;
        return;
    }
    // Transfer 0 is the command read, so the only slice is served by transfer 1.
    EXPECT_EQ(program->transfer, 1U);
    EXPECT_EQ(program->role, HostProgramRole::Complete);
    EXPECT_EQ(program->exchange->rule, morv_exchange::DiagnosisRule::SendReach);
    EXPECT_EQ(program->exchange->value, 0x10'0000U);
    // Chunks count from 0, so this is the second packet, whose data starts at 0xFFF00 + 256 =
    // 0x100000.
    EXPECT_EQ(program->exchange->send->chunk, 1U);
    // The program's error must be the exchange error wrapped, so the two levels cannot tell
    // different stories.
    EXPECT_EQ(program->error, Error::exchange(program->exchange->error));
}

TEST(LayoutCheck, PlacementMovesTheFindings) {
    // The self-test's graph: 4096 bytes on tile 0 at 0x53000, both an input and an output.
    const Binding payload = named("payload", {slice(0, 0x5'3000, 0, 4096)});
    // The same tile bytes serve as input and as output, which by itself is no finding: overlaps
    // are looked for within one side.
    const ExecutableGraph self_test = graph({payload}, {payload});
    const auto layout = build_host_layout(self_test);
    ASSERT_TRUE(layout);
    // The payload ends at 0x53000 + 4096 = 0x54000, exactly at the window's end, and lies clear of
    // the default packet words and the command word, so nothing is found.
    const auto clean = check_host_layout(self_test, *layout, {});
    ASSERT_TRUE(clean);
    EXPECT_TRUE(clean->findings.empty()) << *clean;

    // Packet words at 0x53000: 24 bytes of every input program, and 8 × 17 + 16 of the output's.
    const auto moved = check_host_layout(
        self_test, *layout, {.packet_address = 0x5'3000, .zero_read_address = 0x5'0020});
    ASSERT_TRUE(moved);
    // The input words end at 0x53000 + 24 = 0x53018. All input programs need the same 24 bytes,
    // and the tie goes to the lowest index, the command read 0. The output's 8 × 17 + 16 = 152
    // bytes end at 0x53098 and exceed a command read's 24, so transfer 1 is named there.
    const std::vector<LayoutFinding> expected = {
        on_slice(CheckRule::PacketWords, Severity::Error, LayoutSide::Input, 0, "payload", 0, 0,
                 0x5'3000, 0x5'3018, packet_words(LayoutSide::Input, 0, 0x5'3000, 0x5'3018)),
        on_slice(CheckRule::PacketWords, Severity::Error, LayoutSide::Output, 0, "payload", 0, 0,
                 0x5'3000, 0x5'3098, packet_words(LayoutSide::Output, 1, 0x5'3000, 0x5'3098))};
    EXPECT_EQ(moved->findings, expected) << *moved;

    // Packet words over the command word: the command reads land on them.
    const auto on_command = check_host_layout(
        self_test, *layout, {.packet_address = 0x5'0000, .zero_read_address = 0x5'0020});
    ASSERT_TRUE(on_command);
    // Only a lower bound is set on the number of findings, and the loop below looks at those
    // without a binding.
    ASSERT_GE(on_command->findings.size(), 2U) << *on_command;
    for (const LayoutFinding& finding : on_command->findings) {
        // A command read serves no binding, so its finding has none. The overlap is the four bytes
        // of the command word, not the full 24 bytes of packet words.
        if (!finding.binding) {
            EXPECT_EQ(finding.rule, CheckRule::PacketWords);
            EXPECT_EQ(std::pair(finding.begin, finding.end), Bytes(0x5'0000, 0x5'0004));
        }
    }

    // A packet address off the 8-byte grid: no program assembles, and each says why.
    const auto misaligned = check_host_layout(
        self_test, *layout, {.packet_address = 0x5'0164, .zero_read_address = 0x5'0020});
    ASSERT_TRUE(misaligned);
    // 0x50164 leaves a remainder of 4 when divided by 8, and every program uses this address, so
    // each transfer on both sides, command reads included, yields one finding.
    EXPECT_EQ(misaligned->findings.size(), layout->inputs.size() + layout->outputs.size());
    for (const LayoutFinding& finding : misaligned->findings) {
        // The chain gives an empty optional if the program or its exchange diagnosis is absent,
        // which compares unequal to the rule, so a missing diagnosis fails the check without a
        // dereference.
        EXPECT_EQ(
            finding.program
                .and_then([](const ProgramDiagnosis& program) { return program.exchange; })
                .transform([](const morv_exchange::Diagnosis& exchange) { return exchange.rule; }),
            morv_exchange::DiagnosisRule::PacketAddressAlignment);
    }
}

TEST(LayoutCheck, RefusesALayoutOfAnotherGraph) {
    // The two graphs differ only in the tile, 3 against 4, so equal sizes, offsets and names are
    // not enough for a layout to match.
    const ExecutableGraph one = graph({named("a", {slice(3, 0x5'0400, 0, 64)})}, {});
    const ExecutableGraph other = graph({named("a", {slice(4, 0x5'0400, 0, 64)})}, {});
    const auto layout = build_host_layout(one);
    ASSERT_TRUE(layout);
    const auto check = check_host_layout(other, *layout, {});
    ASSERT_FALSE(check);
    EXPECT_EQ(check.error().message(), "the layout does not match the graph");
    // A graph without host bindings must be refused as well, although it has no slice that could
    // contradict the layout.
    EXPECT_FALSE(check_host_layout(graph({}, {}), *layout, {}));
}

TEST(LayoutCheck, PrintsEachFindingOnOneLine) {
    // Each text includes its closing newline, and a check without findings still prints a line.
    // The numbers are those of the table's matching rows, with ranges printed in hexadecimal and
    // half-open.
    const std::vector<std::pair<ExecutableGraph, std::string>> cases = {
        {graph({named("a", {slice(3, 0x5'0400, 0, 128)}), named("b", {slice(3, 0x5'0440, 0, 64)})},
               {}),
         "error input-overlap: host_inputs[1] \"b\", slice 0 on tile 3, bytes [0x50440, 0x50480): "
         "other stream bytes land there from host_inputs[0] \"a\", slice 0 [0x50400, 0x50480)\n"},
        {graph({named("a", {slice(3, 0x5'0160, 0, 32)})}, {}),
         "error packet-words: host_inputs[0] \"a\", slice 0 on tile 3, bytes [0x50160, 0x50178): "
         "lies under the packet words of the input programs, the largest input transfer 1's "
         "[0x50160, 0x50178)\n"},
        {graph({}, {}), "no findings\n"},
    };
    for (const auto& [checked, text] : cases) {
        const auto layout = build_host_layout(checked);
        ASSERT_TRUE(layout);
        const auto check = check_host_layout(checked, *layout, {});
        ASSERT_TRUE(check);
        std::ostringstream out;
        // Prints the whole check rather than a single finding, which is what brings in the "no
        // findings" line for the empty graph.
        out << *check;
        EXPECT_EQ(out.str(), text);
    }
}

} // namespace
} // namespace morv_runtime
