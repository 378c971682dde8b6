// SPDX-License-Identifier: Apache-2.0
#include "map_json.hpp"

#include "check_report.hpp"
#include "json_document.hpp"
#include "numbers.hpp"
#include "page_map.hpp"

#include <morv/exchange/packet_rules.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <utility>
#include <vector>

namespace morv_inspect {

namespace {

using nlohmann::json;

// Builds the JSON form of the page map from the rows map_pages makes out of the graph and its
// check. The printing function cuts the rows to the requested range, turns each into an object
// through the page helper, which uses this one for packet starts, and prints a single document.
// Offsets become hex strings, while page numbers and counts stay JSON numbers.
json offsets_json(const std::vector<std::uint64_t>& offsets) {
    json list = json::array();
    for (const std::uint64_t offset : offsets) {
        list.push_back(hex(offset));
    }
    return list;
}

// Each inner brace list pairs a string key with a value, which is what makes nlohmann::json build
// objects here instead of arrays.
json page_json(const PageRow& page) {
    json spans = json::array();
    for (const Span& span : page.spans) {
        spans.push_back({{"side", morv_runtime::side_word(span.side)},
                         {"binding", span.binding},
                         {"binding_name", span.name},
                         {"begin", hex(span.begin)},
                         {"end", hex(span.end)}});
    }
    json marks = json::array();
    for (const Mark& mark : page.marks) {
        marks.push_back({{"side", morv_runtime::side_word(mark.side)},
                         {"begin", hex(mark.begin)},
                         {"end", hex(mark.end)},
                         {"finding", mark.detail}});
    }
    // The page number is widened to 64 bits before the multiplication, so the host offset is not
    // computed in a narrower type. The ticks are indexed by the numeric value of the side.
    return {
        {"page", page.first},
        {"host_offset", hex(std::uint64_t{page.first} * morv_exchange::HOST_PAGE_BYTES)},
        {"command", page.command},
        {"spans", std::move(spans)},
        {"packet_starts",
         {{"inputs",
           offsets_json(page.ticks[static_cast<std::size_t>(morv_runtime::LayoutSide::Input)])},
          {"outputs",
           offsets_json(page.ticks[static_cast<std::size_t>(morv_runtime::LayoutSide::Output)])}}},
        {"marks", std::move(marks)}};
}

} // namespace

void print_page_map_json(std::ostream& out, const LaidOutGraph& graph,
                         const morv_runtime::LayoutCheck& check,
                         const std::optional<PageRange>& pages) {
    const std::vector<PageRow> all = map_pages(graph, check);
    // The range indexes the rows directly and is clamped to them: with 10 rows, 8..20 gives rows 8
    // and 9, and 12..20 an empty list.
    const std::size_t first = pages ? std::min<std::size_t>(pages->first, all.size()) : 0;
    const std::size_t end =
        pages ? std::min<std::size_t>(std::size_t{pages->last} + 1, all.size()) : all.size();
    const auto& protocol = graph.layout().protocol;
    json document = json_document("map");
    // The count covers the whole map even when a range is given, as do the findings below.
    document["page_count"] = all.size();
    document["page_bytes"] = morv_exchange::HOST_PAGE_BYTES;
    document["command_page"] = protocol.command_page;
    document["command_offset"] = hex(protocol.command_offset);
    json rows = json::array();
    for (std::size_t page = first; page < end; ++page) {
        rows.push_back(page_json(all[page]));
    }
    document["pages"] = std::move(rows);
    document["findings"] = findings_json(check);
    print_json(out, document);
}

} // namespace morv_inspect
