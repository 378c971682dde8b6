// SPDX-License-Identifier: Apache-2.0
#include "json_document.hpp"

#include "laid_out_graph.hpp"
#include "numbers.hpp"
#include "terminal_text.hpp"

#include <ostream>
#include <sstream>
#include <utility>
#include <variant>

namespace morv_inspect {

namespace {

using nlohmann::json;

// Whether a rule's value and its limit are an address or an offset in memory (written in hex), or
// a count, size, tile or multiple (written in decimal), as the diagnosis's own text writes them.
std::pair<bool, bool> address_values(morv_exchange::DiagnosisRule rule) {
    using enum morv_exchange::DiagnosisRule;
    // The first of the pair is for the value, the second for the limit. With no default label, a
    // compiler that checks switches can point out a rule not listed here; a number outside the
    // enumeration falls through to decimal for both.
    switch (rule) {
    case ZeroBytes:
    case BytesAlignment:
    case TileRange:
    case SizeClass:
    case PacketCount:
        return {false, false};
    case TileAddressAlignment:
    case HostOffsetAlignment:
    case WindowGrid:
    case PacketAddressAlignment:
        return {true, false};
    case XreqAddressWraps:
        return {false, true};
    case WindowStart:
    case WindowEnd:
    case ShortHostOffset:
    case TileAddressWraps:
    case HostOffsetWraps:
    case SendReach:
        return {true, true};
    }
    return {false, false};
}

// Whether the value of a layout rule is an offset (hex) or a size, tile or count (decimal), as the
// diagnosis's text writes it.
bool address_value(morv_runtime::LayoutRule rule) {
    using enum morv_runtime::LayoutRule;
    // One flag is enough here, because the JSON of a layout diagnosis has a value but no limit. A
    // new rule has to be put in one of the two groups, or its value is written in decimal by the
    // return at the end.
    switch (rule) {
    case SliceEnd:
    case BindingStart:
    case AreaEnd:
    case DataEnd:
    case CommandPage:
    case SliceStart:
    case StreamPosition:
        return true;
    case BindingEnd:
    case HostSliceEnd:
    case HostSliceStreamEnd:
    case Tile:
    case Size:
    case Transfer:
    case StreamEnd:
    case PhaseCount:
        return false;
    }
    return false;
}

// These words are values in the JSON output, so changing one changes what readers of the document
// must match. They are string literals, so the returned view stays valid.
std::string_view packet_role_word(morv_exchange::PacketRole role) {
    switch (role) {
    case morv_exchange::PacketRole::Chunk:
        return "chunk";
    case morv_exchange::PacketRole::CommandRead:
        return "command-read";
    case morv_exchange::PacketRole::ClosingPacket:
        return "closing-packet";
    }
    return "unknown";
}

} // namespace

// The head that a document starts from; for "check" the format is "morv-inspect/check". A braced
// list of pairs that each begin with a string becomes a JSON object, to which the caller adds its
// own members.
json json_document(std::string_view command) {
    return {{"format", "morv-inspect/" + std::string(command)}, {"version", JSON_VERSION}};
}

// Indents by 2 and leaves non-ASCII characters as UTF-8. With the library's default error handler,
// dump would throw on a name that is not UTF-8. The escaping runs over the finished text, not
// string by string.
void print_json(std::ostream& out, const json& document) {
    // Names that are not UTF-8 cannot be JSON text; the replacement character stands in.
    out << json_escaped(document.dump(2, ' ', false, json::error_handler_t::replace)) << '\n';
}

// The refusal stands under one key beside the format and version, so a reader can tell a refusal
// by the presence of "refusal".
void print_refusal_json(std::ostream& out, std::string_view command, json refusal) {
    json document = json_document(command);
    document["refusal"] = std::move(refusal);
    print_json(out, document);
}

// JSON has no hex numbers, so an address becomes a string and anything else a number. The type of
// a member such as "value" thus depends on the rule beside it.
json number_json(std::uint64_t value, bool address) {
    return address ? json(hex(value)) : json(value);
}

// Tests for presence, not for zero: index 0 is written as 0, and only an empty optional becomes
// null.
json optional_json(const std::optional<std::size_t>& value) {
    return value ? json(*value) : json(nullptr);
}

// The command tile and address are constants of the type, not part of the placement passed in, so
// a command address chosen through the options does not show here.
json placement_json(const morv_runtime::ProgramPlacement& placement) {
    return {{"packet_address", hex(placement.packet_address)},
            {"zero_read_address", hex(placement.zero_read_address)},
            {"command_tile", morv_runtime::ProgramPlacement::command_tile},
            {"command_address", hex(morv_runtime::ProgramPlacement::command_address)}};
}

// The tile and the byte count are plain numbers, the address and the offset hex strings. The
// program and layout objects below nest this same shape.
json transfer_json(const morv_runtime::HostTransfer& transfer) {
    return {{"direction", direction_name(transfer.direction)},
            {"tile", transfer.physical_tile},
            {"tile_address", hex(transfer.tile_address)},
            {"host_offset", hex(transfer.host_offset)},
            {"bytes", transfer.bytes}};
}

json exchange_json(const morv_exchange::Diagnosis& diagnosis) {
    // The rule picks the notation of both numbers. For HostOffsetAlignment the value is a hex
    // string and the limit a number; for XreqAddressWraps it is the other way round.
    const auto [value_is_address, limit_is_address] = address_values(diagnosis.rule);
    // "packet" and "send" start as null and are replaced below when the diagnosis has them, so
    // both keys are present in every entry and a reader tests for null, not for a missing key.
    json entry = {{"rule", text_of(diagnosis.rule)},
                  {"value", number_json(diagnosis.value, value_is_address)},
                  {"limit", number_json(diagnosis.limit, limit_is_address)},
                  {"text", text_of(diagnosis)},
                  {"packet", nullptr},
                  {"send", nullptr}};
    if (const auto& packet = diagnosis.packet) {
        entry["packet"] = {{"role", packet_role_word(packet->role)},
                           {"index", packet->index},
                           {"tile_address", hex(packet->tile_address)},
                           {"host_offset", hex(packet->host_offset)},
                           {"bytes", packet->bytes}};
    }
    // Tested apart from the packet, so an entry can hold both, either or neither.
    if (const auto& send = diagnosis.send) {
        entry["send"] = {{"instruction", send->instruction},
                         {"item", text_of(send->item)},
                         {"chunk", send->chunk}};
    }
    return entry;
}

// The binding's name follows the binding's index: without a binding it is null, even if the string
// is merely empty. The error and the exchange diagnosis are dereferenced only when they are set.
json program_json(const morv_runtime::ProgramDiagnosis& program) {
    return {{"text", text_of(program)},
            {"side", morv_runtime::side_word(program.side)},
            {"transfer", program.transfer},
            {"host_transfer", transfer_json(program.host_transfer)},
            {"role", role_name(program.role)},
            {"binding", optional_json(program.binding)},
            {"binding_name", program.binding ? json(program.binding_name) : json(nullptr)},
            {"slice", optional_json(program.slice)},
            {"error", program.error ? json(text_of(*program.error)) : json(nullptr)},
            {"exchange", program.exchange ? exchange_json(*program.exchange) : json(nullptr)}};
}

json layout_refusal_json(const morv_runtime::LayoutDiagnosis& diagnosis) {
    // Stays null when the diagnosis names no region slice, so that "region_slice" is still
    // written.
    json region = nullptr;
    if (const auto& slice = diagnosis.region_slice) {
        region = {{"tile", slice->tile},
                  {"tile_address", hex(slice->tile_address)},
                  {"file_offset", hex(slice->file_offset)},
                  {"size", slice->size}};
    }
    // "kind" tells a reader which members to expect: "layout" here, and "transfer", "program",
    // "check" or "run" from the functions below. "error" and "diagnosis" are common to all five.
    return {{"kind", "layout"},
            {"error", text_of(diagnosis.error)},
            {"diagnosis", text_of(diagnosis)},
            {"rule", text_of(diagnosis.rule)},
            {"side", morv_runtime::side_word(diagnosis.side)},
            {"binding", optional_json(diagnosis.binding)},
            {"binding_name", diagnosis.binding ? json(diagnosis.binding_name) : json(nullptr)},
            {"slice", optional_json(diagnosis.slice)},
            {"region_slice", std::move(region)},
            {"value", number_json(diagnosis.value, address_value(diagnosis.rule))},
            {"transfer", diagnosis.transfer ? transfer_json(*diagnosis.transfer) : json(nullptr)},
            {"exchange", diagnosis.exchange ? exchange_json(*diagnosis.exchange) : json(nullptr)}};
}

json transfer_refusal_json(const morv_runtime::Error& error,
                           const std::optional<std::string>& diagnosis,
                           const std::optional<morv_exchange::Diagnosis>& exchange) {
    // The diagnosis text and the exchange entry are independent: each becomes null on its own when
    // it is not given, while the error is a required argument.
    return {{"kind", "transfer"},
            {"error", text_of(error)},
            {"diagnosis", diagnosis ? json(*diagnosis) : json(nullptr)},
            {"exchange", exchange ? exchange_json(*exchange) : json(nullptr)}};
}

// Lifts the program's error and text to the top, where the other kinds have theirs, and nests the
// full object under "program", which repeats both.
json program_refusal_json(const morv_runtime::ProgramDiagnosis& program) {
    return {{"kind", "program"},
            {"error", program.error ? json(text_of(*program.error)) : json(nullptr)},
            {"diagnosis", text_of(program)},
            {"program", program_json(program)}};
}

// A failed check has only its error to tell; "diagnosis" is written as null to keep the common
// keys.
json check_refusal_json(const morv_runtime::Error& error) {
    return {{"kind", "check"}, {"error", text_of(error)}, {"diagnosis", nullptr}};
}

// The order of the tests decides the kind: a layout diagnosis comes first, then a program that
// could not be assembled, and the rest is "run". Layout and program refusals therefore look the
// same whether or not they come from a verify run.
json verify_refusal_json(const morv_model::VerifyError& error) {
    if (const auto& layout = error.layout) {
        return layout_refusal_json(*layout);
    }
    // A runtime error beside a program's diagnosis: the program could not be assembled.
    if (std::holds_alternative<morv_runtime::Error>(error.cause) && error.program) {
        return program_refusal_json(*error.program);
    }
    // Reached when the cause is not a runtime error, or is one without a program. A program may
    // therefore still be present, and its text and its object are filled or null together.
    return {{"kind", "run"},
            {"error", text_of(error)},
            {"diagnosis", error.program ? json(text_of(*error.program)) : json(nullptr)},
            {"program", error.program ? program_json(*error.program) : json(nullptr)}};
}

} // namespace morv_inspect
