// SPDX-License-Identifier: Apache-2.0
#include "exchange_checks.hpp"

#include <morv/exchange/disassembly.hpp>
#include <morv/exchange/tile_programs.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace morv_exchange {
namespace {

// Checks the listing and the send targets that disassemble() gives for tile programs. The programs
// come from the assemblers or are written out as instruction and packet words, and each is
// disassembled with the tile address its packet words start at. Some tests stream the result
// through disassembly_text and compare the whole listing, others compare SendTarget values. What a
// send moves depends on the sends before it as well as on its address, so several programs reuse
// one address in different places. The last test feeds the same sends in program order to
// SendTargets and expects equal answers.
std::string disassembly_text(const Disassembly& disassembly) {
    std::ostringstream text;
    text << disassembly;
    // Calling str() on an rvalue stream lets it give up its buffer instead of copying it. The
    // stream is not used afterwards.
    return std::move(text).str();
}

// The self-test's output transfer: 4096 bytes of tile 0 from tile address 0x53000 to host offset
// 64, in 17 packets (15 of 256 bytes and one of 192 up to the page end, one of 64 after it).
TEST(Disassembly, ShowsTheSelfTestOutputProgram) {
    // The last two arguments are where the packet words start and the tile address that the
    // closing packet names. The 17 headers take 17 * 8 = 0x88 bytes from 0x50160, which puts the
    // closing packet at 0x501E8 and the xreq pair at 0x501F0.
    const auto program = assemble_tile_to_host_program(0, 0x5'3000, 64, 4096, 0x5'0160, 0x5'0020);
    // The program is dereferenced below, so a refusal has to end the test here. The streamed
    // error() is evaluated only when the assertion fails, which is when there is an error to read.
    ASSERT_TRUE(program.has_value()) << program.error();
    // The address must be the one the program was assembled for, or the sends would not match
    // their packet words. As an example of a send, 0x7DEA7E03 holds 0x2F in its count field, so it
    // moves 48 words or 192 bytes. Its base word 0x14FC0 times 4 is tile address 0x53F00. Chunk
    // 15's word1, 0x3D3, agrees: 0x3D * 64 = 0xF40 and 3 * 64 = 192. Column spacing and the final
    // newline are part of the comparison.
    EXPECT_EQ(disassembly_text(disassemble(*program, 0x5'0160)), R"(instructions:
       0:  19800600  setzi_m              m8, 0x600
       4:  438080A0  put_special_from_m8  0xA0
       8:  4180000F  fixed                0x4180000F
       C:  782A03E3  send                 0x1, 0x3, 0x1407C   // 8 bytes at 0x501F0: xreq pair
      10:  41800007  fixed                0x41800007
      14:  43A00000  fixed                0x43A00000
      18:  40C00001  sans                 0x1
      1C:  41800001  fixed                0x41800001
      20:  19800600  setzi_m              m8, 0x600
      24:  438080A0  put_special_from_m8  0xA0
      28:  19800001  setzi_m              m8, 0x1
      2C:  438080A6  put_special_from_m8  0xA6
      30:  782A02C3  send                 0x1, 0x3, 0x14058   // 8 bytes at 0x50160: header of chunk 0
      34:  7FEA6003  send                 0x3F, 0x3, 0x14C00  // 256 bytes at 0x53000: data of chunk 0
      38:  782A02D3  send                 0x1, 0x3, 0x1405A   // 8 bytes at 0x50168: header of chunk 1
      3C:  7FEA6203  send                 0x3F, 0x3, 0x14C40  // 256 bytes at 0x53100: data of chunk 1
      40:  782A02E3  send                 0x1, 0x3, 0x1405C   // 8 bytes at 0x50170: header of chunk 2
      44:  7FEA6403  send                 0x3F, 0x3, 0x14C80  // 256 bytes at 0x53200: data of chunk 2
      48:  782A02F3  send                 0x1, 0x3, 0x1405E   // 8 bytes at 0x50178: header of chunk 3
      4C:  7FEA6603  send                 0x3F, 0x3, 0x14CC0  // 256 bytes at 0x53300: data of chunk 3
      50:  782A0303  send                 0x1, 0x3, 0x14060   // 8 bytes at 0x50180: header of chunk 4
      54:  7FEA6803  send                 0x3F, 0x3, 0x14D00  // 256 bytes at 0x53400: data of chunk 4
      58:  782A0313  send                 0x1, 0x3, 0x14062   // 8 bytes at 0x50188: header of chunk 5
      5C:  7FEA6A03  send                 0x3F, 0x3, 0x14D40  // 256 bytes at 0x53500: data of chunk 5
      60:  782A0323  send                 0x1, 0x3, 0x14064   // 8 bytes at 0x50190: header of chunk 6
      64:  7FEA6C03  send                 0x3F, 0x3, 0x14D80  // 256 bytes at 0x53600: data of chunk 6
      68:  782A0333  send                 0x1, 0x3, 0x14066   // 8 bytes at 0x50198: header of chunk 7
      6C:  7FEA6E03  send                 0x3F, 0x3, 0x14DC0  // 256 bytes at 0x53700: data of chunk 7
      70:  782A0343  send                 0x1, 0x3, 0x14068   // 8 bytes at 0x501A0: header of chunk 8
      74:  7FEA7003  send                 0x3F, 0x3, 0x14E00  // 256 bytes at 0x53800: data of chunk 8
      78:  782A0353  send                 0x1, 0x3, 0x1406A   // 8 bytes at 0x501A8: header of chunk 9
      7C:  7FEA7203  send                 0x3F, 0x3, 0x14E40  // 256 bytes at 0x53900: data of chunk 9
      80:  782A0363  send                 0x1, 0x3, 0x1406C   // 8 bytes at 0x501B0: header of chunk 10
      84:  7FEA7403  send                 0x3F, 0x3, 0x14E80  // 256 bytes at 0x53A00: data of chunk 10
      88:  782A0373  send                 0x1, 0x3, 0x1406E   // 8 bytes at 0x501B8: header of chunk 11
      8C:  7FEA7603  send                 0x3F, 0x3, 0x14EC0  // 256 bytes at 0x53B00: data of chunk 11
      90:  782A0383  send                 0x1, 0x3, 0x14070   // 8 bytes at 0x501C0: header of chunk 12
      94:  7FEA7803  send                 0x3F, 0x3, 0x14F00  // 256 bytes at 0x53C00: data of chunk 12
      98:  782A0393  send                 0x1, 0x3, 0x14072   // 8 bytes at 0x501C8: header of chunk 13
      9C:  7FEA7A03  send                 0x3F, 0x3, 0x14F40  // 256 bytes at 0x53D00: data of chunk 13
      A0:  782A03A3  send                 0x1, 0x3, 0x14074   // 8 bytes at 0x501D0: header of chunk 14
      A4:  7FEA7C03  send                 0x3F, 0x3, 0x14F80  // 256 bytes at 0x53E00: data of chunk 14
      A8:  782A03B3  send                 0x1, 0x3, 0x14076   // 8 bytes at 0x501D8: header of chunk 15
      AC:  7DEA7E03  send                 0x2F, 0x3, 0x14FC0  // 192 bytes at 0x53F00: data of chunk 15
      B0:  782A03C3  send                 0x1, 0x3, 0x14078   // 8 bytes at 0x501E0: header of chunk 16
      B4:  79EA7F83  send                 0xF, 0x3, 0x14FF0   // 64 bytes at 0x53FC0: data of chunk 16
      B8:  40A00001  delay                0x1
      BC:  782A03D3  send                 0x1, 0x3, 0x1407A   // 8 bytes at 0x501E8: closing packet
      C0:  41800000  fixed                0x41800000
      C4:  41800007  fixed                0x41800007
      C8:  19800640  setzi_m              m8, 0x640
      CC:  438080A0  put_special_from_m8  0xA0
      D0:  43A00000  fixed                0x43A00000

packet words at 0x50160:
   50160:  A0000000  header of chunk 0, word0: tile-to-host write, long, tile 0
   50164:  00000014  header of chunk 0, word1: host offset 0x40, 256 bytes
   50168:  A0000000  header of chunk 1, word0: tile-to-host write, long, tile 0
   5016C:  00000054  header of chunk 1, word1: host offset 0x140, 256 bytes
   50170:  A0000000  header of chunk 2, word0: tile-to-host write, long, tile 0
   50174:  00000094  header of chunk 2, word1: host offset 0x240, 256 bytes
   50178:  A0000000  header of chunk 3, word0: tile-to-host write, long, tile 0
   5017C:  000000D4  header of chunk 3, word1: host offset 0x340, 256 bytes
   50180:  A0000000  header of chunk 4, word0: tile-to-host write, long, tile 0
   50184:  00000114  header of chunk 4, word1: host offset 0x440, 256 bytes
   50188:  A0000000  header of chunk 5, word0: tile-to-host write, long, tile 0
   5018C:  00000154  header of chunk 5, word1: host offset 0x540, 256 bytes
   50190:  A0000000  header of chunk 6, word0: tile-to-host write, long, tile 0
   50194:  00000194  header of chunk 6, word1: host offset 0x640, 256 bytes
   50198:  A0000000  header of chunk 7, word0: tile-to-host write, long, tile 0
   5019C:  000001D4  header of chunk 7, word1: host offset 0x740, 256 bytes
   501A0:  A0000000  header of chunk 8, word0: tile-to-host write, long, tile 0
   501A4:  00000214  header of chunk 8, word1: host offset 0x840, 256 bytes
   501A8:  A0000000  header of chunk 9, word0: tile-to-host write, long, tile 0
   501AC:  00000254  header of chunk 9, word1: host offset 0x940, 256 bytes
   501B0:  A0000000  header of chunk 10, word0: tile-to-host write, long, tile 0
   501B4:  00000294  header of chunk 10, word1: host offset 0xA40, 256 bytes
   501B8:  A0000000  header of chunk 11, word0: tile-to-host write, long, tile 0
   501BC:  000002D4  header of chunk 11, word1: host offset 0xB40, 256 bytes
   501C0:  A0000000  header of chunk 12, word0: tile-to-host write, long, tile 0
   501C4:  00000314  header of chunk 12, word1: host offset 0xC40, 256 bytes
   501C8:  A0000000  header of chunk 13, word0: tile-to-host write, long, tile 0
   501CC:  00000354  header of chunk 13, word1: host offset 0xD40, 256 bytes
   501D0:  A0000000  header of chunk 14, word0: tile-to-host write, long, tile 0
   501D4:  00000394  header of chunk 14, word1: host offset 0xE40, 256 bytes
   501D8:  A0000000  header of chunk 15, word0: tile-to-host write, long, tile 0
   501DC:  000003D3  header of chunk 15, word1: host offset 0xF40, 192 bytes
   501E0:  A0000000  header of chunk 16, word0: tile-to-host write, long, tile 0
   501E4:  00000401  header of chunk 16, word1: host offset 0x1000, 64 bytes
   501E8:  CC000201  closing packet, word0: zero-byte read, short, tile 0 or 2048, tile address 0x50020
   501EC:  00000000  closing packet, word1: host offset 0x0, 0 bytes
   501F0:  00000002  xreq pair, word0
   501F4:  00000000  xreq pair, word1
)");
}

// A command read sends its request pair and its read header first, and only then, after the delay,
// the word that the read header asked for. The listing has to tie that last send back to the
// header, because 0x50000 lies outside the packet area.
TEST(Disassembly, ShowsACommandRead) {
    // The arguments are the packet word address, the tile address that receives the word, and the
    // host offset it is read from.
    const auto program = assemble_host_command_read_program(0x5'0160, 0x5'0000, 0x2000);
    ASSERT_TRUE(program.has_value()) << program.error();
    // The read header's word1 is 0x8001. In a short packet that is 0x800 units of 4 bytes, so host
    // offset 0x2000, and a length of 1 unit, so 4 bytes. The zero words at 0x50168 appear in the
    // packet area although no send moves them.
    EXPECT_EQ(disassembly_text(disassemble(*program, 0x5'0160)), R"(instructions:
       0:  19800600  setzi_m              m8, 0x600
       4:  438080A0  put_special_from_m8  0xA0
       8:  4180000F  fixed                0x4180000F
       C:  19800001  setzi_m              m8, 0x1
      10:  438080A6  put_special_from_m8  0xA6
      14:  782A02C3  send                 0x1, 0x3, 0x14058   // 8 bytes at 0x50160: request pair
      18:  782A02E3  send                 0x1, 0x3, 0x1405C   // 8 bytes at 0x50170: read header
      1C:  41800000  fixed                0x41800000
      20:  19800640  setzi_m              m8, 0x640
      24:  438080A0  put_special_from_m8  0xA0
      28:  41800003  fixed                0x41800003
      2C:  40A00048  delay                0x48
      30:  780A0003  send                 0x0, 0x3, 0x14000   // 4 bytes at 0x50000: data of the read header
      34:  43A00000  fixed                0x43A00000

packet words at 0x50160:
   50160:  00000001  request pair, word0
   50164:  00000000  request pair, word1
   50168:  00000000  zero words, word0
   5016C:  00000000  zero words, word1
   50170:  CC000200  read header, word0: host-to-tile read, short, tile 0 or 2048, tile address 0x50000
   50174:  00008001  read header, word1: host offset 0x2000, 4 bytes
)");
}

// A send that moves part of a pair shows the packet words it moves; one that runs past the area's
// end, or lies outside it, moves unknown words; a chunk header's send is followed by as many bytes
// of its data as it announces, and no more; a last word without a partner is a packet word.
TEST(Disassembly, NamesWhatEachSendMovesInAnyProgram) {
    // The five packet words cover 0x50160 up to, but not including, 0x50174. The first pair
    // decodes as a header for 16 bytes: word1 0x80004104 holds 0x410 * 4 = 0x1040 as host offset
    // and 4 * 4 = 16 as length. The second pair is no header, and the fifth word stands alone.
    const TileToHostProgram program{
        .instructions = {0x782A'02CB, 0x782A'02E3, 0x782A'02C3, 0x786A'6003, 0x0000'0000,
                         0x780A'6003},
        .packet_words = {0x8002'8000, 0x8000'4104, 0x1234'5678, 0x0000'0000, 0x0000'0007}};
    const Disassembly disassembly = disassemble(program, 0x5'0160);
    // The first send starts at 0x50164, so it takes the header's second word and the word after
    // the header. That is not a whole header, and it announces no data. The send at 0xC uses up
    // the 16 bytes announced at 0x8, which leaves nothing for the send at 0x14, although it reads
    // from the same address 0x53000.
    EXPECT_EQ(disassembly_text(disassembly), R"(instructions:
       0:  782A02CB  send                 0x1, 0x3, 0x14059   // 8 bytes at 0x50164: packet words
       4:  782A02E3  send                 0x1, 0x3, 0x1405C   // 8 bytes at 0x50170: unknown words
       8:  782A02C3  send                 0x1, 0x3, 0x14058   // 8 bytes at 0x50160: header of chunk 0
       C:  786A6003  send                 0x3, 0x3, 0x14C00   // 16 bytes at 0x53000: data of chunk 0
      10:  00000000  unknown              0x00000000
      14:  780A6003  send                 0x0, 0x3, 0x14C00   // 4 bytes at 0x53000: unknown words

packet words at 0x50160:
   50160:  80028000  header of chunk 0, word0: tile-to-host write, short, tile 5
   50164:  80004104  header of chunk 0, word1: host offset 0x1040, 16 bytes
   50168:  12345678  packet word
   5016C:  00000000  packet word
   50170:  00000007  packet word
)");

    // The checks below index up to instruction 4, so the count has to be right before they run.
    // The word that is no known instruction still takes a slot, which keeps the indexes equal to
    // the word positions.
    ASSERT_EQ(disassembly.instructions.size(), 6U);
    EXPECT_EQ(
        disassembly.instructions[3].target,
        (SendTarget{.address = 0x5'3000, .bytes = 16, .item = ProgramItem::ChunkData, .entry = 0}));
    // The send starts on the area's last word, but its 8 bytes end at 0x50178, past the area's end
    // at 0x50174. A partial overlap is not enough to name an item, so there is no entry either.
    EXPECT_EQ(
        disassembly.instructions[1].target,
        (SendTarget{
            .address = 0x5'0170, .bytes = 8, .item = ProgramItem::Unknown, .entry = std::nullopt}));
    // Only sends have a target. An undecodable word has none at all, which differs from a send
    // whose target is Unknown.
    EXPECT_FALSE(disassembly.instructions[4].target.has_value());
    EXPECT_TRUE(std::holds_alternative<UnknownInstruction>(disassembly.instructions[4].decoded));
    // Five words make three entries: the header pair, the undecoded pair and the single word left
    // over. The size is asserted first because entry 2 is read next.
    ASSERT_EQ(disassembly.packet_area.size(), 3U);
    EXPECT_EQ(disassembly.packet_area[2].words, 1U);
    EXPECT_EQ(disassembly.packet_area[2].item, ProgramItem::PacketWords);
}

// A chunk's data is the sends after its header that fit in the bytes it announced; the first send
// that does not fit ends the data, so no later send is labelled as that chunk's. The header of
// chunk 0 announces 16 bytes (tile 5, host offset 0x1040).
TEST(Disassembly, ChunkDataEndsAtTheFirstSendThatRunsPastIt) {
    // The two halves start with the same header and the same first 8 bytes, then part ways. The
    // first half goes on with 16 bytes at 0x53008, of which only 8 were announced. The second goes
    // on with exactly the 8 that are left. Sending the header again starts a new count of 16
    // bytes, whatever happened to the first one.
    const TileToHostProgram program{.instructions = {0x782A'02C3, 0x782A'6003, 0x786A'6013,
                                                     0x780A'6033, 0x782A'02C3, 0x782A'6003,
                                                     0x782A'6013, 0x780A'6023},
                                    .packet_words = {0x8002'8000, 0x8000'4104}};
    const Disassembly disassembly = disassemble(program, 0x5'0160);
    // The helpers fix entry to 0 because the packet area holds a single pair, so any header or
    // chunk data found must belong to it.
    const auto header = [](std::uint64_t address) {
        return SendTarget{
            .address = address, .bytes = 8, .item = ProgramItem::ChunkHeader, .entry = 0};
    };
    const auto data = [](std::uint64_t address, std::uint32_t bytes) {
        return SendTarget{
            .address = address, .bytes = bytes, .item = ProgramItem::ChunkData, .entry = 0};
    };
    // Outside the packet area, and no chunk's data: unknown words.
    const auto unknown = [](std::uint64_t address, std::uint32_t bytes) {
        return SendTarget{.address = address,
                          .bytes = bytes,
                          .item = ProgramItem::Unknown,
                          .entry = std::nullopt};
    };
    const std::vector<SendTarget> expected = {
        header(0x5'0160),      // 16 bytes announced
        data(0x5'3000, 8),     // 8 of them
        unknown(0x5'3008, 16), // 16 bytes where 8 are left: runs past the chunk's data
        unknown(0x5'3018, 4),  // would fit in the 8 left, but the data has ended
        header(0x5'0160),      // 16 bytes announced again
        data(0x5'3000, 8),     // 8 of them
        data(0x5'3008, 8),     // the last 8: ends exactly at the data's end
        unknown(0x5'3010, 4),  // nothing left
    };
    // Targets are collected as optionals, so an instruction that wrongly had no target would show
    // up as a mismatch in its own position instead of being skipped.
    std::vector<std::optional<SendTarget>> found;
    found.reserve(disassembly.instructions.size());
    for (const DisassembledInstruction& instruction : disassembly.instructions) {
        found.push_back(instruction.target);
    }
    // The expected targets are converted to optionals so that both vectors have one type.
    // Comparing whole vectors also catches a wrong number of instructions.
    EXPECT_EQ(found, std::vector<std::optional<SendTarget>>(expected.begin(), expected.end()));
}

// A chunk's data is known by the header sent before it even where it lies in the packet area,
// and a read's data by the read header sent before it.
TEST(Disassembly, ReadsSendsInProgramOrderWhereRangesOverlap) {
    // The source address equals the packet address, so the 8 data bytes are the header pair
    // itself. The program therefore has two identical sends in a row, and only their order tells
    // the header from the data.
    const auto write =
        assemble_tile_to_host_source_program(0, 0x5'0160, 0x1000, 8, 0x5'0160, 0x5'0020);
    ASSERT_TRUE(write.has_value()) << write.error();
    const Disassembly written = disassemble(*write, 0x5'0160);
    EXPECT_EQ(written.instructions[6].target,
              (SendTarget{
                  .address = 0x5'0160, .bytes = 8, .item = ProgramItem::ChunkHeader, .entry = 0}));
    // By address alone this send would be a ChunkHeader like the one before it. The header just
    // sent has 8 bytes outstanding, and that claim comes before the lookup in the packet area.
    EXPECT_EQ(
        written.instructions[7].target,
        (SendTarget{.address = 0x5'0160, .bytes = 8, .item = ProgramItem::ChunkData, .entry = 0}));

    // Here the read delivers its word to 0x50000, on top of the request pair at the start of the
    // packet area. The instruction positions are those of the command read listing above: word 5
    // is at 0x14 and word 12 at 0x30.
    const auto read = assemble_host_command_read_program(0x5'0000, 0x5'0000, 0x2000);
    ASSERT_TRUE(read.has_value()) << read.error();
    const Disassembly delivered = disassemble(*read, 0x5'0000);
    EXPECT_EQ(delivered.instructions[5].target,
              (SendTarget{
                  .address = 0x5'0000, .bytes = 8, .item = ProgramItem::RequestPair, .entry = 0}));
    // Entry 2 is the read header, which follows the request pair (0) and the zero words (1). The
    // data is tied to the header that asked for it and not to the request pair whose address it
    // shares.
    EXPECT_EQ(
        delivered.instructions[12].target,
        (SendTarget{.address = 0x5'0000, .bytes = 4, .item = ProgramItem::ReadData, .entry = 2}));
}

// Taken one send at a time, the targets are those the whole disassembly gives, for a program that
// ends a chunk's data early, one that sends a chunk header and its data from one pair, and one that
// sends on what its read delivered.
TEST(SendTargets, GiveTheDisassemblysTargetsOneSendAtATime) {
    const auto write =
        assemble_tile_to_host_source_program(0, 0x5'0160, 0x1000, 8, 0x5'0160, 0x5'0020);
    const auto read = assemble_host_command_read_program(0x5'0000, 0x5'0000, 0x2000);
    ASSERT_TRUE(write.has_value()) << write.error();
    ASSERT_TRUE(read.has_value()) << read.error();
    // After its header, this program sends 8 of the 16 announced bytes and then 16 more, which
    // ends the data early. It also has a word that is no send, and a last send at 0x50170, beyond
    // the three packet words that end at 0x5016C.
    const TileToHostProgram chunked{.instructions = {0x782A'02C3, 0x782A'6003, 0x786A'6013,
                                                     0x780A'6033, 0x0000'0000, 0x782A'02E3},
                                    .packet_words = {0x8002'8000, 0x8000'4104, 0x0000'0007}};
    const std::vector<std::pair<TileToHostProgram, std::uint32_t>> programs = {
        {chunked, 0x5'0160}, {*write, 0x5'0160}, {*read, 0x5'0000}};
    for (const auto& [program, packet_address] : programs) {
        const Disassembly disassembly = disassemble(program, packet_address);
        // SendTargets carries state from one send to the next, such as the bytes a header still
        // has outstanding. Each program therefore needs a fresh object, or leftovers from the
        // previous program would change its first targets.
        SendTargets targets(program.packet_words, packet_address);
        // The packet area depends only on the packet words and their address, so it can be
        // compared before any send is taken. It is copied into a vector to match the type of the
        // disassembly's own area.
        EXPECT_EQ(std::vector<PacketAreaEntry>(targets.packet_area().begin(),
                                               targets.packet_area().end()),
                  disassembly.packet_area);
        for (const DisassembledInstruction& instruction : disassembly.instructions) {
            // Only sends are passed on, in program order and once each. Skipping one or calling
            // next() twice for it would shift what the later sends are taken for.
            if (const auto* send = std::get_if<SendInstruction>(&instruction.decoded)) {
                EXPECT_EQ(std::optional<SendTarget>(targets.next(*send)), instruction.target)
                    << "packet address " << packet_address << ", word " << instruction.word;
            }
        }
    }
}

} // namespace
} // namespace morv_exchange
