// SPDX-License-Identifier: Apache-2.0
// verify end to end on hand-made graphs: the self-test's graph, and graphs whose data do not keep
// clear of the tile memory that the exchange itself uses.

#include "model_graphs.hpp"

#include <morv/compiler/schedule.hpp>
#include <morv/model/verify.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

namespace morv_model {
namespace {

using morv_model_test::binding;
using morv_model_test::self_test_graph;

TEST(Verify, SelfTestGraphMovesEveryByteBothWays) {
    const auto verification = verify(self_test_graph(), 1);
    ASSERT_TRUE(verification) << verification.error();
    EXPECT_TRUE(verification->all_arrived()) << *verification;
    EXPECT_EQ(verification->inputs,
              (std::vector<BindingCheck>{{.binding = 0, .bytes = 4096, .first_mismatch = {}}}));
    EXPECT_EQ(verification->outputs, verification->inputs);
    EXPECT_EQ(verification->output_pairs, verification->inputs);
    // Three times the binding, and the command word.
    EXPECT_EQ(verification->bytes_checked, (3 * 4096) + 4);
}

TEST(Verify, GraphWithoutHostBindingsHasNothingToCheck) {
    const auto verification = verify(morv_runtime::ExecutableGraph{}, 1);
    ASSERT_TRUE(verification) << verification.error();
    EXPECT_TRUE(verification->all_arrived());
    EXPECT_EQ(verification->bytes_checked, 0);
}

TEST(Verify, RefusedLayoutIsTheRuntimeError) {
    morv_runtime::ExecutableGraph graph{};
    graph.host_inputs = {
        binding({{.tile = 0, .tile_address = 0x5'3000, .file_offset = 0, .size = 6}})};
    const auto verification = verify(graph, 1);
    ASSERT_FALSE(verification);
    EXPECT_TRUE(std::holds_alternative<morv_runtime::Error>(verification.error().cause));
    // With the builder's own diagnosis, from the same run of the builder.
    EXPECT_EQ(verification.error().layout, morv_runtime::diagnose_host_layout(graph));
    EXPECT_EQ(verification.error().program, std::nullopt);
}

// The header rules test only a packet's first tile address against the exchange window: a read
// that starts at its last unit runs 1,024 bytes on past 0x54000, and the model lands them there.
TEST(Verify, ReadStartingAtTheWindowsLastUnitLandsPastItsEnd) {
    morv_runtime::ExecutableGraph graph{};
    graph.host_inputs = {
        binding({{.tile = 3, .tile_address = 0x5'3FE0, .file_offset = 0, .size = 1024}})};
    const auto layout = morv_runtime::build_host_layout(graph);
    ASSERT_TRUE(layout) << layout.error();
    ASSERT_EQ(layout->inputs.size(), 2);
    EXPECT_EQ(layout->inputs[1].bytes, 1024);
    const auto verification = verify(graph, 7);
    ASSERT_TRUE(verification) << verification.error();
    EXPECT_TRUE(verification->all_arrived()) << *verification;
}

struct ClashRow {
    std::string_view name;
    morv_runtime::ExecutableGraph graph;
    // The check that must fail: an input binding, an output binding, or the command word.
    bool input;
    bool command_word;
};

morv_runtime::ExecutableGraph inputs_only(morv_package::RegionSlice slice, bool phases) {
    morv_runtime::ExecutableGraph graph{};
    graph.host_inputs = {binding({slice})};
    if (phases) {
        graph.schedule.phases.emplace_back();
    }
    return graph;
}

morv_runtime::ExecutableGraph outputs_only(morv_package::RegionSlice slice) {
    morv_runtime::ExecutableGraph graph{};
    graph.host_outputs = {binding({slice})};
    return graph;
}

// Nothing refuses these layouts; only running them shows the clash.
TEST(Verify, DataOnTheExchangesOwnTileMemoryIsCaughtOnlyByRunning) {
    const std::vector<ClashRow> rows = {
        {.name = "input over the command word, overwritten by the data",
         .graph = inputs_only({.tile = 0, .tile_address = 0x5'0000, .file_offset = 0, .size = 64},
                              false),
         .input = false,
         .command_word = true},
        {.name = "input over the command word, overwritten by the closing command read",
         .graph =
             inputs_only({.tile = 0, .tile_address = 0x5'0000, .file_offset = 0, .size = 64}, true),
         .input = true,
         .command_word = false},
        {.name = "input over the packet area, overwritten by the next program",
         .graph = inputs_only({.tile = 4, .tile_address = 0x5'0140, .file_offset = 0, .size = 2048},
                              false),
         .input = true,
         .command_word = false},
        {.name = "output over the packet area",
         .graph =
             outputs_only({.tile = 4, .tile_address = 0x5'0100, .file_offset = 0, .size = 512}),
         .input = false,
         .command_word = false},
        {.name = "output over the command word",
         .graph = outputs_only({.tile = 0, .tile_address = 0x5'0000, .file_offset = 0, .size = 64}),
         .input = false,
         .command_word = false},
    };
    for (const ClashRow& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(morv_runtime::build_host_layout(row.graph));
        const auto verification = verify(row.graph, 3);
        ASSERT_TRUE(verification) << verification.error();
        EXPECT_FALSE(verification->all_arrived());
        if (row.command_word) {
            EXPECT_NE(verification->command_word_found, verification->command_word);
        } else if (row.input) {
            ASSERT_EQ(verification->inputs.size(), 1);
            EXPECT_TRUE(verification->inputs[0].first_mismatch) << *verification;
        } else {
            ASSERT_EQ(verification->outputs.size(), 1);
            EXPECT_TRUE(verification->outputs[0].first_mismatch) << *verification;
        }
    }
}

// A read that lands on the words of the program that fetched it passes only if the words were sent
// first; a loader may have loaded the side's programs in any order, so the model takes it as lost.
TEST(Verify, ReadOntoItsOwnProgramsWordsIsReported) {
    // Input transfers: the command read (0, tile 0), then the slice's one packet (1, tile 3),
    // whose program lays 24 bytes of packet words at 0x50160.
    const auto graph =
        inputs_only({.tile = 3, .tile_address = 0x5'0160, .file_offset = 0, .size = 32}, false);
    const auto verification = verify(graph, 5);
    ASSERT_TRUE(verification) << verification.error();
    EXPECT_FALSE(verification->all_arrived());
    EXPECT_FALSE(verification->inputs.at(0).first_mismatch) << "the data itself arrived";
    EXPECT_EQ(verification->first_overwrite, (ProgramOverwrite{.side = Side::Input,
                                                               .transfer = 1,
                                                               .form = OutputForm::Complete,
                                                               .tile = 3,
                                                               .address = 0x5'0160,
                                                               .bytes = 32,
                                                               .area_end = 0x5'0178}));
    // Moved clear of the slice, the same programs pass.
    const auto moved = verify(
        graph,
        morv_runtime::ProgramPlacement{.packet_address = 0x5'0200, .zero_read_address = 0x5'0020},
        5);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_TRUE(moved->all_arrived()) << *moved;
}

// Two output slices of one binding write the same host bytes; the first is sent from under its
// program's packet words. The host ends up with the second slice's bytes, which are right, but the
// first slice's transfer sent packet words: the model checks each transfer as it sends.
TEST(Verify, OutputLostUnderPacketWordsIsCaughtThoughALaterSliceWritesItsBytes) {
    morv_runtime::ExecutableGraph graph{};
    graph.host_outputs = {
        binding({{.tile = 5, .tile_address = 0x5'0160, .file_offset = 0, .size = 24},
                 {.tile = 6, .tile_address = 0x6'0000, .file_offset = 0, .size = 64}})};
    const auto verification = verify(graph, 9);
    ASSERT_TRUE(verification) << verification.error();
    EXPECT_FALSE(verification->all_arrived());
    for (const auto& checks : {verification->outputs, verification->output_pairs}) {
        ASSERT_EQ(checks.size(), 1);
        const auto place = checks[0].first_mismatch.transform([](const ByteMismatch& mismatch) {
            return std::tuple(mismatch.binding, mismatch.slice, mismatch.tile, mismatch.address);
        });
        EXPECT_EQ(place, std::tuple(0U, 0U, 5U, 0x5'0160U)) << *verification;
    }
}

// Two output slices that read the same tile bytes into different stream bytes: the host reads the
// same bytes twice, and both copies are what the tile holds.
TEST(Verify, OutputSlicesSharingTileBytesBothArrive) {
    morv_runtime::ExecutableGraph graph{};
    graph.host_outputs = {
        binding({{.tile = 5, .tile_address = 0x6'0000, .file_offset = 0, .size = 256}}),
        binding({{.tile = 5, .tile_address = 0x6'0040, .file_offset = 0, .size = 64}})};
    const auto verification = verify(graph, 11);
    ASSERT_TRUE(verification) << verification.error();
    EXPECT_TRUE(verification->all_arrived()) << *verification;
}

// A program that cannot be assembled names its transfer, binding and slice, and why.
TEST(Verify, RefusedProgramCarriesItsPlaceAndDiagnosis) {
    // 512 bytes from host offset 0x40 are two packets; the second's data starts at 0x100000, past
    // the last address a send names.
    const auto graph =
        outputs_only({.tile = 5, .tile_address = 0xF'FF00, .file_offset = 0, .size = 512});
    const auto verification = verify(graph, 1);
    ASSERT_FALSE(verification);
    const auto& program = verification.error().program;
    if (!program || !program->exchange) {
        ADD_FAILURE() << "no diagnosis: " << verification.error();
        return;
    }
    EXPECT_EQ(program->side, morv_runtime::LayoutSide::Output);
    EXPECT_EQ(program->transfer, 1);
    EXPECT_EQ(program->binding, 0);
    EXPECT_EQ(program->slice, 0);
    EXPECT_EQ(program->role, morv_runtime::HostProgramRole::Complete);
    EXPECT_EQ(program->exchange->rule, morv_exchange::DiagnosisRule::SendReach);
    EXPECT_EQ(program->exchange->value, 0x10'0000);
    EXPECT_EQ(std::get<morv_runtime::Error>(verification.error().cause), program->error);
}

// The progress callback hears each step as it starts, with the layout's transfers once it is
// known, and nothing after a step that fails.
TEST(Verify, ProgressHearsEachStepAsItStarts) {
    morv_runtime::ExecutableGraph refused_layout{};
    refused_layout.host_inputs = {
        binding({{.tile = 0, .tile_address = 0x5'3000, .file_offset = 0, .size = 6}})};

    struct Row {
        std::string_view name;
        morv_runtime::ExecutableGraph graph;
        std::vector<VerifyStep> steps;
    };

    const Row rows[] = {
        {.name = "the self-test's graph",
         .graph = self_test_graph(),
         .steps = {VerifyStep::LayOut, VerifyStep::Assemble, VerifyStep::Run}},
        {.name = "a graph the builder refuses",
         .graph = refused_layout,
         .steps = {VerifyStep::LayOut}},
        {.name = "a program that cannot be assembled",
         .graph =
             outputs_only({.tile = 5, .tile_address = 0xF'FF00, .file_offset = 0, .size = 512}),
         .steps = {VerifyStep::LayOut, VerifyStep::Assemble}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto layout = morv_runtime::build_host_layout(row.graph);
        const std::size_t transfers = layout ? layout->inputs.size() + layout->outputs.size() : 0;
        std::vector<VerifyProgress> expected;
        expected.reserve(row.steps.size());
        for (const VerifyStep step : row.steps) {
            expected.push_back(
                {.step = step, .transfers = step == VerifyStep::LayOut ? 0 : transfers});
        }
        std::vector<VerifyProgress> heard;
        const auto verification =
            verify(row.graph, morv_runtime::ProgramPlacement{}, 1,
                   [&](const VerifyProgress& progress) { heard.push_back(progress); });
        EXPECT_EQ(heard, expected);
        // The same outcome as without a callback.
        EXPECT_TRUE(verification == verify(row.graph, morv_runtime::ProgramPlacement{}, 1));
        if (!layout) {
            continue;
        }
        // Given the layout, verify lays nothing out: the same steps but the first, the same
        // outcome.
        std::vector<VerifyProgress> heard_given;
        const auto given =
            verify(row.graph, *layout, morv_runtime::ProgramPlacement{}, 1,
                   [&](const VerifyProgress& progress) { heard_given.push_back(progress); });
        EXPECT_EQ(heard_given, std::vector<VerifyProgress>(expected.begin() + 1, expected.end()));
        EXPECT_TRUE(given == verification);
    }
}

} // namespace
} // namespace morv_model
