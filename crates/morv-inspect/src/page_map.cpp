// SPDX-License-Identifier: Apache-2.0
#include "page_map.hpp"

#include "numbers.hpp"
#include "page_map_svg.hpp"
#include "page_rows.hpp"

#include <morv/exchange/packet_rules.hpp>
#include <morv/exchange/transfer_plan.hpp>
#include <morv/runtime/host_program.hpp>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace morv_inspect {

namespace {

using morv_exchange::HOST_PAGE_BYTES;
using morv_runtime::LayoutSide;

// The host bytes of every finding's slice and, where it clashes with another slice, of that
// slice: the finding's tile bytes in each.
void mark_findings(std::vector<PageRow>& pages, const LaidOutGraph& graph,
                   const morv_runtime::LayoutCheck& check) {
    // Each finding is written to text once, and both its own mark and that of the slice it clashes
    // with carry that text.
    for (const morv_runtime::LayoutFinding& finding : check.findings) {
        std::ostringstream detail;
        detail << finding;
        const auto mark = [&](LayoutSide side, const std::optional<std::size_t>& binding,
                              const std::optional<std::size_t>& slice) {
            // Without both a binding and a slice, or on the shared side, there are no host bytes
            // of a slice to look up.
            if (!binding || !slice || side == LayoutSide::Shared) {
                return;
            }
            for (const HostSpan& span :
                 graph.host_spans(side, *binding, *slice, finding.begin, finding.end)) {
                // A host slice lies within one page, and so does each span.
                const std::uint64_t page = span.begin / HOST_PAGE_BYTES;
                // The command page takes no marks, since its row is drawn without lanes. A page
                // past the layout's last is skipped rather than indexed.
                if (page >= pages.size() || pages[page].command) {
                    continue;
                }
                // The mark's end is the offset plus the span's length, not the end modulo the page
                // size: a span that runs up to the page's end would otherwise end at 0, before its
                // begin.
                const std::uint64_t offset = span.begin % HOST_PAGE_BYTES;
                pages[page].marks.push_back({.side = side,
                                             .begin = offset,
                                             .end = offset + (span.end - span.begin),
                                             .severity = finding.severity,
                                             .detail = detail.str()});
            }
        };
        mark(finding.side, finding.binding, finding.slice);
        // Another kind of party has no slice of its own to mark, so only the finding's side shows.
        if (finding.other.kind == morv_runtime::PartyKind::Slice) {
            mark(finding.other.side, finding.other.binding, finding.other.slice);
        }
    }
}

// What a span's tooltip says: its binding, host slice, host bytes and the tile bytes it holds.
std::string span_detail(const LaidOutGraph& graph, LayoutSide side, std::size_t index) {
    // `index` counts host slices across the whole side, not within one binding, so the binding has
    // to be looked up from it.
    const auto& slice = graph.host_slices(side)[index];
    const std::size_t binding = graph.slice_binding(side, index);
    const std::uint64_t host = LaidOutGraph::host_offset(slice);
    std::string detail = std::string(morv_runtime::side_word(side)) + " binding " + decimal(binding)
                         + " \"" + graph.bindings(side)[binding].name + "\", host slice "
                         + decimal(index) + ": host " + hex(host) + ".." + hex(host + slice.size)
                         + " (page " + decimal(slice.page) + ", page offset "
                         + hex(slice.page_offset) + ", " + decimal(slice.size)
                         + " bytes), stream offset " + hex(slice.file_offset);
    // One host slice may hold bytes of several tile slices; each piece adds its own clause, so the
    // text grows with the number of pieces.
    for (const TilePiece& piece : graph.tile_pieces(side, index)) {
        detail += "; slice " + decimal(piece.slice) + " on tile " + decimal(piece.tile) + " at "
                  + hex(piece.tile_address) + ".." + hex(piece.tile_address + piece.bytes);
    }
    return detail;
}

// Every page with its spans, ticks and marks, in page order.
std::vector<PageRow> collect_pages(const LaidOutGraph& graph,
                                   const std::map<std::string, std::size_t>& colours,
                                   const morv_runtime::LayoutCheck& check) {
    const auto& protocol = graph.layout().protocol;
    std::vector<PageRow> pages(protocol.pages.size());
    // Each row starts as a run of one page, `first` equal to `last`. `write_page_map` folds rows
    // into longer runs only later, once the range asked for has been cut out.
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const auto index = protocol.pages[p].index;
        pages[p].first = index;
        pages[p].last = index;
        pages[p].command = index == protocol.command_page;
    }
    // Gives a null pointer for an offset past the last page, which both callers below check before
    // they touch the row.
    const auto page_of = [&](std::uint64_t host_offset) -> PageRow* {
        const std::uint64_t page = host_offset / HOST_PAGE_BYTES;
        // The builder numbers its pages 0, 1, ... in order.
        return page < pages.size() ? &pages[page] : nullptr;
    };
    for (const LayoutSide side : BINDING_SIDES) {
        const auto& slices = graph.host_slices(side);
        for (std::size_t i = 0; i < slices.size(); ++i) {
            const auto& slice = slices[i];
            PageRow* row = page_of(LaidOutGraph::host_offset(slice));
            if (row == nullptr) {
                continue;
            }
            const std::size_t binding = graph.slice_binding(side, i);
            const std::string& name = graph.bindings(side)[binding].name;
            // The colour lookup throws on an unknown name, so `colours` must come from
            // `binding_colours` on this same graph.
            row->spans.push_back({.side = side,
                                  .begin = slice.page_offset,
                                  .end = slice.page_offset + slice.size,
                                  .binding = binding,
                                  .colour = colours.at(name),
                                  .name = name,
                                  .detail = span_detail(graph, side, i)});
        }
        // Ticks are kept per lane as offsets within their page, in the order the transfers come;
        // they are sorted and made unique further down.
        const auto tick = [&](std::uint64_t host_offset) {
            if (PageRow* row = page_of(host_offset)) {
                row->ticks[static_cast<std::size_t>(side)].push_back(host_offset % HOST_PAGE_BYTES);
            }
        };
        for (const auto& transfer : graph.transfers(side)) {
            switch (transfer.direction) {
            // The read of the command word belongs to neither lane and leaves no tick.
            case morv_runtime::HostDirection::CommandRead:
                break;
            case morv_runtime::HostDirection::ToTile:
                // The builder makes one transfer per packet.
                tick(transfer.host_offset);
                break;
            case morv_runtime::HostDirection::ToHost: {
                // A transfer to the host may be split into several chunks, and each chunk's start
                // gets a tick. When no plan can be made, the empty list stands in for it and the
                // transfer leaves no ticks.
                const auto plan = morv_runtime::plan_transfer_diagnosed(transfer);
                for (const auto& chunk :
                     plan.value_or(std::vector<morv_exchange::HostTransferChunk>{})) {
                    tick(chunk.host_offset);
                }
                break;
            }
            }
        }
    }
    // Marks go in before the clean-up loop below, which sorts them and drops the repeated ones.
    mark_findings(pages, graph, check);
    for (PageRow& page : pages) {
        for (auto& ticks : page.ticks) {
            // `unique` removes only neighbours that are equal, so the sort has to come first.
            // Offsets 512, 0, 512 end as 0, 512.
            std::ranges::sort(ticks);
            ticks.erase(std::ranges::unique(ticks).begin(), ticks.end());
        }
        // Two findings may name the same bytes (each slice of a clash names the other): one mark
        // of each severity.
        const auto place = [](const Mark& mark) {
            return std::tuple(mark.side, mark.begin, mark.end, mark.severity);
        };
        // The sort key starts with the four fields that `place` compares, so marks of the same
        // place become neighbours. The detail comes last to settle which text survives: the first
        // in string order, whatever order the findings came in.
        std::ranges::sort(page.marks, {}, [](const Mark& mark) {
            return std::tie(mark.side, mark.begin, mark.end, mark.severity, mark.detail);
        });
        const auto repeated = std::ranges::unique(page.marks, {}, place);
        // An error and a warning on the same bytes both stay, because severity is part of the
        // place.
        page.marks.erase(repeated.begin(), repeated.end());
    }
    return pages;
}

// One colour per binding name, in order of first appearance: a binding that is both input and
// output keeps its colour in both lanes.
std::map<std::string, std::size_t> binding_colours(const LaidOutGraph& graph) {
    std::map<std::string, std::size_t> colours;
    for (const LayoutSide side : BINDING_SIDES) {
        for (const auto& binding : graph.bindings(side)) {
            // `emplace` leaves a name that is already there alone, so the numbers run from 0
            // without gaps. Inputs A, B and outputs B, C give A 0, B 1, C 2. `legend_entries`
            // relies on this when it uses a colour as an index.
            colours.emplace(binding.name, colours.size());
        }
    }
    return colours;
}

// Boils each page down to what a cell of the overview needs: which lanes are used, by which
// bindings, and whether an error lies there.
std::vector<PageUse> page_uses(const std::vector<PageRow>& pages) {
    std::vector<PageUse> uses(pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        PageUse& use = uses[p];
        use.command = pages[p].command;
        // Only errors count here; a page with nothing but warnings looks ordinary in the overview.
        use.finding = pages[p].has(morv_runtime::Severity::Error);
        for (const Span& span : pages[p].spans) {
            (span.side == LayoutSide::Input ? use.input : use.output) = true;
            // The lowest and highest binding index seen in this lane: spans of bindings 3, 5 and 4
            // leave (3, 5). It stays empty for a lane without spans.
            auto& range = use.bindings[static_cast<std::size_t>(span.side)];
            range = range ? std::pair(std::min(range->first, span.binding),
                                      std::max(range->second, span.binding))
                          : std::pair(span.binding, span.binding);
        }
    }
    return uses;
}

// Gathers one entry per binding name, not per binding: a name used on both sides lists both, as in
// "in 0, out 2", and its bytes are the sum over both.
std::vector<LegendEntry> legend_entries(const LaidOutGraph& graph,
                                        const std::map<std::string, std::size_t>& colours) {
    std::vector<LegendEntry> entries(colours.size());
    // The map runs in name order, but the colours number the entries 0 to size - 1, so each entry
    // is filled exactly once.
    for (const auto& [name, colour] : colours) {
        entries[colour].name = name;
        entries[colour].colour = colour;
    }
    for (const LayoutSide side : BINDING_SIDES) {
        const auto& bindings = graph.bindings(side);
        for (std::size_t i = 0; i < bindings.size(); ++i) {
            LegendEntry& entry = entries[colours.at(bindings[i].name)];
            if (!entry.bindings.empty()) {
                entry.bindings += ", ";
            }
            entry.bindings += (side == LayoutSide::Input ? "in " : "out ") + decimal(i);
            // The builder laid every binding out, so each ends below 2^32 and the sum of fewer
            // than 2^32 of them fits 64 bits.
            for (const auto& slice : bindings[i].slices) {
                entry.bytes += slice.size;
            }
        }
    }
    // The largest first; of equal size, in binding order, which is the order of their colours.
    std::ranges::sort(entries, [](const LegendEntry& a, const LegendEntry& b) {
        // Colours differ between entries, so no two compare equal and the order is the same on
        // every run.
        return a.bytes != b.bytes ? a.bytes > b.bytes : a.colour < b.colour;
    });
    return entries;
}

} // namespace

// Accepts "3..7" and "7"; refuses "7..3", "..7", "3.." and "3...7", whose second part would be
// ".7".
std::optional<PageRange> page_range(std::string_view text) {
    const auto number = [](std::string_view digits) -> std::optional<std::uint32_t> {
        std::uint32_t value = 0;
        const char* const first = digits.data();
        const char* const end = first + digits.size();
        // `from_chars` takes no leading space or sign for an unsigned type and reports a value
        // past 32 bits as an error. It stops quietly at the first character that is no digit, so
        // `at` must have reached the end, or "12a" would pass as 12.
        const auto [at, error] = std::from_chars(first, end, value);
        if (digits.empty() || error != std::errc{} || at != end) {
            return std::nullopt;
        }
        return value;
    };
    const std::size_t dots = text.find("..");
    const auto first = number(text.substr(0, dots));
    // Without dots, the first `substr` has already taken the whole text, and the single page
    // serves as both ends.
    const auto last = dots == std::string_view::npos ? first : number(text.substr(dots + 2));
    if (!first || !last || *first > *last) {
        return std::nullopt;
    }
    return PageRange{.first = *first, .last = *last};
}

std::vector<PageRow> map_pages(const LaidOutGraph& graph, const morv_runtime::LayoutCheck& check) {
    // The colours are worked out as in `write_page_map`, so a binding has the same colour number
    // in both.
    return collect_pages(graph, binding_colours(graph), check);
}

void write_page_map(std::ostream& out, const LaidOutGraph& graph, std::string_view title,
                    const morv_runtime::LayoutCheck& check, const std::optional<PageRange>& pages) {
    const std::map<std::string, std::size_t> colours = binding_colours(graph);
    std::vector<std::string> names[2];
    for (const LayoutSide side : BINDING_SIDES) {
        for (const auto& binding : graph.bindings(side)) {
            names[static_cast<std::size_t>(side)].push_back(binding.name);
        }
    }
    // Every page is collected even when a range is given, because the overview, the legend and the
    // finding flags cover the whole layout.
    std::vector<PageRow> all = collect_pages(graph, colours, check);
    const auto any = [&](morv_runtime::Severity severity) {
        return std::ranges::any_of(all, [&](const PageRow& row) { return row.has(severity); });
    };
    // The pages that get rows: those of the range asked for that the layout has.
    const std::size_t first_page = pages ? std::min<std::size_t>(pages->first, all.size()) : 0;
    // The addition is done in `size_t`, so that a last page of 2^32 - 1 does not wrap to 0 where
    // that type has 64 bits. With 10 pages, "3..20" gives rows 3 up to but not including 10, and
    // "12..20" gives 10 and 10, which is no rows.
    const std::size_t end_page =
        pages ? std::min<std::size_t>(std::size_t{pages->last} + 1, all.size()) : all.size();
    const auto& protocol = graph.layout().protocol;
    // The page uses and finding flags are read from `all` here, before the loop below moves rows
    // out of it.
    PageMapContent content{.title = title,
                           .command_page = protocol.command_page,
                           .command_offset = protocol.command_offset,
                           .host_slices = {graph.host_slices(LayoutSide::Input).size(),
                                           graph.host_slices(LayoutSide::Output).size()},
                           .binding_names = {std::move(names[0]), std::move(names[1])},
                           .uses = page_uses(all),
                           .first_page = first_page,
                           .end_page = end_page,
                           .rows = {},
                           .legend = legend_entries(graph, colours),
                           .findings = any(morv_runtime::Severity::Error),
                           .warnings = any(morv_runtime::Severity::Warning)};
    std::vector<PageRow> chosen;
    for (std::size_t page = first_page; page < end_page; ++page) {
        chosen.push_back(std::move(all[page]));
    }
    // Folding comes after the cut, so that no run reaches outside the range: if pages 2 to 9 look
    // alike and 4..6 is asked for, the row names pages 4 to 6.
    content.rows = fold_pages(std::move(chosen));
    write_page_map_svg(out, content);
}

} // namespace morv_inspect
