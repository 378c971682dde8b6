// SPDX-License-Identifier: Apache-2.0
#include "layout_report.hpp"

#include "check_report.hpp"
#include "json_document.hpp"
#include "numbers.hpp"
#include "terminal_text.hpp"
#include "text_table.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace morv_inspect {

namespace {

using morv_runtime::LayoutSide;
using Align = TextTable::Align;

// Fills the table before printing the heading, because the heading carries the byte total that the
// same loop adds up.
void print_slices(std::ostream& out, const LaidOutGraph& graph, LayoutSide side) {
    const auto& slices = graph.host_slices(side);
    std::uint64_t bytes = 0;
    TextTable table({{"#", Align::Right},
                     {"BINDING", Align::Left},
                     {"PAGE", Align::Right},
                     {"PAGE OFFSET", Align::Left},
                     {"HOST OFFSET", Align::Left},
                     {"STREAM OFFSET", Align::Left},
                     {"SIZE", Align::Right}});
    for (std::size_t i = 0; i < slices.size(); ++i) {
        const auto& slice = slices[i];
        bytes += slice.size;
        // The loop index serves both as the row number and as the argument of slice_binding, so
        // rows must keep the order of host_slices.
        table.add_row({decimal(i), graph.bindings(side)[graph.slice_binding(side, i)].name,
                       decimal(slice.page), hex(slice.page_offset),
                       hex(LaidOutGraph::host_offset(slice)), hex(slice.file_offset),
                       decimal(slice.size)});
    }
    out << '\n'
        << (side == LayoutSide::Input ? "Input" : "Output")
        << " slices: " << plural(slices.size(), "slice") << ", " << plural(bytes, "byte") << '\n';
    // With no slices the heading and its zero counts still appear, but not a table of column
    // titles alone.
    if (!slices.empty()) {
        table.print(out);
    }
}

// Lists command reads along with data transfers; transfer_owner puts "(command word)" in the
// BINDING column for them. The "#" column is the transfer's index on its side, the number that
// transfer_name also shows.
void print_transfers(std::ostream& out, const LaidOutGraph& graph, LayoutSide side) {
    const auto& transfers = graph.transfers(side);
    TextTable table({{"#", Align::Right},
                     {"DIRECTION", Align::Left},
                     {"TILE", Align::Right},
                     {"TILE ADDRESS", Align::Left},
                     {"HOST OFFSET", Align::Left},
                     {"BYTES", Align::Right},
                     {"BINDING", Align::Left}});
    for (std::size_t i = 0; i < transfers.size(); ++i) {
        const auto& transfer = transfers[i];
        table.add_row({decimal(i), std::string(direction_name(transfer.direction)),
                       decimal(transfer.physical_tile), hex(transfer.tile_address),
                       hex(transfer.host_offset), decimal(transfer.bytes),
                       graph.transfer_owner(side, i)});
    }
    out << '\n'
        << (side == LayoutSide::Input ? "Input" : "Output")
        << " transfers: " << plural(transfers.size(), "transfer") << '\n';
    if (!transfers.empty()) {
        table.print(out);
    }
}

} // namespace

// Goes from summary to detail: graph, pages, attach order and calls first, then the page table,
// then slices and transfers for each side.
void print_layout_text(std::ostream& out, const LaidOutGraph& graph) {
    const auto& protocol = graph.layout().protocol;
    out << "Graph: " << plural(graph.graph().host_inputs.size(), "host input") << ", "
        << plural(graph.graph().host_outputs.size(), "host output") << ", "
        << (graph.graph().schedule.phases.empty() ? "schedule without phases"
                                                  : "schedule with phases")
        << '\n';
    // A layout without pages ends here, so the code below can count on at least one page.
    if (protocol.pages.empty()) {
        out << "No host exchange: the graph moves nothing between host and device\n";
        return;
    }
    out << "Pages: " << plural(protocol.pages.size(), "page") << ", command page "
        << protocol.command_page << " (command word at page offset " << hex(protocol.command_offset)
        << "), startup mark " << protocol.startup_mark << '\n';
    // Runs of consecutive pages as "first-last", so a thousand pages take one short line.
    out << "Attach order:";
    const auto& order = protocol.attach_order;
    for (std::size_t i = 0; i < order.size();) {
        std::size_t last = i;
        // Extends the run while the next page number is exactly one higher, so 3, 4, 5, 9, 8
        // prints as "3-5, 9, 8"; descending neighbours are not joined. The UINT32_MAX test keeps
        // the addition from wrapping to 0, which would join the highest number to page 0.
        while (last + 1 < order.size() && order[last] != UINT32_MAX
               && order[last + 1] == order[last] + 1) {
            ++last;
        }
        out << (i == 0 ? " " : ", ") << order[i];
        if (last > i) {
            out << '-' << order[last];
        }
        // `last` is never below `i`, so each round consumes at least one entry and the loop ends.
        i = last + 1;
    }
    out << '\n';
    for (const auto& call : protocol.calls) {
        out << "Host call \"" << escaped(call.name) << "\": command " << call.command << ", "
            << plural(call.phases, "host-exchange phase") << '\n';
    }

    // Turns the attach order around, from position to page into page to position, so that the
    // table can look up each page directly. The order 2, 0, 1 gives page 0 position 1, page 1
    // position 2 and page 2 position 0.
    std::vector<std::size_t> attached_at(protocol.pages.size(), protocol.pages.size());
    for (std::size_t position = 0; position < protocol.attach_order.size(); ++position) {
        // Page numbers in the attach order are used as indices, so they are checked before the
        // write.
        if (protocol.attach_order[position] < attached_at.size()) {
            attached_at[protocol.attach_order[position]] = position;
        }
    }
    TextTable pages({{"PAGE", Align::Right},
                     {"HOST OFFSET", Align::Left},
                     {"SIZE", Align::Right},
                     {"ATTACHED", Align::Right},
                     {"HOLDS", Align::Left}});
    for (const auto& page : protocol.pages) {
        // The lookup goes by the page's own index, not its row. An index beyond the vector shows
        // "-" in the ATTACHED column instead of being read.
        const bool known = page.index < attached_at.size();
        // Widened before multiplying so that the product is computed in 64 bits: with 4096-byte
        // pages, page 1048576 begins at 2^32, which 32 bits cannot hold.
        pages.add_row({decimal(page.index), hex(std::uint64_t{page.index} * page.size),
                       decimal(page.size),
                       known ? decimal(attached_at[page.index]) : std::string("-"),
                       page.index == protocol.command_page ? "command word" : "data"});
    }
    out << '\n' << "Pages\n";
    pages.print(out);
    for (const LayoutSide side : BINDING_SIDES) {
        print_slices(out, graph, side);
    }
    // A second loop rather than one shared with the slices, so that both slice tables come before
    // both transfer tables.
    for (const LayoutSide side : BINDING_SIDES) {
        print_transfers(out, graph, side);
    }
}

// Has no early return for a graph without host exchange: such a graph gets the same top-level keys
// with empty lists. The attach order is written page by page here, not folded into runs as in the
// text.
void print_layout_json(std::ostream& out, const LaidOutGraph& graph,
                       const morv_runtime::LayoutCheck& check) {
    using nlohmann::json;
    const auto& protocol = graph.layout().protocol;
    json document = json_document("layout");
    // The containers are created with their final types up front. A default-constructed json value
    // is null, so a list that gets no entries would otherwise not appear as [] or {}.
    document.update({{"startup_mark", protocol.startup_mark},
                     {"command_page", protocol.command_page},
                     {"command_offset", hex(protocol.command_offset)},
                     {"attach_order", protocol.attach_order},
                     {"bindings", json::object()},
                     {"pages", json::array()},
                     {"calls", json::array()},
                     {"transfers", json::object()}});
    // Each binding by its index, the one that findings and the other commands name it by.
    for (const LayoutSide side : BINDING_SIDES) {
        // Started as an array for the same reason: a side without bindings must still be written
        // as [].
        json bindings = json::array();
        const auto& list = graph.bindings(side);
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::uint64_t bytes = 0;
            // The builder laid the binding out: each slice is smaller than 2^32 bytes, and fewer
            // than 2^32 of them sum below 2^64.
            for (const auto& slice : list[i].slices) {
                bytes += slice.size;
            }
            // A braced list whose elements are all pairs starting with a string becomes a JSON
            // object, so this appends one object, not a nested array. The entries below use the
            // same form.
            bindings.push_back({{"index", i},
                                {"name", list[i].name},
                                {"slices", list[i].slices.size()},
                                {"bytes", bytes}});
        }
        document["bindings"][side == LayoutSide::Input ? "inputs" : "outputs"] =
            std::move(bindings);
    }
    for (const auto& page : protocol.pages) {
        document["pages"].push_back({{"index", page.index}, {"size", page.size}});
    }
    for (const auto& call : protocol.calls) {
        json entry = {{"name", call.name}, {"command", call.command}, {"phases", call.phases}};
        // Each call carries its own "inputs" and "outputs" arrays, using the same two key names as
        // "bindings" and "transfers", so a reader can handle the sides alike.
        for (const LayoutSide side : BINDING_SIDES) {
            json slices = json::array();
            const auto& list = side == LayoutSide::Input ? call.inputs : call.outputs;
            for (std::size_t i = 0; i < list.size(); ++i) {
                const auto& slice = list[i];
                const std::size_t binding = graph.slice_binding(side, i);
                // "binding_index" refers to the entry with that "index" in the document's
                // "bindings" list for the same side; the name is repeated so that a slice can be
                // read alone.
                slices.push_back({{"binding", graph.bindings(side)[binding].name},
                                  {"binding_index", binding},
                                  {"page", slice.page},
                                  {"page_offset", hex(slice.page_offset)},
                                  {"host_offset", hex(LaidOutGraph::host_offset(slice))},
                                  {"file_offset", slice.file_offset},
                                  {"size", slice.size}});
            }
            entry[side == LayoutSide::Input ? "inputs" : "outputs"] = std::move(slices);
        }
        document["calls"].push_back(std::move(entry));
    }
    for (const LayoutSide side : BINDING_SIDES) {
        json transfers = json::array();
        const auto& list = graph.transfers(side);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto& transfer = list[i];
            // For a command read, "binding" holds the text "(command word)" and "binding_index" is
            // null. A reader should test the index, since the text could also be a binding's name.
            transfers.push_back(
                {{"direction", direction_name(transfer.direction)},
                 {"tile", transfer.physical_tile},
                 {"tile_address", hex(transfer.tile_address)},
                 {"host_offset", hex(transfer.host_offset)},
                 {"bytes", transfer.bytes},
                 {"binding", graph.transfer_owner(side, i)},
                 {"binding_index", optional_json(graph.transfer_binding(side, i))}});
        }
        document["transfers"][side == LayoutSide::Input ? "inputs" : "outputs"] =
            std::move(transfers);
    }
    // The key is left out when nothing was found, so a reader must take its absence as no
    // findings. print_all_programs_json differs in writing it every time.
    if (!check.findings.empty()) {
        document["findings"] = findings_json(check);
    }
    // The only write to `out`: the whole document is built first, so an exception while building
    // it leaves no partial JSON behind.
    print_json(out, document);
}

} // namespace morv_inspect
