// SPDX-License-Identifier: Apache-2.0
#include "allocation_count.hpp"
#include "exchange_checks.hpp"
#include "print_check.hpp"
#include "tile_to_host_blocks.hpp"

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/packet_headers.hpp>
#include <morv/exchange/tile_programs.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

namespace morv_exchange {
namespace {

// Checks the exact words that the tile program assemblers emit for host reads, command reads and
// tile-to-host writes, and the error each bad input brings. The expected words are written out as
// literals, so a changed encoding shows up as a word mismatch. Tables of captureless lambdas cover
// the edges of the accepted ranges and the inputs just past them. The complete, source and
// coordinator forms of a write are compared with one another, because they must agree on one
// packet area layout. Later tests require refusals and diagnoses that allocate nothing, and
// appending assemblers that leave the caller's lists unchanged on a refusal.
constexpr ExchangeError PROGRAMS_HOST_PACKET = ExchangeError::host_packet();
// Expected when a send would start at or past 0x100000. In the expected words the low 21 bits of a
// send are twice its address plus 3, so address 0x100000 would spill into bit 21, where the word
// count begins.
constexpr ExchangeError PROGRAMS_SEND_OPERAND = ExchangeError::schedule("send instruction operand");

using Program = std::expected<TileToHostProgram, ExchangeError>;

// Takes spans so that callers can pass temporary vectors, which live until the call's full
// expression ends. The spans must not be kept beyond the call.
void expect_program(const Program& program, std::span<const std::uint32_t> instructions,
                    std::span<const std::uint32_t> packet_words) {
    // The fatal assertion returns from this helper alone, which keeps the dereferences below
    // valid; a test that calls the helper twice still runs its second call.
    ASSERT_TRUE(program.has_value()) << program.error();
    EXPECT_PRED_FORMAT2(SameWords, program->instructions, instructions);
    EXPECT_PRED_FORMAT2(SameWords, program->packet_words, packet_words);
}

// Bits 26..21 of a send: the number of words it sends, minus one.
constexpr std::uint32_t send_count_minus_one(std::uint32_t send) {
    // For example, 0x79EA'0A03 >> 21 is 0x3CF, and its low six bits are 15, so that send carries
    // 16 words. The largest value, 63, is what limits one send to 64 words.
    return (send >> 21) & 0x3F;
}

// 256 bytes are 64 words, the 0x40 in instruction 3. The two sends take two words each:
// 0x782A'02C3 from the packet area at 0x5'0160, and 0x782A'02E3 from 0x5'0170, where packet words
// 4 and 5 lie. In word 5, host offset 0x1040 / 4 gives 0x410, and the low digit 4 is the 64 words
// divided by 16.
TEST(HostReadPrograms, FetchOnePacketOfData) {
    expect_program(assemble_host_to_tile_program(5, 0x5'0400, 0x1040, 256, 0x5'0160),
                   std::vector<std::uint32_t>{0x1980'0600, 0x4380'80A0, 0x4180'000F, 0x1980'0040,
                                              0x4380'80A6, 0x782A'02C3, 0x782A'02E3, 0x4180'0000,
                                              0x1980'0640, 0x4380'80A0, 0x43A0'0000},
                   std::vector<std::uint32_t>{0x1, 0x0, 0x0, 0x0, 0xEC02'8220, 0x8000'0414});
}

// Differs from the data fetch in that it reads one word (0x1980'0001) and later sends that word on
// from where it landed: 0x780A'0003 is a one-word send from 0x5'0000. Word 5 is the short form,
// the host offset times 4 with the word count in the low digit: 0x2000 * 4 + 1 = 0x8001.
TEST(HostReadPrograms, FetchTheCommandWord) {
    expect_program(assemble_host_command_read_program(0x5'0160, 0x5'0000, 0x2000),
                   std::vector<std::uint32_t>{0x1980'0600, 0x4380'80A0, 0x4180'000F, 0x1980'0001,
                                              0x4380'80A6, 0x782A'02C3, 0x782A'02E3, 0x4180'0000,
                                              0x1980'0640, 0x4380'80A0, 0x4180'0003, 0x40A0'0048,
                                              0x780A'0003, 0x43A0'0000},
                   std::vector<std::uint32_t>{0x1, 0x0, 0x0, 0x0, 0xCC00'0200, 0x0000'8001});
}

// Selected words of a program that assembles: instruction `index` is `word`.
struct WordAt {
    // Read with at(), so an index beyond the assembled program throws instead of reading past the
    // end of the vector.
    std::size_t index;
    std::uint32_t word;
};

// Picks out one instruction and one packet word that show the edge in question, instead of
// repeating the whole program. The assembler call is a function pointer, so the table can be
// constexpr while the vectors are built when the test runs.
struct AcceptedRow {
    std::string_view name;
    Program (*assemble)();
    std::size_t instruction_count;
    WordAt instruction;
    WordAt packet_word;
};

// The edges follow from field widths. Area 0xF'FFE8 puts the header send at 0xF'FFF8, the last
// 8-byte slot below 0x100000. Offset 0x1FFF'FFFC times 4, plus the count 1, is 0x7FFF'FFF1, which
// just leaves the top bit clear. Destination 0x5'3FE0 is unit 0x1FF counted from 0x5'0000 in steps
// of 32 bytes, stored as 0x200 + 0x1FF = 0x3FF.
constexpr AcceptedRow host_read_accepted_rows[] = {
    {.name = "1024 bytes: 256 words, length field 0",
     .assemble = [] { return assemble_host_to_tile_program(5, 0x5'0400, 0x1000, 1024, 0x5'0160); },
     .instruction_count = 11,
     .instruction = {3, 0x1980'0100},
     .packet_word = {5, 0x8000'0400}},
    {.name = "60 bytes: one short packet",
     .assemble = [] { return assemble_host_to_tile_program(5, 0x5'0400, 0x1000, 60, 0x5'0160); },
     .instruction_count = 11,
     .instruction = {3, 0x1980'000F},
     .packet_word = {4, 0xCC02'8220}},
    {.name = "highest packet area: header send",
     .assemble = [] { return assemble_host_to_tile_program(5, 0x5'0400, 0x1040, 256, 0xF'FFE8); },
     .instruction_count = 11,
     .instruction = {6, 0x783F'FFF3},
     .packet_word = {4, 0xEC02'8220}},
    {.name = "highest packet area: request send",
     .assemble = [] { return assemble_host_to_tile_program(5, 0x5'0400, 0x1040, 256, 0xF'FFE8); },
     .instruction_count = 11,
     .instruction = {5, 0x783F'FFD3},
     .packet_word = {0, 0x1}},
    {.name = "highest short host offset of a command",
     .assemble = [] { return assemble_host_command_read_program(0x5'0160, 0x5'0000, 0x1FFF'FFFC); },
     .instruction_count = 14,
     .instruction = {12, 0x780A'0003},
     .packet_word = {5, 0x7FFF'FFF1}},
    {.name = "command to the last window unit",
     .assemble = [] { return assemble_host_command_read_program(0x5'0160, 0x5'3FE0, 0x2000); },
     .instruction_count = 14,
     .instruction = {12, 0x780A'7FC3},
     .packet_word = {4, 0xCC00'03FF}},
};

TEST(HostReadPrograms, AcceptTheEdgesOfTheirRanges) {
    for (const AcceptedRow& row : host_read_accepted_rows) {
        SCOPED_TRACE(row.name);
        const Program program = row.assemble();
        // Must be fatal, because the lines below dereference the program. It also ends the test at
        // the first row that fails to assemble.
        ASSERT_TRUE(program.has_value()) << program.error();
        EXPECT_EQ(program->instructions.size(), row.instruction_count);
        // Both kinds of host read use the same six-word area: two words of request, two zero
        // words, then the two header words at byte 16.
        EXPECT_EQ(program->packet_words.size(), 6U);
        EXPECT_EQ(program->instructions.at(row.instruction.index), row.instruction.word);
        EXPECT_EQ(program->packet_words.at(row.packet_word.index), row.packet_word.word);
    }
}

// 320 bytes split into chunks of 256 and 64, hence the data sends of 64 words from 0x5'0400
// (0x7FEA'0803) and 16 words from 0x5'0500 (0x79EA'0A03). The area holds two header pairs, the
// closing packet, then the xreq pair. That pair sits at byte 8 * (2 + 1) = 0x18, so 0x782A'02F3
// sends it from 0x5'0178.
TEST(TileToHostPrograms, CompleteFormSendsXreqThenHeadersAndData) {
    expect_program(assemble_tile_to_host_program(5, 0x5'0400, 0x1040, 320, 0x5'0160, 0x5'0020),
                   std::vector<std::uint32_t>{
                       0x1980'0600, 0x4380'80A0, 0x4180'000F, 0x782A'02F3, 0x4180'0007, 0x43A0'0000,
                       0x40C0'0001, 0x4180'0001, 0x1980'0600, 0x4380'80A0, 0x1980'0001, 0x4380'80A6,
                       0x782A'02C3, 0x7FEA'0803, 0x782A'02D3, 0x79EA'0A03, 0x40A0'0001, 0x782A'02E3,
                       0x4180'0000, 0x4180'0007, 0x1980'0640, 0x4380'80A0, 0x43A0'0000},
                   std::vector<std::uint32_t>{0xA002'8000, 0x8000'0414, 0xA002'8000, 0x8000'0451,
                                              0xCC02'8201, 0x8000'0000, 0x0000'0002, 0x0000'0000});
}

// With the same arguments as the complete form, the instructions start at that form's index 6 and
// the packet words stop before the xreq pair. The send addresses stay the same, because the pair
// is last in the area and leaving it out moves nothing.
TEST(TileToHostPrograms, SourceFormLeavesOutTheCoordinator) {
    expect_program(
        assemble_tile_to_host_source_program(5, 0x5'0400, 0x1040, 320, 0x5'0160, 0x5'0020),
        std::vector<std::uint32_t>{0x40C0'0001, 0x4180'0001, 0x1980'0600, 0x4380'80A0, 0x1980'0001,
                                   0x4380'80A6, 0x782A'02C3, 0x7FEA'0803, 0x782A'02D3, 0x79EA'0A03,
                                   0x40A0'0001, 0x782A'02E3, 0x4180'0000, 0x4180'0007, 0x1980'0640,
                                   0x4380'80A0, 0x43A0'0000},
        std::vector<std::uint32_t>{0xA002'8000, 0x8000'0414, 0xA002'8000, 0x8000'0451, 0xCC02'8201,
                                   0x8000'0000});
}

// The words ahead of the pair are zeros that hold the place of the headers and the closing packet.
// Two headers need 2 * 2 + 2 = 6 such words, which puts the pair at 0x5'0178, as in the complete
// form.
TEST(TileToHostPrograms, CoordinatorFormPutsItsXreqPairWhereTheCompleteFormHasIt) {
    expect_program(assemble_tile_to_host_coordinator_program(0x5'0160, 2),
                   std::vector<std::uint32_t>{0x1980'0600, 0x4380'80A0, 0x4180'000F, 0x782A'02F3,
                                              0x4180'0007, 0x43A0'0000},
                   std::vector<std::uint32_t>{0, 0, 0, 0, 0, 0, 0x2, 0x0});
    // With no headers the closing packet's two words are still reserved, so the pair lies at byte
    // 8 * (0 + 1) and is sent from 0x5'0168 (0x782A'02D3).
    expect_program(assemble_tile_to_host_coordinator_program(0x5'0160, 0),
                   std::vector<std::uint32_t>{0x1980'0600, 0x4380'80A0, 0x4180'000F, 0x782A'02D3,
                                              0x4180'0007, 0x43A0'0000},
                   std::vector<std::uint32_t>{0, 0, 0x2, 0x0});
}

TEST(TileToHostPrograms, OneShortChunkTakesOneDataSendOfOneWord) {
    // Four bytes are the smallest whole-word transfer. One chunk gives 19 + 2 = 21 instructions
    // and 2 * 1 + 4 = 6 packet words.
    const Program program =
        assemble_tile_to_host_program(0, 0x5'0400, 0x1000, 4, 0x5'0160, 0x5'0020);
    ASSERT_TRUE(program.has_value()) << program.error();
    EXPECT_EQ(program->instructions.size(), 21U);
    // A count field of 0 stands for one word, and the low bits 0xA0803 are 2 * 0x5'0400 + 3, the
    // start of the tile data.
    EXPECT_EQ(program->instructions.at(13), 0x780A'0803U);
    EXPECT_PRED_FORMAT2(
        SameWords, program->packet_words,
        (std::vector<std::uint32_t>{0x8000'0000, 0x0000'4001, 0xCC00'0201, 0x0, 0x2, 0x0}));
}

// Holds inputs for a tile-to-host write with the results that depend on how it is cut into chunks.
// The chunk count isn't stored, since the test derives it from the instruction count.
struct DataSendRow {
    std::string_view name;
    std::uint32_t host_offset;
    std::uint32_t bytes;
    std::size_t instruction_count;
    // A row with fewer than four chunks leaves the rest zero; the comparison loop stops at the
    // chunk count, so those entries aren't read. More than four chunks in a row would need a
    // longer array.
    std::uint32_t data_sends[4]; // the data send of each chunk, in chunk order
};

// In the first row 100 bytes are 25 words, sent as 8 + 8 + 9. The sends start at 0x5'0400,
// 0x5'0420 and 0x5'0440, each where the one before it ended. In the second row 1024 bytes make
// four sends of 64 words, 0x100 bytes apart.
constexpr DataSendRow data_send_rows[] = {
    {.name = "steps of 8 words, then 9 words",
     .host_offset = 0x1004,
     .bytes = 100,
     .instruction_count = 25,
     .data_sends = {0x78EA'0803, 0x78EA'0843, 0x790A'0883}},
    {.name = "four chunks of 64 words",
     .host_offset = 0x1000,
     .bytes = 1024,
     .instruction_count = 27,
     .data_sends = {0x7FEA'0803, 0x7FEA'0A03, 0x7FEA'0C03, 0x7FEA'0E03}},
};

// Each chunk takes a header send and one data send; the source form is the complete form without
// the six coordinator words and without the xreq pair, and the coordinator form for the same count
// of headers is exactly those six words and an area of the same length.
TEST(TileToHostPrograms, TheThreeFormsAgree) {
    for (const DataSendRow& row : data_send_rows) {
        SCOPED_TRACE(row.name);
        const Program complete = assemble_tile_to_host_program(0, 0x5'0400, row.host_offset,
                                                               row.bytes, 0x5'0160, 0x5'0020);
        ASSERT_TRUE(complete.has_value()) << complete.error();
        EXPECT_EQ(complete->instructions.size(), row.instruction_count);
        // The fixed 19 instructions are six of the coordinator, six that open the source and seven
        // that follow the last chunk. For 25 instructions this gives (25 - 19) / 2 = 3 chunks.
        const std::size_t chunks = (complete->instructions.size() - 19) / 2;
        // Each chunk has a two-word header; the other four words are the closing packet and the
        // xreq pair.
        EXPECT_EQ(complete->packet_words.size(), 2 * chunks + 4);
        for (std::size_t i = 0; i < chunks; ++i) {
            // Index 13 is the first data send: twelve opening instructions and the first chunk's
            // header send come before it. The step is 2 because header and data sends alternate.
            const std::uint32_t data_send = complete->instructions.at(13 + 2 * i);
            EXPECT_EQ(data_send, row.data_sends[i]) << "chunk " << i;
        }

        const Program source = assemble_tile_to_host_source_program(0, 0x5'0400, row.host_offset,
                                                                    row.bytes, 0x5'0160, 0x5'0020);
        ASSERT_TRUE(source.has_value()) << source.error();
        const auto complete_instructions = std::span(complete->instructions);
        const auto complete_words = std::span(complete->packet_words);
        // Equality here means that the source's sends use the same addresses as in the complete
        // form, so both forms can be run over one packet area.
        EXPECT_PRED_FORMAT2(SameWords, source->instructions, complete_instructions.subspan(6));
        EXPECT_PRED_FORMAT2(SameWords, source->packet_words,
                            complete_words.first(complete_words.size() - 2));

        // The header count has to equal the chunk count, because the xreq pair's offset, 8 *
        // (count + 1), is computed from it.
        const Program coordinator = assemble_tile_to_host_coordinator_program(0x5'0160, chunks);
        ASSERT_TRUE(coordinator.has_value()) << coordinator.error();
        EXPECT_PRED_FORMAT2(SameWords, coordinator->instructions, complete_instructions.first(6));
        EXPECT_EQ(coordinator->packet_words.size(), complete->packet_words.size());
        // The comparison is limited to the last two words, since the earlier ones are zero in the
        // coordinator form and real headers in the complete form.
        EXPECT_PRED_FORMAT2(SameWords, std::span(coordinator->packet_words).last(2),
                            complete_words.last(2));
    }
}

// With two chunks the pair is 0x18 bytes into the area, so area 0xF'FFE0 puts it at 0xF'FFF8. One
// step of 8 further, at 0xF'FFE8, the same transfer is refused in the error table.
TEST(TileToHostPrograms, HighestPacketAreaKeepsTheXreqPairBelow0x100000) {
    const Program program =
        assemble_tile_to_host_program(5, 0x5'0400, 0x1040, 320, 0xF'FFE0, 0x5'0020);
    ASSERT_TRUE(program.has_value()) << program.error();
    EXPECT_EQ(program->instructions.at(3), 0x783F'FFF3U);
}

// A chunk of more than 64 words, which no plan produces, takes one data send per 64 words.
TEST(TileToHostSourceInstructions, SplitsLargeChunksIntoSendsOf64Words) {
    // 65 words is the smallest chunk that needs a second send. The header is filled with arbitrary
    // words, because this block emits instructions, which hold the header's address and not its
    // contents.
    const HostTransferChunk chunk{.tile_address = 0x5'0400,
                                  .host_offset = 0x1000,
                                  .bytes = 4 * 65,
                                  .header = {.word0 = 0xA000'0000, .word1 = 0x0}};
    const auto words = tile_to_host_source_instructions(std::span(&chunk, 1), 0x5'0160);
    ASSERT_TRUE(words.has_value()) << words.error();
    // After the six opening words come the header send, 64 words from 0x5'0400, and the one
    // remaining word from 0x5'0500, that is 64 * 4 bytes further on.
    EXPECT_PRED_FORMAT2(SameWords, std::span(*words).subspan(6, 3),
                        (std::vector<std::uint32_t>{0x782A'02C3, 0x7FEA'0803, 0x780A'0A03}));
    EXPECT_EQ(send_count_minus_one(words->at(7)), 63U);
    // An empty chunk list is an error, not a program without data sends.
    EXPECT_TRUE(FailsWith(tile_to_host_source_instructions({}, 0x5'0160), PROGRAMS_HOST_PACKET));
}

// The other two blocks check their own arguments too, although their assemblers have checked the
// same before calling them.
TEST(TileToHostBlocks, RefuseAFailingPlanAndAnXreqPairOffTheGrid) {
    // Six bytes aren't a whole number of 4-byte words, so the plan fails and its error is passed
    // on.
    EXPECT_TRUE(FailsWith(tile_to_host_packet_words(5, 0x5'0400, 0x1040, 6, 0x5'0020, true),
                          PROGRAMS_HOST_PACKET));
    EXPECT_TRUE(FailsWith(tile_to_host_coordinator_instructions(0x5'017C), PROGRAMS_HOST_PACKET));
    // This block takes the address of the pair itself, not of the packet area. 0x5'0178 is where
    // the pair falls for area 0x5'0160 with two headers, so the send matches the complete form's
    // instruction 3.
    const auto coordinator = tile_to_host_coordinator_instructions(0x5'0178);
    ASSERT_TRUE(coordinator.has_value()) << coordinator.error();
    EXPECT_EQ(coordinator->at(3), 0x782A'02F3U);
}

// Pairs one assembler call with the error it must return. Two checks can be told apart when their
// errors differ: a send operand error for data at 0x100000 with closing address 0x5'0010 shows
// that the send was checked first.
struct ProgramErrorRow {
    std::string_view name;
    Program (*assemble)();
    ExchangeError want;
};

// Used to wrap the offset 8 * (count + 1) in two places. The maximum count plus 1 wraps to 0. The
// maximum divided by 8, plus 1, is a power of two that wraps to 0 when multiplied by 8. With the
// area at 0, either wrapped result would look like a reachable address.
constexpr std::size_t SIZE_MAX_COUNT = std::numeric_limits<std::size_t>::max();

// Each row is the smallest input that reaches its error; where several faults are present the
// row shows which one is reported first.
constexpr ProgramErrorRow program_error_rows[] = {
    {.name = "read: plan fails",
     .assemble = [] { return assemble_host_to_tile_program(5, 0x5'0400, 0x1040, 0, 0x5'0160); },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "read: plan fails before the packet area is looked at",
     .assemble = [] { return assemble_host_to_tile_program(5, 0x5'0400, 0x1040, 6, 0x10'0000); },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "read: two 32-byte packets",
     .assemble = [] { return assemble_host_to_tile_program(5, 0x5'0400, 0x1020, 64, 0x5'0160); },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "read: two packets either side of a page",
     .assemble = [] { return assemble_host_to_tile_program(5, 0x5'0400, 0xFC0, 128, 0x5'0160); },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "read: two packets reported before a packet area the send rejects",
     .assemble = [] { return assemble_host_to_tile_program(5, 0x5'0400, 0x1020, 64, 0x10'0000); },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "read: packet area off the 8-byte grid",
     .assemble = [] { return assemble_host_to_tile_program(5, 0x5'0400, 0x1040, 256, 0x5'0164); },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "read: header send at 0x100000",
     .assemble = [] { return assemble_host_to_tile_program(5, 0x5'0400, 0x1040, 256, 0xF'FFF0); },
     .want = PROGRAMS_SEND_OPERAND},
    {.name = "read: header send past 0x100000",
     .assemble = [] { return assemble_host_to_tile_program(5, 0x5'0400, 0x1040, 256, 0xF'FFF8); },
     .want = PROGRAMS_SEND_OPERAND},
    {.name = "read: request send at 0x100000",
     .assemble = [] { return assemble_host_to_tile_program(5, 0x5'0400, 0x1040, 256, 0x10'0000); },
     .want = PROGRAMS_SEND_OPERAND},
    {.name = "read: packet area at the top of the address range",
     .assemble =
         [] { return assemble_host_to_tile_program(5, 0x5'0400, 0x1040, 256, 0xFFFF'FFF8); },
     .want = PROGRAMS_SEND_OPERAND},
    {.name = "command: packet area off the 8-byte grid before a bad destination",
     .assemble = [] { return assemble_host_command_read_program(0x5'0164, 0x5'4000, 0x2000); },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "command: bad destination before a packet area the send rejects",
     .assemble = [] { return assemble_host_command_read_program(0xF'FFF0, 0x5'4000, 0x2000); },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "command: destination off the 32-byte grid",
     .assemble = [] { return assemble_host_command_read_program(0x5'0160, 0x5'0010, 0x2000); },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "command: host offset off the 4-byte grid",
     .assemble = [] { return assemble_host_command_read_program(0x5'0160, 0x5'0000, 0x2002); },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "command: host offset beyond 512 MiB",
     .assemble = [] { return assemble_host_command_read_program(0x5'0160, 0x5'0000, 0x2000'0000); },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "command: header send at 0x100000",
     .assemble = [] { return assemble_host_command_read_program(0xF'FFF0, 0x5'0000, 0x2000); },
     .want = PROGRAMS_SEND_OPERAND},
    {.name = "write: plan fails before the packet area is looked at",
     .assemble =
         [] { return assemble_tile_to_host_program(5, 0x5'0400, 0x1040, 6, 0x5'0164, 0x5'0020); },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "write: packet area off the 8-byte grid",
     .assemble =
         [] { return assemble_tile_to_host_program(5, 0x5'0400, 0x1040, 320, 0x5'0164, 0x5'0020); },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "write: packet area off the grid before an xreq address beyond 32 bits",
     .assemble =
         [] {
             // The address is a multiple of 4 but not of 8, and adding 0x18 would also pass 32
             // bits. The host packet error shows that the grid is checked first.
             return assemble_tile_to_host_program(5, 0x5'0400, 0x1040, 320, 0xFFFF'FFFC, 0x5'0020);
         },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "write: xreq pair at 0x100000",
     .assemble =
         [] { return assemble_tile_to_host_program(5, 0x5'0400, 0x1040, 320, 0xF'FFE8, 0x5'0020); },
     .want = PROGRAMS_SEND_OPERAND},
    {.name = "write: xreq address beyond 32 bits",
     .assemble =
         [] {
             // On the 8-byte grid, so the sum is what fails: 0xFFFF'FFF0 + 0x18 is 0x1'0000'0008.
             // Cut to 32 bits it would be 8 and pass as reachable, so the sum has to be kept
             // wider.
             return assemble_tile_to_host_program(5, 0x5'0400, 0x1040, 320, 0xFFFF'FFF0, 0x5'0020);
         },
     .want = PROGRAMS_SEND_OPERAND},
    {.name = "write: data send from 0x100000 before a bad closing packet",
     .assemble =
         [] {
             // Both the data address and the closing address 0x5'0010 are bad, with different
             // errors. The send operand error must win, so the closing packet has to be checked
             // after the data sends.
             return assemble_tile_to_host_program(5, 0x10'0000, 0x1040, 320, 0x5'0160, 0x5'0010);
         },
     .want = PROGRAMS_SEND_OPERAND},
    {.name = "write: closing packet off the 32-byte grid",
     .assemble =
         [] { return assemble_tile_to_host_program(5, 0x5'0400, 0x1040, 320, 0x5'0160, 0x5'0010); },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "write: closing packet outside the window",
     .assemble =
         [] { return assemble_tile_to_host_program(5, 0x5'0400, 0x1040, 320, 0x5'0160, 0x5'4000); },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "source: plan fails",
     .assemble =
         [] {
             return assemble_tile_to_host_source_program(4096, 0x5'0400, 0x1040, 320, 0x5'0164,
                                                         0x5'0020);
         },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "source: packet area off the 8-byte grid",
     .assemble =
         [] {
             return assemble_tile_to_host_source_program(5, 0x5'0400, 0x1040, 320, 0x5'0164,
                                                         0x5'0020);
         },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "source: header send at 0x100000",
     .assemble =
         [] {
             // The first header lies at the very start of the area, so this form reaches the limit
             // with the area itself at 0x100000.
             return assemble_tile_to_host_source_program(5, 0x5'0400, 0x1040, 320, 0x10'0000,
                                                         0x5'0020);
         },
     .want = PROGRAMS_SEND_OPERAND},
    {.name = "source: data send from 0x100000 before a bad closing packet",
     .assemble =
         [] {
             return assemble_tile_to_host_source_program(5, 0x10'0000, 0x1040, 320, 0x5'0160,
                                                         0x5'0010);
         },
     .want = PROGRAMS_SEND_OPERAND},
    {.name = "source: closing packet send at 0x100000",
     .assemble =
         [] {
             // Two headers take 16 bytes, so the closing packet is sent from 0xF'FFF0 + 0x10 =
             // 0x100000, while both header sends are still in reach. This form has no xreq pair,
             // which is why its limit lies 8 bytes higher than the complete form's.
             return assemble_tile_to_host_source_program(5, 0x5'0400, 0x1040, 320, 0xF'FFF0,
                                                         0x5'0020);
         },
     .want = PROGRAMS_SEND_OPERAND},
    {.name = "source: closing packet off the 32-byte grid",
     .assemble =
         [] {
             return assemble_tile_to_host_source_program(5, 0x5'0400, 0x1040, 320, 0x5'0160,
                                                         0x5'0010);
         },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "coordinator: packet area off the 8-byte grid",
     .assemble = [] { return assemble_tile_to_host_coordinator_program(0x5'0164, 2); },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "coordinator: off the grid before a header count that overflows",
     .assemble = [] { return assemble_tile_to_host_coordinator_program(0x5'0164, SIZE_MAX_COUNT); },
     .want = PROGRAMS_HOST_PACKET},
    {.name = "coordinator: xreq pair at 0x100000",
     .assemble = [] { return assemble_tile_to_host_coordinator_program(0xF'FFE8, 2); },
     .want = PROGRAMS_SEND_OPERAND},
    {.name = "coordinator: xreq address that 32-bit arithmetic would wrap to 0x10",
     .assemble = [] { return assemble_tile_to_host_coordinator_program(0xFFFF'FFF8, 2); },
     .want = PROGRAMS_SEND_OPERAND},
    {.name = "coordinator: header count + 1 overflows",
     .assemble = [] { return assemble_tile_to_host_coordinator_program(0, SIZE_MAX_COUNT); },
     .want = PROGRAMS_SEND_OPERAND},
    {.name = "coordinator: 8 x (header count + 1) overflows",
     .assemble = [] { return assemble_tile_to_host_coordinator_program(0, SIZE_MAX_COUNT / 8); },
     .want = PROGRAMS_SEND_OPERAND},
};

// Runs each assembler call and compares its error. Moving a check inside an assembler can change
// which error is reported and so fail a row here, even if the same inputs are still refused.
TEST(TilePrograms, ReportTheFirstFaultInOrder) {
    for (const ProgramErrorRow& row : program_error_rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(FailsWith(row.assemble(), row.want));
    }
}

// A header count near 2^29 puts the xreq pair at or past the top of the 32-bit range, where the
// send fails. The packet words (2 x header_count of them) must not be built first: that would be
// gigabytes allocated only to report the error.
TEST(TileToHostCoordinator, RejectsAHugeHeaderCountWithoutAllocating) {
    // With the area at 0 the pair would lie at 8 * (count + 1): 2^32 - 8 for the first count,
    // which still fits in 32 bits, and exactly 2^32 for the second, which doesn't. Both must end
    // in the same error.
    for (const std::size_t header_count :
         {(std::size_t{1} << 29) - 2, (std::size_t{1} << 29) - 1}) {
        SCOPED_TRACE(header_count);
        // Created after the trace, so that whatever the trace allocates comes before the counter
        // exists.
        const AllocationCount count;
        EXPECT_TRUE(FailsWith(assemble_tile_to_host_coordinator_program(0, header_count),
                              PROGRAMS_SEND_OPERAND));
        EXPECT_EQ(count.allocations(), 0U);
    }
}

// A transfer of 4 GiB - 64 bytes plans to about 16.7 million chunks, whose headers no send can
// reach. The complete and source forms must refuse it as before, with the send's operand error,
// but without building the plan first.
TEST(TileToHostPrograms, RefuseAnUnsendableTransferWithoutBuildingItsPlan) {
    constexpr std::uint32_t BYTES = 0xFFFF'FFC0;
    // 0xFFFF'FFC0 / 256 is 16,777,215 with 192 bytes left over, so the count is 2^24. This is
    // asserted before the allocation counter is created and confirms that the input plans
    // successfully, so the refusals below come from the sends.
    ASSERT_EQ(count_tile_to_host_chunks(0, 0, 0, BYTES), std::size_t{BYTES / 256 + 1});
    const AllocationCount count;
    // The complete form already fails at its xreq pair, whose offset needs just the number of
    // chunks, not the chunks themselves.
    EXPECT_TRUE(FailsWith(assemble_tile_to_host_program(0, 0, 0, BYTES, 0x5'0160, 0x5'0020),
                          PROGRAMS_SEND_OPERAND));
    EXPECT_TRUE(FailsWith(assemble_tile_to_host_source_program(0, 0, 0, BYTES, 0x5'0160, 0x5'0020),
                          PROGRAMS_SEND_OPERAND));
    EXPECT_EQ(count.allocations(), 0U);
}

// The diagnoses of the same transfer name the first send out of reach: the source form's is the
// data send of chunk 4096, the first to start at 0x100000 (each chunk before it takes a header send
// and a data send after the source's six opening words); the complete form's is its xreq send,
// checked before the source's sends. Neither builds the plan or any word, and neither do the
// diagnoses of programs that assemble.
TEST(TileToHostPrograms, DiagnoseWithoutBuildingAnyWord) {
    constexpr std::uint32_t BYTES = 0xFFFF'FFC0;
    constexpr std::size_t CHUNKS = BYTES / 256 + 1;
    const AllocationCount count;
    const auto source = diagnose_tile_to_host_source_program(0, 0, 0, BYTES, 0x5'0160, 0x5'0020);
    const auto complete = diagnose_tile_to_host_program(0, 0, 0, BYTES, 0x5'0160, 0x5'0020);
    // The braces deduce an initializer_list, whose backing array isn't on the heap. A vector here
    // would add an allocation of its own to the count.
    const auto accepted = {
        diagnose_tile_to_host_program(5, 0x5'0400, 0x1040, 4096, 0x5'0160, 0x5'0020),
        diagnose_tile_to_host_source_program(5, 0x5'0400, 0x1040, 4096, 0x5'0160, 0x5'0020),
        diagnose_tile_to_host_coordinator_program(0x5'0160, 2561),
        diagnose_host_to_tile_program(5, 0x5'0400, 0x1040, 256, 0x5'0160),
        diagnose_host_command_read_program(0x5'0160, 0x5'0000, 0x2000),
    };
    // Read before the diagnoses are compared, so that the count covers the diagnosing calls and
    // not the expectations that follow.
    EXPECT_EQ(count.allocations(), 0U);
    // Chunk 4096 starts at 4096 * 256 = 0x10'0000, equal to the limit, so the limit is the first
    // address out of reach. Its header, at 0x5'0160 + 8 * 4096 = 0x5'8160, can still be sent,
    // which is why the data send is the one named, at instruction 8199.
    EXPECT_EQ(source, (Diagnosis{.rule = DiagnosisRule::SendReach,
                                 .error = PROGRAMS_SEND_OPERAND,
                                 .value = 0x10'0000,
                                 .limit = 0x10'0000,
                                 .packet = std::nullopt,
                                 .send = DiagnosedSend{.instruction = 6 + (2 * 4096) + 1,
                                                       .item = ProgramItem::ChunkData,
                                                       .chunk = 4096}}));
    // The value is the full address of the pair, 0x5'0160 + 8 * (2^24 + 1) = 0x805'0168. The
    // instruction index is 3, the place of the xreq send among the six coordinator words.
    EXPECT_EQ(complete,
              (Diagnosis{.rule = DiagnosisRule::SendReach,
                         .error = PROGRAMS_SEND_OPERAND,
                         .value = 0x5'0160 + (8 * (CHUNKS + 1)),
                         .limit = 0x10'0000,
                         .packet = std::nullopt,
                         .send = DiagnosedSend{
                             .instruction = 3, .item = ProgramItem::XreqPair, .chunk = 0}}));
    for (const auto& diagnosis : accepted) {
        // An empty optional means the program would assemble; there is no separate success value.
        EXPECT_EQ(diagnosis, std::nullopt);
    }
}

TEST(TileToHostProgramPrinting, ShowsEveryWordInFullWidthHex) {
    morv_printing::expect_prints(
        {.name = "program",
         .print =
             [](std::ostream& out) {
                 // The second instruction has just six significant digits, so the expected
                 // 0x00198600 proves the padding to eight.
                 out << TileToHostProgram{.instructions = {0x43A0'0000, 0x19'8600},
                                          .packet_words = {2, 0}};
             },
         .text = "TileToHostProgram{instructions [0x43A00000, 0x00198600], packet_words "
                 "[0x00000002, 0x00000000]}"});
}

// One assembler called both ways: its own program, and appended to lists that hold words already.
struct AppendedProgramRow {
    std::string_view name;
    // Returns a program in lists of its own, which serves as the reference for the appended words.
    std::expected<TileToHostProgram, Diagnosis> (*own)();
    // Must be called with the same arguments as the assembler beside it, or the comparison means
    // nothing. The generic lambdas in the table convert to this pointer type, which fixes their
    // auto parameters as vectors.
    std::expected<void, Diagnosis> (*into)(std::vector<std::uint32_t>&,
                                           std::vector<std::uint32_t>&);
    // States the expected outcome separately, so a row that starts to succeed or fail by mistake
    // is caught even when both ways of calling still agree.
    bool refused;
};

// A closing read to an address below the exchange window is refused only after the plan, once
// the words of every packet are written.
constexpr std::uint32_t APPENDED_BAD_ZERO_READ = 0x1000;

// Pairs accepted calls with refused ones. The refusals come at different stages: a packet area off
// the grid needs no word written, while a bad closing address is found after packet words have
// been appended and so tests that they are taken back.
const AppendedProgramRow appended_program_rows[] = {
    {"host to tile",
     [] { return assemble_host_to_tile_program_diagnosed(5, 0x5'0400, 0x1040, 256, 0x5'0160); },
     [](auto& instructions, auto& packet_words) {
         return assemble_host_to_tile_program_into(instructions, packet_words, 5, 0x5'0400, 0x1040,
                                                   256, 0x5'0160);
     },
     false},
    {"host to tile of two packets",
     [] { return assemble_host_to_tile_program_diagnosed(5, 0x5'0400, 0x1040, 0x800, 0x5'0160); },
     [](auto& instructions, auto& packet_words) {
         // 0x800 bytes are more than the 1024 that one read packet can carry, so the read would
         // need two packets and is refused.
         return assemble_host_to_tile_program_into(instructions, packet_words, 5, 0x5'0400, 0x1040,
                                                   0x800, 0x5'0160);
     },
     true},
    {"command read",
     [] { return assemble_host_command_read_program_diagnosed(0x5'0160, 0x5'0000, 0x2000); },
     [](auto& instructions, auto& packet_words) {
         return assemble_host_command_read_program_into(instructions, packet_words, 0x5'0160,
                                                        0x5'0000, 0x2000);
     },
     false},
    {"command read off the packet grid",
     [] { return assemble_host_command_read_program_diagnosed(0x5'0164, 0x5'0000, 0x2000); },
     [](auto& instructions, auto& packet_words) {
         return assemble_host_command_read_program_into(instructions, packet_words, 0x5'0164,
                                                        0x5'0000, 0x2000);
     },
     true},
    {"tile to host",
     [] {
         return assemble_tile_to_host_program_diagnosed(5, 0x5'0400, 0x1040, 320, 0x5'0160,
                                                        0x5'0020);
     },
     [](auto& instructions, auto& packet_words) {
         return assemble_tile_to_host_program_into(instructions, packet_words, 5, 0x5'0400, 0x1040,
                                                   320, 0x5'0160, 0x5'0020);
     },
     false},
    {"tile to host, closing read refused",
     [] {
         return assemble_tile_to_host_program_diagnosed(5, 0x5'0400, 0x1040, 320, 0x5'0160,
                                                        APPENDED_BAD_ZERO_READ);
     },
     [](auto& instructions, auto& packet_words) {
         return assemble_tile_to_host_program_into(instructions, packet_words, 5, 0x5'0400, 0x1040,
                                                   320, 0x5'0160, APPENDED_BAD_ZERO_READ);
     },
     true},
    {"source",
     [] {
         return assemble_tile_to_host_source_program_diagnosed(5, 0x5'0400, 0x1fc0, 0x300, 0x5'0160,
                                                               0x5'0020);
     },
     [](auto& instructions, auto& packet_words) {
         // The host range starts 0x40 bytes before 0x2000 and runs on to 0x22C0, so this row also
         // covers a transfer across that boundary.
         return assemble_tile_to_host_source_program_into(instructions, packet_words, 5, 0x5'0400,
                                                          0x1fc0, 0x300, 0x5'0160, 0x5'0020);
     },
     false},
    {"source, closing read refused",
     [] {
         return assemble_tile_to_host_source_program_diagnosed(5, 0x5'0400, 0x1fc0, 0x300, 0x5'0160,
                                                               APPENDED_BAD_ZERO_READ);
     },
     [](auto& instructions, auto& packet_words) {
         return assemble_tile_to_host_source_program_into(instructions, packet_words, 5, 0x5'0400,
                                                          0x1fc0, 0x300, 0x5'0160,
                                                          APPENDED_BAD_ZERO_READ);
     },
     true},
    {"coordinator", [] { return assemble_tile_to_host_coordinator_program_diagnosed(0x5'0160, 3); },
     [](auto& instructions, auto& packet_words) {
         // Three headers give 2 * 3 + 4 = 10 packet words, of which the first eight are zero.
         // Those zeros have to be appended after the held words too.
         return assemble_tile_to_host_coordinator_program_into(instructions, packet_words, 0x5'0160,
                                                               3);
     },
     false},
    {"coordinator off the packet grid",
     [] { return assemble_tile_to_host_coordinator_program_diagnosed(0x5'0164, 3); },
     [](auto& instructions, auto& packet_words) {
         return assemble_tile_to_host_coordinator_program_into(instructions, packet_words, 0x5'0164,
                                                               3);
     },
     true},
};

TEST(AppendedPrograms, FollowTheWordsTheListsHoldAndLeaveThemAsTheyWereOnARefusal) {
    // The held words are recognisable values, and the two lists differ in length, so swapped lists
    // or an index counted from the wrong start would show in the comparison.
    const std::vector<std::uint32_t> held_instructions{0xAAAA'0001, 0xAAAA'0002};
    const std::vector<std::uint32_t> held_packet_words{0xBBBB'0001};
    for (const AppendedProgramRow& row : appended_program_rows) {
        SCOPED_TRACE(row.name);
        const auto own = row.own();
        // Fatal, so that the branch below, which follows the reference result, is also the one the
        // row expects.
        ASSERT_EQ(own.has_value(), !row.refused);
        std::vector<std::uint32_t> instructions = held_instructions;
        std::vector<std::uint32_t> packet_words = held_packet_words;
        const auto appended = row.into(instructions, packet_words);
        // Starts as a copy of the held words. On a refusal nothing is added, so the final
        // comparison then demands the original contents.
        std::vector<std::uint32_t> expected_instructions = held_instructions;
        std::vector<std::uint32_t> expected_packet_words = held_packet_words;
        if (own) {
            ASSERT_TRUE(appended.has_value()) << appended.error();
            // The reference words are appended unchanged. Instructions carry tile addresses taken
            // from the arguments, so their place in the list must not alter them.
            expected_instructions.insert(expected_instructions.end(), own->instructions.begin(),
                                         own->instructions.end());
            expected_packet_words.insert(expected_packet_words.end(), own->packet_words.begin(),
                                         own->packet_words.end());
        } else {
            ASSERT_FALSE(appended.has_value());
            // Compares the whole diagnosis, so a refused append must report instruction positions
            // as its own program would, not shifted by the words already held.
            EXPECT_EQ(appended.error(), own.error());
        }
        // Runs after success and refusal alike. The packet word list needs its own check, since a
        // late refusal could restore one list and leave words in the other.
        EXPECT_PRED_FORMAT2(SameWords, instructions, expected_instructions);
        EXPECT_PRED_FORMAT2(SameWords, packet_words, expected_packet_words);
    }
}

} // namespace
} // namespace morv_exchange
