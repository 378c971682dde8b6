// SPDX-License-Identifier: Apache-2.0
#include "print_results.hpp"
#include "test_graphs.hpp"

#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/error.hpp>
#include <morv/exchange/tile_programs.hpp>
#include <morv/exchange/transfer_plan.hpp>
#include <morv/runtime/error.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <ios>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morv_exchange {

// A program in a failed check: its words in hexadecimal.
void PrintTo(const TileToHostProgram& program, std::ostream* out) {
    // std::hex stays set on a stream until something changes it, so the lambda goes back to
    // std::dec after each list; otherwise numbers that gtest prints later on the same stream would
    // come out in hexadecimal. The 0x is written by hand because std::hex alone adds no prefix. An
    // empty list prints as { }.
    const auto words = [out](const std::vector<std::uint32_t>& list) {
        *out << std::hex << '{';
        for (const std::uint32_t word : list) {
            *out << " 0x" << word;
        }
        *out << " }" << std::dec;
    };
    *out << "instructions ";
    // gtest finds PrintTo by argument-dependent lookup, which is why the function sits in the
    // namespace of TileToHostProgram and not in that of the tests.
    words(program.instructions);
    *out << ", packet_words ";
    words(program.packet_words);
}

} // namespace morv_exchange

namespace morv_runtime {
namespace {

using morv_exchange::ExchangeError;
using morv_exchange::TileToHostProgram;
using ExchangeProgram = std::expected<TileToHostProgram, ExchangeError>;

// Addresses that differ from the ones host_packet_size measures with, so that a program shows
// which argument went where.
constexpr std::uint32_t PACKET_ADDRESS = 0x5'0180;
constexpr std::uint32_t COMMAND_ADDRESS = 0x5'3FE0;
constexpr std::uint32_t ZERO_READ_ADDRESS = 0x5'0040;

// The runtime's own refusal, as opposed to an exchange error that it passes on. The tests compare
// it whole with what the runtime returns.
constexpr Error ROLE_MISMATCH = Error::fixed("host program role does not match transfer direction");

// Fixes the physical tile at 5. The checks below that call a planner directly repeat that 5 by
// hand, so a change here has to be made there too.
constexpr HostTransfer transfer(HostDirection direction, std::uint32_t tile_address,
                                std::uint32_t host_offset, std::uint32_t bytes) {
    return {.direction = direction,
            .physical_tile = 5,
            .tile_address = tile_address,
            .host_offset = host_offset,
            .bytes = bytes};
}

// A command read whose own tile address and byte count must play no part.
constexpr HostTransfer COMMAND_READ = transfer(HostDirection::CommandRead, 0x5'0400, 0x2000, 8);
// Ends at host offset 0x1140, short of the next page boundary at 0x2000, so one host read carries
// it.
constexpr HostTransfer TO_TILE = transfer(HostDirection::ToTile, 0x5'0400, 0x1040, 256);
// Two tile-to-host packets: 256 bytes, then 64.
constexpr HostTransfer TO_HOST = transfer(HostDirection::ToHost, 0x5'0400, 0x1040, 320);

// The exchange layer's program for each cell of the direction and role table, called directly.

ExchangeProgram command_read_program(const HostTransfer& t, std::uint32_t packet_address) {
    // Takes only the host offset from the transfer; the word lands at COMMAND_ADDRESS.
    // COMMAND_READ carries tile address 0x5'0400 and 8 bytes, so a runtime that passed those on
    // would not be making this call.
    return morv_exchange::assemble_host_command_read_program(packet_address, COMMAND_ADDRESS,
                                                             t.host_offset);
}

// Neither COMMAND_ADDRESS nor ZERO_READ_ADDRESS appears here: a to-tile program depends on the
// transfer and the packet address alone.
ExchangeProgram to_tile_program(const HostTransfer& t, std::uint32_t packet_address) {
    return morv_exchange::assemble_host_to_tile_program(t.physical_tile, t.tile_address,
                                                        t.host_offset, t.bytes, packet_address);
}

// Takes the same arguments as source_program, so the rows for these two roles differ only in which
// assembler must have been chosen.
ExchangeProgram complete_program(const HostTransfer& t, std::uint32_t packet_address) {
    return morv_exchange::assemble_tile_to_host_program(
        t.physical_tile, t.tile_address, t.host_offset, t.bytes, packet_address, ZERO_READ_ADDRESS);
}

// The coordinator program of TO_HOST: one header for each of its two packets.
ExchangeProgram two_header_coordinator_program(const HostTransfer& /*t*/,
                                               std::uint32_t packet_address) {
    // The coordinator assembler gets a packet count and no transfer. The 2 is the count for
    // TO_HOST, 320 bytes being 256 + 64, so a row with a transfer of another packet count needs
    // its own function.
    return morv_exchange::assemble_tile_to_host_coordinator_program(packet_address, 2);
}

// What the exchange layer answers for a transfer that it cannot cut into packets.
ExchangeProgram unplannable(const HostTransfer& /*t*/, std::uint32_t /*packet_address*/) {
    // Written out as a constant because there is no single exchange call to compare with: the
    // coordinator assembler takes a finished count, so a transfer that cannot be planned fails
    // before that assembler has anything to work on.
    return std::unexpected(ExchangeError::host_packet());
}

// The source role still needs the packet address and the zero read address, though the
// coordinator's program is assembled separately.
ExchangeProgram source_program(const HostTransfer& t, std::uint32_t packet_address) {
    return morv_exchange::assemble_tile_to_host_source_program(
        t.physical_tile, t.tile_address, t.host_offset, t.bytes, packet_address, ZERO_READ_ADDRESS);
}

// A row has three forms: direct null expects the role mismatch, direct set expects that call's
// program, and direct set with fails expects that call's error. The fails flag is not read when
// direct is null.
struct AssembleRow {
    std::string_view name;
    HostTransfer transfer;
    HostProgramRole role;
    std::uint32_t packet_address = PACKET_ADDRESS;
    // The exchange layer call whose program, or error, must come back; none when the role does
    // not fit the direction.
    ExchangeProgram (*direct)(const HostTransfer&, std::uint32_t) = nullptr;
    // Whether that call fails.
    bool fails = false;
};

// The first nine rows are the full table of three directions by three roles: five cells have an
// assembler and four are mismatches. The last group fails each of those five cells once. In its
// xreq row, the complete program for two packets takes 32 bytes of packet words, so from 0xF'FFE8
// its last 8 bytes begin at 0xF'FFE8 + 24 = 0x10'0000.
constexpr AssembleRow assemble_rows[] = {
    {.name = "command read, complete: lands the word at command_address",
     .transfer = COMMAND_READ,
     .role = HostProgramRole::Complete,
     .direct = command_read_program},
    {.name = "command read, coordinator",
     .transfer = COMMAND_READ,
     .role = HostProgramRole::Coordinator},
    {.name = "command read, source", .transfer = COMMAND_READ, .role = HostProgramRole::Source},
    {.name = "to tile, complete",
     .transfer = TO_TILE,
     .role = HostProgramRole::Complete,
     .direct = to_tile_program},
    {.name = "to tile, coordinator", .transfer = TO_TILE, .role = HostProgramRole::Coordinator},
    {.name = "to tile, source", .transfer = TO_TILE, .role = HostProgramRole::Source},
    {.name = "to host, complete",
     .transfer = TO_HOST,
     .role = HostProgramRole::Complete,
     .direct = complete_program},
    {.name = "to host, coordinator: one header per planned packet",
     .transfer = TO_HOST,
     .role = HostProgramRole::Coordinator,
     .direct = two_header_coordinator_program},
    {.name = "to host, source",
     .transfer = TO_HOST,
     .role = HostProgramRole::Source,
     .direct = source_program},

    // The mismatch comes before anything is planned or assembled.
    {.name = "command read that cannot be assembled, source",
     .transfer = transfer(HostDirection::CommandRead, 0x5'0400, 0x2002, 4),
     .role = HostProgramRole::Source,
     .packet_address = 0x5'0184},
    {.name = "to tile of no bytes, coordinator",
     .transfer = transfer(HostDirection::ToTile, 0x5'0400, 0x1040, 0),
     .role = HostProgramRole::Coordinator},
    {.name = "a byte that names no direction",
     .transfer = transfer(static_cast<HostDirection>(3), 0x5'0400, 0x1040, 256),
     .role = HostProgramRole::Complete},
    {.name = "to host, a byte that names no role",
     .transfer = TO_HOST,
     .role = static_cast<HostProgramRole>(3)},

    // The exchange layer's errors come back unchanged.
    {.name = "command read from an unencodable host offset",
     .transfer = transfer(HostDirection::CommandRead, 0x5'0000, 0x2000'0000, 4),
     .role = HostProgramRole::Complete,
     .direct = command_read_program,
     .fails = true},
    {.name = "to tile across a host page: two packets",
     .transfer = transfer(HostDirection::ToTile, 0x5'0400, 0xFC0, 128),
     .role = HostProgramRole::Complete,
     .direct = to_tile_program,
     .fails = true},
    {.name = "to host, complete, xreq pair at 0x100000",
     .transfer = TO_HOST,
     .role = HostProgramRole::Complete,
     .packet_address = 0xF'FFE8,
     .direct = complete_program,
     .fails = true},
    {.name = "to host, coordinator, plan fails",
     .transfer = transfer(HostDirection::ToHost, 0x5'0400, 0x1040, 6),
     .role = HostProgramRole::Coordinator,
     .direct = unplannable,
     .fails = true},
    {.name = "to host, source, data send past the tile memory",
     .transfer = transfer(HostDirection::ToHost, 0x10'0000, 0x1000, 4),
     .role = HostProgramRole::Source,
     .direct = source_program,
     .fails = true},
};

// Four entry points get the same arguments and must agree: the plain assembler, the diagnosis
// alone, the one-run form, and the one-run form that yields only a verdict. The expected value
// comes from the exchange layer, so no program words are written down here.
TEST(AssembleHostProgram, ChoosesTheAssemblerByDirectionAndRole) {
    for (const AssembleRow& row : assemble_rows) {
        SCOPED_TRACE(row.name);
        const std::expected<TileToHostProgram, Error> program = assemble_host_program(
            row.transfer, row.role, row.packet_address, COMMAND_ADDRESS, ZERO_READ_ADDRESS);
        // The diagnosis names the exchange error of the same choice, and nothing else.
        const std::optional<morv_exchange::Diagnosis> diagnosis = diagnose_host_program(
            row.transfer, row.role, row.packet_address, COMMAND_ADDRESS, ZERO_READ_ADDRESS);
        // The one-run form gives the program or the refusal with its diagnosis; yielding only the
        // verdict, an empty program in place of the program.
        const auto one_run = assemble_host_program_diagnosed(
            row.transfer, row.role, row.packet_address, COMMAND_ADDRESS, ZERO_READ_ADDRESS);
        // VerdictOnly changes the success value only. A refusal must carry the same error and the
        // same diagnosis as the full form.
        const auto verdict = assemble_host_program_diagnosed(
            row.transfer, row.role, row.packet_address, COMMAND_ADDRESS, ZERO_READ_ADDRESS,
            morv_exchange::Yield::VerdictOnly);
        // Has to come before the direct call below, which would otherwise go through a null
        // pointer.
        if (row.direct == nullptr) {
            EXPECT_EQ(program, std::unexpected(ROLE_MISMATCH));
            // A mismatch is found without asking the exchange layer, so there is no exchange error
            // to diagnose and the exchange part of the refusal stays empty.
            EXPECT_EQ(diagnosis, std::nullopt);
            const TransferDiagnosis mismatch{.error = ROLE_MISMATCH, .exchange = std::nullopt};
            EXPECT_EQ(one_run, std::unexpected(mismatch));
            EXPECT_EQ(verdict, std::unexpected(mismatch));
            continue;
        }
        // Only the packet address varies by row. The command and zero read addresses are the same
        // constants that the runtime calls received above.
        const ExchangeProgram direct = row.direct(row.transfer, row.packet_address);
        // Checks the row's own claim first, so that a row meant to fail cannot pass by having both
        // sides succeed. As an ASSERT it leaves the whole test, and later rows do not run.
        ASSERT_EQ(direct.has_value(), !row.fails)
            << (direct ? "the direct call succeeds" : direct.error().debug());
        if (direct) {
            EXPECT_EQ(program, *direct);
            EXPECT_EQ(diagnosis, std::nullopt);
            EXPECT_EQ(one_run, *direct);
            EXPECT_EQ(verdict, TileToHostProgram{});
        } else {
            EXPECT_EQ(program, std::unexpected(Error::exchange(direct.error())));
            // The transform keeps the optional, so a missing diagnosis compares unequal to the
            // error and fails here, with no unchecked access.
            EXPECT_EQ(diagnosis.transform([](const auto& d) { return d.error; }), direct.error());
            // Built from the diagnosis that diagnose_host_program returned, so the one-run forms
            // must match it in full and not just in the error it names.
            const TransferDiagnosis refused{.error = Error::exchange(direct.error()),
                                            .exchange = diagnosis};
            EXPECT_EQ(one_run, std::unexpected(refused));
            EXPECT_EQ(verdict, std::unexpected(refused));
        }
    }
}

// The one choice of planner by direction: each direction's planner, its diagnosis on a refusal,
// and a byte that names no direction refused with the host packet error alone.
TEST(PlanTransfer, PlansByDirectionAndSaysWhyItRefuses) {
    // A command read is planned as an ordinary host-to-tile read of 4 bytes; the expected call
    // below shows its tile, 0, and its tile address, 0x5'0000.
    const HostTransfer command = command_read_transfer(0x2000);
    // Runs from 0xFC0 to 0x1040 and so crosses the page boundary at 0x1000 after 64 bytes. The
    // planner accepts this as two packets, although assemble_host_program refuses the same
    // transfer in the table above.
    const HostTransfer to_tile = transfer(HostDirection::ToTile, 0x5'0400, 0xFC0, 128);
    const HostTransfer misaligned = transfer(HostDirection::ToHost, 0x5'0400, 0x1000, 6);
    EXPECT_EQ(plan_transfer_diagnosed(command),
              morv_exchange::plan_host_to_tile(0, 0x5'0000, 0x2000, 4).value());
    EXPECT_EQ(plan_transfer_diagnosed(to_tile),
              morv_exchange::plan_host_to_tile(5, 0x5'0400, 0xFC0, 128).value());
    EXPECT_EQ(plan_transfer_diagnosed(TO_HOST),
              morv_exchange::plan_tile_to_host(5, TO_HOST.tile_address, TO_HOST.host_offset,
                                               TO_HOST.bytes)
                  .value());
    // Counting must agree with planning, both here on success and below on a refusal.
    EXPECT_EQ(count_transfer_packets_diagnosed(to_tile), 2U);
    const TransferDiagnosis refused{
        .error = Error::exchange(ExchangeError::host_packet()),
        .exchange = morv_exchange::diagnose_tile_to_host(5, 0x5'0400, 0x1000, 6)};
    // Without this, an empty diagnosis on both sides would let the next two checks pass and prove
    // nothing about why the transfer was refused.
    ASSERT_TRUE(refused.exchange.has_value());
    EXPECT_EQ(plan_transfer_diagnosed(misaligned), std::unexpected(refused));
    EXPECT_EQ(count_transfer_packets_diagnosed(misaligned), std::unexpected(refused));
    // The planner answers a byte that names no direction with the host packet error, while
    // assemble_host_program answers the same byte with the role mismatch. No planner runs, so the
    // diagnosis is empty.
    const HostTransfer nowhere = transfer(static_cast<HostDirection>(3), 0x5'0400, 0x1040, 256);
    const TransferDiagnosis no_direction{.error = Error::exchange(ExchangeError::host_packet()),
                                         .exchange = std::nullopt};
    EXPECT_EQ(plan_transfer_diagnosed(nowhere), std::unexpected(no_direction));
}

// The size field holds either the byte count or the expected error, so one comparison covers both
// outcomes.
struct SizeRow {
    std::string_view name;
    HostTransfer transfer;
    std::expected<std::size_t, Error> size;
};

// Host reads take 24 bytes at 60 bytes of data as at 1024. To-host sizes follow 16 + 8 per packet:
// 1 gives 24, 2 gives 32, 4 gives 48 and 17 gives 152. The 17 come from 4096 bytes starting at
// host offset 64: the run crosses the page boundary at 4096, which adds a packet to the sixteen of
// 256 bytes. The last row would plan, yet still has no size, because its send cannot be encoded.
constexpr SizeRow size_rows[] = {
    {.name = "command read", .transfer = command_read_transfer(0x2000), .size = 24},
    {.name = "to tile, one long packet",
     .transfer = transfer(HostDirection::ToTile, 0x5'3000, 64, 1024),
     .size = 24},
    {.name = "to tile, one short packet",
     .transfer = transfer(HostDirection::ToTile, 0x5'3000, 4, 60),
     .size = 24},
    {.name = "to host, 1 packet",
     .transfer = transfer(HostDirection::ToHost, 0x5'0400, 0x1000, 4),
     .size = 24},
    {.name = "to host, 2 packets", .transfer = TO_HOST, .size = 32},
    {.name = "to host, 4 packets",
     .transfer = transfer(HostDirection::ToHost, 0x5'0400, 0x1000, 1024),
     .size = 48},
    {.name = "the self-test's output, 17 packets",
     .transfer = {.direction = HostDirection::ToHost,
                  .physical_tile = 0,
                  .tile_address = 0x5'3000,
                  .host_offset = 64,
                  .bytes = 4096},
     .size = 152},
    {.name = "to host of 6 bytes",
     .transfer = transfer(HostDirection::ToHost, 0x5'0400, 0x1000, 6),
     .size = std::unexpected(Error::exchange(ExchangeError::host_packet()))},
    {.name = "to tile across a host page",
     .transfer = transfer(HostDirection::ToTile, 0x5'0400, 0xFC0, 128),
     .size = std::unexpected(Error::exchange(ExchangeError::host_packet()))},
    {.name = "to host, data send past the tile memory",
     .transfer = transfer(HostDirection::ToHost, 0x10'0000, 0x1000, 4),
     .size = std::unexpected(Error::exchange(ExchangeError::schedule("send instruction operand")))},
};

// Only packet words count towards the size; the instructions of the program are not part of it.
TEST(HostPacketSize, CountsTheCompleteProgramsPacketBytes) {
    for (const SizeRow& row : size_rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(host_packet_size(row.transfer), row.size);
    }
}

// A graph of two input and two output bindings whose slices cross host pages and start off the
// packet grid, so that its transfers plan to several packets, on several tiles.
HostLayout programs_test_built_layout(bool with_phases) {
    // Makes six slices of equal size on consecutive tiles, with tile addresses 0x40 apart and file
    // offsets that follow on without gaps. For size 1312 the offsets are 0, 1312, 2624, 3936, 5248
    // and 6560.
    const auto binding = [](std::uint32_t first_tile, std::uint32_t size) {
        morv_package::Binding made{.name = "b", .dtype = "u8", .shape = {}, .slices = {}};
        std::uint64_t file_offset = 0;
        for (std::uint32_t slice = 0; slice < 6; ++slice) {
            made.slices.push_back({.tile = first_tile + slice,
                                   .tile_address = 0x5'0000 + (0x40 * slice),
                                   .file_offset = file_offset,
                                   .size = size});
            file_offset += size;
        }
        return made;
    };
    // The first tiles 0, 9, 20 and 40 keep the bindings apart, since each covers six tiles. Sizes
    // 1312, 2080 and 544 each leave 32 bytes over after whole packets of 256.
    auto layout = build_host_layout(graph({binding(0, 1312), binding(9, 96)},
                                          {binding(20, 2080), binding(40, 544)}, with_phases));
    // A gtest ASSERT cannot be used in a function that returns a value. A failed build is
    // therefore recorded here, and the caller goes on with an empty layout.
    EXPECT_TRUE(layout.has_value());
    return layout.value_or(HostLayout{});
}

// One layout's programs at one placement for one role.
struct ProgramsTestRow {
    std::string_view name;
    HostLayout layout;
    HostProgramRole role;
    ProgramPlacement placement;
    // Whether a transfer of the layout refuses.
    bool refused;
};

// The oracle: each transfer's own program, in load order, and the first refusal.
struct ProgramsTestOracle {
    // Runs parallel to programs, index by index. The word lists of these views stay empty; the
    // words to compare are in programs.
    std::vector<HostProgramView> places;
    std::vector<TileToHostProgram> programs;
    // Once this is set, the two lists hold only the transfers before the refused one, and the test
    // does not read them.
    std::optional<Error> refusal;
};

// Rebuilds the expected result with one assemble_host_program call per transfer, the function that
// the table test above checks against the exchange layer.
ProgramsTestOracle programs_test_oracle(const ProgramsTestRow& row) {
    ProgramsTestOracle oracle;
    // This order is the load order under test: all inputs, then all outputs, each list by index.
    // The pairs hold pointers, so the transfer lists are not copied.
    for (const auto& [side, transfers] : {std::pair{LayoutSide::Input, &row.layout.inputs},
                                          std::pair{LayoutSide::Output, &row.layout.outputs}}) {
        for (std::size_t index = 0; index < transfers->size(); ++index) {
            const HostTransfer& t = (*transfers)[index];
            // The requested role applies to tile-to-host transfers alone. Others are always
            // assembled as Complete, since Coordinator or Source would be a role mismatch for
            // them.
            const HostProgramRole role =
                t.direction == HostDirection::ToHost ? row.role : HostProgramRole::Complete;
            auto program = assemble_host_program(t, role, row.placement);
            if (!program) {
                oracle.refusal = program.error();
                return oracle;
            }
            oracle.places.push_back({.side = side,
                                     .transfer = index,
                                     .role = role,
                                     .instructions = {},
                                     .packet_words = {}});
            oracle.programs.push_back(std::move(*program));
        }
    }
    return oracle;
}

TEST(AssembleHostPrograms, GivesEachTransfersOwnProgramInLoadOrderOrItsFirstRefusal) {
    // Rows that use this differ from the default placement of the other rows, so a placement that
    // is not passed through shows up in the words.
    const ProgramPlacement moved{.packet_address = PACKET_ADDRESS,
                                 .zero_read_address = ZERO_READ_ADDRESS};
    // Command reads stand in both lists, so the role has to be chosen by direction and not by
    // side: the one among the outputs must stay Complete even when the row asks for Source.
    HostLayout hand{};
    hand.inputs = {command_read_transfer(0x1000), TO_TILE};
    hand.outputs = {command_read_transfer(0x1004), TO_HOST,
                    transfer(HostDirection::ToHost, 0x5'1000, 0x2fe0, 96)};
    // The second output refuses (a tile address off the word grid), and so does the third, with
    // another error (a direction byte that names none): the first must come back.
    HostLayout refused_output = hand;
    // Moves the tile address from 0x5'0400 to 0x5'0402. The command read before it still
    // assembles, so the refusal comes after some programs already exist.
    refused_output.outputs[1].tile_address += 2;
    // The standard has push_back work for an element of the same vector, even when it reallocates.
    // The copy is made before the direction changes, so a valid transfer follows the two refused
    // ones.
    refused_output.outputs.push_back(refused_output.outputs[2]);
    refused_output.outputs[2].direction = static_cast<HostDirection>(7);
    // A to-tile transfer of two packets: no host read program carries it.
    HostLayout refused_input = hand;
    // 0x800 is 2048 bytes, twice the 1024 of the long single packet in the size table. Being an
    // input, it must stop the work before any output is reached.
    refused_input.inputs[1].bytes = 0x800;
    std::vector<ProgramsTestRow> rows;
    // Five rows for each of three roles and the empty layout make 16. The refused rows must refuse
    // under every role.
    for (const HostProgramRole role :
         {HostProgramRole::Complete, HostProgramRole::Coordinator, HostProgramRole::Source}) {
        rows.push_back({"built, no phases", programs_test_built_layout(false), role, {}, false});
        rows.push_back(
            {"built, phases, moved", programs_test_built_layout(true), role, moved, false});
        rows.push_back({"by hand", hand, role, moved, false});
        rows.push_back({"refused output", refused_output, role, {}, true});
        rows.push_back({"refused input", refused_input, role, moved, true});
    }
    // No transfers is a success with no programs, not an error.
    rows.push_back({"empty", HostLayout{}, HostProgramRole::Complete, {}, false});
    for (const ProgramsTestRow& row : rows) {
        SCOPED_TRACE(std::string(row.name) + ", role "
                     + std::to_string(static_cast<int>(row.role)));
        const ProgramsTestOracle oracle = programs_test_oracle(row);
        // Confirms that the row really refuses, or really does not, before the oracle is used to
        // judge the code under test.
        ASSERT_EQ(oracle.refusal.has_value(), row.refused);
        const auto programs = assemble_host_programs(row.layout, row.role, row.placement);
        // The same programs in place of another layout's.
        HostPrograms reused =
            assemble_host_programs(programs_test_built_layout(true), HostProgramRole::Complete, {})
                .value();
        // The target already holds programs of a different layout, so words or places left over
        // from it would show in the comparisons below.
        const auto assembled_in_place =
            assemble_host_programs_into(reused, row.layout, row.role, row.placement);
        if (oracle.refusal) {
            ASSERT_FALSE(programs.has_value());
            EXPECT_EQ(programs.error(), *oracle.refusal);
            ASSERT_FALSE(assembled_in_place.has_value());
            EXPECT_EQ(assembled_in_place.error(), *oracle.refusal);
            // A refusal leaves the target empty: neither the old programs nor those assembled
            // before the refused transfer remain.
            EXPECT_EQ(reused, HostPrograms{});
            continue;
        }
        ASSERT_TRUE(programs.has_value()) << programs.error();
        ASSERT_TRUE(assembled_in_place.has_value()) << assembled_in_place.error();
        EXPECT_TRUE(reused == *programs);
        // An ASSERT because the loop indexes the oracle's lists by the position in programs; a
        // longer result would read past their end.
        ASSERT_EQ(programs->size(), oracle.programs.size());
        std::vector<std::uint32_t> instructions;
        std::vector<std::uint32_t> packet_words;
        for (std::size_t index = 0; index < programs->size(); ++index) {
            const HostProgramView view = (*programs)[index];
            EXPECT_EQ(view.side, oracle.places[index].side) << index;
            EXPECT_EQ(view.transfer, oracle.places[index].transfer) << index;
            EXPECT_EQ(view.role, oracle.places[index].role) << index;
            // The view's words are copied into vectors to use the equality of TileToHostProgram,
            // and its PrintTo on failure. The extra parentheses keep the macro from splitting its
            // arguments at the commas inside the braces.
            EXPECT_EQ((TileToHostProgram{
                          .instructions = {view.instructions.begin(), view.instructions.end()},
                          .packet_words = {view.packet_words.begin(), view.packet_words.end()}}),
                      oracle.programs[index])
                << index;
            // Joins the views in load order. Comparing the result with the whole lists afterwards
            // finds gaps, overlaps or trailing words, which the check of each view alone cannot
            // see.
            instructions.insert(instructions.end(), view.instructions.begin(),
                                view.instructions.end());
            packet_words.insert(packet_words.end(), view.packet_words.begin(),
                                view.packet_words.end());
        }
        // The programs lie one after another in the two lists.
        EXPECT_EQ(std::vector<std::uint32_t>(programs->instruction_words().begin(),
                                             programs->instruction_words().end()),
                  instructions);
        EXPECT_EQ(std::vector<std::uint32_t>(programs->packet_words().begin(),
                                             programs->packet_words().end()),
                  packet_words);
    }
}

} // namespace
} // namespace morv_runtime
