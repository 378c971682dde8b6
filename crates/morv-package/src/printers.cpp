// SPDX-License-Identifier: Apache-2.0
#include "printing.hpp"

#include <morv/package/binding.hpp>
#include <morv/package/host_exchange.hpp>

#include <ostream>
#include <string>

namespace morv_package {

using morv_printing::as_decimal;
using morv_printing::as_hex;
using morv_printing::TextWriter;
using morv_printing::write_list;

// Writes the package records in two forms: the stream operators put a whole record on one line,
// and the to_text overloads lay the larger records out over several lines through TextWriter. In
// both forms single addresses and offsets go through as_hex and other single numbers through
// as_decimal. Binding, HostCall and HostExchange have their field labels spelled out once per
// form, so a field added to one of them must be added in both places.
std::ostream& operator<<(std::ostream& out, const RegionSlice& slice) {
    return out << "RegionSlice{tile " << as_decimal(slice.tile) << ", tile_address "
               << as_hex(slice.tile_address) << ", file_offset " << as_hex(slice.file_offset)
               << ", size " << as_decimal(slice.size) << '}';
}

std::ostream& operator<<(std::ostream& out, const Binding& binding) {
    out << "Binding{name \"" << binding.name << "\", dtype \"" << binding.dtype << "\", shape ";
    // write_list takes the stream as an argument, so the chain of insertions stops before each
    // list and a new statement resumes it.
    write_list(out, binding.shape);
    out << ", slices ";
    write_list(out, binding.slices);
    return out << '}';
}

std::ostream& operator<<(std::ostream& out, const HostPage& page) {
    return out << "HostPage{index " << as_decimal(page.index) << ", size " << as_decimal(page.size)
               << '}';
}

// Both offsets are hexadecimal and the size is decimal: 64 reads 0x40 as an offset but 64 as a
// size.
std::ostream& operator<<(std::ostream& out, const HostSlice& slice) {
    return out << "HostSlice{page " << as_decimal(slice.page) << ", page_offset "
               << as_hex(slice.page_offset) << ", file_offset " << as_hex(slice.file_offset)
               << ", size " << as_decimal(slice.size) << '}';
}

std::ostream& operator<<(std::ostream& out, const HostCall& call) {
    out << "HostCall{name \"" << call.name << "\", command " << as_decimal(call.command)
        << ", phases " << as_decimal(call.phases) << ", inputs ";
    write_list(out, call.inputs);
    out << ", outputs ";
    write_list(out, call.outputs);
    return out << '}';
}

std::ostream& operator<<(std::ostream& out, const HostExchange& exchange) {
    out << "HostExchange{startup_mark " << as_decimal(exchange.startup_mark) << ", command_page "
        << as_decimal(exchange.command_page) << ", command_offset "
        << as_hex(exchange.command_offset) << ", pages ";
    write_list(out, exchange.pages);
    out << ", attach_order ";
    // These are page indices, so they print as bare numbers, not as HostPage records.
    write_list(out, exchange.attach_order);
    out << ", calls ";
    write_list(out, exchange.calls);
    return out << '}';
}

std::string to_text(const Binding& binding) {
    return morv_printing::text_of([&](TextWriter& text) {
        text.record({}, "Binding", [&](TextWriter& fields) {
            // field_with hands over the stream itself, which lets the callback put the quotes
            // around the name; field takes a finished value instead.
            fields.field_with("name",
                              [&](std::ostream& out) { out << '"' << binding.name << '"'; });
            fields.field_with("dtype",
                              [&](std::ostream& out) { out << '"' << binding.dtype << '"'; });
            // The shape stays on one line because write_list writes it as a single value, while
            // list below gives each slice its own line.
            fields.field_with("shape", [&](std::ostream& out) { write_list(out, binding.shape); });
            fields.list("slices", binding.slices);
        });
    });
}

std::string to_text(const HostCall& call) {
    return morv_printing::text_of([&](TextWriter& text) {
        text.record({}, "HostCall", [&](TextWriter& fields) {
            fields.field_with("name", [&](std::ostream& out) { out << '"' << call.name << '"'; });
            fields.field("command", as_decimal(call.command));
            fields.field("phases", as_decimal(call.phases));
            fields.list("inputs", call.inputs);
            fields.list("outputs", call.outputs);
        });
    });
}

std::string to_text(const HostExchange& exchange) {
    return morv_printing::text_of([&](TextWriter& text) {
        text.record({}, "HostExchange", [&](TextWriter& fields) {
            fields.field("startup_mark", as_decimal(exchange.startup_mark));
            fields.field("command_page", as_decimal(exchange.command_page));
            fields.field("command_offset", as_hex(exchange.command_offset));
            fields.list("pages", exchange.pages);
            fields.field_with("attach_order",
                              [&](std::ostream& out) { write_list(out, exchange.attach_order); });
            // Without this callback a call would take its one-line form. The nested to_text
            // returns several lines, which the item's writer places at its own depth, so a change
            // to the HostCall text shows up here too.
            fields.list("calls", exchange.calls, [](TextWriter& item, const HostCall& call) {
                item.lines({}, to_text(call));
            });
        });
    });
}

} // namespace morv_package
