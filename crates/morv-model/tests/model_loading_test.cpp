// SPDX-License-Identifier: Apache-2.0
// What the strict model takes as loaded, and when: every program of a side lies on its tile before
// any of that side runs, a tile's loaded words reach as far as its largest program's, and a packet
// that lands in the other memory than its transfer's is a stray. Every expected report is worked
// out here from the packet word sizes (24 bytes for a command read or a host-to-tile packet,
// 8n + 16 for a tile-to-host transfer of n packets) and the layout's addresses.

#include "model_graphs.hpp"

#include <morv/model/verify.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace morv_model {
namespace {

using morv_model_test::binding;
using morv_runtime::HostDirection;
using morv_runtime::HostTransfer;

std::string printed(const auto& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Eight words that no instruction sends: the program runs as before, but lays 32 more bytes.
void pad_packet_words(morv_exchange::TileToHostProgram& program) {
    program.packet_words.insert(program.packet_words.end(), 8, 0U);
}

// One input binding of two 32-byte slices on tile 3, each one packet: input transfers are the
// command read (0), slice 0 (1) and slice 1 (2). Packet words laid from 0x50168: the slice at
// 0x50180 lands just past an unpadded program's 24 bytes, on the 32 that a padded one adds.
TEST(ModelLoading, InputReadOnAnyInputProgramsWordsIsAnOverwrite) {
    constexpr morv_runtime::ProgramPlacement placement{.packet_address = 0x5'0168,
                                                       .zero_read_address = 0x5'0020};

    struct Row {
        std::string_view name;
        std::uint32_t slice_0_address;
        std::uint32_t slice_1_address;
        std::size_t padded;
        std::size_t landing;
        // Whether slice 0's bytes are lost under the padded words laid after they landed.
        bool slice_0_lost;
    };

    const Row rows[] = {
        {.name = "an earlier program lands on a later, larger program's words",
         .slice_0_address = 0x5'0180,
         .slice_1_address = 0x5'3000,
         .padded = 2,
         .landing = 1,
         .slice_0_lost = true},
        {.name = "the last program, the smallest, lands on an earlier, larger program's words",
         .slice_0_address = 0x5'3000,
         .slice_1_address = 0x5'0180,
         .padded = 1,
         .landing = 2,
         .slice_0_lost = false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        morv_runtime::ExecutableGraph graph{};
        graph.host_inputs = {binding(
            {{.tile = 3, .tile_address = row.slice_0_address, .file_offset = 0, .size = 32},
             {.tile = 3, .tile_address = row.slice_1_address, .file_offset = 32, .size = 32}})};
        const auto layout = morv_runtime::build_host_layout(graph);
        ASSERT_TRUE(layout) << layout.error();
        ASSERT_EQ(layout->inputs.size(), 3U);
        auto programs = assemble_exchange_programs(*layout, placement);
        ASSERT_TRUE(programs) << programs.error();
        pad_packet_words(programs->inputs[row.padded]);

        const auto verification = verify(graph, *layout, *programs, placement, 13);
        ASSERT_TRUE(verification) << verification.error();
        // The padded program's words end at 0x50168 + 24 + 32.
        const ProgramOverwrite overwrite{.side = Side::Input,
                                         .transfer = row.landing,
                                         .form = OutputForm::Complete,
                                         .tile = 3,
                                         .address = 0x5'0180,
                                         .bytes = 32,
                                         .area_end = 0x5'01A0};
        EXPECT_EQ(verification->first_overwrite, overwrite) << *verification;
        EXPECT_EQ(printed(overwrite),
                  "input transfer " + std::to_string(row.landing)
                      + " on tile 3: 32 bytes at tile address 0x50180 land on the packet words of "
                        "the side's programs, which end at 0x501A0");
        EXPECT_EQ(verification->first_stray, std::nullopt);
        EXPECT_EQ(verification->command_word_found, verification->command_word);
        ASSERT_EQ(verification->inputs.size(), 1U);
        const std::optional<ByteMismatch>& lost = verification->inputs[0].first_mismatch;
        EXPECT_EQ(lost.has_value(), row.slice_0_lost) << *verification;
        if (lost) {
            EXPECT_EQ(lost->slice, 0U);
            EXPECT_EQ(lost->tile, 3U);
        }
        // Both slices and the command word.
        EXPECT_EQ(verification->bytes_checked, 64U + 4U);
        EXPECT_FALSE(verification->all_arrived());
    }
}

// Packet words laid from 0x4FFE8 on tile 0: the output command read's 24 bytes end at 0x50000,
// where it lands the command word, and a tile-to-host program of two packets (32 bytes) reaches
// 0x50008. The command read is output transfer 0 and runs first, before every program of the
// slices; only loading the whole side first puts their words under it.
TEST(ModelLoading, OutputCommandReadOnALaterSlicesWordsIsAnOverwrite) {
    constexpr morv_runtime::ProgramPlacement placement{.packet_address = 0x4'FFE8,
                                                       .zero_read_address = 0x5'0020};
    // 512 bytes are two packets of 256; 64 bytes one.
    const morv_package::RegionSlice two_packets{
        .tile = 0, .tile_address = 0x5'3000, .file_offset = 0, .size = 512};
    const morv_package::RegionSlice one_packet{
        .tile = 0, .tile_address = 0x5'3400, .file_offset = 512, .size = 64};

    struct Row {
        std::string_view name;
        std::vector<morv_package::RegionSlice> slices;
        std::uint64_t bytes;
    };

    const Row rows[] = {
        {.name = "one later program, two packets", .slices = {two_packets}, .bytes = 512},
        {.name = "the larger program, then a smaller one last",
         .slices = {two_packets, one_packet},
         .bytes = 576},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        morv_runtime::ExecutableGraph graph{};
        graph.host_outputs = {binding(row.slices)};
        const auto verification = verify(graph, placement, 17);
        ASSERT_TRUE(verification) << verification.error();
        const ProgramOverwrite overwrite{.side = Side::Output,
                                         .transfer = 0,
                                         .form = OutputForm::Complete,
                                         .tile = 0,
                                         .address = 0x5'0000,
                                         .bytes = 4,
                                         .area_end = 0x5'0008};
        EXPECT_EQ(verification->first_overwrite, overwrite) << *verification;
        EXPECT_EQ(printed(overwrite),
                  "output transfer 0 (complete programs) on tile 0: 4 bytes at tile address "
                  "0x50000 land on the packet words of the side's programs, which end at 0x50008");
        EXPECT_NE(
            printed(*verification).find("\npacket words overwritten: " + printed(overwrite) + '\n'),
            std::string::npos)
            << *verification;
        // The slices' own bytes arrive, in both forms.
        const std::vector<BindingCheck> arrived{
            {.binding = 0, .bytes = row.bytes, .first_mismatch = std::nullopt}};
        EXPECT_EQ(verification->outputs, arrived);
        EXPECT_EQ(verification->output_pairs, arrived);
        EXPECT_EQ(verification->first_stray, std::nullopt);
        EXPECT_EQ(verification->bytes_checked, 2 * row.bytes);
        EXPECT_FALSE(verification->all_arrived());
    }
}

// The output side starts with nothing loaded: the input programs' words are gone. Input transfer
// 1's program on tile 5 is padded to reach 0x50198; output transfer 1's is replaced by a 24-byte
// one that reads 32 bytes from host offset 0x40 to 0x50180 on tile 5, past its own words (to
// 0x50178) but on the input program's.
TEST(ModelLoading, InputProgramsWordsAreGoneOnTheOutputSide) {
    morv_runtime::ExecutableGraph graph{};
    graph.host_inputs = {
        binding({{.tile = 5, .tile_address = 0x5'3000, .file_offset = 0, .size = 256}})};
    graph.host_outputs = graph.host_inputs;
    const auto layout = morv_runtime::build_host_layout(graph);
    ASSERT_TRUE(layout) << layout.error();
    ASSERT_EQ(layout->inputs.size(), 2U);
    ASSERT_EQ(layout->outputs.size(), 2U);
    auto programs = assemble_exchange_programs(*layout);
    ASSERT_TRUE(programs) << programs.error();
    pad_packet_words(programs->inputs[1]);
    auto read = morv_runtime::assemble_host_program(HostTransfer{.direction = HostDirection::ToTile,
                                                                 .physical_tile = 5,
                                                                 .tile_address = 0x5'0180,
                                                                 .host_offset = 0x40,
                                                                 .bytes = 32},
                                                    morv_runtime::HostProgramRole::Complete,
                                                    morv_runtime::ProgramPlacement{});
    ASSERT_TRUE(read) << read.error();
    programs->outputs[1] = *read;

    const auto verification = verify(graph, *layout, *programs, 23);
    ASSERT_TRUE(verification) << verification.error();
    EXPECT_EQ(verification->first_overwrite, std::nullopt) << *verification;
    // The read is a stray all the same: the transfer sends to host memory.
    EXPECT_EQ(verification->first_stray, (StrayPacket{.side = Side::Output,
                                                      .transfer = 1,
                                                      .form = OutputForm::Complete,
                                                      .in_host_memory = false,
                                                      .tile = 5,
                                                      .address = 0x5'0180,
                                                      .bytes = 32}));
    const std::vector<BindingCheck> arrived{
        {.binding = 0, .bytes = 256, .first_mismatch = std::nullopt}};
    EXPECT_EQ(verification->inputs, arrived);
    EXPECT_EQ(verification->output_pairs, arrived);
    // Nothing sent the complete form's bytes: the host holds the complement of each.
    ASSERT_EQ(verification->outputs.size(), 1U);
    const auto unsent =
        verification->outputs[0].first_mismatch.transform([](const ByteMismatch& mismatch) {
            return std::tuple(mismatch.slice, mismatch.tile, mismatch.address,
                              mismatch.found == static_cast<std::uint8_t>(~mismatch.expected));
        });
    EXPECT_EQ(unsent, std::tuple(0U, 5U, 0x5'3000U, true)) << *verification;
}

// An output transfer's bytes must reach the host bytes it claims, even where the bytes read back
// are right: the second slice's transfer claims the first slice's host bytes, while its programs
// still write its own, so only the check right after it ran finds what it did not send. The
// second slice's bytes are found where the slices lie in order, and past an output binding
// without slices, where they are looked for afresh.
TEST(ModelLoading, TransferMustSendTheBytesItClaims) {
    const morv_package::Binding first =
        binding({{.tile = 5, .tile_address = 0x5'3000, .file_offset = 0, .size = 256}});
    const morv_package::Binding second =
        binding({{.tile = 6, .tile_address = 0x5'3000, .file_offset = 0, .size = 256}});
    for (const bool between : {false, true}) {
        morv_runtime::ExecutableGraph graph{};
        graph.host_inputs = {first};
        graph.host_outputs = {first};
        if (between) {
            graph.host_outputs.push_back(binding({}));
        }
        graph.host_outputs.push_back(second);
        const auto built = morv_runtime::build_host_layout(graph);
        ASSERT_TRUE(built) << built.error();
        ASSERT_EQ(built->outputs.size(), 3U);
        const auto programs = assemble_exchange_programs(*built);
        ASSERT_TRUE(programs) << programs.error();
        morv_runtime::HostLayout layout = *built;
        layout.outputs[2].host_offset = layout.outputs[1].host_offset;
        const auto verification = verify(graph, layout, *programs, 29);
        ASSERT_TRUE(verification) << verification.error();
        ASSERT_EQ(verification->outputs.size(), graph.host_outputs.size());
        EXPECT_EQ(verification->outputs[0].first_mismatch, std::nullopt) << *verification;
        for (const std::vector<BindingCheck>* form :
             {&verification->outputs, &verification->output_pairs}) {
            // Where in the slice the bytes first differ is the seed's business.
            const auto unsent =
                form->back().first_mismatch.transform([](const ByteMismatch& mismatch) {
                    return std::tuple(mismatch.slice, mismatch.tile,
                                      mismatch.address >= 0x5'3000 && mismatch.address < 0x5'3100,
                                      mismatch.expected != mismatch.found);
                });
            EXPECT_EQ(unsent, std::tuple(0U, 6U, true, true)) << *verification;
        }
    }
}

// One 256-byte slice each way on tile 5 at 0x53000, each one packet at host offset 0x40. The
// layout's transfer is made to claim the other memory at the very numbers where the packet lands,
// so only the memory tells the stray from a packet in place.
TEST(ModelLoading, PacketInTheOtherMemoryIsAStray) {
    morv_runtime::ExecutableGraph graph{};
    graph.host_inputs = {
        binding({{.tile = 5, .tile_address = 0x5'3000, .file_offset = 0, .size = 256}})};
    graph.host_outputs = graph.host_inputs;
    const auto built = morv_runtime::build_host_layout(graph);
    ASSERT_TRUE(built) << built.error();
    ASSERT_EQ(built->inputs.size(), 2U);
    ASSERT_EQ(built->outputs.size(), 2U);
    ASSERT_EQ(built->outputs[1], (HostTransfer{.direction = HostDirection::ToHost,
                                               .physical_tile = 5,
                                               .tile_address = 0x5'3000,
                                               .host_offset = 0x40,
                                               .bytes = 256}));
    const auto programs = assemble_exchange_programs(*built);
    ASSERT_TRUE(programs) << programs.error();

    struct Row {
        std::string_view name;
        Side side;
        HostTransfer claimed;
        StrayPacket stray;
        std::string_view text;
    };

    const Row rows[] = {
        {.name = "an input read lands in tile memory, the transfer says host memory",
         .side = Side::Input,
         .claimed = {.direction = HostDirection::ToHost,
                     .physical_tile = 5,
                     .tile_address = 0x5'3000,
                     .host_offset = 0x5'3000,
                     .bytes = 256},
         .stray = {.side = Side::Input,
                   .transfer = 1,
                   .form = OutputForm::Complete,
                   .in_host_memory = false,
                   .tile = 5,
                   .address = 0x5'3000,
                   .bytes = 256},
         .text = "stray packet: input transfer 1 on tile 5: 256 bytes at tile address 0x53000 lie "
                 "outside the transfer"},
        {.name = "an output write lands in host memory, the transfer says tile memory",
         .side = Side::Output,
         .claimed = {.direction = HostDirection::ToTile,
                     .physical_tile = 5,
                     .tile_address = 0x40,
                     .host_offset = 0x40,
                     .bytes = 256},
         .stray = {.side = Side::Output,
                   .transfer = 1,
                   .form = OutputForm::Complete,
                   .in_host_memory = true,
                   .tile = 5,
                   .address = 0x40,
                   .bytes = 256},
         .text = "stray packet: output transfer 1 (complete programs) on tile 5: 256 bytes at host "
                 "offset 0x40 lie outside the transfer"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        morv_runtime::HostLayout layout = *built;
        (row.side == Side::Input ? layout.inputs : layout.outputs)[1] = row.claimed;
        const auto verification = verify(graph, layout, *programs, 19);
        ASSERT_TRUE(verification) << verification.error();
        EXPECT_EQ(verification->first_stray, row.stray) << *verification;
        EXPECT_NE(printed(*verification).find('\n' + std::string(row.text) + '\n'),
                  std::string::npos)
            << *verification;
        // The bytes themselves went where the programs send them.
        for (const auto* checks :
             {&verification->inputs, &verification->outputs, &verification->output_pairs}) {
            EXPECT_EQ(*checks, (std::vector<BindingCheck>{
                                   {.binding = 0, .bytes = 256, .first_mismatch = std::nullopt}}));
        }
        EXPECT_EQ(verification->first_overwrite, std::nullopt);
        EXPECT_FALSE(verification->all_arrived());
    }
}

} // namespace
} // namespace morv_model
