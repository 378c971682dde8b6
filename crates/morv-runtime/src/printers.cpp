// SPDX-License-Identifier: Apache-2.0
#include "binding_text.hpp"
#include "printing.hpp"

#include <morv/runtime/graph.hpp>
#include <morv/runtime/host_layout.hpp>
#include <morv/runtime/host_memory.hpp>
#include <morv/runtime/host_program.hpp>
#include <morv/runtime/host_transfer.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morv_runtime {

using morv_printing::as_decimal;
using morv_printing::as_hex;
using morv_printing::TextWriter;
using morv_printing::write_list;
using morv_printing::write_word_list;

// Renders the runtime's transfer, layout, graph and diagnosis records as text in two forms. The
// stream operators write a record inline and nest by calling one another, so a layout with
// bindings prints through the operators of its two parts. The to_text functions build a string
// through a TextWriter and hand it the finished text of nested records as lines. Both forms share
// the list helpers, which keeps their lists alike. A LayoutDiagnosis is written as a sentence
// instead: the place, the broken rule, the exchange layer's diagnosis if there is one, and the
// error.
std::ostream& operator<<(std::ostream& out, HostDirection direction) {
    switch (direction) {
    case HostDirection::CommandRead:
        return out << "CommandRead";
    case HostDirection::ToTile:
        return out << "ToTile";
    case HostDirection::ToHost:
        return out << "ToHost";
    }
    // A byte that names no enumerator: show the byte.
    return out << "HostDirection(" << as_decimal(std::to_underlying(direction)) << ')';
}

// The switch has no default, so a value outside the enumerators drops out of it to the numeric
// form; 7 gives `HostProgramRole(7)`. The value goes through as_decimal because a byte streamed
// directly would come out as a character.
std::ostream& operator<<(std::ostream& out, HostProgramRole role) {
    switch (role) {
    case HostProgramRole::Complete:
        return out << "Complete";
    case HostProgramRole::Coordinator:
        return out << "Coordinator";
    case HostProgramRole::Source:
        return out << "Source";
    }
    // A byte that names no enumerator: show the byte.
    return out << "HostProgramRole(" << as_decimal(std::to_underlying(role)) << ')';
}

// Addresses and offsets are in hexadecimal, the tile and the byte count in decimal: `tile 3,
// tile_address 0x40, host_offset 0x1000, bytes 64`. write_rule embeds this text when the exchange
// layer refuses a transfer.
std::ostream& operator<<(std::ostream& out, const HostTransfer& transfer) {
    return out << "HostTransfer{" << transfer.direction << ", tile "
               << as_decimal(transfer.physical_tile) << ", tile_address "
               << as_hex(transfer.tile_address) << ", host_offset " << as_hex(transfer.host_offset)
               << ", bytes " << as_decimal(transfer.bytes) << '}';
}

// Only the packet and zero-read addresses come from the object. The command word's tile and
// address are constants of the type, so they read the same for every placement.
std::ostream& operator<<(std::ostream& out, const ProgramPlacement& placement) {
    return out << "ProgramPlacement{packet_address " << as_hex(placement.packet_address)
               << ", zero_read_address " << as_hex(placement.zero_read_address)
               << ", command word on tile " << as_decimal(ProgramPlacement::command_tile) << " at "
               << as_hex(ProgramPlacement::command_address) << '}';
}

std::ostream& operator<<(std::ostream& out, const TransferDiagnosis& diagnosis) {
    out << "TransferDiagnosis{error " << diagnosis.error << ", exchange ";
    // The exchange diagnosis is optional and must be tested before it is dereferenced; the `-`
    // keeps the field visible when there is none.
    if (diagnosis.exchange) {
        out << *diagnosis.exchange;
    } else {
        out << '-';
    }
    return out << '}';
}

std::ostream& operator<<(std::ostream& out, const HostLayout& layout) {
    out << "HostLayout{inputs ";
    write_list(out, layout.inputs);
    out << ", outputs ";
    write_list(out, layout.outputs);
    return out << ", protocol " << layout.protocol << '}';
}

namespace {

// `[-, 0, 1, -]`: the binding of each transfer, `-` for a command read.
void write_transfer_owners(std::ostream& out,
                           const std::vector<std::optional<std::size_t>>& owners) {
    out << '[';
    // Empty before the first element and a comma after it, so there is no leading or trailing
    // comma and an empty list prints as `[]`.
    const char* separator = "";
    for (const std::optional<std::size_t>& owner : owners) {
        out << separator;
        // This tests whether an owner is present, not its number: binding 0 is a real owner and
        // prints as `0`, not as `-`.
        if (owner) {
            out << as_decimal(*owner);
        } else {
            out << '-';
        }
        separator = ", ";
    }
    out << ']';
}

// `[0x0, 0x40]`: stream offsets in hexadecimal.
void write_hex_list(std::ostream& out, const std::vector<std::uint64_t>& offsets) {
    out << '[';
    const char* separator = "";
    for (const std::uint64_t offset : offsets) {
        out << separator << as_hex(offset);
        separator = ", ";
    }
    out << ']';
}

} // namespace

// The slice lists hold one binding index per host slice: a first binding cut into two host slices
// and a second into one give 0, 0, 1. The transfer lists may hold entries without a binding and so
// need write_transfer_owners.
std::ostream& operator<<(std::ostream& out, const LayoutBindings& bindings) {
    out << "LayoutBindings{input_slices ";
    write_list(out, bindings.input_slices);
    out << ", output_slices ";
    write_list(out, bindings.output_slices);
    out << ", input_transfers ";
    write_transfer_owners(out, bindings.input_transfers);
    out << ", output_transfers ";
    write_transfer_owners(out, bindings.output_transfers);
    // One start per binding, unlike the lists above, which run per slice or per transfer. If the
    // first binding's area is 64 bytes, the second binding starts at 0x40.
    out << ", input_stream_starts ";
    write_hex_list(out, bindings.input_stream_starts);
    out << ", output_stream_starts ";
    write_hex_list(out, bindings.output_stream_starts);
    return out << '}';
}

std::ostream& operator<<(std::ostream& out, const HostLayoutWithBindings& laid_out) {
    return out << "HostLayoutWithBindings{layout " << laid_out.layout << ", bindings "
               << laid_out.bindings << '}';
}

std::string to_text(const HostLayout& layout) {
    return morv_printing::text_of([&](TextWriter& text) {
        text.record({}, "HostLayout", [&](TextWriter& fields) {
            fields.list("inputs", layout.inputs);
            fields.list("outputs", layout.outputs);
            // The protocol is already rendered as text by its own package, so it goes in as lines
            // and not as a single field value.
            fields.lines("protocol", morv_package::to_text(layout.protocol));
        });
    });
}

// Each list is written by a callback that calls the same helper as the stream operator, so a
// change to write_transfer_owners or write_hex_list shows in both forms.
std::string to_text(const LayoutBindings& bindings) {
    return morv_printing::text_of([&](TextWriter& text) {
        text.record({}, "LayoutBindings", [&](TextWriter& fields) {
            fields.field_with("input_slices",
                              [&](std::ostream& out) { write_list(out, bindings.input_slices); });
            fields.field_with("output_slices",
                              [&](std::ostream& out) { write_list(out, bindings.output_slices); });
            fields.field_with("input_transfers", [&](std::ostream& out) {
                write_transfer_owners(out, bindings.input_transfers);
            });
            fields.field_with("output_transfers", [&](std::ostream& out) {
                write_transfer_owners(out, bindings.output_transfers);
            });
            fields.field_with("input_stream_starts", [&](std::ostream& out) {
                write_hex_list(out, bindings.input_stream_starts);
            });
            fields.field_with("output_stream_starts", [&](std::ostream& out) {
                write_hex_list(out, bindings.output_stream_starts);
            });
        });
    });
}

std::string to_text(const HostLayoutWithBindings& laid_out) {
    return morv_printing::text_of([&](TextWriter& text) {
        text.record({}, "HostLayoutWithBindings", [&](TextWriter& fields) {
            // Each part becomes a complete string through its own to_text before it is placed
            // under its field, so a change to either of those forms changes this one too.
            fields.lines("layout", to_text(laid_out.layout));
            fields.lines("bindings", to_text(laid_out.bindings));
        });
    });
}

std::ostream& operator<<(std::ostream& out, const StreamRange& range) {
    return out << "StreamRange{offset " << as_hex(range.offset) << ", size "
               << as_decimal(range.size) << '}';
}

std::ostream& operator<<(std::ostream& out, const InitialBuffer& buffer) {
    out << "InitialBuffer{tile " << as_decimal(buffer.tile) << ", address "
        << as_hex(buffer.address) << ", words ";
    // The words have a list writer of their own; to_text below uses the same one, so the two forms
    // agree on how a word looks.
    write_word_list(out, buffer.words);
    return out << '}';
}

std::ostream& operator<<(std::ostream& out, const ExecutableGraph& graph) {
    out << "ExecutableGraph{schedule " << graph.schedule << ", initial_buffers ";
    write_list(out, graph.initial_buffers);
    out << ", outputs ";
    write_list(out, graph.outputs);
    out << ", host_inputs ";
    write_list(out, graph.host_inputs);
    out << ", host_outputs ";
    write_list(out, graph.host_outputs);
    return out << '}';
}

std::string to_text(const InitialBuffer& buffer) {
    return morv_printing::text_of([&](TextWriter& text) {
        text.record({}, "InitialBuffer", [&](TextWriter& fields) {
            fields.field("tile", as_decimal(buffer.tile));
            fields.field("address", as_hex(buffer.address));
            fields.field_with("words",
                              [&](std::ostream& out) { write_word_list(out, buffer.words); });
        });
    });
}

std::string to_text(const ExecutableGraph& graph) {
    // Shared by the three binding lists below. It captures nothing, and it passes an empty name
    // because the text is a list item and not a named field.
    const auto binding_text = [](TextWriter& item, const morv_package::Binding& binding) {
        item.lines({}, morv_package::to_text(binding));
    };
    return morv_printing::text_of([&](TextWriter& text) {
        text.record({}, "ExecutableGraph", [&](TextWriter& fields) {
            fields.field("schedule", graph.schedule);
            // The buffers need their own item writer, since binding_text accepts only a Binding;
            // this one reuses the to_text for InitialBuffer.
            fields.list("initial_buffers", graph.initial_buffers,
                        [](TextWriter& item, const InitialBuffer& buffer) {
                            item.lines({}, to_text(buffer));
                        });
            fields.list("outputs", graph.outputs, binding_text);
            fields.list("host_inputs", graph.host_inputs, binding_text);
            fields.list("host_outputs", graph.host_outputs, binding_text);
        });
    });
}

// Writes the enumerator's own name, for record dumps; side_word gives the lowercase word for the
// same side.
std::ostream& operator<<(std::ostream& out, LayoutSide side) {
    switch (side) {
    case LayoutSide::Input:
        return out << "Input";
    case LayoutSide::Output:
        return out << "Output";
    case LayoutSide::Shared:
        return out << "Shared";
    }
    return out << "LayoutSide(" << as_decimal(std::to_underlying(side)) << ')';
}

// Returns views of string literals, so the result stays valid for the whole program and nothing is
// allocated. A value outside the enumerators gives "unknown", without its number.
std::string_view side_word(LayoutSide side) noexcept {
    switch (side) {
    case LayoutSide::Input:
        return "input";
    case LayoutSide::Output:
        return "output";
    case LayoutSide::Shared:
        return "shared";
    }
    return "unknown";
}

// Gives only the rule's name; write_rule holds the explanation. A new rule needs a case in both
// switches, or it is reported as a bare number here and without an explanation there.
std::ostream& operator<<(std::ostream& out, LayoutRule rule) {
    switch (rule) {
    case LayoutRule::SliceEnd:
        return out << "SliceEnd";
    case LayoutRule::BindingStart:
        return out << "BindingStart";
    case LayoutRule::BindingEnd:
        return out << "BindingEnd";
    case LayoutRule::AreaEnd:
        return out << "AreaEnd";
    case LayoutRule::DataEnd:
        return out << "DataEnd";
    case LayoutRule::CommandPage:
        return out << "CommandPage";
    case LayoutRule::SliceStart:
        return out << "SliceStart";
    case LayoutRule::StreamPosition:
        return out << "StreamPosition";
    case LayoutRule::HostSliceEnd:
        return out << "HostSliceEnd";
    case LayoutRule::HostSliceStreamEnd:
        return out << "HostSliceStreamEnd";
    case LayoutRule::Tile:
        return out << "Tile";
    case LayoutRule::Size:
        return out << "Size";
    case LayoutRule::Transfer:
        return out << "Transfer";
    case LayoutRule::StreamEnd:
        return out << "StreamEnd";
    case LayoutRule::PhaseCount:
        return out << "PhaseCount";
    }
    return out << "LayoutRule(" << as_decimal(std::to_underlying(rule)) << ')';
}

namespace {

// Where the builder stopped: `host_inputs[2] "weights", slice 0 (tile 7, ...)` or `the layout`.
void write_place(std::ostream& out, const LayoutDiagnosis& diagnosis) {
    // Without a binding the diagnosis concerns the layout as a whole, and the early return also
    // keeps the dereference below valid.
    if (!diagnosis.binding) {
        out << "the layout";
        return;
    }
    write_binding(out, diagnosis.side, *diagnosis.binding, diagnosis.binding_name);
    // The slice index and the slice's contents are tested separately, as either may be absent. A
    // StreamEnd refusal, for example, names its binding but no slice, because it is found after
    // the binding's slices are laid out.
    if (diagnosis.slice) {
        out << ", slice " << as_decimal(*diagnosis.slice);
    }
    if (const auto& slice = diagnosis.region_slice) {
        out << " (tile " << as_decimal(slice->tile) << ", tile_address "
            << as_hex(slice->tile_address) << ", file_offset " << as_hex(slice->file_offset)
            << ", size " << as_decimal(slice->size) << ')';
    }
}

// The rule in plain words, with the value that broke it and what would be legal.
void write_rule(std::ostream& out, const LayoutDiagnosis& diagnosis) {
    // What this number means depends on the rule: a file offset, a size, a host offset, a stream
    // position, a tile or a count. Each case must read it as the builder stored it when it
    // refused, or the message is wrong while still looking plausible.
    const std::uint64_t value = diagnosis.value;
    switch (diagnosis.rule) {
    case LayoutRule::SliceEnd:
        out << "file_offset " << as_hex(value)
            << " + size passes 2^64 - 1, so the binding has no size";
        return;
    case LayoutRule::BindingStart:
        out << "the previous binding's area ends at host offset " << as_hex(value)
            << ", past 0xFFFFFFBF, the last from which a next area can start on a multiple of 64";
        return;
    // The cap follows from the start being a 32-bit host offset: at most 2^32 - 1, plus 2^64 -
    // 2^32, is exactly 2^64 - 1. A binding within the cap therefore cannot break this rule
    // wherever its area starts.
    case LayoutRule::BindingEnd:
        out << "binding size " << as_decimal(value)
            << " passes 2^64 - 1 from its area's start; a binding may be at most 2^64 - 2^32 "
               "bytes";
        return;
    case LayoutRule::AreaEnd:
        out << "its area would end at host offset " << as_hex(value)
            << ", past 0xFFFFFFFF, the top of host memory";
        return;
    case LayoutRule::DataEnd:
        out << "the larger data area ends at host offset " << as_hex(value)
            << ", past 0xFFFFEFFF, the last end that rounds up to a whole page";
        return;
    // The limit 0x1FFFFFFC is 2^29 - 4, the last multiple of four below 512 MiB, and so far
    // tighter than the 32-bit limit on the data areas.
    case LayoutRule::CommandPage:
        out << "the command page would lie at host offset " << as_hex(value)
            << "; the command read's short packet names host offsets up to 0x1FFFFFFC only";
        return;
    // The value is the slice's own file_offset, not the sum that failed, so it can look in range.
    // An area at 0x1000 with file_offset 0xFFFFF000 puts the start at 0x100000000, one past the
    // last 32-bit offset.
    case LayoutRule::SliceStart:
        out << "file_offset " << as_hex(value)
            << " puts the slice's start past host offset 0xFFFFFFFF";
        return;
    // Again the file_offset alone: the sum with the binding's stream start does not fit in 64
    // bits, so it cannot be shown.
    case LayoutRule::StreamPosition:
        out << "file_offset " << as_hex(value) << " puts the slice past stream position 2^64 - 1";
        return;
    case LayoutRule::HostSliceEnd:
        out << "its " << as_decimal(value) << " bytes run past host offset 0xFFFFFFFF";
        return;
    case LayoutRule::HostSliceStreamEnd:
        out << "its " << as_decimal(value) << " bytes run past stream position 2^64 - 1";
        return;
    // The value is the tile number as the slice gave it, before narrowing; 65536 is the first one
    // refused.
    case LayoutRule::Tile:
        out << "tile " << as_decimal(value)
            << " does not fit a 16-bit physical tile number (0 to 65535)";
        return;
    case LayoutRule::Size:
        out << "size " << as_decimal(value)
            << " does not fit a transfer's 32-bit byte count (at most 4294967295)";
        return;
    // The value is the transfer's byte count and is not printed by itself, since the transfer's
    // own text includes it. The reason for the refusal follows from the operator below, which
    // appends the exchange diagnosis.
    case LayoutRule::Transfer:
        out << "the exchange layer refuses its transfer";
        if (diagnosis.transfer) {
            out << ' ' << *diagnosis.transfer;
        }
        return;
    // The value is where the stream stood before this binding, because the position after it does
    // not fit in 64 bits. At position 2^64 - 16, a binding whose area is 32 bytes breaks the rule.
    case LayoutRule::StreamEnd:
        out << "the stream, at position " << as_decimal(value)
            << " before this binding, passes 2^64 - 1 bytes after it";
        return;
    // The count is of transfers, and the phases are one more, as phase_count in the self-test
    // works them out: 4294967295 transfers already make 2^32 phases, one above the limit.
    case LayoutRule::PhaseCount:
        out << as_decimal(value)
            << " transfers make a phase count above 0xFFFFFFFF, the most a host call holds";
        return;
    }
    // Reached only by a value that no case names, since each case returns. The rule's operator
    // then supplies the number, as in `rule LayoutRule(200)`.
    out << "rule " << diagnosis.rule;
}

} // namespace

std::ostream& operator<<(std::ostream& out, const LayoutDiagnosis& diagnosis) {
    write_place(out, diagnosis);
    out << ": ";
    write_rule(out, diagnosis);
    // Follows the rule text directly, so that after a refused transfer the line reads as the
    // refusal, a colon and the exchange layer's reason.
    if (diagnosis.exchange) {
        out << ": " << *diagnosis.exchange;
    }
    return out << " (error: " << diagnosis.error << ')';
}

} // namespace morv_runtime
