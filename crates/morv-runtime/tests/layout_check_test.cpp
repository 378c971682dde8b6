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
using CheckBytes = std::pair<std::uint64_t, std::uint64_t>;

// Lays out small graphs with build_host_layout, runs check_host_layout on them under a chosen
// placement and compares the findings with ones worked out by hand. Helpers build the bindings and
// the expected findings, tables pair a graph with what the checker must report, and the tests walk
// a table or take one graph apart field by field. The layout has to come from the graph it is
// checked against, or the checker refuses it. Byte ranges are half-open tile addresses; this
// constant, one past the last 32-bit address, closes those that have no nearer end.
constexpr std::uint64_t END_OF_32_BITS = 0x1'0000'0000;

Binding check_named(std::string name, std::vector<RegionSlice> slices) {
    return {.name = std::move(name), .dtype = "u8", .shape = {}, .slices = std::move(slices)};
}

// `file_offset` counts from the start of the slice's own binding, not of the whole stream. In a
// graph whose first binding holds 128 bytes, a slice of the second binding at file offset 0
// carries stream byte 128, which is what the overlap rules compare.
RegionSlice check_slice(std::uint32_t tile, std::uint32_t tile_address, std::uint64_t file_offset,
                        std::uint64_t size) {
    return {.tile = tile, .tile_address = tile_address, .file_offset = file_offset, .size = size};
}

// Schedule, initial buffers and outputs stay empty, so the host bindings are all that differs from
// one graph to the next.
ExecutableGraph check_graph(std::vector<Binding> host_inputs, std::vector<Binding> host_outputs) {
    return {.schedule = {},
            .initial_buffers = {},
            .outputs = {},
            .host_inputs = std::move(host_inputs),
            .host_outputs = std::move(host_outputs)};
}

// The bare form, tied to no side, binding, slice or transfer. It is used as it is for fixed areas
// such as the command word or the window's end, and the two helpers below fill in the fields that
// their kinds need.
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

// `begin` and `end` span the whole other slice, not just the bytes in conflict. Where slices at
// [0x60000, 0x60040) and [0x60020, 0x60060) meet, the finding covers [0x60020, 0x60040) but its
// other party is given as [0x60000, 0x60040).
FindingParty slice_party(LayoutSide side, std::size_t binding, std::string name, std::size_t index,
                         std::uint64_t begin, std::uint64_t end) {
    FindingParty other = party(PartyKind::Slice, begin, end);
    other.side = side;
    other.binding = binding;
    other.binding_name = std::move(name);
    other.slice = index;
    return other;
}

// `transfer` indexes the layout's transfers of that side, where the command read is 0 and the
// slices' transfers follow. The binding stays empty even when the transfer serves one, because the
// expected findings are compared field by field.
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
    // The program diagnosis is left empty, so a row built with this helper also expects that the
    // finding carries none.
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
            .program_diagnosis = {}};
}

// `findings` is compared as a whole vector, so a row fixes the order and the number of findings as
// well as their fields. An empty vector means that the checker must stay silent.
struct CheckRow {
    std::string_view name;
    ExecutableGraph graph;
    ProgramPlacement placement;
    std::vector<LayoutFinding> findings;
};

std::vector<CheckRow> check_rows() {
    using enum CheckRule;
    using enum LayoutSide;
    const Severity error = Severity::Error;
    const Severity warning = Severity::Warning;
    // In the overlap rows the finding sits on the slice that starts at the higher tile address,
    // whatever the order of the bindings, and names the lower one as the other party. In the third
    // row b's stream starts at 256, so tile byte 0x50440 gets stream byte 288 from b and 64 from
    // a's second slice. That conflict shows only if the slice is compared with b too, and not just
    // with a's first slice, which reaches furthest but agrees with it. Overlapping inputs are
    // errors, overlapping outputs only warnings.
    return {
        {.name = "two input slices land other stream bytes on the same tile bytes",
         // b's stream bytes start at 128, a's at 0: at tile byte 0x50440, a lands stream byte
         // 64 and b stream byte 128.
         .graph = check_graph({check_named("a", {check_slice(3, 0x5'0400, 0, 128)}),
                               check_named("b", {check_slice(3, 0x5'0440, 0, 64)})},
                              {}),
         .placement = {},
         .findings = {on_slice(InputOverlap, error, Input, 1, "b", 0, 3, 0x5'0440, 0x5'0480,
                               slice_party(Input, 0, "a", 0, 0x5'0400, 0x5'0480))}},
        {.name = "two input slices land the same stream bytes on the same tile bytes",
         // Both carry stream byte 32 + k to tile byte 0x50420 + k.
         .graph = check_graph({check_named("a", {check_slice(3, 0x5'0400, 0, 64),
                                                 check_slice(3, 0x5'0420, 32, 64)})},
                              {}),
         .placement = {},
         .findings = {}},
        {.name = "a slice that carries the same bytes as the furthest-reaching one, other bytes "
                 "than a shorter one",
         // a's two slices carry stream byte k - 0x50400 to tile byte k; b, from stream byte 256,
         // carries others over 0x50420 to 0x5045F.
         .graph = check_graph({check_named("a", {check_slice(3, 0x5'0400, 0, 256),
                                                 check_slice(3, 0x5'0440, 64, 32)}),
                               check_named("b", {check_slice(3, 0x5'0420, 0, 64)})},
                              {}),
         .placement = {},
         .findings = {on_slice(InputOverlap, error, Input, 1, "b", 0, 3, 0x5'0420, 0x5'0460,
                               slice_party(Input, 0, "a", 0, 0x5'0400, 0x5'0500)),
                      on_slice(InputOverlap, error, Input, 0, "a", 1, 3, 0x5'0440, 0x5'0460,
                               slice_party(Input, 1, "b", 0, 0x5'0420, 0x5'0460))}},
        {.name = "an input slice over the command word",
         .graph = check_graph({check_named("a", {check_slice(0, 0x5'0000, 0, 32)})}, {}),
         .placement = {},
         .findings = {on_slice(CommandWord, error, Input, 0, "a", 0, 0, 0x5'0000, 0x5'0004,
                               party(PartyKind::CommandWord, 0x5'0000, 0x5'0004))}},
        {.name = "an output slice over the command word",
         .graph = check_graph({}, {check_named("o", {check_slice(0, 0x4'FFF0, 0, 32)})}),
         .placement = {},
         .findings = {on_slice(CommandWord, error, Output, 0, "o", 0, 0, 0x5'0000, 0x5'0004,
                               party(PartyKind::CommandWord, 0x5'0000, 0x5'0004))}},
        {.name = "an input slice over its own program's packet words",
         // Input transfers: the command read (0, tile 0), then the slice's one packet (1, tile 3).
         .graph = check_graph({check_named("a", {check_slice(3, 0x5'0160, 0, 32)})}, {}),
         .placement = {},
         .findings = {on_slice(PacketWords, error, Input, 0, "a", 0, 3, 0x5'0160, 0x5'0178,
                               packet_words(Input, 1, 0x5'0160, 0x5'0178))}},
        {.name = "an output slice under its own program's packet words",
         // 256 bytes from host offset 0x40: one packet, so 8 + 16 bytes of packet words.
         .graph = check_graph({}, {check_named("o", {check_slice(5, 0x5'0100, 0, 256)})}),
         .placement = {},
         .findings = {on_slice(PacketWords, error, Output, 0, "o", 0, 5, 0x5'0160, 0x5'0178,
                               packet_words(Output, 1, 0x5'0160, 0x5'0178))}},
        {.name = "input bytes under an output program's words are no finding",
         .graph = check_graph({check_named("a", {check_slice(5, 0x5'0160, 0, 32)})},
                              {check_named("o", {check_slice(5, 0x6'0000, 0, 256)})}),
         .placement = {.packet_address = 0x5'0180, .zero_read_address = 0x5'0020},
         .findings = {}},
        {.name = "a host-to-tile packet runs past the window's end",
         // 128 bytes from host offset 0x40 go in one long packet from 0x53FC0.
         .graph = check_graph({check_named("a", {check_slice(3, 0x5'3FC0, 0, 128)})}, {}),
         .placement = {},
         .findings = {on_slice(WindowEnd, warning, Input, 0, "a", 0, 3, 0x5'4000, 0x5'4040,
                               party(PartyKind::WindowEnd, 0x5'4000, END_OF_32_BITS))}},
        {.name = "two output slices read the same tile bytes into other stream bytes",
         .graph = check_graph({}, {check_named("o", {check_slice(5, 0x6'0000, 0, 64)}),
                                   check_named("p", {check_slice(5, 0x6'0020, 0, 64)})}),
         .placement = {},
         .findings = {on_slice(OutputOverlap, warning, Output, 1, "p", 0, 5, 0x6'0020, 0x6'0040,
                               slice_party(Output, 0, "o", 0, 0x6'0000, 0x6'0040))}},
        {.name = "findings come sorted by tile, then address",
         .graph = check_graph(
             {check_named("a", {check_slice(5, 0x5'0160, 0, 32), check_slice(3, 0x5'0400, 32, 96)}),
              check_named("b",
                          {check_slice(3, 0x5'0160, 0, 64), check_slice(3, 0x5'0440, 64, 32)})},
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

// Each row runs under its own trace, so a failure names its row. A failed ASSERT leaves the whole
// test, so the rows after it are not run.
TEST(LayoutCheck, FindsEveryRuleWhereItIsBroken) {
    for (const CheckRow& row : check_rows()) {
        SCOPED_TRACE(row.name);
        const auto layout = build_host_layout(row.graph);
        ASSERT_TRUE(layout) << layout.error();
        // The row's placement decides where the packet words lie. With the default `{}` they start
        // at 0x50160, which is why several rows put their slices at or across that address.
        const auto check = check_host_layout(row.graph, *layout, row.placement);
        ASSERT_TRUE(check) << check.error();
        EXPECT_EQ(check->findings, row.findings) << *check;
        // The expected value comes from the row's own severities, so a row with warnings alone,
        // such as the one for the window's end, requires has_errors() to be false although there
        // are findings.
        EXPECT_EQ(check->has_errors(), std::ranges::any_of(row.findings, [](const auto& finding) {
                      return finding.severity == Severity::Error;
                  }));
    }
}

// The layout itself succeeds here; the refusal comes only when the checker assembles the
// transfer's program. The slice starts at 0xFFF00, so its first packet of 256 bytes ends at
// 0x100000, exactly where the second begins.
TEST(LayoutCheck, ProgramThatCannotBeAssembledCarriesItsDiagnosis) {
    // 512 bytes from host offset 0x40 go in two packets of 256; the second's data starts at
    // 0x100000, past the last address a send names.
    const ExecutableGraph big =
        check_graph({}, {check_named("big", {check_slice(5, 0xF'FF00, 0, 512)})});
    const auto layout = build_host_layout(big);
    ASSERT_TRUE(layout) << layout.error();
    const auto check = check_host_layout(big, *layout, {});
    ASSERT_TRUE(check) << check.error();
    // Fatal, because front() on an empty vector is undefined; it also rules out a second finding
    // for the same transfer.
    ASSERT_EQ(check->findings.size(), 1U) << *check;
    const LayoutFinding& finding = check->findings.front();
    EXPECT_EQ(finding.rule, CheckRule::Program);
    EXPECT_EQ(finding.severity, Severity::Error);
    EXPECT_EQ(finding.binding, 0U);
    EXPECT_EQ(finding.slice, 0U);
    EXPECT_EQ(finding.tile, 5);
    // The finding covers the whole slice, 0xFFF00 + 512 = 0x100100, and not only the packet that
    // is out of reach. The part that cannot be reached is told by the other party, which starts at
    // 0x100000.
    EXPECT_EQ(std::pair(finding.begin, finding.end), CheckBytes(0xF'FF00, 0x10'0100));
    EXPECT_EQ(finding.other, party(PartyKind::SendReach, 0x10'0000, END_OF_32_BITS));
    const ProgramDiagnosis* program = finding.program();
    // program() gives a null pointer for a finding without a diagnosis, and both the exchange part
    // and its send are optional. All three are tested before the checks below read through them,
    // and the failure prints the finding itself.
    if (program == nullptr || !program->exchange || !program->exchange->send) {
        ADD_FAILURE() << "no diagnosis of the send: " << finding;
        return;
    }
    // Transfer 0 is the output side's command read, so the only slice's transfer is 1.
    EXPECT_EQ(program->transfer, 1U);
    EXPECT_EQ(program->role, HostProgramRole::Complete);
    EXPECT_EQ(program->exchange->rule, morv_exchange::DiagnosisRule::SendReach);
    EXPECT_EQ(program->exchange->value, 0x10'0000U);
    // Chunks count from 0, so 1 is the second packet, whose data starts at the refused address.
    EXPECT_EQ(program->exchange->send->chunk, 1U);
    // The runtime's error has to be the exchange's error wrapped, so a caller that looks at the
    // error alone learns the same reason as one that reads the diagnosis.
    EXPECT_EQ(program->error, Error::exchange(program->exchange->error));
}

// One layout is checked under three placements. The layout does not depend on the placement, so
// whatever changes between the findings is due to the packet address alone.
TEST(LayoutCheck, PlacementMovesTheFindings) {
    // The self-test's graph: 4096 bytes on tile 0 at 0x53000, both an input and an output.
    const Binding payload = check_named("payload", {check_slice(0, 0x5'3000, 0, 4096)});
    const ExecutableGraph self_test = check_graph({payload}, {payload});
    const auto layout = build_host_layout(self_test);
    ASSERT_TRUE(layout);
    // Nothing is found under the default placement. The payload fills [0x53000, 0x54000) and so
    // ends exactly at the window's end without passing it, and the packet words from 0x50160 stay
    // well below it. An input and an output on the same tile bytes are no overlap, since that rule
    // compares slices of one side.
    const auto clean = check_host_layout(self_test, *layout, {});
    ASSERT_TRUE(clean);
    EXPECT_TRUE(clean->findings.empty()) << *clean;

    // Packet words at 0x53000: 24 bytes of every input program, and 8 × 17 + 16 of the output's.
    const auto moved = check_host_layout(
        self_test, *layout, {.packet_address = 0x5'3000, .zero_read_address = 0x5'0020});
    ASSERT_TRUE(moved);
    // The input finding names transfer 0 because every input program has 24 bytes of words on tile
    // 0 and the first of equals is named. On the output side transfer 1 has the most words. Its
    // 4096 bytes start at host offset 0x40: 15 packets of 256 bytes and one of 192 reach the
    // page's end and one of 64 follows, 17 in all, which gives 152 bytes, or 0x98.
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
    // The size is only bounded from below, as the loop looks at the findings without a binding and
    // leaves any others unchecked.
    ASSERT_GE(on_command->findings.size(), 2U) << *on_command;
    for (const LayoutFinding& finding : on_command->findings) {
        // A command read serves no binding, so a finding about its landing place has none either.
        // The bytes in conflict are the four of the command word, not the whole extent of the
        // packet words.
        if (!finding.binding) {
            EXPECT_EQ(finding.rule, CheckRule::PacketWords);
            EXPECT_EQ(std::pair(finding.begin, finding.end), CheckBytes(0x5'0000, 0x5'0004));
        }
    }
}

// A placement that the exchange refuses whatever the transfer: one `placement` finding, worked out
// from the exchange's rules by hand, and no `program` finding for that reason; a refusal of only
// some transfers stays one `program` finding each.
struct PlacementRow {
    std::string_view name;
    ExecutableGraph graph;
    ProgramPlacement placement;
    // The one placement finding, if any, with the diagnosis of the first program it refuses.
    std::optional<std::pair<LayoutFinding, morv_exchange::Diagnosis>> placement_finding;
    // The side and transfer of the first program that finding names, then of every program
    // finding, in order.
    std::vector<std::pair<LayoutSide, std::size_t>> programs;
};

// Returns the finding without its program diagnosis and hands the exchange's diagnosis back beside
// it, because the test compares the two separately. Binding and slice are empty: the fault lies in
// the placement and not in a slice.
std::pair<LayoutFinding, morv_exchange::Diagnosis>
placement_finding(LayoutSide side, std::uint16_t tile, std::uint64_t begin, std::uint64_t end,
                  FindingParty other, morv_exchange::Diagnosis exchange) {
    return {LayoutFinding{.rule = CheckRule::Placement,
                          .severity = Severity::Error,
                          .side = side,
                          .binding = std::nullopt,
                          .binding_name = {},
                          .slice = std::nullopt,
                          .tile = tile,
                          .begin = begin,
                          .end = end,
                          .other = std::move(other),
                          .program_diagnosis = {}},
            exchange};
}

// The rows split on whether a refusal depends on the transfer. One that holds for each program the
// address applies to becomes a single placement finding, while one that hits only some transfers
// stays with those programs.
std::vector<PlacementRow> placement_rows() {
    using morv_exchange::DiagnosedPacket;
    using morv_exchange::DiagnosedSend;
    using morv_exchange::Diagnosis;
    using morv_exchange::DiagnosisRule;
    using morv_exchange::ExchangeError;
    using enum LayoutSide;
    // Input transfers: the command read, then one packet per slice cut; output transfers: the
    // command read, then one per output slice.
    const Binding payload = check_named("payload", {check_slice(0, 0x5'3000, 0, 4096)});
    // Has programs in both directions, so it can show a fault that all programs share as well as
    // one that only tile-to-host programs meet.
    const ExecutableGraph self_test = check_graph({payload}, {payload});
    // Without an output binding no tile-to-host transfer is laid out, so nothing uses the
    // zero-read address.
    const ExecutableGraph inputs_only =
        check_graph({check_named("a", {check_slice(3, 0x5'0400, 0, 64)})}, {});
    // "big" reads 512 bytes of tile 5 from 0xFFF00: its second packet's data lies past a send's
    // reach; "small" reads 64 bytes of tile 2 at 0x60000.
    const ExecutableGraph far_and_near =
        check_graph({}, {check_named("big", {check_slice(5, 0xF'FF00, 0, 512)}),
                         check_named("small", {check_slice(2, 0x6'0000, 0, 64)})});
    // A bad packet address concerns both sides, so its finding is on side Shared and covers the 24
    // bytes of the smallest program: 0x50164 + 24 = 0x5017C. In the second row the pair at 0xFFFF0
    // + 16 = 0x100000 is the first address out of reach. A bad zero-read address concerns outputs
    // alone and covers 32 bytes; 0x50010 leaves 16 when divided by 32, so it is off the grid. In
    // the last row tile 2 sorts before tile 5, so the placement finding with transfer 2 comes
    // ahead of big's own with transfer 1.
    return {
        {.name = "a packet address off the 8-byte grid refuses every program",
         .graph = self_test,
         .placement = {.packet_address = 0x5'0164, .zero_read_address = 0x5'0020},
         .placement_finding = placement_finding(
             Shared, 0, 0x5'0164, 0x5'017C, party(PartyKind::ExchangeRule, 0x5'0164, 0x5'017C),
             Diagnosis{.rule = DiagnosisRule::PacketAddressAlignment,
                       .error = ExchangeError::host_packet(),
                       .value = 0x5'0164,
                       .limit = 8,
                       .packet = std::nullopt,
                       .send = std::nullopt}),
         .programs = {{Input, 0}}},
        {.name = "packet words whose read header lies out of a send's reach refuse every program",
         // Every program sends a pair from the packet address + 16 (the read header, or the xreq
         // pair of one packet at the least).
         .graph = self_test,
         .placement = {.packet_address = 0xF'FFF0, .zero_read_address = 0x5'0020},
         .placement_finding = placement_finding(
             Shared, 0, 0xF'FFF0, 0x10'0008, party(PartyKind::SendReach, 0x10'0000, END_OF_32_BITS),
             Diagnosis{.rule = DiagnosisRule::SendReach,
                       .error = ExchangeError::schedule("send instruction operand"),
                       .value = 0x10'0000,
                       .limit = 0x10'0000,
                       .packet = std::nullopt,
                       .send = DiagnosedSend{.instruction = 6,
                                             .item = morv_exchange::ProgramItem::ReadHeader,
                                             .chunk = 0}}),
         .programs = {{Input, 0}}},
        {.name = "a zero-read address off the window's grid refuses every tile-to-host program",
         .graph = self_test,
         .placement = {.packet_address = 0x5'0160, .zero_read_address = 0x5'0010},
         .placement_finding = placement_finding(
             Output, 0, 0x5'0010, 0x5'0030, party(PartyKind::ExchangeRule, 0x5'0010, 0x5'0030),
             Diagnosis{.rule = DiagnosisRule::WindowGrid,
                       .error = ExchangeError::host_packet(),
                       .value = 0x5'0010,
                       .limit = 32,
                       .packet = DiagnosedPacket{.role = morv_exchange::PacketRole::ClosingPacket,
                                                 .index = 0,
                                                 .tile_address = 0x5'0010,
                                                 .host_offset = 0,
                                                 .bytes = 0},
                       .send = std::nullopt}),
         .programs = {{Output, 1}}},
        {.name = "a refused zero-read address with no tile-to-host program is no finding",
         .graph = inputs_only,
         .placement = {.packet_address = 0x5'0160, .zero_read_address = 0x5'0010},
         .placement_finding = std::nullopt,
         .programs = {}},
        {.name = "packet words that only a long tile-to-host program's xreq pair runs past",
         // The 16 packets of the output put its xreq pair at 0xFFFE0 + 8 * 17 = 0x100068; every
         // other program's sends lie below 0xFFFF8.
         .graph = self_test,
         .placement = {.packet_address = 0xF'FFE0, .zero_read_address = 0x5'0020},
         .placement_finding = std::nullopt,
         .programs = {{Output, 1}}},
        {.name = "a transfer's own refusal stays its own beside the placement's",
         // big's data send is refused before its closing packet is looked at; small's closing
         // packet is the placement's fault, on tile 2, the lowest tile of a program it refuses.
         .graph = far_and_near,
         .placement = {.packet_address = 0x5'0160, .zero_read_address = 0x5'0010},
         .placement_finding = placement_finding(
             Output, 2, 0x5'0010, 0x5'0030, party(PartyKind::ExchangeRule, 0x5'0010, 0x5'0030),
             Diagnosis{.rule = DiagnosisRule::WindowGrid,
                       .error = ExchangeError::host_packet(),
                       .value = 0x5'0010,
                       .limit = 32,
                       .packet = DiagnosedPacket{.role = morv_exchange::PacketRole::ClosingPacket,
                                                 .index = 0,
                                                 .tile_address = 0x5'0010,
                                                 .host_offset = 0,
                                                 .bytes = 0},
                       .send = std::nullopt}),
         .programs = {{Output, 2}, {Output, 1}}},
    };
}

// Sorts the findings of each row into two lists, the placement findings and the programs named by
// any finding, and compares both with the row. A refusal that was reported once per program would
// show up as extra entries in the second list.
TEST(LayoutCheck, PlacementRefusedForEveryProgramIsOneFinding) {
    for (const PlacementRow& row : placement_rows()) {
        SCOPED_TRACE(row.name);
        const auto layout = build_host_layout(row.graph);
        ASSERT_TRUE(layout) << layout.error();
        const auto check = check_host_layout(row.graph, *layout, row.placement);
        ASSERT_TRUE(check) << check.error();
        std::vector<LayoutFinding> placements;
        std::vector<std::pair<LayoutSide, std::size_t>> programs;
        for (const LayoutFinding& finding : check->findings) {
            // Taken from placement findings as well as from program findings, so the list also
            // fixes which program a placement finding names as its first.
            if (const ProgramDiagnosis* program = finding.program()) {
                programs.emplace_back(program->side, program->transfer);
            }
            if (finding.rule == CheckRule::Placement) {
                placements.push_back(finding);
                // Only the copy is cleared, so that it can equal the row's finding, which is built
                // without a diagnosis. The checks below still read the diagnosis from the
                // original.
                placements.back().program_diagnosis.clear();
                // The null test avoids a crash and hides nothing: a placement finding without a
                // diagnosis adds no entry to `programs`, and the comparison after the loop then
                // fails.
                if (row.placement_finding && finding.program() != nullptr) {
                    const morv_exchange::Diagnosis& expected = row.placement_finding->second;
                    EXPECT_EQ(finding.program()->exchange, expected) << finding;
                    EXPECT_EQ(finding.program()->error, Error::exchange(expected.error)) << finding;
                }
            }
        }
        // Holds one finding or none, so the comparison below fails on a duplicate placement
        // finding as well as on a missing one.
        std::vector<LayoutFinding> expected;
        if (row.placement_finding) {
            expected.push_back(row.placement_finding->first);
        }
        EXPECT_EQ(placements, expected) << *check;
        EXPECT_EQ(programs, row.programs) << *check;
        // Placement and program findings are both errors, so either kind is enough to make
        // has_errors() true. The rows that expect neither require it to be false.
        EXPECT_EQ(check->has_errors(), row.placement_finding || !row.programs.empty()) << *check;
    }
}

// Tiles are alike here when their numbers differ by 2048: 3 and 2051, 0 and 2048, 2047 and 4095.
// Tile 2050 pairs with tile 2 and not with 3, which the last row relies on. Both tiles must
// receive input for a warning, since the rule is about host-to-tile packets.
TEST(LayoutCheck, WarnsOnceForTilesWhoseHostToTileHeadersAreAlike) {
    using enum LayoutSide;
    const Severity warning = Severity::Warning;

    // Has no placement, because all rows are checked with the default one.
    struct AliasRow {
        std::string_view name;
        ExecutableGraph graph;
        std::vector<LayoutFinding> findings;
    };

    // The warning sits on the higher tile and names the lower one as the other party. The slice
    // chosen for each tile is the one at the lowest address, not the first in the binding: tile 3
    // is shown by a's slice 1 at 0x50400 and not by slice 0 at 0x50800. In the second row the
    // findings follow the tile numbers, 2048 before 4095, although b lists them the other way
    // round.
    const std::vector<AliasRow> rows = {
        {.name = "tiles 3 and 2051 both receive: one warning for the pair, by each tile's first "
                 "slice",
         .graph = check_graph(
             {check_named("a", {check_slice(3, 0x5'0800, 0, 64), check_slice(3, 0x5'0400, 64, 64)}),
              check_named(
                  "b", {check_slice(2051, 0x5'1000, 0, 32), check_slice(2051, 0x5'0C00, 32, 32)})},
             {}),
         .findings = {on_slice(CheckRule::TileAlias, warning, Input, 1, "b", 1, 2051, 0x5'0C00,
                               0x5'0C20, slice_party(Input, 0, "a", 1, 0x5'0400, 0x5'0440))}},
        {.name = "tiles 0 and 2048, and 2047 and 4095: one warning for each pair",
         .graph = check_graph({check_named("a", {check_slice(0, 0x5'0400, 0, 32),
                                                 check_slice(2047, 0x5'0400, 32, 32)}),
                               check_named("b", {check_slice(4095, 0x5'0400, 0, 32),
                                                 check_slice(2048, 0x5'0400, 32, 32)})},
                              {}),
         .findings = {on_slice(CheckRule::TileAlias, warning, Input, 1, "b", 1, 2048, 0x5'0400,
                               0x5'0420, slice_party(Input, 0, "a", 0, 0x5'0400, 0x5'0420)),
                      on_slice(CheckRule::TileAlias, warning, Input, 1, "b", 0, 4095, 0x5'0400,
                               0x5'0420, slice_party(Input, 0, "a", 1, 0x5'0400, 0x5'0420))}},
        {.name = "only tile 3 receives; tile 2051 only sends",
         .graph = check_graph({check_named("a", {check_slice(3, 0x5'0400, 0, 64)})},
                              {check_named("o", {check_slice(2051, 0x6'0000, 0, 64)})}),
         .findings = {}},
        {.name = "tiles 3 and 2051 only send",
         .graph = check_graph({}, {check_named("o", {check_slice(3, 0x6'0000, 0, 64)}),
                                   check_named("p", {check_slice(2051, 0x6'0000, 0, 64)})}),
         .findings = {}},
        {.name = "tiles 3 and 2050 are not alike",
         .graph = check_graph({check_named("a", {check_slice(3, 0x5'0400, 0, 64),
                                                 check_slice(2050, 0x5'0400, 64, 64)})},
                              {}),
         .findings = {}},
    };
    for (const AliasRow& row : rows) {
        SCOPED_TRACE(row.name);
        const auto layout = build_host_layout(row.graph);
        ASSERT_TRUE(layout) << layout.error();
        const auto check = check_host_layout(row.graph, *layout, {});
        ASSERT_TRUE(check) << check.error();
        EXPECT_EQ(check->findings, row.findings) << *check;
        // No row may hold an error, so a pair of alike tiles alone never makes the check fail.
        EXPECT_FALSE(check->has_errors());
    }
}

// The two graphs differ only in the tile of their one slice, 3 against 4, with the same name,
// address and size. A comparison of counts or sizes would let this pass, so the checker has to
// look at the tiles too.
TEST(LayoutCheck, RefusesALayoutOfAnotherGraph) {
    const ExecutableGraph one =
        check_graph({check_named("a", {check_slice(3, 0x5'0400, 0, 64)})}, {});
    const ExecutableGraph other =
        check_graph({check_named("a", {check_slice(4, 0x5'0400, 0, 64)})}, {});
    const auto layout = build_host_layout(one);
    ASSERT_TRUE(layout);
    const auto check = check_host_layout(other, *layout, {});
    // A mismatch is a refusal in the error channel and not a finding, since findings about the
    // wrong graph would mean nothing.
    ASSERT_FALSE(check);
    EXPECT_EQ(check.error().message(), "the layout does not match the graph");
    // The same layout against a graph without bindings covers the case where the numbers of slices
    // differ too.
    EXPECT_FALSE(check_host_layout(check_graph({}, {}), *layout, {}));
}

// Compares the printed text exactly, so any change of wording, spacing or number format has to be
// made here as well. Addresses print in hexadecimal, while tile, slice and transfer numbers print
// in decimal.
TEST(LayoutCheck, PrintsEachFindingOnOneLine) {
    struct Case {
        ExecutableGraph graph;
        std::string text;
        // Last and with a default, so that the cases below can leave it out and get the default
        // placement. The cases are initialised by position, so the order of the fields matters.
        ProgramPlacement placement{};
    };

    // Each finding ends with a newline, and a check without findings still prints a line of its
    // own. The placement case shows a diagnosis joined to its finding on the same line, after the
    // side and number of the first program refused.
    const std::vector<Case> cases = {
        {check_graph({check_named("a", {check_slice(3, 0x5'0400, 0, 128)}),
                      check_named("b", {check_slice(3, 0x5'0440, 0, 64)})},
                     {}),
         "error input-overlap: host_inputs[1] \"b\", slice 0 on tile 3, bytes [0x50440, 0x50480): "
         "other stream bytes land there from host_inputs[0] \"a\", slice 0 [0x50400, 0x50480)\n"},
        {check_graph({check_named("a", {check_slice(3, 0x5'0160, 0, 32)})}, {}),
         "error packet-words: host_inputs[0] \"a\", slice 0 on tile 3, bytes [0x50160, 0x50178): "
         "lies under the packet words of the input programs, the largest input transfer 1's "
         "[0x50160, 0x50178)\n"},
        {check_graph({check_named("a", {check_slice(3, 0x5'0400, 0, 64)}),
                      check_named("b", {check_slice(2051, 0x5'0400, 0, 32)})},
                     {}),
         "warning tile-alias: host_inputs[1] \"b\", slice 0 on tile 2051, bytes [0x50400, "
         "0x50420): host-to-tile packet words name tile 2051 and tile 3 alike, and tile 3 receives "
         "host_inputs[0] \"a\", slice 0 [0x50400, 0x50440)\n"},
        {check_graph({check_named("a", {check_slice(3, 0x5'0400, 0, 64)})}, {}),
         "error placement: the placement on tile 0, bytes [0x50164, 0x5017C): no program it "
         "applies to can be assembled, whatever its transfer, against the exchange layer's rules; "
         "the first, input transfer 0: program: packet address 0x50164 is not a multiple of 8\n",
         {.packet_address = 0x5'0164, .zero_read_address = 0x5'0020}},
        {check_graph({}, {}), "no findings\n"},
    };
    for (const auto& [checked, text, placement] : cases) {
        const auto layout = build_host_layout(checked);
        ASSERT_TRUE(layout);
        const auto check = check_host_layout(checked, *layout, placement);
        ASSERT_TRUE(check);
        std::ostringstream out;
        out << *check;
        EXPECT_EQ(out.str(), text);
    }
}

} // namespace
} // namespace morv_runtime
