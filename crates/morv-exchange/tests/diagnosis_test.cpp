// SPDX-License-Identifier: Apache-2.0
#include <morv/exchange/diagnosis.hpp>
#include <morv/exchange/tile_programs.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace morv_exchange {
namespace {

// Tests that a refused transfer or program is explained correctly: which rule broke, with what
// value and limit, and at which packet or send. One Arguments record goes through three
// dispatchers: diagnosis asks the diagnose functions, refusal runs the plain operation for its
// error, and one_run runs the forms that return a diagnosis as their error. A table worked out by
// hand and 3000 generated argument sets both take this path and compare the three answers. The
// generated sets have no expected answer, so there expect_value_breaks_rule restates the named
// rule instead. Two further tests pin the printed text and the numeric values of the rules.
constexpr ExchangeError HOST_PACKET = ExchangeError::host_packet();
// Two rules carry this error instead of HOST_PACKET: a send whose address is at or past 0x100000,
// and an xreq pair that would lie past 32 bits. The diagnosis must carry the same error as the
// plain operation, so a rule moved from one error to the other shows up in the tests.
constexpr ExchangeError SEND_OPERAND = ExchangeError::schedule("send instruction operand");

// The first two plan a transfer into chunks; the other five assemble a program. A new operation
// needs a case in refusal, diagnosis and one_run, and a place in the list that the random test
// loops over. Without the cases, all three functions fall through to an empty result, which reads
// as agreement that the operation succeeded.
enum class Operation : std::uint8_t {
    HostToTile,
    TileToHost,
    HostToTileProgram,
    CommandRead,
    TileToHostProgram,
    SourceProgram,
    CoordinatorProgram,
};

// Every argument any of the operations takes; each uses those it needs (a command read takes its
// destination from tile_address).
struct Arguments {
    // Sixteen bits hold more than a header can name, whose highest tile is 4095, so 4096 and 5000
    // can be passed in to provoke a refusal.
    std::uint16_t tile = 0;
    std::uint32_t tile_address = 0;
    std::uint32_t host_offset = 0;
    std::uint32_t bytes = 0;
    std::uint32_t packet_address = 0;
    std::uint32_t dummy_tile_address = 0;
    // Read by the coordinator program alone. It is a full size_t so that a row can pass the
    // largest value, where counting one entry further would overflow.
    std::size_t header_count = 0;
};

// What the operation returns: its error, or none when it succeeds.
std::optional<ExchangeError> refusal(Operation operation, const Arguments& a) {
    // Generic because each operation returns its own success type. The success value is dropped
    // here and the error kept, which gives the seven operations one comparable answer; one_run is
    // where success values are compared.
    const auto error_of = [](const auto& result) -> std::optional<ExchangeError> {
        if (result) {
            return std::nullopt;
        }
        return result.error();
    };
    switch (operation) {
    case Operation::HostToTile:
        return error_of(plan_host_to_tile(a.tile, a.tile_address, a.host_offset, a.bytes));
    case Operation::TileToHost:
        return error_of(plan_tile_to_host(a.tile, a.tile_address, a.host_offset, a.bytes));
    case Operation::HostToTileProgram:
        return error_of(assemble_host_to_tile_program(a.tile, a.tile_address, a.host_offset,
                                                      a.bytes, a.packet_address));
    // The parameter order differs from the other operations: the packet area comes first, then the
    // destination, then the host offset. Two of these are plain 32-bit addresses, so a swap would
    // compile and show up only as a wrong refusal.
    case Operation::CommandRead:
        return error_of(
            assemble_host_command_read_program(a.packet_address, a.tile_address, a.host_offset));
    case Operation::TileToHostProgram:
        return error_of(assemble_tile_to_host_program(a.tile, a.tile_address, a.host_offset,
                                                      a.bytes, a.packet_address,
                                                      a.dummy_tile_address));
    case Operation::SourceProgram:
        return error_of(assemble_tile_to_host_source_program(a.tile, a.tile_address, a.host_offset,
                                                             a.bytes, a.packet_address,
                                                             a.dummy_tile_address));
    case Operation::CoordinatorProgram:
        return error_of(
            assemble_tile_to_host_coordinator_program(a.packet_address, a.header_count));
    }
    // Reached only with a value that matches no enumerator. An empty result here means success to
    // the callers.
    return std::nullopt;
}

// Must hand each operation the same arguments in the same order as refusal does, because the tests
// compare the two answers. No conversion is needed: the diagnose functions already return an
// optional that is empty when nothing is wrong.
std::optional<Diagnosis> diagnosis(Operation operation, const Arguments& a) {
    switch (operation) {
    case Operation::HostToTile:
        return diagnose_host_to_tile(a.tile, a.tile_address, a.host_offset, a.bytes);
    case Operation::TileToHost:
        return diagnose_tile_to_host(a.tile, a.tile_address, a.host_offset, a.bytes);
    case Operation::HostToTileProgram:
        return diagnose_host_to_tile_program(a.tile, a.tile_address, a.host_offset, a.bytes,
                                             a.packet_address);
    case Operation::CommandRead:
        return diagnose_host_command_read_program(a.packet_address, a.tile_address, a.host_offset);
    case Operation::TileToHostProgram:
        return diagnose_tile_to_host_program(a.tile, a.tile_address, a.host_offset, a.bytes,
                                             a.packet_address, a.dummy_tile_address);
    case Operation::SourceProgram:
        return diagnose_tile_to_host_source_program(a.tile, a.tile_address, a.host_offset, a.bytes,
                                                    a.packet_address, a.dummy_tile_address);
    case Operation::CoordinatorProgram:
        return diagnose_tile_to_host_coordinator_program(a.packet_address, a.header_count);
    }
    return std::nullopt;
}

// The refusal of the operation's one-run form, checked on the way against the forms around it: on
// success its result is the plain operation's, and the list-into, range and counting forms of the
// planners refuse with the same diagnosis.
std::optional<Diagnosis> one_run(Operation operation, const Arguments& a) {
    // Reduces a pair of results to the diagnosis. When the diagnosed form refuses, the plain
    // result is not looked at, since the tests compare its error through refusal. When it
    // succeeds, the plain form must succeed with an equal value. The expectations are the
    // non-fatal kind, as the fatal ones need a function returning void, so the test of plain below
    // is what keeps a failed result from being dereferenced.
    const auto agree = [](const auto& diagnosed, const auto& plain) -> std::optional<Diagnosis> {
        if (!diagnosed) {
            return diagnosed.error();
        }
        EXPECT_TRUE(plain.has_value());
        if (plain) {
            EXPECT_EQ(*diagnosed, *plain);
        }
        return std::nullopt;
    };
    // Like the helper in refusal, but the error type here is Diagnosis. What the form wrote or
    // counted on success is not compared, only whether it refused and why.
    const auto refusal_of = [](const auto& result) -> std::optional<Diagnosis> {
        if (result) {
            return std::nullopt;
        }
        return result.error();
    };
    switch (operation) {
    case Operation::HostToTile: {
        auto found =
            agree(plan_host_to_tile_diagnosed(a.tile, a.tile_address, a.host_offset, a.bytes),
                  plan_host_to_tile(a.tile, a.tile_address, a.host_offset, a.bytes));
        // Room for one element, even where the plan has more. The expectations below therefore
        // also say that a short destination adds no refusal of its own. The accepted 200-byte read
        // from host offset 4000 crosses the page end at 4096, so it needs at least two chunks, yet
        // both forms must still report no diagnosis.
        std::vector<HostTransferChunk> chunks(1);
        std::vector<HostChunkRange> ranges(1);
        EXPECT_EQ(refusal_of(plan_host_to_tile_into_diagnosed(chunks, a.tile, a.tile_address,
                                                              a.host_offset, a.bytes)),
                  found);
        EXPECT_EQ(refusal_of(plan_host_to_tile_ranges_into_diagnosed(ranges, a.tile, a.tile_address,
                                                                     a.host_offset, a.bytes)),
                  found);
        EXPECT_EQ(refusal_of(count_host_to_tile_chunks_diagnosed(a.tile, a.tile_address,
                                                                 a.host_offset, a.bytes)),
                  found);
        return found;
    }
    case Operation::TileToHost: {
        auto found =
            agree(plan_tile_to_host_diagnosed(a.tile, a.tile_address, a.host_offset, a.bytes),
                  plan_tile_to_host(a.tile, a.tile_address, a.host_offset, a.bytes));
        // The count and the check take no destination, so they can differ from the planner only in
        // their verdict. Both must stop at the same first broken rule, down to the value and the
        // packet named.
        EXPECT_EQ(refusal_of(count_tile_to_host_chunks_diagnosed(a.tile, a.tile_address,
                                                                 a.host_offset, a.bytes)),
                  found);
        EXPECT_EQ(refusal_of(
                      check_tile_to_host_diagnosed(a.tile, a.tile_address, a.host_offset, a.bytes)),
                  found);
        return found;
    }
    case Operation::HostToTileProgram:
        return agree(assemble_host_to_tile_program_diagnosed(a.tile, a.tile_address, a.host_offset,
                                                             a.bytes, a.packet_address),
                     assemble_host_to_tile_program(a.tile, a.tile_address, a.host_offset, a.bytes,
                                                   a.packet_address));
    case Operation::CommandRead:
        return agree(
            assemble_host_command_read_program_diagnosed(a.packet_address, a.tile_address,
                                                         a.host_offset),
            assemble_host_command_read_program(a.packet_address, a.tile_address, a.host_offset));
    case Operation::TileToHostProgram: {
        const auto found = agree(
            assemble_tile_to_host_program_diagnosed(a.tile, a.tile_address, a.host_offset, a.bytes,
                                                    a.packet_address, a.dummy_tile_address),
            assemble_tile_to_host_program(a.tile, a.tile_address, a.host_offset, a.bytes,
                                          a.packet_address, a.dummy_tile_address));
        // The verdict that also counts: the same refusal, and the planner's count wherever the
        // plan passes, the program's later checks refusing or not.
        std::optional<std::size_t> counted_chunks = 7;
        // The count goes in as 7, so a call that leaves it untouched is noticed. For tile 4096 the
        // plan itself fails and the count must come back empty. For the 320-byte write with its
        // packet area at 0x50164 the plan passes with two chunks and a later check refuses, so the
        // call returns a diagnosis and still sets the count to 2.
        const std::optional<Diagnosis> counted = diagnose_tile_to_host_program_counted(
            a.tile, a.tile_address, a.host_offset, a.bytes, a.packet_address, a.dummy_tile_address,
            counted_chunks);
        // The plain counting function supplies the expected number. Its result type is not an
        // optional, so the comparison below turns it into one, with a failed count becoming the
        // empty value.
        const auto chunks =
            count_tile_to_host_chunks(a.tile, a.tile_address, a.host_offset, a.bytes);
        EXPECT_EQ(counted, found);
        EXPECT_EQ(counted_chunks, chunks ? std::optional<std::size_t>(*chunks) : std::nullopt);
        return found;
    }
    case Operation::SourceProgram:
        return agree(
            assemble_tile_to_host_source_program_diagnosed(a.tile, a.tile_address, a.host_offset,
                                                           a.bytes, a.packet_address,
                                                           a.dummy_tile_address),
            assemble_tile_to_host_source_program(a.tile, a.tile_address, a.host_offset, a.bytes,
                                                 a.packet_address, a.dummy_tile_address));
    case Operation::CoordinatorProgram:
        return agree(
            assemble_tile_to_host_coordinator_program_diagnosed(a.packet_address, a.header_count),
            assemble_tile_to_host_coordinator_program(a.packet_address, a.header_count));
    }
    return std::nullopt;
}

// Expected diagnoses, by where the rule broke.
Diagnosis of_arguments(DiagnosisRule rule, std::uint64_t value, std::uint64_t limit,
                       ExchangeError error = HOST_PACKET) {
    // For rules that break on the arguments or on the program as a whole, where no single packet
    // or send is to blame, so both places stay empty. The error is a parameter because the xreq
    // address rule is reported this way but with SEND_OPERAND.
    return {.rule = rule,
            .error = error,
            .value = value,
            .limit = limit,
            .packet = std::nullopt,
            .send = std::nullopt};
}

// For rules that break on one header. The value is usually a field of that packet, but not in
// every case: for the wrap rules it is the address just after the packet, so a 64-byte chunk at
// host offset 0xFFFFFFC0 has the value 0x100000000.
Diagnosis at_packet(DiagnosisRule rule, std::uint64_t value, std::uint64_t limit,
                    DiagnosedPacket packet) {
    return {.rule = rule,
            .error = HOST_PACKET,
            .value = value,
            .limit = limit,
            .packet = packet,
            .send = std::nullopt};
}

// Both addresses are those of the chunk, not of the transfer. A read of 100 bytes to 0x50000 from
// host offset 4056 fills the page with 40 bytes, so its chunk 1 is at 0x50028 and 4096 with the
// remaining 60 bytes.
DiagnosedPacket chunk(std::size_t index, std::uint32_t tile_address, std::uint32_t host_offset,
                      std::uint32_t bytes) {
    return {.role = PacketRole::Chunk,
            .index = index,
            .tile_address = tile_address,
            .host_offset = host_offset,
            .bytes = bytes};
}

// A command read is one packet of four bytes, so its index and size are fixed and just the two
// addresses vary.
DiagnosedPacket command_read(std::uint32_t destination, std::uint32_t host_offset) {
    return {.role = PacketRole::CommandRead,
            .index = 0,
            .tile_address = destination,
            .host_offset = host_offset,
            .bytes = 4};
}

// The closing packet has neither a host offset nor a size to report, so both are zero; its printed
// form shows the tile address alone.
DiagnosedPacket closing_packet(std::uint32_t dummy_tile_address) {
    return {.role = PacketRole::ClosingPacket,
            .index = 0,
            .tile_address = dummy_tile_address,
            .host_offset = 0,
            .bytes = 0};
}

// A send that names a word at or past 0x100000.
Diagnosis at_send(std::size_t instruction, ProgramItem item, std::size_t chunk_index,
                  std::uint64_t address) {
    // The limit is exclusive: an address of exactly 0x100000 is already refused. For items that do
    // not belong to a chunk, such as the xreq pair or the closing packet, the expected chunk index
    // is 0.
    return {.rule = DiagnosisRule::SendReach,
            .error = SEND_OPERAND,
            .value = address,
            .limit = 0x10'0000,
            .packet = std::nullopt,
            .send = DiagnosedSend{.instruction = instruction, .item = item, .chunk = chunk_index}};
}

// One table entry. An empty want means that the operation must accept the arguments. The name is a
// view, which works because the rows give string literals, and these live as long as the program.
struct Row {
    std::string_view name;
    Operation operation;
    Arguments arguments;
    std::optional<Diagnosis> want;
};

using enum DiagnosisRule;
using enum Operation;

// The worked examples' transfers: a 256-byte read of tile 5 and a 320-byte write (two chunks).
constexpr Arguments READ{.tile = 5,
                         .tile_address = 0x5'0400,
                         .host_offset = 0x1040,
                         .bytes = 256,
                         .packet_address = 0x5'0160};
// The 320 bytes split into chunks of 256 and 64. With two chunk headers the xreq pair lies 0x18
// bytes into the packet area: two headers and a closing packet of 8 bytes each. That is why
// 0xFFFE0 is the highest packet area accepted below, and 0xFFFE8 puts the pair at 0x100000.
constexpr Arguments WRITE{.tile = 5,
                          .tile_address = 0x5'0400,
                          .host_offset = 0x1040,
                          .bytes = 320,
                          .packet_address = 0x5'0160,
                          .dummy_tile_address = 0x5'0020};
// The fields not named here stay zero; a command read does not take them.
constexpr Arguments COMMAND{
    .tile_address = 0x5'0000, .host_offset = 0x2000, .packet_address = 0x5'0160};

// Works on its own copy, so the shared base transfer is unchanged and a row states just the fields
// in which it differs. The change is any callable that takes Arguments by reference.
Arguments with(Arguments arguments, auto change) {
    change(arguments);
    return arguments;
}

// Worked out by hand from the planning rule and the program layouts.
const Row rows[] = {
    {.name = "read of no bytes",
     .operation = HostToTile,
     .arguments = {.tile_address = 0x5'0000, .bytes = 0},
     .want = of_arguments(ZeroBytes, 0, 4)},
    {.name = "read of 6 bytes",
     .operation = HostToTile,
     .arguments = {.tile_address = 0x5'0000, .bytes = 6},
     .want = of_arguments(BytesAlignment, 6, 4)},
    {.name = "read to a tile address off the 32-byte grid",
     .operation = HostToTile,
     .arguments = {.tile_address = 0x5'0004, .bytes = 64},
     .want = of_arguments(TileAddressAlignment, 0x5'0004, 32)},
    {.name = "read from a host offset off the 4-byte grid",
     .operation = HostToTile,
     .arguments = {.tile_address = 0x5'0000, .host_offset = 2, .bytes = 64},
     .want = of_arguments(HostOffsetAlignment, 2, 4)},
    {.name = "read for tile 5000",
     .operation = HostToTile,
     .arguments = {.tile = 5000, .tile_address = 0x5'0000, .bytes = 64},
     .want = at_packet(TileRange, 5000, 4095, chunk(0, 0x5'0000, 0, 64))},
    {.name = "read below the window",
     .operation = HostToTile,
     .arguments = {.tile_address = 0x4'FFE0, .bytes = 64},
     .want = at_packet(WindowStart, 0x4'FFE0, 0x5'0000, chunk(0, 0x4'FFE0, 0, 64))},
    {.name = "read outside the window",
     .operation = HostToTile,
     .arguments = {.tile_address = 0x6'0000, .bytes = 64},
     .want = at_packet(WindowEnd, 0x6'0000, 0x5'4000, chunk(0, 0x6'0000, 0, 64))},
    {.name = "read whose page ends 40 bytes in",
     .operation = HostToTile,
     .arguments = {.tile = 1, .tile_address = 0x5'0000, .host_offset = 4056, .bytes = 100},
     .want = at_packet(WindowGrid, 0x5'0028, 32, chunk(1, 0x5'0028, 4096, 60))},
    {.name = "read of the whole window and one packet more",
     .operation = HostToTile,
     .arguments = {.tile = 5, .tile_address = 0x5'0000, .host_offset = 0x1000, .bytes = 16448},
     .want = at_packet(WindowEnd, 0x5'4000, 0x5'4000, chunk(16, 0x5'4000, 0x5000, 64))},
    {.name = "read from past the short packets' host offsets",
     .operation = HostToTile,
     .arguments = {.tile_address = 0x5'0000, .host_offset = 0x2000'0020, .bytes = 64},
     .want =
         at_packet(ShortHostOffset, 0x2000'0020, 0x1FFF'FFFC, chunk(0, 0x5'0000, 0x2000'0020, 32))},
    {.name = "read that ends at the top of the host range",
     .operation = HostToTile,
     .arguments = {.tile_address = 0x5'0000, .host_offset = 0xFFFF'FC00, .bytes = 1024},
     .want = at_packet(HostOffsetWraps, 0x1'0000'0000, 0xFFFF'FFFF,
                       chunk(0, 0x5'0000, 0xFFFF'FC00, 1024))},
    {.name = "write from a tile address off the 4-byte grid",
     .operation = TileToHost,
     .arguments = {.tile_address = 2, .bytes = 64},
     .want = of_arguments(TileAddressAlignment, 2, 4)},
    {.name = "write of tile 4096",
     .operation = TileToHost,
     .arguments = {.tile = 4096, .tile_address = 0x1000, .host_offset = 0x1000, .bytes = 1024},
     .want = at_packet(TileRange, 4096, 4095, chunk(0, 0x1000, 0x1000, 256))},
    {.name = "write whose third chunk is short past the short host offsets",
     .operation = TileToHost,
     .arguments = {.tile_address = 0x1000, .host_offset = 0x1FFF'FFE0, .bytes = 256},
     .want =
         at_packet(ShortHostOffset, 0x2000'00C0, 0x1FFF'FFFC, chunk(2, 0x10E0, 0x2000'00C0, 32))},
    {.name = "write that ends at the top of the host range",
     .operation = TileToHost,
     .arguments = {.tile_address = 0x100, .host_offset = 0xFFFF'FFC0, .bytes = 64},
     .want =
         at_packet(HostOffsetWraps, 0x1'0000'0000, 0xFFFF'FFFF, chunk(0, 0x100, 0xFFFF'FFC0, 64))},
    {.name = "write that ends at the top of tile memory",
     .operation = TileToHost,
     .arguments = {.tile_address = 0xFFFF'F000, .host_offset = 0x1000, .bytes = 4096},
     .want = at_packet(TileAddressWraps, 0x1'0000'0000, 0xFFFF'FFFF,
                       chunk(15, 0xFFFF'FF00, 0x1F00, 256))},
    {.name = "write that ends at the top of both ranges: the tile address first",
     .operation = TileToHost,
     .arguments = {.tile_address = 0xFFFF'FF00, .host_offset = 0xFFFF'FF00, .bytes = 256},
     .want = at_packet(TileAddressWraps, 0x1'0000'0000, 0xFFFF'FFFF,
                       chunk(0, 0xFFFF'FF00, 0xFFFF'FF00, 256))},
    {.name = "host read program: the plan's refusal",
     .operation = HostToTileProgram,
     .arguments = with(READ, [](Arguments& a) { a.tile_address = 0x5'0010; }),
     .want = of_arguments(TileAddressAlignment, 0x5'0010, 32)},
    {.name = "host read program of two packets, and its packet area off the grid",
     .operation = HostToTileProgram,
     .arguments = with(READ,
                       [](Arguments& a) {
                           // From 0xFC0 the page ends after 64 bytes, so 128 bytes take two
                           // packets where the program admits one. The packet address is wrong as
                           // well, being 4 past a multiple of 8, and the expected diagnosis fixes
                           // the order: the packet count is checked before the packet area.
                           a.host_offset = 0xFC0;
                           a.bytes = 128;
                           a.packet_address = 0x5'0164;
                       }),
     .want = of_arguments(PacketCount, 2, 1)},
    {.name = "host read program with its packet area off the 8-byte grid",
     .operation = HostToTileProgram,
     .arguments = with(READ, [](Arguments& a) { a.packet_address = 0x5'0164; }),
     .want = of_arguments(PacketAddressAlignment, 0x5'0164, 8)},
    {.name = "host read program whose read header is out of reach",
     .operation = HostToTileProgram,
     .arguments = with(READ, [](Arguments& a) { a.packet_address = 0xF'FFF0; }),
     .want = at_send(6, ProgramItem::ReadHeader, 0, 0x10'0000)},
    {.name = "host read program whose request pair is out of reach",
     .operation = HostToTileProgram,
     .arguments = with(READ, [](Arguments& a) { a.packet_address = 0x10'0000; }),
     .want = at_send(5, ProgramItem::RequestPair, 0, 0x10'0000)},
    {.name = "command read: the packet area before the destination",
     .operation = CommandRead,
     .arguments = with(COMMAND,
                       [](Arguments& a) {
                           // Both values break a rule: 0x50164 is off the 8-byte grid and 0x54000
                           // is the first address past the window. The alignment of the packet
                           // area must be the one reported.
                           a.packet_address = 0x5'0164;
                           a.tile_address = 0x5'4000;
                       }),
     .want = of_arguments(PacketAddressAlignment, 0x5'0164, 8)},
    {.name = "command read to the window's end",
     .operation = CommandRead,
     .arguments = with(COMMAND, [](Arguments& a) { a.tile_address = 0x5'4000; }),
     .want = at_packet(WindowEnd, 0x5'4000, 0x5'4000, command_read(0x5'4000, 0x2000))},
    {.name = "command read off the window's grid",
     .operation = CommandRead,
     .arguments = with(COMMAND, [](Arguments& a) { a.tile_address = 0x5'0010; }),
     .want = at_packet(WindowGrid, 0x5'0010, 32, command_read(0x5'0010, 0x2000))},
    {.name = "command read past the short host offsets",
     .operation = CommandRead,
     .arguments = with(COMMAND, [](Arguments& a) { a.host_offset = 0x2000'0000; }),
     .want =
         at_packet(ShortHostOffset, 0x2000'0000, 0x1FFF'FFFC, command_read(0x5'0000, 0x2000'0000))},
    {.name = "command read from a host offset off the 4-byte grid",
     .operation = CommandRead,
     .arguments = with(COMMAND, [](Arguments& a) { a.host_offset = 0x2002; }),
     .want = at_packet(SizeClass, 4, 0, command_read(0x5'0000, 0x2002))},
    {.name = "command read whose read header is out of reach",
     .operation = CommandRead,
     .arguments = with(COMMAND, [](Arguments& a) { a.packet_address = 0xF'FFF0; }),
     .want = at_send(6, ProgramItem::ReadHeader, 0, 0x10'0000)},
    {.name = "write program: the plan's refusal",
     .operation = TileToHostProgram,
     .arguments = with(WRITE, [](Arguments& a) { a.tile = 4096; }),
     .want = at_packet(TileRange, 4096, 4095, chunk(0, 0x5'0400, 0x1040, 256))},
    {.name = "write program with its packet area off the 8-byte grid",
     .operation = TileToHostProgram,
     .arguments = with(WRITE, [](Arguments& a) { a.packet_address = 0x5'0164; }),
     .want = of_arguments(PacketAddressAlignment, 0x5'0164, 8)},
    {.name = "write program whose xreq pair lies past 32 bits",
     .operation = TileToHostProgram,
     .arguments = with(WRITE, [](Arguments& a) { a.packet_address = 0xFFFF'FFF8; }),
     .want = of_arguments(XreqAddressWraps, 2, 0xFFFF'FFFF, SEND_OPERAND)},
    {.name = "write program whose xreq pair is out of reach",
     .operation = TileToHostProgram,
     .arguments = with(WRITE, [](Arguments& a) { a.packet_address = 0xF'FFE8; }),
     .want = at_send(3, ProgramItem::XreqPair, 0, 0x10'0000)},
    {.name = "write program whose data is out of reach, before a bad closing packet",
     .operation = TileToHostProgram,
     .arguments = with(WRITE,
                       [](Arguments& a) {
                           // A write may start outside the window, so the plan accepts 0x100000
                           // and the refusal comes from the send that reads the data there. The
                           // closing address is wrong too, 16 bytes off the 32-byte grid, but it
                           // must be reported only if the sends before it are in reach.
                           a.tile_address = 0x10'0000;
                           a.dummy_tile_address = 0x5'0010;
                       }),
     .want = at_send(13, ProgramItem::ChunkData, 0, 0x10'0000)},
    {.name = "write program closing off the window's grid",
     .operation = TileToHostProgram,
     .arguments = with(WRITE, [](Arguments& a) { a.dummy_tile_address = 0x5'0010; }),
     .want = at_packet(WindowGrid, 0x5'0010, 32, closing_packet(0x5'0010))},
    {.name = "write program closing below the window",
     .operation = TileToHostProgram,
     .arguments = with(WRITE, [](Arguments& a) { a.dummy_tile_address = 0x4'FFE0; }),
     .want = at_packet(WindowStart, 0x4'FFE0, 0x5'0000, closing_packet(0x4'FFE0))},
    {.name = "source program whose second header is out of reach",
     .operation = SourceProgram,
     .arguments = with(WRITE, [](Arguments& a) { a.packet_address = 0xF'FFF8; }),
     .want = at_send(8, ProgramItem::ChunkHeader, 1, 0x10'0000)},
    {.name = "source program whose closing packet is out of reach",
     .operation = SourceProgram,
     .arguments = with(WRITE,
                       [](Arguments& a) {
                           // With 256 bytes there is one chunk, so the single 8-byte header fills
                           // 0xFFFF8 to 0xFFFFF and the closing packet lands on 0x100000. The row
                           // before keeps 320 bytes and two headers, and there the second header
                           // is what lands on that address.
                           a.bytes = 256;
                           a.packet_address = 0xF'FFF8;
                       }),
     .want = at_send(9, ProgramItem::ClosingPacket, 0, 0x10'0000)},
    {.name = "source program with its packet area off the 8-byte grid",
     .operation = SourceProgram,
     .arguments = with(WRITE, [](Arguments& a) { a.packet_address = 0x5'0164; }),
     .want = of_arguments(PacketAddressAlignment, 0x5'0164, 8)},
    {.name = "coordinator with its packet area off the 8-byte grid",
     .operation = CoordinatorProgram,
     .arguments = {.packet_address = 0x5'0164, .header_count = 2},
     .want = of_arguments(PacketAddressAlignment, 0x5'0164, 8)},
    {.name = "coordinator whose xreq pair is out of reach",
     .operation = CoordinatorProgram,
     .arguments = {.packet_address = 0xF'FFE8, .header_count = 2},
     .want = at_send(3, ProgramItem::XreqPair, 0, 0x10'0000)},
    {.name = "coordinator of the largest header count",
     .operation = CoordinatorProgram,
     .arguments = {.packet_address = 0x5'0160,
                   .header_count = std::numeric_limits<std::size_t>::max()},
     .want = of_arguments(XreqAddressWraps, std::numeric_limits<std::size_t>::max(), 0xFFFF'FFFF,
                          SEND_OPERAND)},
    // Where several rules break, the first in the operation's order.
    {.name = "read of no bytes, with every other argument wrong too",
     .operation = HostToTile,
     .arguments = {.tile = 5000, .tile_address = 0x5'0001, .host_offset = 3, .bytes = 0},
     .want = of_arguments(ZeroBytes, 0, 4)},
    {.name = "read of 6 bytes from a host offset and to a tile address off their grids",
     .operation = HostToTile,
     .arguments = {.tile_address = 0x5'0010, .host_offset = 2, .bytes = 6},
     .want = of_arguments(BytesAlignment, 6, 4)},
    {.name = "read from a host offset and to a tile address off their grids",
     .operation = HostToTile,
     .arguments = {.tile_address = 0x5'0010, .host_offset = 2, .bytes = 64},
     .want = of_arguments(TileAddressAlignment, 0x5'0010, 32)},
    {.name = "read for tile 5000 outside the window",
     .operation = HostToTile,
     .arguments = {.tile = 5000, .tile_address = 0x6'0000, .bytes = 64},
     .want = at_packet(TileRange, 5000, 4095, chunk(0, 0x6'0000, 0, 64))},
    {.name = "write of tile 4096 past the short host offsets",
     .operation = TileToHost,
     .arguments = {.tile = 4096, .tile_address = 0x1000, .host_offset = 0x2000'0000, .bytes = 4},
     .want = at_packet(TileRange, 4096, 4095, chunk(0, 0x1000, 0x2000'0000, 4))},
    {.name = "command read below the window and off its grid",
     .operation = CommandRead,
     .arguments = with(COMMAND, [](Arguments& a) { a.tile_address = 0x4'FFF0; }),
     .want = at_packet(WindowStart, 0x4'FFF0, 0x5'0000, command_read(0x4'FFF0, 0x2000))},
    {.name = "command read outside the window from a host offset off the grid",
     .operation = CommandRead,
     .arguments = with(COMMAND,
                       [](Arguments& a) {
                           // Two rules break: the destination lies past the window's end, and the
                           // host offset leaves 2 when divided by 4, which no packet size admits.
                           // The window is checked before the size class.
                           a.tile_address = 0x6'0000;
                           a.host_offset = 0x2002;
                       }),
     .want = at_packet(WindowEnd, 0x6'0000, 0x5'4000, command_read(0x6'0000, 0x2002))},
    {.name = "read of the planner's worked example",
     .operation = HostToTile,
     .arguments = {.tile = 5, .tile_address = 0x5'0000, .host_offset = 4000, .bytes = 200},
     .want = std::nullopt},
    {.name = "write of the self-test's output",
     .operation = TileToHost,
     .arguments = {.tile_address = 0x5'3000, .host_offset = 64, .bytes = 4096},
     .want = std::nullopt},
    {.name = "host read program with the highest packet area",
     .operation = HostToTileProgram,
     .arguments = with(READ, [](Arguments& a) { a.packet_address = 0xF'FFE8; }),
     .want = std::nullopt},
    {.name = "command read of the worked example",
     .operation = CommandRead,
     .arguments = COMMAND,
     .want = std::nullopt},
    {.name = "write program with the highest packet area",
     .operation = TileToHostProgram,
     .arguments = with(WRITE, [](Arguments& a) { a.packet_address = 0xF'FFE0; }),
     .want = std::nullopt},
    {.name = "coordinator with the highest packet area",
     .operation = CoordinatorProgram,
     .arguments = {.packet_address = 0xF'FFE0, .header_count = 2},
     .want = std::nullopt},
};

// Checks a row in three steps: the diagnosis against the table, the one-run form against that
// diagnosis, and the plain operation's error against the error inside it. The last two compare
// with found rather than with the table, so their failure means that the library's own forms
// disagree. A failing row does not stop the rows after it, and the trace adds its name to the
// message.
TEST(Diagnosis, NamesTheFirstRuleEachRefusalBreaks) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<Diagnosis> found = diagnosis(row.operation, row.arguments);
        EXPECT_EQ(found, row.want);
        EXPECT_EQ(one_run(row.operation, row.arguments), found);
        if (found) {
            EXPECT_EQ(refusal(row.operation, row.arguments), found->error);
        } else {
            EXPECT_EQ(refusal(row.operation, row.arguments), std::nullopt);
        }
    }
}

// An accepted operation gives an empty text, so an unexpected success shows as a plain mismatch
// instead of a read through an empty optional. Moving the stream into str() lets the text be taken
// from its buffer without a copy.
std::string text_of(const std::optional<Diagnosis>& diagnosis) {
    std::ostringstream text;
    if (diagnosis) {
        text << *diagnosis;
    }
    return std::move(text).str();
}

// The texts are compared whole, so a change of wording or number format in the printer must be
// made here too. The cases cover the different openings: a chunk, the transfer, the command read
// header, an instruction, the closing packet and the program. Addresses appear in upper-case
// hexadecimal, sizes and tiles in decimal.
TEST(Diagnosis, SaysInPlainWordsWhatWasWrong) {
    EXPECT_EQ(text_of(diagnose_host_to_tile(5000, 0x5'0000, 0, 64)),
              "chunk 0 (tile address 0x50000, host offset 0x0, 64 bytes): physical tile 5000 is "
              "above 4095, the highest tile a header can name");
    EXPECT_EQ(text_of(diagnose_host_to_tile(0, 0x5'0004, 0, 64)),
              "transfer: tile address 0x50004 is not a multiple of 32");
    EXPECT_EQ(text_of(diagnose_host_to_tile(1, 0x5'0000, 4056, 100)),
              "chunk 1 (tile address 0x50028, host offset 0x1000, 60 bytes): tile address 0x50028 "
              "is not a multiple of 32; a header names 0x50000 to 0x53FE0 in steps of 32");
    // The short chunk 0 covers the 32 bytes up to 0x20000000 and starts below the limit. Chunk 1
    // takes 192 bytes as a long packet, to which the limit does not apply. That leaves 32 bytes at
    // 0x200000C0, and this short packet is the first to break the rule.
    EXPECT_EQ(text_of(diagnose_tile_to_host(0, 0x1000, 0x1FFF'FFE0, 256)),
              "chunk 2 (tile address 0x10E0, host offset 0x200000C0, 32 bytes): host offset "
              "0x200000C0 is past 0x1FFFFFFC, the last host offset a short packet can name");
    // Fifteen chunks of 256 bytes lie before this one: 0xFFFFF000 plus 0xF00 is 0xFFFFFF00. The
    // last chunk ends exactly at the top of the address range, and that already counts as past it,
    // because the address after the chunk no longer fits in 32 bits.
    EXPECT_EQ(text_of(diagnose_tile_to_host(0, 0xFFFF'F000, 0x1000, 4096)),
              "chunk 15 (tile address 0xFFFFFF00, host offset 0x1F00, 256 bytes): the tile "
              "address after it, 0x100000000, is past 0xFFFFFFFF");
    // Four bytes is a valid short size, so it is the offset that rules it out: 0x2002 is not a
    // multiple of 4. The rule's value is still the byte count, and since no one number bounds it,
    // the table expects a limit of 0.
    EXPECT_EQ(text_of(diagnose_host_command_read_program(0x5'0160, 0x5'0000, 0x2002)),
              "command read header (tile address 0x50000, host offset 0x2002, 4 bytes): no packet "
              "size admits 4 bytes at this host offset: a short packet moves 4 to 60 bytes in "
              "steps of 4 from a multiple of 4, a long packet 64 to 1024 bytes in steps of 64 "
              "from a multiple of 64");
    // The read header lies 0x10 bytes into the packet area, and 0xFFFF0 plus 0x10 is 0x100000. An
    // area starting 8 bytes lower is accepted.
    EXPECT_EQ(text_of(diagnose_host_to_tile_program(5, 0x5'0400, 0x1040, 256, 0xF'FFF0)),
              "instruction 6, the send of the read header: it sends from tile address 0x100000; "
              "a send names only words below 0x100000");
    EXPECT_EQ(text_of(diagnose_tile_to_host_program(5, 0x10'0000, 0x1040, 320, 0x5'0160, 0x5'0020)),
              "instruction 13, the send of the data of chunk 0: it sends from tile address "
              "0x100000; a send names only words below 0x100000");
    EXPECT_EQ(text_of(diagnose_tile_to_host_program(5, 0x5'0400, 0x1040, 320, 0x5'0160, 0x5'4000)),
              "closing packet (tile address 0x54000): tile address 0x54000 is at or past "
              "0x54000, where the exchange window ends; a header names 0x50000 to 0x53FE0 in "
              "steps of 32");
    // A long packet must start on a multiple of 64, and 0x1020 is 32 past one. The 64 bytes
    // therefore go as two short packets, one more than the program can fetch.
    EXPECT_EQ(text_of(diagnose_host_to_tile_program(5, 0x5'0400, 0x1020, 64, 0x5'0160)),
              "program: the transfer takes 2 packets; a host-to-tile program fetches exactly 1");
}

// The rules' values are fixed, so a row added to the table anywhere but at its end, or two rows
// swapped, shows here; each prints its own name, and a byte past them prints as a number.
TEST(Diagnosis, RulesKeepTheirValuesAndPrintTheirNames) {
    // The position in this list is the expected numeric value, from 0 for ZeroBytes to 15 for
    // SendReach. A new rule goes at the end, and the number in the last expectation of this test
    // then grows with it.
    constexpr std::string_view names[] = {"ZeroBytes",
                                          "BytesAlignment",
                                          "TileAddressAlignment",
                                          "HostOffsetAlignment",
                                          "TileRange",
                                          "WindowStart",
                                          "WindowGrid",
                                          "WindowEnd",
                                          "SizeClass",
                                          "ShortHostOffset",
                                          "TileAddressWraps",
                                          "HostOffsetWraps",
                                          "PacketCount",
                                          "PacketAddressAlignment",
                                          "XreqAddressWraps",
                                          "SendReach"};
    for (std::size_t value = 0; value < std::size(names); ++value) {
        std::ostringstream out;
        out << static_cast<DiagnosisRule>(value);
        EXPECT_EQ(out.str(), names[value]);
    }
    std::ostringstream past;
    // The stream is set to hexadecimal, yet the expected text says 16 and not 10: the printer must
    // write the number in decimal whatever base the caller's stream is using.
    past << std::hex << static_cast<DiagnosisRule>(std::size(names));
    EXPECT_EQ(past.str(), "DiagnosisRule(16)");
}

// The rule a diagnosis names, restated with the numbers written out: its value breaks it.
void expect_value_breaks_rule(const Diagnosis& d, const Arguments& a) {
    // Rules broken by the arguments name no packet, so a default one stands in and the cases below
    // can read its fields without testing the optional each time.
    const auto packet = d.packet.value_or(DiagnosedPacket{});
    switch (d.rule) {
    case ZeroBytes:
        EXPECT_EQ(d.value, 0U);
        break;
    case BytesAlignment:
        EXPECT_NE(d.value % 4, 0U);
        EXPECT_EQ(d.value, a.bytes);
        break;
    // The divisor is taken from the diagnosis because it depends on the direction: 32 for a read,
    // 4 for a write. So 0x50004 breaks it for a read, with 4 left over, while a write from there
    // would pass.
    case TileAddressAlignment:
        EXPECT_NE(d.value % d.limit, 0U);
        EXPECT_EQ(d.value, a.tile_address);
        break;
    case HostOffsetAlignment:
        EXPECT_NE(d.value % 4, 0U);
        EXPECT_EQ(d.value, a.host_offset);
        break;
    case TileRange:
        EXPECT_GT(d.value, 4095U);
        EXPECT_EQ(d.value, a.tile);
        break;
    // Compared with the packet's address, not the argument's. The offending packet may be a later
    // chunk, or the closing packet, whose address comes from dummy_tile_address.
    case WindowStart:
        EXPECT_LT(d.value, 0x5'0000U);
        EXPECT_EQ(d.value, packet.tile_address);
        break;
    case WindowGrid:
        EXPECT_NE(d.value % 32, 0U);
        EXPECT_EQ(d.value, packet.tile_address);
        break;
    case WindowEnd:
        EXPECT_GE(d.value, 0x5'4000U);
        EXPECT_EQ(d.value, packet.tile_address);
        break;
    // Restates both size classes and expects neither to fit. Size and offset must match within one
    // class: 64 bytes at offset 0x1020 are no long packet, as the offset is not a multiple of 64,
    // and no short one, as they exceed 60 bytes.
    case SizeClass: {
        const bool short_packet =
            d.value >= 4 && d.value <= 60 && d.value % 4 == 0 && packet.host_offset % 4 == 0;
        const bool long_packet =
            d.value >= 64 && d.value <= 1024 && d.value % 64 == 0 && packet.host_offset % 64 == 0;
        EXPECT_FALSE(short_packet || long_packet);
        EXPECT_EQ(d.value, packet.bytes);
        break;
    }
    // The limit concerns packets under 64 bytes, so the size is checked along with the offset. A
    // long packet at the same offset would not break this rule.
    case ShortHostOffset:
        EXPECT_GT(d.value, 0x1FFF'FFFCU);
        EXPECT_LT(packet.bytes, 64U);
        EXPECT_EQ(d.value, packet.host_offset);
        break;
    // The address is widened to 64 bits before the sum. In 32 bits 0xFFFFFF00 plus 256 would come
    // out as 0 and could not equal the reported value.
    case TileAddressWraps:
        EXPECT_GT(d.value, 0xFFFF'FFFFU);
        EXPECT_EQ(d.value, std::uint64_t{packet.tile_address} + packet.bytes);
        break;
    case HostOffsetWraps:
        EXPECT_GT(d.value, 0xFFFF'FFFFU);
        EXPECT_EQ(d.value, std::uint64_t{packet.host_offset} + packet.bytes);
        break;
    case PacketCount:
        EXPECT_GT(d.value, 1U);
        break;
    case PacketAddressAlignment:
        EXPECT_NE(d.value % 8, 0U);
        EXPECT_EQ(d.value, a.packet_address);
        break;
    // The value is the number of chunk headers. The xreq pair follows them and one more 8-byte
    // entry, so it passes 32 bits once the count plus one reaches the number of 8-byte steps left
    // above the packet address. At 0xFFFFFFF8 one step is left, so any count breaks the rule, even
    // 0. On the 8-byte grid at least one step remains, so the subtraction does not go below zero.
    case XreqAddressWraps:
        EXPECT_GE(d.value, (0x1'0000'0000 - a.packet_address) / 8 - 1);
        break;
    case SendReach:
        EXPECT_GE(d.value, 0x10'0000U);
        EXPECT_TRUE(d.send.has_value());
        break;
    }
    // Asks the diagnosis itself, not the local packet, which is a default value when the diagnosis
    // names none.
    if (d.packet && d.packet->role == PacketRole::Chunk) {
        // A chunk lies as far into the transfer on the tile side as on the host side.
        EXPECT_EQ(std::uint64_t{d.packet->tile_address} - a.tile_address,
                  std::uint64_t{d.packet->host_offset} - a.host_offset);
        // Holds in both directions because a chunk moves at least one byte: chunk 0 starts where
        // the transfer does, and a later chunk cannot start there.
        EXPECT_EQ(d.packet->index == 0, d.packet->tile_address == a.tile_address);
    }
}

// Produces the argument sets for the random test. Its one piece of state is the random engine,
// which advances with each draw, so adding, removing or reordering a draw changes the sets that
// follow it.
class Arbitrary {
public:
    // Both ends are included, and low must not exceed high, which the distribution requires.
    std::uint32_t pick(std::uint32_t low, std::uint32_t high) {
        return std::uniform_int_distribution<std::uint32_t>{low, high}(random_);
    }

    // A value near one of `edges`, on a grid of 4 most of the time.
    std::uint32_t near(std::initializer_list<std::uint32_t> edges, std::uint32_t spread) {
        // The list must not be empty: its size minus one is unsigned and would wrap to a huge
        // index.
        const std::uint32_t edge =
            *(edges.begin() + pick(0, static_cast<std::uint32_t>(edges.size()) - 1));
        // Of the ten steps one is 2, four are 4 and five are 32. About half the values around
        // 0x50000 thus fall on the 32-byte grid and can get past the alignment rule to the later
        // ones, while the step of 2 still yields some that are off the 4-byte grid.
        static constexpr std::uint32_t steps[] = {2, 4, 4, 4, 4, 32, 32, 32, 32, 32};
        const std::uint32_t step = steps[pick(0, std::size(steps) - 1)];
        const std::uint32_t offset = step * pick(0, spread);
        // Unsigned arithmetic wraps by definition, and the range near the top is reached that way
        // too: edge 0 minus 32 is 0xFFFFFFE0, from where a transfer can run past 32 bits.
        return pick(0, 1) == 0 ? edge + offset : edge - offset;
    }

    Arguments arguments() {
        Arguments a;
        // About one set in 31 gets a tile above 4095. The tile is checked before the window and
        // the host offset, so a larger share of bad tiles would hide those rules.
        a.tile = pick(0, 30) == 0 ? static_cast<std::uint16_t>(4096 + pick(0, 2))
                                  : static_cast<std::uint16_t>(pick(0, 4095));
        a.tile_address = near({0x5'0000, 0x5'4000, 0x10'0000, 0x1000, 0}, 64);
        a.host_offset = near({0x1000, 0x2000'0000, 0, 0xFFFF'F000}, 64);
        // About one set in 21 takes 0 to 9 bytes, which brings in zero and sizes that are not
        // multiples of 4. The others are multiples of 4, half of them up to 64 bytes and half up
        // to 4096, so short single packets and long plans of many chunks both occur.
        a.bytes = pick(0, 20) == 0 ? pick(0, 9) : 4 * pick(1, pick(0, 1) == 0 ? 16 : 1024);
        a.packet_address = near({0x5'0160, 0xF'FFE0, 0x10'0000, 0xFFFF'FFF8}, 8);
        a.dummy_tile_address = near({0x5'0020, 0x5'4000}, 4);
        // About one set in 11 gets a count within 3 of the largest size_t, where adding to it or
        // multiplying it by 8 would overflow. The rest stay at 40 or below, so that the outcome
        // depends on the packet address.
        a.header_count =
            pick(0, 10) == 0 ? std::numeric_limits<std::size_t>::max() - pick(0, 3) : pick(0, 40);
        return a;
    }

private:
    // The seed is fixed, so a failure comes back on the next run with the same standard library.
    // Another library may map the engine's output to ranges differently and so draw other sets.
    std::mt19937 random_{20240614};
};

// For arbitrary arguments near the edges, every operation fails exactly when its diagnosis names
// a rule, with the error of that rule, and the rule's value breaks it; its one-run form refuses
// with that diagnosis, or gives the operation's own result.
TEST(Diagnosis, AgreesWithEveryOperation) {
    Arbitrary arbitrary;
    int refused = 0;
    int accepted = 0;
    // One argument set goes through all seven operations, so a full run makes 21000 comparisons,
    // and the two counters add up to that number.
    for (int i = 0; i < 3000; ++i) {
        const Arguments a = arbitrary.arguments();
        for (const Operation operation : {HostToTile, TileToHost, HostToTileProgram, CommandRead,
                                          TileToHostProgram, SourceProgram, CoordinatorProgram}) {
            // Switching to hexadecimal comes after the tile, so the operation and the tile print
            // in decimal and everything after them in hexadecimal, as the 0x prefixes say.
            SCOPED_TRACE(testing::Message()
                         << "operation " << static_cast<int>(operation) << ": tile " << a.tile
                         << std::hex << ", tile address 0x" << a.tile_address << ", host offset 0x"
                         << a.host_offset << ", bytes 0x" << a.bytes << ", packet address 0x"
                         << a.packet_address << ", dummy 0x" << a.dummy_tile_address
                         << ", header count 0x" << a.header_count);
            const std::optional<Diagnosis> found = diagnosis(operation, a);
            const std::optional<ExchangeError> error = refusal(operation, a);
            // Fatal, unlike the checks after it: if one side refused and the other did not, there
            // would be no pair of errors to compare below.
            ASSERT_EQ(found.has_value(), error.has_value());
            EXPECT_EQ(one_run(operation, a), found);
            if (found) {
                ++refused;
                EXPECT_EQ(error, found->error);
                expect_value_breaks_rule(*found, a);
            } else {
                ++accepted;
            }
        }
        // Checked after the inner loop, so a failing set is still reported for the remaining
        // operations, unless the fatal check ended the test. Later sets are skipped, which keeps
        // one broken rule from filling the log, and so are the two counts at the end, which would
        // be too low after an early stop.
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    // Guards the generator: both outcomes must be common, or little is checked.
    EXPECT_GT(refused, 2000);
    EXPECT_GT(accepted, 2000);
}

} // namespace
} // namespace morv_exchange
