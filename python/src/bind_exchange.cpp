// SPDX-License-Identifier: Apache-2.0
#include "bindings.hpp"
#include "enums.hpp"
#include "errors.hpp"
#include "record.hpp"
#include "typed.hpp"

#include <morv/exchange.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace morv_python {

using namespace pybind11::literals;
namespace me = morv_exchange;

namespace {

// Exposes the exchange layer to Python: enums, a read-only view of 32-bit words, records, and the
// functions that plan, assemble, decode and diagnose. Planning and assembling go through the
// library's diagnosed variants, whose result value_or_raise turns into a return value or an
// exception. The diagnose functions take the same arguments but hand the reason back as a value,
// so a caller can ask without catching anything. Data then flows onward through the records: a
// planned chunk holds a header that can be decoded, and an assembled program can be disassembled.
void bind_exchange_enums(py::module_& m) {
    using Variant = me::ExchangeError::Variant;
    bind_enum<Variant>(m, "ExchangeErrorVariant", "Which error of the exchange layer.",
                       {{"Tile", Variant::Tile},
                        {"DuplicateTile", Variant::DuplicateTile},
                        {"Count", Variant::Count},
                        {"ReceiverSet", Variant::ReceiverSet},
                        {"Schedule", Variant::Schedule},
                        {"Address", Variant::Address},
                        {"HostPacket", Variant::HostPacket}});

    // The fuzz checks show the split: short packets hold 4 to 60 bytes in steps of 4, long ones
    // multiples of 64 from 64 up.
    bind_enum<me::HostPacketSize>(
        m, "HostPacketSize", "A host packet's size class.",
        {{"Short", me::HostPacketSize::Short}, {"Long", me::HostPacketSize::Long}});

    // The kind tells how to read the other decoded fields: a TileToHost header has no tile
    // address, and a ZeroByteRead decodes with host offset and bytes both 0.
    bind_enum<me::HostPacketKind>(m, "HostPacketKind", "Which builder made a header.",
                                  {{"HostToTile", me::HostPacketKind::HostToTile},
                                   {"TileToHost", me::HostPacketKind::TileToHost},
                                   {"ZeroByteRead", me::HostPacketKind::ZeroByteRead}});

    using Item = me::ProgramItem;
    // The pairs are written by hand, so an enumerator added to the library gets no Python name
    // until it is added here as well.
    bind_enum<Item>(m, "ProgramItem", "A thing that a host exchange program sends.",
                    {{"RequestPair", Item::RequestPair},
                     {"ReadHeader", Item::ReadHeader},
                     {"XreqPair", Item::XreqPair},
                     {"ChunkHeader", Item::ChunkHeader},
                     {"ClosingPacket", Item::ClosingPacket},
                     {"ChunkData", Item::ChunkData},
                     {"ReadData", Item::ReadData},
                     {"ZeroWords", Item::ZeroWords},
                     {"PacketWords", Item::PacketWords},
                     {"Unknown", Item::Unknown}});

    using Rule = me::DiagnosisRule;
    // The macro turns each entry of the included list into one name and value pair and drops its
    // place and error arguments. An entry named SendReach becomes {"SendReach", Rule::SendReach},
    // so a rule added to that list appears in Python without an edit here. The macro must be
    // defined before the include and is undefined after it, so that it cannot leak into another
    // use of the list.
    bind_enum<Rule>(m, "DiagnosisRule", "The rule a refused transfer broke.",
                    {
#define MORV_DIAGNOSIS_RULE(name, place, error) {#name, Rule::name},
#include <morv/exchange/diagnosis_rules.def>
#undef MORV_DIAGNOSIS_RULE
                    });

    // Tells whether a DiagnosedPacket is one chunk of a plan, where its index has a meaning, or
    // one of the packets that stand outside the plan.
    bind_enum<me::PacketRole>(m, "PacketRole", "The part a diagnosed packet plays.",
                              {{"Chunk", me::PacketRole::Chunk},
                               {"CommandRead", me::PacketRole::CommandRead},
                               {"ClosingPacket", me::PacketRole::ClosingPacket}});
}

// Words is a bare pointer and a length, so every access below must stay within size and whatever
// hands out a pointer must keep its owner alive. The methods give it the behaviour of a Python
// sequence, while the buffer lets numpy read the same memory in place.
void bind_words(py::module_& m) {
    py::class_<Words>(m, "Words", py::buffer_protocol(),
                      "Read-only 32-bit words of a record; numpy views them without a copy.")
        .def_buffer([](const Words& words) {
            // The buffer is marked read-only, so no one writes through the pointer that
            // buffer_info takes as non-const.
            return py::buffer_info(const_cast<std::uint32_t*>(words.data), sizeof(std::uint32_t),
                                   py::format_descriptor<std::uint32_t>::format(), 1,
                                   {static_cast<py::ssize_t>(words.size)},
                                   {static_cast<py::ssize_t>(sizeof(std::uint32_t))}, true);
        })
        .def("__len__", [](const Words& words) { return words.size; })
        .def("__getitem__",
             [](const Words& words, py::ssize_t index) {
                 // Signed, because comparing a negative index with an unsigned size would turn the
                 // index into a huge positive number.
                 const auto size = static_cast<py::ssize_t>(words.size);
                 // Negative indices count from the end, as in a list. With 4 words, -1 becomes 3,
                 // while -5 becomes -1 and is refused by the next test.
                 if (index < 0) {
                     index += size;
                 }
                 // IndexError is what Python expects from a sequence here; code that walks by
                 // index until it fails relies on that type to stop.
                 if (index < 0 || index >= size) {
                     throw py::index_error("word index out of range");
                 }
                 return words.data[index];
             })
        .def(
            "__iter__",
            [](const Words& words) {
                // The iterator holds raw pointers into the words, so keep_alive<0, 1> below ties
                // it to the Words object. Without it, iterating over a temporary could read freed
                // memory.
                return Typed<"collections.abc.Iterator[int]">{
                    py::make_iterator(words.data, words.data + words.size)};
            },
            py::keep_alive<0, 1>())
        .def("__eq__",
             [](const Words& words, const std::vector<std::uint32_t>& other) {
                 // The form with both ends compares lengths too: [1, 2] against [1, 2, 3] is
                 // unequal, and neither side is read past its end. pybind11 tries overloads in the
                 // order they are defined, so the catch-all that answers False has to stay after
                 // this one; it then receives only operands this overload does not take, such as a
                 // string.
                 return std::equal(words.data, words.data + words.size, other.begin(), other.end());
             })
        .def("__eq__", [](const Words&, const py::object&) { return false; })
        .def("__repr__", [](const Words& words) {
            std::string text = "Words([";
            // Empty for the first word and a comma from then on, so an empty view prints as
            // Words([]) and the words 1 and 255 as Words([0x00000001, 0x000000FF]).
            const char* separator = "";
            for (const std::uint32_t word : std::span(words.data, words.size)) {
                text += separator;
                // Python's own format gives eight upper-case digits with leading zeros, so words
                // line up and can be compared with a mask by eye.
                text += py::str("0x{:08X}").format(word).cast<std::string>();
                separator = ", ";
            }
            return text + "])";
        });
}

// Records come before the records that hold them: the header before the chunk, the decoded header
// before PacketAreaEntry, SendTarget before DisassembledInstruction, and that before Disassembly.
// Keep this order when adding one, because pybind11 writes signatures as it defines them and shows
// a type not yet registered by its C++ name.
void bind_exchange_records(py::module_& m) {
    Record<me::HostPacketHeader>(m, "HostPacketHeader", "The two header words of a host packet.")
        .field("word0", &me::HostPacketHeader::word0, "The first word.")
        .field("word1", &me::HostPacketHeader::word1, "The second word.")
        .init()
        .finish(Repr::Printer);

    Record<me::HostTransferChunk>(m, "HostTransferChunk", "One planned host packet.")
        .field("tile_address", &me::HostTransferChunk::tile_address,
               "The chunk's first byte in tile memory.")
        .field("host_offset", &me::HostTransferChunk::host_offset,
               "The chunk's first byte in host memory.")
        .field("bytes", &me::HostTransferChunk::bytes, "Bytes in the chunk, never zero.")
        .field("header", &me::HostTransferChunk::header, "The packet's header.")
        .init()
        .finish(Repr::Printer);

    // Besides coming out of the assemblers, a program is the argument of disassemble, just as a
    // HostPacketHeader is the argument of decode_host_packet_header. Both therefore travel in each
    // direction between Python and the library.
    Record<me::TileToHostProgram>(m, "TileToHostProgram", "One assembled tile program.")
        .field("instructions", &me::TileToHostProgram::instructions, "The instruction words.")
        .field("packet_words", &me::TileToHostProgram::packet_words,
               "The words that lie at the packet address.")
        .init()
        .finish(Repr::Printer);

    // A host-to-tile header always sets a bit that the upper half of the tile range uses as well,
    // so tiles 5 and 2053 produce identical words. Comparing `tile` with an expected tile
    // therefore fails for the upper one of such a pair; names() is the test that allows for it.
    Record<me::HeaderTile>(m, "HeaderTile", "The physical tile a header names.")
        .field("tile", &me::HeaderTile::tile, "The tile; the lower one when ambiguous.")
        .field("ambiguous", &me::HeaderTile::ambiguous, "The header names tile + ALIAS as well.")
        .finish(Repr::Fields)
        .def("names", &me::HeaderTile::names, "physical_tile"_a,
             "Whether the header may name the tile.")
        .attr("ALIAS") = me::HeaderTile::ALIAS;

    // These fields are enough to build the same header again with the builder that `kind` names,
    // which the fuzz checks confirm by doing so for each tile the header may name.
    Record<me::DecodedHostPacketHeader>(m, "DecodedHostPacketHeader",
                                        "A header's fields: the arguments of its builder.")
        .field("kind", &me::DecodedHostPacketHeader::kind, "Which builder made it.")
        .field("size", &me::DecodedHostPacketHeader::size, "The size class.")
        .field("tile", &me::DecodedHostPacketHeader::tile, "The tile it names.")
        .field("tile_address", &me::DecodedHostPacketHeader::tile_address,
               "Where the packet lands; None for tile-to-host writes.")
        .field("host_offset", &me::DecodedHostPacketHeader::host_offset, "The host offset.")
        .field("bytes", &me::DecodedHostPacketHeader::bytes, "Bytes moved.")
        .finish(Repr::Fields);

    // The count is kept as the instruction encodes it: 0 stands for one word, and a send of a
    // two-word header shows 1. base_word counts 32-bit words, unlike the byte addresses in
    // SendTarget, so the two cannot be compared directly.
    Record<me::SendInstruction>(m, "SendInstruction", "A word of encode_send.")
        .field("count_minus_one", &me::SendInstruction::count_minus_one, "Words sent, less one.")
        .field("direction", &me::SendInstruction::direction, "The direction.")
        .field("base_word", &me::SendInstruction::base_word, "Word address of the first word.")
        .finish(Repr::Fields);
    Record<me::PutSpecialFromM8Instruction>(m, "PutSpecialFromM8Instruction",
                                            "A word of put_special_from_m8.")
        .field("special_register", &me::PutSpecialFromM8Instruction::special_register,
               "The special register written.")
        .finish(Repr::Fields);
    Record<me::SetziMInstruction>(m, "SetziMInstruction", "A word of setzi_m.")
        .field("m_register", &me::SetziMInstruction::m_register, "The m register set.")
        .field("immediate", &me::SetziMInstruction::immediate, "The value.")
        .finish(Repr::Fields);
    Record<me::SansInstruction>(m, "SansInstruction", "A word of sans.")
        .field("selector", &me::SansInstruction::selector, "The selector.")
        .finish(Repr::Fields);
    Record<me::DelayInstruction>(m, "DelayInstruction", "A word of delay.")
        .field("cycles", &me::DelayInstruction::cycles, "Cycles waited.")
        .finish(Repr::Fields);
    // This record and UnknownInstruction carry the same single field, so the class is what tells
    // them apart: a word that is recognised but has no encoder, against one that matches nothing.
    Record<me::FixedInstruction>(m, "FixedInstruction", "A fixed word that no encoder builds.")
        .field("word", &me::FixedInstruction::word, "The word.")
        .finish(Repr::Fields);
    Record<me::UnknownInstruction>(m, "UnknownInstruction", "A word that nothing produces.")
        .field("word", &me::UnknownInstruction::word, "The word.")
        .finish(Repr::Fields);

    // Packets here are two-word headers or pairs, so an area of 5 words gives entries at
    // first_word 0, 2 and 4, the last with only 1 word.
    Record<me::PacketAreaEntry>(m, "PacketAreaEntry", "One packet of a program's packet area.")
        .field("first_word", &me::PacketAreaEntry::first_word, "Index of its first word.")
        .field("words", &me::PacketAreaEntry::words, "2, or 1 for a last word alone.")
        .field("item", &me::PacketAreaEntry::item, "What it is.")
        .field("chunk", &me::PacketAreaEntry::chunk, "A chunk header's chunk index.")
        .field("header", &me::PacketAreaEntry::header, "The decoded header, if it is one.")
        .finish(Repr::Fields);

    // Restates a send in bytes: a count_minus_one of 1 means 2 words, so bytes is 8.
    Record<me::SendTarget>(m, "SendTarget", "The range that one send moves and what lies there.")
        .field("address", &me::SendTarget::address, "Tile byte address of the first word sent.")
        .field("bytes", &me::SendTarget::bytes, "Bytes sent.")
        .field("item", &me::SendTarget::item, "What lies there.")
        .field("entry", &me::SendTarget::entry, "The packet area entry that accounts for it.")
        .finish(Repr::Fields);

    // The decoded form follows from the word alone, while the target also depends on where the
    // packet words lie, so the same word can have another target in another program.
    Record<me::DisassembledInstruction>(m, "DisassembledInstruction",
                                        "One instruction word read back.")
        .field("word", &me::DisassembledInstruction::word, "The raw word.")
        .field("decoded", &me::DisassembledInstruction::decoded, "What decode_instruction gives.")
        .field("target", &me::DisassembledInstruction::target, "What a send moves.")
        .finish(Repr::Fields);

    // packet_address is kept with the result because entries locate themselves by word index. An
    // entry with first_word 2 in an area at 0x50000 starts at 0x50000 + 2 * 4 = 0x50008.
    Record<me::Disassembly>(m, "Disassembly", "A tile program read back.")
        .field("packet_address", &me::Disassembly::packet_address, "Where the packet words lie.")
        .field("instructions", &me::Disassembly::instructions, "Each instruction read back.")
        .field("packet_words", &me::Disassembly::packet_words, "The packet words.")
        .field("packet_area", &me::Disassembly::packet_area, "Each packet of the packet area.")
        .finish(Repr::Printer);

    Record<me::DiagnosedPacket>(m, "DiagnosedPacket", "The packet whose header broke a rule.")
        .field("role", &me::DiagnosedPacket::role, "The part it plays.")
        .field("index", &me::DiagnosedPacket::index, "A chunk's position in the plan.")
        .field("tile_address", &me::DiagnosedPacket::tile_address, "Its tile address.")
        .field("host_offset", &me::DiagnosedPacket::host_offset, "Its host offset.")
        .field("bytes", &me::DiagnosedPacket::bytes, "Its bytes.")
        .finish(Repr::Fields);

    // Two positions that are easy to mix up: `instruction` counts instruction words in the
    // program, `chunk` counts packets in the plan.
    Record<me::DiagnosedSend>(m, "DiagnosedSend", "The send whose operand broke a rule.")
        .field("instruction", &me::DiagnosedSend::instruction, "Its position in the program.")
        .field("item", &me::DiagnosedSend::item, "What it sends.")
        .field("chunk", &me::DiagnosedSend::chunk, "The chunk's index, for chunk items.")
        .finish(Repr::Fields);

    // Ties a refusal together: the rule names what failed, value and limit give the numbers, and
    // packet or send says where. Which of the last two applies depends on the rule.
    Record<me::Diagnosis>(m, "Diagnosis", "Why a transfer or program was refused.")
        .field("rule", &me::Diagnosis::rule, "The first rule broken.")
        .computed(
            "error",
            [](const me::Diagnosis& diagnosis) {
                // Computed instead of bound as a field, since Python should see an exception
                // object and not the library's error value. The empty second argument means that
                // this error is built without a diagnosis attached; the caller already holds the
                // diagnosis it came from.
                return ExchangeErrorObject{exchange_error(diagnosis.error, std::nullopt)};
            },
            "The unraised ExchangeError that the refusing operation gives.")
        .field("value", &me::Diagnosis::value, "The value that broke the rule.")
        .field("limit", &me::Diagnosis::limit, "What the rule bounds it to.")
        .field("packet", &me::Diagnosis::packet, "The packet, for header rules and wraps.")
        .field("send", &me::Diagnosis::send, "The send, for SendReach.")
        .finish(Repr::Fields);
}

// A plan's docstring, with its direction's largest packet; pybind11 keeps its own copy.
std::string plan_doc(const char* direction, std::uint32_t max_packet_bytes) {
    // The first operand has to become a std::string, because two character pointers cannot be
    // added. With a limit of 1024 the text ends in "in packets of at most 1024 bytes."
    return std::string(direction) + ", in packets of at most " + std::to_string(max_packet_bytes)
           + " bytes.";
}

// Two families are bound here. Operations return their result or raise ExchangeError; each
// diagnose function mirrors one planner or assembler with the same parameter names in the same
// order, so one set of arguments fits both. Change the parameters of one and its partner must
// follow.
void bind_exchange_functions(py::module_& m) {
    m.def(
        "plan_host_to_tile",
        [](std::uint16_t tile, std::uint32_t tile_address, std::uint32_t host_offset,
           std::uint32_t bytes) {
            // Arguments that do not fit their C++ type never get this far: pybind11 raises
            // TypeError for tile 70000 or a negative length. Tile 4096 does fit 16 bits, so it is
            // the library that refuses it, with an ExchangeError.
            return value_or_raise(
                me::plan_host_to_tile_diagnosed(tile, tile_address, host_offset, bytes));
        },
        "physical_tile"_a, "tile_address"_a, "host_offset"_a, "bytes"_a,
        plan_doc("Host memory into tile memory", me::HOST_TO_TILE_MAX_PACKET_BYTES).c_str());
    // The packet limit is lower in this direction. By the sizes the fuzz checks allow, an aligned
    // 4096-byte page takes at least 4096 / 256 = 16 packets here, against 4 from host to tile.
    m.def(
        "plan_tile_to_host",
        [](std::uint16_t tile, std::uint32_t tile_address, std::uint32_t host_offset,
           std::uint32_t bytes) {
            return value_or_raise(
                me::plan_tile_to_host_diagnosed(tile, tile_address, host_offset, bytes));
        },
        "physical_tile"_a, "tile_address"_a, "host_offset"_a, "bytes"_a,
        plan_doc("Tile memory into host memory", me::TILE_TO_HOST_MAX_PACKET_BYTES).c_str());

    // Covers a single packet, with no splitting as in plan_host_to_tile. A longer transfer takes
    // one program for each planned chunk, built from that chunk's tile address, host offset and
    // bytes.
    m.def(
        "assemble_host_to_tile_program",
        [](std::uint16_t tile, std::uint32_t tile_address, std::uint32_t host_offset,
           std::uint32_t bytes, std::uint32_t packet_address) {
            return value_or_raise(me::assemble_host_to_tile_program_diagnosed(
                tile, tile_address, host_offset, bytes, packet_address));
        },
        "physical_tile"_a, "tile_address"_a, "host_offset"_a, "bytes"_a, "packet_address"_a,
        "Fetches one host packet's worth of data.");
    // No tile is passed, and packet_address comes first, whereas the assemblers that take a tile
    // put it after the transfer's own arguments. Keyword arguments avoid mixing up these plain
    // integers, which would convert without complaint in any order.
    m.def(
        "assemble_host_command_read_program",
        [](std::uint32_t packet_address, std::uint32_t destination_address,
           std::uint32_t host_offset) {
            return value_or_raise(me::assemble_host_command_read_program_diagnosed(
                packet_address, destination_address, host_offset));
        },
        "packet_address"_a, "destination_address"_a, "host_offset"_a,
        "Fetches the host's 4-byte command word.");
    m.def(
        "assemble_tile_to_host_program",
        [](std::uint16_t tile, std::uint32_t tile_address, std::uint32_t host_offset,
           std::uint32_t bytes, std::uint32_t packet_address, std::uint32_t dummy_tile_address) {
            return value_or_raise(me::assemble_tile_to_host_program_diagnosed(
                tile, tile_address, host_offset, bytes, packet_address, dummy_tile_address));
        },
        "physical_tile"_a, "tile_address"_a, "host_offset"_a, "bytes"_a, "packet_address"_a,
        "dummy_tile_address"_a, "Both sides of a tile-to-host transfer in one program.");
    // Takes the same arguments as the combined program but builds one side only, so it needs the
    // coordinator program below as its counterpart.
    m.def(
        "assemble_tile_to_host_source_program",
        [](std::uint16_t tile, std::uint32_t tile_address, std::uint32_t host_offset,
           std::uint32_t bytes, std::uint32_t packet_address, std::uint32_t dummy_tile_address) {
            return value_or_raise(me::assemble_tile_to_host_source_program_diagnosed(
                tile, tile_address, host_offset, bytes, packet_address, dummy_tile_address));
        },
        "physical_tile"_a, "tile_address"_a, "host_offset"_a, "bytes"_a, "packet_address"_a,
        "dummy_tile_address"_a, "The source side of a tile-to-host transfer alone.");
    // Knows nothing of the transfer but its number of packets, so header_count has to match the
    // source side: the length of the plan for the same tile, addresses and size.
    m.def(
        "assemble_tile_to_host_coordinator_program",
        [](std::uint32_t packet_address, std::size_t header_count) {
            return value_or_raise(me::assemble_tile_to_host_coordinator_program_diagnosed(
                packet_address, header_count));
        },
        "packet_address"_a, "header_count"_a,
        "The coordinator side of a tile-to-host transfer of header_count packets.");

    m.def(
        "decode_host_packet_header",
        [](const me::HostPacketHeader& header) {
            // Decoding yields a plain result with no diagnosis in it, so the second argument
            // supplies an empty one for the exception. The operations above need no such argument
            // because their diagnosed results bring their own.
            return value_or_raise(me::decode_host_packet_header(header),
                                  [] { return std::optional<me::Diagnosis>{}; });
        },
        "header"_a, "The fields of a header; ExchangeError for words no builder produces.");
    // Bound without value_or_raise because there is no refusal to translate: a word that matches
    // nothing comes back as an UnknownInstruction.
    m.def("decode_instruction", &me::decode_instruction, "word"_a,
          "The encoder that produces the word and its operands, a fixed word, or unknown.");
    // Pass the packet_address the program was assembled with. The program record holds only the
    // words, and with another address the sends would no longer line up with the packets they
    // move.
    m.def("disassemble", &me::disassemble, "program"_a, "packet_address"_a,
          "Reads a program back, its packet words lying at packet_address.");

    // Plain function pointers suffice from here on, since a diagnosis is an ordinary return value
    // and an empty one becomes None. None means that the matching operation accepts the same
    // arguments.
    m.def("diagnose_host_to_tile", &me::diagnose_host_to_tile, "physical_tile"_a, "tile_address"_a,
          "host_offset"_a, "bytes"_a, "Why plan_host_to_tile refuses the arguments, or None.");
    m.def("diagnose_tile_to_host", &me::diagnose_tile_to_host, "physical_tile"_a, "tile_address"_a,
          "host_offset"_a, "bytes"_a, "Why plan_tile_to_host refuses the arguments, or None.");
    m.def("diagnose_host_to_tile_program", &me::diagnose_host_to_tile_program, "physical_tile"_a,
          "tile_address"_a, "host_offset"_a, "bytes"_a, "packet_address"_a,
          "Why assemble_host_to_tile_program refuses the arguments, or None.");
    m.def("diagnose_host_command_read_program", &me::diagnose_host_command_read_program,
          "packet_address"_a, "destination_address"_a, "host_offset"_a,
          "Why assemble_host_command_read_program refuses the arguments, or None.");
    m.def("diagnose_tile_to_host_program", &me::diagnose_tile_to_host_program, "physical_tile"_a,
          "tile_address"_a, "host_offset"_a, "bytes"_a, "packet_address"_a, "dummy_tile_address"_a,
          "Why assemble_tile_to_host_program refuses the arguments, or None.");
    m.def("diagnose_tile_to_host_source_program", &me::diagnose_tile_to_host_source_program,
          "physical_tile"_a, "tile_address"_a, "host_offset"_a, "bytes"_a, "packet_address"_a,
          "dummy_tile_address"_a,
          "Why assemble_tile_to_host_source_program refuses the arguments, or None.");
    m.def("diagnose_tile_to_host_coordinator_program",
          &me::diagnose_tile_to_host_coordinator_program, "packet_address"_a, "header_count"_a,
          "Why assemble_tile_to_host_coordinator_program refuses the arguments, or None.");

    // Python receives copies of these limits. Assigning to one in Python changes what other Python
    // code reads, not the rule that the library applies.
    m.attr("HOST_PAGE_BYTES") = me::HOST_PAGE_BYTES;
    m.attr("HOST_PACKET_ALIGNMENT") = me::HOST_PACKET_ALIGNMENT;
    m.attr("HOST_EXCHANGE_WINDOW_BASE") = me::HOST_EXCHANGE_WINDOW_BASE;
    m.attr("HOST_EXCHANGE_WINDOW_END") = me::HOST_EXCHANGE_WINDOW_END;
    m.attr("HOST_TILE_MAX") = me::HOST_TILE_MAX;
}

} // namespace

// Types are registered before the functions that take or return them, so that signatures in the
// docstrings show Python names. The functions therefore stay last, and a new group of types
// belongs above them.
void bind_exchange(py::module_& m) {
    bind_exchange_enums(m);
    bind_words(m);
    bind_exchange_records(m);
    bind_exchange_functions(m);
}

} // namespace morv_python
