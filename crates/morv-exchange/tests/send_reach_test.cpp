// SPDX-License-Identifier: Apache-2.0
// A send names a word address of 18 bits, so its first byte must lie below 0x100000. The last
// word pair a tile-to-host program can still send from starts at 0xFFFF8: a source program's
// closing pair may lie there, and so may a complete program's xreq pair, which follows its
// closing pair. Each walked at every chunk count from a packet address one pair below the last
// that assembles to one pair past it, through every form of the assemblers; and the data's edge.

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/error.hpp>
#include <morv/exchange/tile_programs.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace morv_exchange {
namespace {

constexpr std::uint64_t REACH = 0x10'0000;
constexpr std::uint32_t DUMMY = 0x5'0020;
constexpr std::uint16_t TILE = 5;

struct Transfer {
    std::uint32_t tile_address;
    std::uint32_t host_offset;
    std::uint32_t bytes;
    std::uint32_t packet_address;
};

// The refusal of the source program (source) or the complete one, as every form of its assembler
// gives it: the plain assembler, the one-run form yielding the program or only the verdict, and
// the diagnosis alone, which must all agree. A program that assembles keeps its packet words
// below the reach.
std::optional<Diagnosis> reach_refusal(bool source, const Transfer& t) {
    const auto program =
        source ? assemble_tile_to_host_source_program_diagnosed(
            TILE, t.tile_address, t.host_offset, t.bytes, t.packet_address, DUMMY, Yield::Program)
               : assemble_tile_to_host_program_diagnosed(TILE, t.tile_address, t.host_offset,
                                                         t.bytes, t.packet_address, DUMMY,
                                                         Yield::Program);
    const auto verdict =
        source
            ? assemble_tile_to_host_source_program_diagnosed(TILE, t.tile_address, t.host_offset,
                                                             t.bytes, t.packet_address, DUMMY,
                                                             Yield::VerdictOnly)
            : assemble_tile_to_host_program_diagnosed(TILE, t.tile_address, t.host_offset, t.bytes,
                                                      t.packet_address, DUMMY, Yield::VerdictOnly);
    const auto plain = source ? assemble_tile_to_host_source_program(
                           TILE, t.tile_address, t.host_offset, t.bytes, t.packet_address, DUMMY)
                              : assemble_tile_to_host_program(TILE, t.tile_address, t.host_offset,
                                                              t.bytes, t.packet_address, DUMMY);
    const std::optional<Diagnosis> alone =
        source ? diagnose_tile_to_host_source_program(TILE, t.tile_address, t.host_offset, t.bytes,
                                                      t.packet_address, DUMMY)
               : diagnose_tile_to_host_program(TILE, t.tile_address, t.host_offset, t.bytes,
                                               t.packet_address, DUMMY);
    const std::optional<Diagnosis> found =
        program ? std::nullopt : std::optional<Diagnosis>(program.error());
    EXPECT_EQ(verdict ? std::nullopt : std::optional<Diagnosis>(verdict.error()), found);
    EXPECT_EQ(alone, found);
    EXPECT_EQ(plain.has_value(), !found);
    if (!plain && found) {
        EXPECT_EQ(plain.error(), found->error);
    }
    if (program) {
        EXPECT_EQ(plain->packet_words, program->packet_words);
        EXPECT_LE(t.packet_address + (4 * std::uint64_t{program->packet_words.size()}), REACH);
    }
    return found;
}

void expect_reach(const std::optional<Diagnosis>& found, ProgramItem item, std::uint64_t value,
                  std::optional<std::size_t> chunk = std::nullopt) {
    if (!found || !found->send) {
        ADD_FAILURE() << "no send refused: " << (found ? "another rule" : "it assembles");
        return;
    }
    const DiagnosedSend& send = *found->send;
    EXPECT_EQ(found->rule, DiagnosisRule::SendReach);
    EXPECT_EQ(found->error, ExchangeError::schedule("send instruction operand"));
    EXPECT_EQ(found->value, value);
    EXPECT_EQ(found->limit, REACH);
    EXPECT_EQ(send.item, item);
    if (chunk) {
        EXPECT_EQ(send.chunk, *chunk);
    }
}

TEST(SendReach, TheLastPairASendReachesAssemblesAndOneFurtherIsRefused) {
    // From a host offset on the 256-byte grid every chunk but the last carries 256 bytes, the
    // chunk count is bytes / 256 rounded up: the headers take pairs at P, P + 8, ..., then the
    // closing pair at P + 8n, then (complete programs) the xreq pair at P + 8(n + 1).
    constexpr std::uint64_t LAST_PAIR = REACH - 8;
    for (const std::uint32_t chunks : {1U, 2U, 3U, 16U, 17U, 64U}) {
        for (const bool source : {true, false}) {
            const std::uint64_t pairs_before_last = source ? chunks : chunks + 1;
            const auto last_packet_address =
                static_cast<std::uint32_t>(LAST_PAIR - (8 * pairs_before_last));
            SCOPED_TRACE((source ? "source program, " : "complete program, ")
                         + std::to_string(chunks) + " chunks");
            const auto at = [&](std::uint32_t packet_address) {
                return Transfer{.tile_address = 0x6'0000,
                                .host_offset = 0x1000,
                                .bytes = 256 * chunks,
                                .packet_address = packet_address};
            };
            EXPECT_EQ(reach_refusal(source, at(last_packet_address - 8)), std::nullopt);
            EXPECT_EQ(reach_refusal(source, at(last_packet_address)), std::nullopt);
            expect_reach(reach_refusal(source, at(last_packet_address + 8)),
                         source ? ProgramItem::ClosingPacket : ProgramItem::XreqPair, REACH);
            // Two pairs further, a source program's last header lands at the reach and is named
            // first; a complete program still stops at its xreq pair, one pair past the reach.
            if (source) {
                expect_reach(reach_refusal(source, at(last_packet_address + 16)),
                             ProgramItem::ChunkHeader, REACH, chunks - 1);
            } else {
                expect_reach(reach_refusal(source, at(last_packet_address + 16)),
                             ProgramItem::XreqPair, REACH + 8);
            }
        }
    }
}

TEST(SendReach, DataSendsReachTheLastWord) {
    struct Row {
        std::string_view name;
        Transfer transfer;
        std::optional<std::size_t> refused_chunk;
        std::uint64_t value;
    };

    constexpr std::uint32_t P = 0x5'0160;
    constexpr Row rows[] = {
        {.name = "one word, the last a send names",
         .transfer =
             {.tile_address = 0xF'FFFC, .host_offset = 0x1000, .bytes = 4, .packet_address = P},
         .refused_chunk = std::nullopt,
         .value = 0},
        {.name = "one word past it",
         .transfer =
             {.tile_address = 0x10'0000, .host_offset = 0x1000, .bytes = 4, .packet_address = P},
         .refused_chunk = 0,
         .value = REACH},
        {.name = "a chunk that ends at the reach",
         .transfer =
             {.tile_address = 0xF'FF00, .host_offset = 0x1000, .bytes = 256, .packet_address = P},
         .refused_chunk = std::nullopt,
         .value = 0},
        {.name = "a second chunk of one word, at the reach",
         .transfer =
             {.tile_address = 0xF'FF00, .host_offset = 0x1000, .bytes = 260, .packet_address = P},
         .refused_chunk = 1,
         .value = REACH},
    };
    for (const Row& row : rows) {
        for (const bool source : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (source ? ", source" : ", complete"));
            const std::optional<Diagnosis> found = reach_refusal(source, row.transfer);
            if (!row.refused_chunk) {
                EXPECT_EQ(found, std::nullopt);
            } else {
                expect_reach(found, ProgramItem::ChunkData, row.value, row.refused_chunk);
            }
        }
    }
}

} // namespace
} // namespace morv_exchange
