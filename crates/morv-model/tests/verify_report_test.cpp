// SPDX-License-Identifier: Apache-2.0
// What verify reports when bytes go astray: on which side, in which output form, for which binding
// and slice, at which address, and which packet strayed where. The programs are the runtime's own,
// then one of them is broken by hand; every expected place is worked out from the graph here.

#include "model_graphs.hpp"

#include <morv/exchange/tile_programs.hpp>
#include <morv/model/verify.hpp>
#include <morv/runtime/host_layout.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace morv_model {
namespace {

using morv_exchange::TileToHostProgram;
using morv_model_test::binding;

// Two slices per side, on tiles 5 and 6, 256 bytes each. Both areas start at host offset 0x40, so
// slice 0 lies at host offsets 0x40 to 0x13F and slice 1 at 0x140 to 0x23F on either side; the data
// page and the command page make 8192 bytes of host memory. Each side's transfers are the command
// read (0), slice 0 (1) and slice 1 (2), each slice one packet.
morv_runtime::ExecutableGraph two_slice_graph() {
    morv_runtime::ExecutableGraph graph{};
    graph.host_inputs = {
        binding({{.tile = 5, .tile_address = 0x5'3000, .file_offset = 0, .size = 256},
                 {.tile = 6, .tile_address = 0x5'3000, .file_offset = 256, .size = 256}})};
    graph.host_outputs = {
        binding({{.tile = 5, .tile_address = 0x6'0000, .file_offset = 0, .size = 256},
                 {.tile = 6, .tile_address = 0x6'0000, .file_offset = 256, .size = 256}})};
    return graph;
}

// word1 of a long header holds the host offset in 64-byte units from bit 4 up: bit 10 adds 64 << 6
// = 0x1000 to it. The first chunk header is packet words 0 and 1 of the complete and the source
// program alike, so this moves the slice's one packet from host offset 0x40 to 0x1040, into the
// command page, which the output side never reads back.
constexpr std::uint32_t HOST_OFFSET_PLUS_0X1000 = 1U << 10;

class VerifyReport : public testing::Test {
protected:
    void SetUp() override {
        auto built = morv_runtime::build_host_layout(graph_);
        ASSERT_TRUE(built) << built.error();
        layout_ = *built;
        ASSERT_EQ(layout_.inputs.size(), 3U);
        ASSERT_EQ(layout_.outputs.size(), 3U);
        auto assembled = assemble_exchange_programs(layout_);
        ASSERT_TRUE(assembled) << assembled.error();
        programs_ = *assembled;
        ASSERT_TRUE(programs_.sources[1].has_value());
    }

    [[nodiscard]] Verification verified(const morv_runtime::HostLayout& layout,
                                        const ExchangePrograms& programs) const {
        const auto verification = verify(graph_, layout, programs, 21);
        EXPECT_TRUE(verification) << verification.error();
        return verification.value_or(Verification{});
    }

    morv_runtime::ExecutableGraph graph_ = two_slice_graph();
    morv_runtime::HostLayout layout_;
    ExchangePrograms programs_;
};

// The place of the first byte that did not arrive; the byte found there is the complement of the
// one expected, which verify leaves wherever a byte must arrive before anything is moved.
struct Place {
    std::size_t slice;
    std::uint32_t tile;
    std::uint64_t address;
};

testing::AssertionResult first_missing_at(const BindingCheck& check, std::optional<Place> place) {
    if (!place) {
        if (check.first_mismatch) {
            return testing::AssertionFailure() << "unexpected miss: " << check;
        }
        return testing::AssertionSuccess();
    }
    if (!check.first_mismatch) {
        return testing::AssertionFailure() << "every byte arrived: " << check;
    }
    const ByteMismatch& found = *check.first_mismatch;
    if (found.binding != check.binding) {
        return testing::AssertionFailure() << "binding differs: " << check;
    }
    if (found.slice != place->slice) {
        return testing::AssertionFailure() << "slice differs: " << check;
    }
    if (found.tile != place->tile) {
        return testing::AssertionFailure() << "tile differs: " << check;
    }
    if (found.address != place->address) {
        return testing::AssertionFailure() << "address differs: " << check;
    }
    // The complement's low byte: ~ widens to int first.
    if (found.found != static_cast<std::uint8_t>(~found.expected)) {
        return testing::AssertionFailure() << "found is not the complement: " << check;
    }
    return testing::AssertionSuccess();
}

TEST_F(VerifyReport, UnbrokenProgramsReportNothing) {
    const Verification verification = verified(layout_, programs_);
    EXPECT_TRUE(verification.all_arrived()) << verification;
    EXPECT_EQ(verification.first_stray, std::nullopt);
    // Each side's binding: 512 bytes, the output side's twice; and the command word.
    EXPECT_EQ(verification.bytes_checked, (3 * 512) + 4);
}

// A slice's packet sent to the wrong host offset by one output form only: that form's check and
// the stray packet name it, and the other form's check stays clean.
TEST_F(VerifyReport, StrayOutputPacketIsReportedForTheFormThatSentIt) {
    const StrayPacket stray_at_0x1040{.side = Side::Output,
                                      .transfer = 1,
                                      .form = OutputForm::Complete,
                                      .in_host_memory = true,
                                      .tile = 5,
                                      .address = 0x1040,
                                      .bytes = 256};
    // Slice 0's first byte never reaches host offset 0x40: tile 5's byte at 0x60000.
    const Place slice_0{.slice = 0, .tile = 5, .address = 0x6'0000};

    ExchangePrograms complete = programs_;
    complete.outputs[1].packet_words[1] ^= HOST_OFFSET_PLUS_0X1000;
    const Verification by_complete = verified(layout_, complete);
    EXPECT_FALSE(by_complete.all_arrived());
    ASSERT_EQ(by_complete.outputs.size(), 1U);
    ASSERT_EQ(by_complete.output_pairs.size(), 1U);
    EXPECT_TRUE(first_missing_at(by_complete.outputs[0], slice_0));
    EXPECT_TRUE(first_missing_at(by_complete.output_pairs[0], std::nullopt));
    EXPECT_EQ(by_complete.first_stray, stray_at_0x1040);
    EXPECT_TRUE(first_missing_at(by_complete.inputs.at(0), std::nullopt));

    ExchangePrograms source = programs_;
    // The fixture checked that transfer 1 has its source program.
    if (std::optional<TileToHostProgram>& program = source.sources[1]) {
        program->packet_words[1] ^= HOST_OFFSET_PLUS_0X1000;
    }
    const Verification by_source = verified(layout_, source);
    EXPECT_FALSE(by_source.all_arrived());
    ASSERT_EQ(by_source.outputs.size(), 1U);
    ASSERT_EQ(by_source.output_pairs.size(), 1U);
    EXPECT_TRUE(first_missing_at(by_source.outputs[0], std::nullopt));
    EXPECT_TRUE(first_missing_at(by_source.output_pairs[0], slice_0));
    StrayPacket from_pair = stray_at_0x1040;
    from_pair.form = OutputForm::CoordinatorAndSource;
    EXPECT_EQ(by_source.first_stray, from_pair);
}

// With both slices of a binding lost, the report names the first slice, on either side and in
// either output form, whether the bytes were never sent or were sent and then read back from the
// wrong place.
TEST_F(VerifyReport, TwoLostSlicesReportTheFirst) {
    struct Row {
        std::string_view name;
        bool input;
        bool read_back_elsewhere;
    };

    const Row rows[] = {
        {.name = "input programs of both slices send nothing",
         .input = true,
         .read_back_elsewhere = false},
        {.name = "output programs of both slices send nothing",
         .input = false,
         .read_back_elsewhere = false},
        {.name = "both output slices read back from bytes no packet wrote",
         .input = false,
         .read_back_elsewhere = true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        morv_runtime::HostLayout layout = layout_;
        ExchangePrograms programs = programs_;
        if (row.read_back_elsewhere) {
            // Host slices 0 and 1 of the output side, at 0x40 and 0x140, moved to 0x800 and
            // 0x900 of the same page, where no packet writes.
            std::vector<morv_package::HostSlice>& slices = layout.protocol.calls.at(0).outputs;
            ASSERT_EQ(slices.size(), 2U);
            slices[0].page_offset = 0x800;
            slices[1].page_offset = 0x900;
        } else {
            for (const std::size_t transfer : {1U, 2U}) {
                if (row.input) {
                    programs.inputs[transfer].instructions.clear();
                } else {
                    programs.outputs[transfer].instructions.clear();
                    // Every output transfer here has both halves, as the fixture checked.
                    for (std::optional<TileToHostProgram>* half :
                         {&programs.coordinators[transfer], &programs.sources[transfer]}) {
                        if (*half) {
                            (*half)->instructions.clear();
                        }
                    }
                }
            }
        }
        const Verification verification = verified(layout, programs);
        EXPECT_FALSE(verification.all_arrived());
        EXPECT_EQ(verification.first_stray, std::nullopt);
        ASSERT_EQ(verification.inputs.size(), 1U);
        ASSERT_EQ(verification.outputs.size(), 1U);
        ASSERT_EQ(verification.output_pairs.size(), 1U);
        // Slice 0's first byte: tile 5 at 0x53000 on the input side, at 0x60000 on the output
        // side.
        const std::optional<Place> input =
            row.input ? std::optional(Place{.slice = 0, .tile = 5, .address = 0x5'3000})
                      : std::nullopt;
        const std::optional<Place> output =
            row.input ? std::nullopt
                      : std::optional(Place{.slice = 0, .tile = 5, .address = 0x6'0000});
        EXPECT_TRUE(first_missing_at(verification.inputs[0], input));
        EXPECT_TRUE(first_missing_at(verification.outputs[0], output));
        EXPECT_TRUE(first_missing_at(verification.output_pairs[0], output));
    }
}

// all_arrived is false as soon as any one check failed, whichever it is.
TEST(Verification, AllArrivedOnlyWhenEveryCheckPassed) {
    const BindingCheck arrived{.binding = 0, .bytes = 64, .first_mismatch = std::nullopt};
    const BindingCheck missed{.binding = 0,
                              .bytes = 64,
                              .first_mismatch = ByteMismatch{.binding = 0,
                                                             .slice = 0,
                                                             .tile = 5,
                                                             .address = 0x5'3000,
                                                             .expected = 0x3C,
                                                             .found = 0xC3}};
    const Verification clean{.inputs = {arrived},
                             .outputs = {arrived},
                             .output_pairs = {arrived},
                             .command_word = 0x1234'5678,
                             .command_word_found = 0x1234'5678,
                             .first_stray = std::nullopt,
                             .first_overwrite = std::nullopt,
                             .bytes_checked = (3 * 64) + 4};
    EXPECT_TRUE(clean.all_arrived());

    struct Row {
        std::string_view name;
        void (*breaks)(Verification&, const BindingCheck&);
    };

    const Row rows[] = {
        {.name = "an input binding",
         .breaks =
             [](Verification& result, const BindingCheck& miss) {
                 result.inputs = {miss};
             }},
        {.name = "an output binding, complete programs",
         .breaks =
             [](Verification& result, const BindingCheck& miss) {
                 result.outputs = {miss};
             }},
        {.name = "an output binding, coordinator and source programs",
         .breaks =
             [](Verification& result, const BindingCheck& miss) {
                 result.output_pairs = {miss};
             }},
        {.name = "the command word",
         .breaks =
             [](Verification& result, const BindingCheck& /*miss*/) {
                 result.command_word_found = 0x1234'5679;
             }},
        {.name = "a stray packet",
         .breaks =
             [](Verification& result, const BindingCheck& /*miss*/) {
                 result.first_stray = StrayPacket{.side = Side::Output,
                                                  .transfer = 1,
                                                  .form = OutputForm::CoordinatorAndSource,
                                                  .in_host_memory = true,
                                                  .tile = 5,
                                                  .address = 0x1040,
                                                  .bytes = 256};
             }},
        {.name = "a packet on loaded packet words",
         .breaks =
             [](Verification& result, const BindingCheck& /*miss*/) {
                 result.first_overwrite = ProgramOverwrite{.side = Side::Input,
                                                           .transfer = 1,
                                                           .form = OutputForm::Complete,
                                                           .tile = 3,
                                                           .address = 0x5'0160,
                                                           .bytes = 32,
                                                           .area_end = 0x5'0178};
             }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Verification broken = clean;
        row.breaks(broken, missed);
        EXPECT_FALSE(broken.all_arrived());
    }
}

} // namespace
} // namespace morv_model
