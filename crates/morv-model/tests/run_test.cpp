// SPDX-License-Identifier: Apache-2.0
// Running single programs: the worked examples of the three program kinds, checked against bytes
// and stream items written out here, and every malformed stream the model must refuse.

#include <morv/exchange/program_items.hpp>
#include <morv/exchange/tile_programs.hpp>
#include <morv/model/memory.hpp>
#include <morv/model/run.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace morv_model {
namespace {

using morv_exchange::ProgramItem;
using morv_exchange::TileToHostProgram;

// Each RunProgram test spells out a program as instruction words and packet words, runs it on
// fresh tile and host memory, and checks the returned stream items or the RunError, mostly along
// with the bytes that moved. The packet words are placed in tile memory from this address up, and
// send instructions pick them out by word address, so the two must agree: 0x782A02C3 sends two
// words from word address 0x14058, which is 0x50160. Moving this constant would leave those sends
// pointing at the wrong words. The last test exercises TileMemory by itself.
constexpr std::uint32_t PACKET_AREA = 0x5'0160;

// Byte i of a pattern that differs from its neighbours and from zero.
std::byte pattern(std::size_t index) {
    // The remainder is 0 to 250, so the result is 1 to 251 and never the zero of untouched memory:
    // index 0 gives 4, index 1 gives 11. The pattern repeats only every 251 bytes, so data
    // displaced by 64, 256 or 4096 bytes does not match by accident.
    return static_cast<std::byte>((index * 7 + 3) % 251 + 1);
}

// Host memory of `pages` pages filled with the pattern.
HostMemory patterned_host(std::size_t pages) {
    HostMemory host(pages);
    for (std::size_t index = 0; index < host.bytes().size(); ++index) {
        host.bytes()[index] = pattern(index);
    }
    return host;
}

// One expected stream item: the stream word it starts at, its kind and its length in words. In a
// complete stream each position is the previous position plus the previous length.
struct ItemShape {
    std::size_t position;
    ProgramItem item;
    std::size_t words;
};

// The size check comes first because the loop indexes both lists together. A fatal failure here
// returns from this helper only, so the calling test goes on to its byte checks.
void expect_items(const std::vector<StreamItem>& items, const std::vector<ItemShape>& shapes) {
    ASSERT_EQ(items.size(), shapes.size());
    for (std::size_t index = 0; index < items.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(items[index].position, shapes[index].position);
        EXPECT_EQ(items[index].item, shapes[index].item);
        EXPECT_EQ(items[index].words, shapes[index].words);
    }
}

TEST(RunProgram, HostToTileWorkedExampleReadsItsPacketIntoTheTile) {
    // 256 bytes from host offset 0x1040 to tile 5 at 0x50400.
    const TileToHostProgram program{.instructions = {0x1980'0600, 0x4380'80A0, 0x4180'000F,
                                                     0x1980'0040, 0x4380'80A6, 0x782A'02C3,
                                                     0x782A'02E3, 0x4180'0000, 0x1980'0640,
                                                     0x4380'80A0, 0x43A0'0000},
                                    .packet_words = {0x0000'0001, 0x0000'0000, 0x0000'0000,
                                                     0x0000'0000, 0xEC02'8220, 0x8000'0414}};
    // Two pages reach to 0x2000, which holds the whole packet from 0x1040 to 0x113F.
    HostMemory host = patterned_host(2);
    TileMemory tile;
    const auto items = run_program(program, PACKET_AREA, 5, tile, host);
    // The items may be dereferenced only after this check, since a refused program returns an
    // error in their place.
    ASSERT_TRUE(items) << items.error();
    expect_items(*items, {{0, ProgramItem::RequestPair, 2}, {2, ProgramItem::ReadHeader, 2}});
    for (std::uint64_t byte = 0; byte < 256; ++byte) {
        ASSERT_EQ(tile.at(0x5'0400 + byte), pattern(0x1040 + byte)) << byte;
    }
    // The pattern has no zero byte, so a zero on either side of the 256 bytes shows that the
    // packet did not spill over.
    EXPECT_EQ(tile.at(0x5'0400 + 256), std::byte{0});
    EXPECT_EQ(tile.at(0x5'03FF), std::byte{0});
    // The packet words lie in the tile's memory, least significant byte first.
    EXPECT_EQ(tile.at(PACKET_AREA + 16), std::byte{0x20});
    // Packet word 4 is 0xEC028220 and fills offsets 16 to 19, so its low byte 0x20 is at 16 and
    // its high byte 0xEC at 19.
    EXPECT_EQ(tile.at(PACKET_AREA + 19), std::byte{0xEC});
}

// The header is the one from the worked example for tile 5, run here on tile 2053, which is 5 +
// 2048. The model has to accept it, whereas a tile-to-host header for tile 5 run on tile 2053 is
// refused as WrongTile in the table of faults below.
TEST(RunProgram, HostToTileHeaderCannotTellTileFromTilePlus2048) {
    const TileToHostProgram program{.instructions = {0x782A'02C3},
                                    .packet_words = {0xEC02'8220, 0x8000'0414}};
    HostMemory host = patterned_host(2);
    TileMemory tile;
    ASSERT_TRUE(run_program(program, PACKET_AREA, 2053, tile, host));
    EXPECT_EQ(tile.at(0x5'0400), pattern(0x1040));
}

TEST(RunProgram, TileToHostWorkedExampleWritesEveryChunkIntoHostMemory) {
    // 320 bytes from tile 5 at 0x50400 to host offset 0x1040: chunks of 256 and 64 bytes.
    const TileToHostProgram program{
        .instructions = {0x1980'0600, 0x4380'80A0, 0x4180'000F, 0x782A'02F3, 0x4180'0007,
                         0x43A0'0000, 0x40C0'0001, 0x4180'0001, 0x1980'0600, 0x4380'80A0,
                         0x1980'0001, 0x4380'80A6, 0x782A'02C3, 0x7FEA'0803, 0x782A'02D3,
                         0x79EA'0A03, 0x40A0'0001, 0x782A'02E3, 0x4180'0000, 0x4180'0007,
                         0x1980'0640, 0x4380'80A0, 0x43A0'0000},
        .packet_words = {0xA002'8000, 0x8000'0414, 0xA002'8000, 0x8000'0451, 0xCC02'8201,
                         0x8000'0000, 0x0000'0002, 0x0000'0000}};
    // This memory starts at zero instead of the pattern, so every byte that matches the data
    // afterwards was written by a packet.
    HostMemory host(2);
    TileMemory tile;
    std::vector<std::byte> data(320);
    for (std::size_t index = 0; index < data.size(); ++index) {
        data[index] = pattern(index);
    }
    tile.write(0x5'0400, data);
    const auto items = run_program(program, PACKET_AREA, 5, tile, host);
    ASSERT_TRUE(items) << items.error();
    // The order is that of the sends, not of the packet words: the xreq pair is words 6 and 7 but
    // goes first. The first header, 0x80000414, names offset 0x41 * 64 = 0x1040 and 4 units, hence
    // 64 data words. The second, 0x80000451, names 0x45 * 64 = 0x1140 and 1 unit, hence 16 words,
    // sent from 0x50500. The closing packet then starts at 70 + 16 = 86.
    expect_items(*items, {{0, ProgramItem::XreqPair, 2},
                          {2, ProgramItem::ChunkHeader, 2},
                          {4, ProgramItem::ChunkData, 64},
                          {68, ProgramItem::ChunkHeader, 2},
                          {70, ProgramItem::ChunkData, 16},
                          {86, ProgramItem::ClosingPacket, 2}});
    for (std::size_t byte = 0; byte < data.size(); ++byte) {
        ASSERT_EQ(host.bytes()[0x1040 + byte], data[byte]) << byte;
    }
    EXPECT_EQ(host.bytes()[0x103F], std::byte{0});
    EXPECT_EQ(host.bytes()[0x1040 + 320], std::byte{0});
}

// The read puts one word at 0x50000, and the later send 0x780A0003 takes one word from that same
// address. That send adds the ReadData item, which the plain host-to-tile example lacks.
TEST(RunProgram, CommandReadDeliversTheWordAndSendsItOn) {
    const TileToHostProgram program{
        .instructions = {0x1980'0600, 0x4380'80A0, 0x4180'000F, 0x1980'0001, 0x4380'80A6,
                         0x782A'02C3, 0x782A'02E3, 0x4180'0000, 0x1980'0640, 0x4380'80A0,
                         0x4180'0003, 0x40A0'0048, 0x780A'0003, 0x43A0'0000},
        .packet_words = {0x0000'0001, 0x0000'0000, 0x0000'0000, 0x0000'0000, 0xCC00'0200,
                         0x0000'8001}};
    // The word is read from 0x2000, the first byte of the third page, so two pages would not be
    // enough.
    HostMemory host = patterned_host(3);
    TileMemory tile;
    const auto items = run_program(program, PACKET_AREA, 0, tile, host);
    ASSERT_TRUE(items) << items.error();
    expect_items(*items, {{0, ProgramItem::RequestPair, 2},
                          {2, ProgramItem::ReadHeader, 2},
                          {4, ProgramItem::ReadData, 1}});
    for (std::uint64_t byte = 0; byte < 4; ++byte) {
        EXPECT_EQ(tile.at(0x5'0000 + byte), pattern(0x2000 + byte));
    }
}

// Packet words: a tile-to-host header of 256 bytes for tile 5 to host offset 0x1040 at 0x50160,
// the closing packet at 0x50168, a pair that is no header at 0x50170, the request pair at 0x50178
// and the xreq pair at 0x50180.
const std::vector<std::uint32_t> FAULT_PACKET_WORDS = {
    0xA002'8000, 0x8000'0414, 0xCC02'8201, 0x8000'0000, 0x1234'5678,
    0x0000'0009, 0x0000'0001, 0x0000'0000, 0x0000'0002, 0x0000'0000};

// One malformed program and the error it must give. The rows share the packet words above and
// differ in which of them they send, and in what order. For stream faults the position counts
// stream words and the word is the one found there, or 0 where the stream has ended; for
// UnknownInstruction and SendDirection they are the instruction's index and the instruction
// itself.
struct FaultRow {
    std::string_view name;
    std::vector<std::uint32_t> instructions;
    std::uint16_t tile;
    std::size_t host_pages;
    RunFault fault;
    std::size_t position;
    std::uint32_t word;
};

// Positions follow from the lengths of the sends. In the row whose data runs short, the header
// fills words 0 and 1 and 0x79EA0803 sends 16 of the 64 words due, filling 2 to 17, so the first
// missing word is 18.
TEST(RunProgram, RefusesEveryMalformedProgramNamingThePosition) {
    const std::vector<FaultRow> rows = {
        {.name = "a pair that is no header",
         .instructions = {0x782A'02E3},
         .tile = 5,
         .host_pages = 2,
         .fault = RunFault::NoHeader,
         .position = 0,
         .word = 0x1234'5678},
        {.name = "a header whose data never comes",
         .instructions = {0x782A'02C3},
         .tile = 5,
         .host_pages = 2,
         .fault = RunFault::DataMissing,
         .position = 2,
         .word = 0},
        {.name = "a header whose data runs short",
         .instructions = {0x782A'02C3, 0x79EA'0803},
         .tile = 5,
         .host_pages = 2,
         .fault = RunFault::DataMissing,
         .position = 18,
         .word = 0},
        {.name = "half a header",
         .instructions = {0x780A'02C3},
         .tile = 5,
         .host_pages = 2,
         .fault = RunFault::DataMissing,
         .position = 1,
         .word = 0},
        // One word of the header at 0x50160, then the pair at 0x50178 (word address 0x1405E) or
        // 0x50180 (0x14060): a pair is carried through only between packets.
        {.name = "a request pair after half a header",
         .instructions = {0x780A'02C3, 0x782A'02F3},
         .tile = 5,
         .host_pages = 2,
         .fault = RunFault::DataMissing,
         .position = 1,
         .word = 0x0000'0001},
        {.name = "an xreq pair after half a header",
         .instructions = {0x780A'02C3, 0x782A'0303},
         .tile = 5,
         .host_pages = 2,
         .fault = RunFault::DataMissing,
         .position = 1,
         .word = 0x0000'0002},
        {.name = "a header after the close",
         .instructions = {0x782A'02D3, 0x782A'02C3},
         .tile = 5,
         .host_pages = 2,
         .fault = RunFault::DataAfterClose,
         .position = 2,
         .word = 0xA002'8000},
        {.name = "a header for another tile",
         .instructions = {0x782A'02C3},
         .tile = 4,
         .host_pages = 2,
         .fault = RunFault::WrongTile,
         .position = 0,
         .word = 0xA002'8000},
        {.name = "a tile-to-host header is not ambiguous",
         .instructions = {0x782A'02C3},
         .tile = 2053,
         .host_pages = 2,
         .fault = RunFault::WrongTile,
         .position = 0,
         .word = 0xA002'8000},
        {.name = "a write past host memory",
         .instructions = {0x782A'02C3, 0x7FEA'0803},
         .tile = 5,
         .host_pages = 1,
         .fault = RunFault::OutsideHostMemory,
         .position = 0,
         .word = 0xA002'8000},
        {.name = "an instruction word of no encoder",
         .instructions = {0x1980'0600, 0x0000'0000},
         .tile = 5,
         .host_pages = 2,
         .fault = RunFault::UnknownInstruction,
         .position = 1,
         .word = 0x0000'0000},
        {.name = "a send in direction 2",
         .instructions = {0x782A'02C2},
         .tile = 5,
         .host_pages = 2,
         .fault = RunFault::SendDirection,
         .position = 0,
         .word = 0x782A'02C2},
    };
    for (const FaultRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The page count decides the row that writes past host memory: its packet starts at
        // 0x1040, while one page ends at 0x1000.
        HostMemory host(row.host_pages);
        TileMemory tile;
        const auto items =
            run_program({.instructions = row.instructions, .packet_words = FAULT_PACKET_WORDS},
                        PACKET_AREA, row.tile, tile, host);
        // The error may be read only if the run was refused. A program that is wrongly accepted
        // ends the whole test here, so later rows do not run.
        ASSERT_FALSE(items);
        EXPECT_EQ(
            items.error(),
            (RunError{
                .fault = row.fault, .position = row.position, .word = row.word, .tile = row.tile}));
    }
}

// A packet may end exactly at host memory's end, and not one unit further, reading or writing.
// Host memory is one page; 256 bytes from host offset 0xF00 end at 0x1000, from 0xF40 at 0x1040.
// A long header's word1 is tile 5's low bit (bit 31), the host offset in 64-byte units from bit 4
// (0xF00 → 0x3C, 0xF40 → 0x3D) and 4 units of length.
TEST(RunProgram, PacketMayEndAtHostMemorysLastByte) {
    struct Row {
        std::string_view name;
        // The header's two words, sent from 0x50160; a write also sends its 64 data words.
        std::uint32_t word0;
        std::uint32_t word1;
        bool write;
        // Whether the run must succeed; if not, the expected error is OutsideHostMemory.
        bool fits;
    };

    const Row rows[] = {
        {.name = "a read that ends at the last byte",
         .word0 = 0xEC02'8220,
         .word1 = 0x8000'03C4,
         .write = false,
         .fits = true},
        {.name = "a read one unit further",
         .word0 = 0xEC02'8220,
         .word1 = 0x8000'03D4,
         .write = false,
         .fits = false},
        {.name = "a write that ends at the last byte",
         .word0 = 0xA002'8000,
         .word1 = 0x8000'03C4,
         .write = true,
         .fits = true},
        {.name = "a write one unit further",
         .word0 = 0xA002'8000,
         .word1 = 0x8000'03D4,
         .write = true,
         .fits = false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HostMemory host = patterned_host(1);
        TileMemory tile;
        std::vector<std::byte> data(256);
        for (std::size_t index = 0; index < data.size(); ++index) {
            // The shift by 7 keeps the tile's data apart from the host's at every offset: the
            // pattern indexes of data[b] and host byte 0xF00 + b differ by 3833, which is no
            // multiple of 251. A transfer that moved nothing would therefore fail the comparison
            // in either direction.
            data[index] = pattern(index + 7);
        }
        tile.write(0x5'0400, data);
        std::vector<std::uint32_t> instructions = {0x782A'02C3};
        if (row.write) {
            instructions.push_back(0x7FEA'0803); // 64 words from 0x50400
        }
        const auto items =
            run_program({.instructions = instructions, .packet_words = {row.word0, row.word1}},
                        PACKET_AREA, 5, tile, host);
        if (!row.fits) {
            ASSERT_FALSE(items);
            // The error points at the header, position 0, even for a write whose 64 data words
            // follow it from position 2.
            EXPECT_EQ(items.error(), (RunError{.fault = RunFault::OutsideHostMemory,
                                               .position = 0,
                                               .word = row.word0,
                                               .tile = 5}));
            continue;
        }
        ASSERT_TRUE(items) << items.error();
        for (std::size_t byte = 0; byte < 256; ++byte) {
            if (row.write) {
                ASSERT_EQ(host.bytes()[0xF00 + byte], data[byte]) << byte;
            } else {
                ASSERT_EQ(tile.at(0x5'0400 + byte), pattern(0xF00 + byte)) << byte;
            }
        }
    }
}

TEST(RunProgram, ReadPastHostMemoryIsRefused) {
    const TileToHostProgram program{.instructions = {0x782A'02C3},
                                    .packet_words = {0xEC02'8220, 0x8000'0414}};
    // One page ends at 0x1000 and the read starts at 0x1040, so the packet lies wholly outside,
    // unlike the one above that only runs over the end.
    HostMemory host(1);
    TileMemory tile;
    const auto items = run_program(program, PACKET_AREA, 5, tile, host);
    ASSERT_FALSE(items);
    EXPECT_EQ(items.error().fault, RunFault::OutsideHostMemory);
    EXPECT_EQ(tile.at(0x5'0400), std::byte{0});
}

TEST(TileMemory, WritesAndReadsAcrossPagesAndReadsZeroWhereNothingWrote) {
    TileMemory tile;
    const std::vector<std::byte> bytes = {std::byte{1}, std::byte{2}, std::byte{3}};
    tile.write(0x1FFF, bytes);
    // Three bytes from 0x1FFF end at 0x2001 and so touch the pages on both sides of 0x2000.
    EXPECT_EQ(tile.page_count(), 2);
    std::vector<std::byte> read(5);
    tile.read(0x1FFE, read);
    EXPECT_EQ(read, (std::vector<std::byte>{std::byte{0}, std::byte{1}, std::byte{2}, std::byte{3},
                                            std::byte{0}}));
    EXPECT_EQ(tile.at(0x9'0000), std::byte{0});
}

} // namespace
} // namespace morv_model
