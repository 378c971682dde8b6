// SPDX-License-Identifier: Apache-2.0
#include "page_map.hpp"

#include "numbers.hpp"

#include <morv/exchange/packet_rules.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace morv_inspect {

namespace {

using morv_exchange::HOST_PAGE_BYTES;

// Okabe and Ito's colours that stay apart for colour-blind readers and in grey print; black is
// kept for text and ticks.
constexpr std::array<std::string_view, 7> PALETTE = {"#E69F00", "#56B4E9", "#009E73", "#F0E442",
                                                     "#0072B2", "#D55E00", "#CC79A7"};
// Text on each palette colour: white only where black would be hard to read.
constexpr std::array<std::string_view, 7> TEXT_ON = {"#000000", "#000000", "#000000", "#000000",
                                                     "#FFFFFF", "#000000", "#000000"};

// Geometry, in pixels: a page is 1024 pixels wide, 4 bytes to the pixel.
constexpr double BYTE_WIDTH = 1024.0 / HOST_PAGE_BYTES;
constexpr int LEFT = 120;
constexpr int TOP = 78;
constexpr int LANE_HEIGHT = 20;
constexpr int ROW_HEIGHT = 2 * LANE_HEIGHT + 14;
constexpr int WIDTH = LEFT + 1024 + 20;
// A monospace character at the labels' size, to judge whether a label fits its span.
constexpr double CHAR_WIDTH = 6.7;
// More bindings than this are not listed in the legend one by one.
constexpr std::size_t LEGEND_NAMES = 56;
// Error findings: Okabe and Ito's vermillion, as an outline over a hatch on a pale ground, which
// stands out on every binding's colour; at least this wide, so that a clash of a few bytes shows.
constexpr std::string_view FINDING_COLOUR = "#D55E00";
constexpr double FINDING_MIN_WIDTH = 3;

struct Span {
    Side side;
    std::uint64_t begin; // page offsets
    std::uint64_t end;
    std::size_t colour;
    std::string name;
    std::string detail;
};

// Host bytes of a slice that an error finding names.
struct Mark {
    Side side;
    std::uint64_t begin; // page offsets
    std::uint64_t end;
    std::string detail;
};

struct PageRow {
    std::uint32_t first;
    std::uint32_t last;
    bool command;
    std::vector<Span> spans;
    // Page offsets of packet starts, per side.
    std::vector<std::uint64_t> ticks[2];
    std::vector<Mark> marks;

    // Two pages look the same when their spans, ticks and marks match; the details may differ.
    [[nodiscard]] bool looks_like(const PageRow& other) const {
        if (command || other.command || spans.size() != other.spans.size()
            || ticks[0] != other.ticks[0] || ticks[1] != other.ticks[1]
            || marks.size() != other.marks.size()) {
            return false;
        }
        return std::ranges::equal(spans, other.spans,
                                  [](const Span& a, const Span& b) {
                                      return a.side == b.side && a.begin == b.begin
                                             && a.end == b.end && a.name == b.name;
                                  })
               && std::ranges::equal(marks, other.marks, [](const Mark& a, const Mark& b) {
                      return a.side == b.side && a.begin == b.begin && a.end == b.end;
                  });
    }
};

// Text for XML character data and attribute values: markup escaped, control characters (which
// XML 1.0 does not allow) replaced.
std::string xml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
        }
    }
    return escaped;
}

std::string px(double value) {
    // Two decimals are finer than any screen; whole numbers print without a point.
    std::string text = std::to_string(std::round(value * 100) / 100);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

Side side_of(morv_runtime::LayoutSide side) {
    return side == morv_runtime::LayoutSide::Output ? Side::Output : Side::Input;
}

// The host bytes of every error finding's slice and, where it clashes with another slice, of that
// slice: the finding's tile bytes in each.
void mark_findings(std::vector<PageRow>& pages, const LaidOutGraph& graph,
                   const morv_runtime::LayoutCheck& check) {
    for (const morv_runtime::LayoutFinding& finding : check.findings) {
        if (finding.severity != morv_runtime::Severity::Error) {
            continue;
        }
        std::ostringstream detail;
        detail << finding;
        const auto mark = [&](morv_runtime::LayoutSide side,
                              const std::optional<std::size_t>& binding,
                              const std::optional<std::size_t>& slice) {
            if (!binding || !slice || side == morv_runtime::LayoutSide::Shared) {
                return;
            }
            for (const HostSpan& span :
                 graph.host_spans(side_of(side), *binding, *slice, finding.begin, finding.end)) {
                // A host slice lies within one page, and so does each span.
                const std::uint64_t page = span.begin / HOST_PAGE_BYTES;
                if (page >= pages.size() || pages[page].command) {
                    continue;
                }
                const std::uint64_t offset = span.begin % HOST_PAGE_BYTES;
                pages[page].marks.push_back({.side = side_of(side),
                                             .begin = offset,
                                             .end = offset + (span.end - span.begin),
                                             .detail = detail.str()});
            }
        };
        mark(finding.side, finding.binding, finding.slice);
        if (finding.other.kind == morv_runtime::PartyKind::Slice) {
            mark(finding.other.side, finding.other.binding, finding.other.slice);
        }
    }
}

std::vector<PageRow> collect_rows(const LaidOutGraph& graph,
                                  const std::map<std::string, std::size_t>& colours,
                                  const morv_runtime::LayoutCheck& check) {
    const auto& protocol = graph.layout().protocol;
    std::vector<PageRow> pages(protocol.pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const auto index = protocol.pages[p].index;
        pages[p].first = index;
        pages[p].last = index;
        pages[p].command = index == protocol.command_page;
    }
    const auto page_of = [&](std::uint64_t host_offset) -> PageRow* {
        const std::uint64_t page = host_offset / HOST_PAGE_BYTES;
        // The builder numbers its pages 0, 1, ... in order.
        return page < pages.size() ? &pages[page] : nullptr;
    };
    for (const Side side : {Side::Input, Side::Output}) {
        const auto& slices = graph.host_slices(side);
        for (std::size_t i = 0; i < slices.size(); ++i) {
            const auto& slice = slices[i];
            PageRow* row = page_of(LaidOutGraph::host_offset(slice));
            if (row == nullptr) {
                continue;
            }
            const std::string& name = graph.bindings(side)[graph.slice_binding(side, i)].name;
            row->spans.push_back({.side = side,
                                  .begin = slice.page_offset,
                                  .end = slice.page_offset + slice.size,
                                  .colour = colours.at(name),
                                  .name = name,
                                  .detail = name + " (" + std::string(side_name(side)) + " slice "
                                            + decimal(i) + "): page " + decimal(slice.page)
                                            + ", page offset " + hex(slice.page_offset) + ", "
                                            + decimal(slice.size) + " bytes, stream offset "
                                            + hex(slice.file_offset)});
        }
        const auto tick = [&](std::uint64_t host_offset) {
            if (PageRow* row = page_of(host_offset)) {
                row->ticks[static_cast<std::size_t>(side)].push_back(host_offset % HOST_PAGE_BYTES);
            }
        };
        for (const auto& transfer : graph.transfers(side)) {
            switch (transfer.direction) {
            case morv_runtime::HostDirection::CommandRead:
                break;
            case morv_runtime::HostDirection::ToTile:
                // The builder makes one transfer per packet.
                tick(transfer.host_offset);
                break;
            case morv_runtime::HostDirection::ToHost: {
                const auto plan =
                    morv_exchange::plan_tile_to_host(transfer.physical_tile, transfer.tile_address,
                                                     transfer.host_offset, transfer.bytes);
                for (const auto& chunk :
                     plan.value_or(std::vector<morv_exchange::HostTransferChunk>{})) {
                    tick(chunk.host_offset);
                }
                break;
            }
            }
        }
    }
    mark_findings(pages, graph, check);
    std::vector<PageRow> rows;
    for (PageRow& page : pages) {
        for (auto& ticks : page.ticks) {
            std::ranges::sort(ticks);
            ticks.erase(std::ranges::unique(ticks).begin(), ticks.end());
        }
        // Two findings may name the same bytes (each slice of a clash names the other): one mark.
        const auto place = [](const Mark& mark) {
            return std::tuple(mark.side, mark.begin, mark.end);
        };
        std::ranges::sort(page.marks, {}, [](const Mark& mark) {
            return std::tie(mark.side, mark.begin, mark.end, mark.detail);
        });
        const auto repeated = std::ranges::unique(page.marks, {}, place);
        page.marks.erase(repeated.begin(), repeated.end());
        if (!rows.empty() && rows.back().looks_like(page)) {
            rows.back().last = page.last;
        } else {
            rows.push_back(std::move(page));
        }
    }
    return rows;
}

void write_row(std::ostream& out, const PageRow& row, double y, std::uint64_t command_offset) {
    const std::uint64_t count = std::uint64_t{row.last} - row.first + 1;
    out << "<g class=\"page\" data-first=\"" << row.first << "\" data-last=\"" << row.last
        << "\" data-count=\"" << count << "\">\n";
    const std::string label = count == 1 ? "page " + decimal(row.first)
                                         : "pages " + decimal(row.first) + "–" + decimal(row.last);
    out << "<text x=\"" << LEFT - 34 << "\" y=\"" << px(y + LANE_HEIGHT - 5)
        << "\" text-anchor=\"end\" class=\"label\">" << label << "</text>\n";
    if (count > 1) {
        out << "<text x=\"" << LEFT - 34 << "\" y=\"" << px(y + 2 * LANE_HEIGHT - 5)
            << "\" text-anchor=\"end\" class=\"note\">" << count << " alike</text>\n";
    }
    if (row.command) {
        out << "<rect class=\"command\" x=\"" << LEFT << "\" y=\"" << px(y)
            << "\" width=\"1024\" height=\"" << 2 * LANE_HEIGHT
            << "\" fill=\"url(#hatch)\" stroke=\"#000000\"><title>page " << row.first
            << ": the command page; the host's command word at page offset " << hex(command_offset)
            << "</title></rect>\n";
        out << "<rect x=\"" << px(LEFT + static_cast<double>(command_offset) * BYTE_WIDTH)
            << "\" y=\"" << px(y) << "\" width=\"2\" height=\"" << 2 * LANE_HEIGHT
            << "\" fill=\"#000000\"/>\n";
        out << "<text x=\"" << LEFT + 8 << "\" y=\"" << px(y + LANE_HEIGHT + 4)
            << "\" class=\"label\" font-weight=\"bold\">command page: command word at page offset "
            << hex(command_offset) << "</text>\n</g>\n";
        return;
    }
    for (const Side side : {Side::Input, Side::Output}) {
        const double lane_y = y + (side == Side::Input ? 0 : LANE_HEIGHT);
        out << "<text x=\"" << LEFT - 6 << "\" y=\"" << px(lane_y + LANE_HEIGHT - 6)
            << "\" text-anchor=\"end\" class=\"note\">" << (side == Side::Input ? "in" : "out")
            << "</text>\n";
        out << "<rect x=\"" << LEFT << "\" y=\"" << px(lane_y) << "\" width=\"1024\" height=\""
            << LANE_HEIGHT << "\" fill=\"#F2F2F2\" stroke=\"#999999\" stroke-width=\"0.5\"/>\n";
    }
    for (const Span& span : row.spans) {
        const double lane_y = y + (span.side == Side::Input ? 0 : LANE_HEIGHT);
        const double x = LEFT + static_cast<double>(span.begin) * BYTE_WIDTH;
        const double width = static_cast<double>(span.end - span.begin) * BYTE_WIDTH;
        const std::size_t colour = span.colour % PALETTE.size();
        std::string detail = span.detail;
        if (count > 1) {
            detail += " (first of " + decimal(count) + " pages alike)";
        }
        out << "<rect class=\"span\" x=\"" << px(x) << "\" y=\"" << px(lane_y) << "\" width=\""
            << px(width) << "\" height=\"" << LANE_HEIGHT << "\" fill=\"" << PALETTE[colour]
            << "\" stroke=\"#FFFFFF\" stroke-width=\"1\"><title>" << xml(detail)
            << "</title></rect>\n";
        if (static_cast<double>(span.name.size()) * CHAR_WIDTH + 6 <= width) {
            out << "<text x=\"" << px(x + 3) << "\" y=\"" << px(lane_y + LANE_HEIGHT - 6)
                << "\" class=\"label\" fill=\"" << TEXT_ON[colour] << "\">" << xml(span.name)
                << "</text>\n";
        }
    }
    for (const Mark& mark : row.marks) {
        const double lane_y = y + (mark.side == Side::Input ? 0 : LANE_HEIGHT);
        const double width =
            std::max(static_cast<double>(mark.end - mark.begin) * BYTE_WIDTH, FINDING_MIN_WIDTH);
        std::string detail = mark.detail;
        if (count > 1) {
            detail += " (first of " + decimal(count) + " pages alike)";
        }
        out << "<rect class=\"finding\" x=\""
            << px(LEFT + static_cast<double>(mark.begin) * BYTE_WIDTH) << "\" y=\""
            << px(lane_y + 1) << "\" width=\"" << px(width) << "\" height=\"" << LANE_HEIGHT - 2
            << "\" fill=\"url(#clash)\" stroke=\"" << FINDING_COLOUR
            << "\" stroke-width=\"2\"><title>" << xml(detail) << "</title></rect>\n";
    }
    for (const Side side : {Side::Input, Side::Output}) {
        const auto& ticks = row.ticks[static_cast<std::size_t>(side)];
        if (ticks.empty()) {
            continue;
        }
        // A tick at the lane's edge, pointing into it: below the input lane's top, above the
        // output lane's bottom.
        const double edge = side == Side::Input ? y : y + 2 * LANE_HEIGHT;
        const double length = side == Side::Input ? 6 : -6;
        out << "<path class=\"ticks\" d=\"";
        for (const std::uint64_t offset : ticks) {
            out << 'M' << px(LEFT + static_cast<double>(offset) * BYTE_WIDTH) << ' ' << px(edge)
                << 'v' << px(length);
        }
        out << "\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
    }
    out << "</g>\n";
}

void write_legend(std::ostream& out, const std::vector<std::string>& names, double y,
                  bool findings) {
    out << "<g class=\"legend\">\n<text x=\"" << LEFT << "\" y=\"" << px(y)
        << "\" class=\"label\" font-weight=\"bold\">Legend</text>\n";
    y += 10;
    // The symbols first.
    out << "<rect x=\"" << LEFT << "\" y=\"" << px(y) << "\" width=\"30\" height=\"14\" "
        << "fill=\"#F2F2F2\" stroke=\"#999999\" stroke-width=\"0.5\"/>"
        << "<path d=\"M" << LEFT + 15 << ' ' << px(y) << "v6\" stroke=\"#000000\"/>"
        << "<text x=\"" << LEFT + 36 << "\" y=\"" << px(y + 11)
        << "\" class=\"note\">in / out lanes: host input and output slices; tick: a host packet "
           "starts; grey: no binding</text>\n";
    out << "<rect x=\"" << LEFT + 680 << "\" y=\"" << px(y)
        << "\" width=\"30\" height=\"14\" fill=\"url(#hatch)\" stroke=\"#000000\"/>"
        << "<text x=\"" << LEFT + 716 << "\" y=\"" << px(y + 11)
        << "\" class=\"note\">command page</text>\n";
    if (findings) {
        out << "<rect x=\"" << LEFT + 830 << "\" y=\"" << px(y + 1)
            << "\" width=\"30\" height=\"12\" fill=\"url(#clash)\" stroke=\"" << FINDING_COLOUR
            << "\" stroke-width=\"2\"/><text x=\"" << LEFT + 866 << "\" y=\"" << px(y + 11)
            << "\" class=\"note\">error finding</text>\n";
    }
    y += 24;
    const std::size_t listed = std::min(names.size(), LEGEND_NAMES);
    constexpr int COLUMNS = 4;
    constexpr int COLUMN_WIDTH = 256;
    for (std::size_t i = 0; i < listed; ++i) {
        const double x = LEFT + static_cast<double>(i % COLUMNS) * COLUMN_WIDTH;
        const std::size_t line = i / COLUMNS;
        const double row_y = y + static_cast<double>(line) * 18;
        out << "<rect x=\"" << px(x) << "\" y=\"" << px(row_y)
            << "\" width=\"14\" height=\"14\" fill=\"" << PALETTE[i % PALETTE.size()]
            << "\"/><text x=\"" << px(x + 20) << "\" y=\"" << px(row_y + 11)
            << "\" class=\"label\">" << xml(names[i]) << "</text>\n";
    }
    if (listed < names.size()) {
        const std::size_t lines = (listed + COLUMNS - 1) / COLUMNS;
        const double row_y = y + static_cast<double>(lines) * 18;
        out << "<text x=\"" << LEFT << "\" y=\"" << px(row_y + 11) << "\" class=\"note\">and "
            << names.size() - listed
            << " more bindings: the colours repeat in binding order; each span's tooltip names "
               "its binding</text>\n";
    }
    out << "</g>\n";
}

} // namespace

void write_page_map(std::ostream& out, const LaidOutGraph& graph, std::string_view title,
                    const morv_runtime::LayoutCheck& check) {
    // One colour per binding name, in order of first appearance: a binding that is both input
    // and output keeps its colour in both lanes.
    std::map<std::string, std::size_t> colours;
    std::vector<std::string> names;
    for (const Side side : {Side::Input, Side::Output}) {
        for (const auto& binding : graph.bindings(side)) {
            if (colours.emplace(binding.name, names.size()).second) {
                names.push_back(binding.name);
            }
        }
    }
    const std::vector<PageRow> rows = collect_rows(graph, colours, check);
    const bool findings =
        std::ranges::any_of(rows, [](const PageRow& row) { return !row.marks.empty(); });
    const auto& protocol = graph.layout().protocol;
    const std::size_t legend_lines =
        (std::min(names.size(), LEGEND_NAMES) + 3) / 4 + (names.size() > LEGEND_NAMES ? 1 : 0);
    const double legend_y = TOP + static_cast<double>(rows.size()) * ROW_HEIGHT + 20;
    const double height = legend_y + 44 + static_cast<double>(legend_lines) * 18 + 10;

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << WIDTH << "\" height=\""
        << px(height) << "\" viewBox=\"0 0 " << WIDTH << ' ' << px(height)
        << "\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"11\">\n"
        << "<title>" << xml(title) << "</title>\n"
        << "<defs><pattern id=\"hatch\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\" "
           "patternTransform=\"rotate(45)\"><rect width=\"8\" height=\"8\" fill=\"#FFFFFF\"/>"
           "<rect width=\"3\" height=\"8\" fill=\"#BBBBBB\"/></pattern>"
           "<style>.label{fill:#000000}.note{fill:#444444;font-size:10px}</style></defs>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
    if (findings) {
        out << "<defs><pattern id=\"clash\" width=\"6\" height=\"6\" "
               "patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(-45)\"><rect width=\"6\" "
               "height=\"6\" fill=\"#FFFFFF\" fill-opacity=\"0.7\"/><rect width=\"2\" "
               "height=\"6\" fill=\""
            << FINDING_COLOUR << "\"/></pattern></defs>\n";
    }
    out << "<text x=\"" << LEFT
        << "\" y=\"22\" class=\"label\" font-size=\"14\" "
           "font-weight=\"bold\">"
        << xml(title) << "</text>\n<text x=\"" << LEFT << "\" y=\"40\" class=\"note\">"
        << protocol.pages.size() << " host pages of " << HOST_PAGE_BYTES << " bytes, command page "
        << protocol.command_page << "; " << graph.host_slices(Side::Input).size() << " input and "
        << graph.host_slices(Side::Output).size() << " output host slices; " << rows.size()
        << " rows</text>\n";
    // The page offset scale, every 1024 bytes.
    for (std::uint32_t offset = 0; offset <= HOST_PAGE_BYTES; offset += 1024) {
        const double x = LEFT + offset * BYTE_WIDTH;
        out << "<path d=\"M" << px(x) << ' ' << TOP - 14 << "v6\" stroke=\"#444444\"/><text x=\""
            << px(x) << "\" y=\"" << TOP - 18 << "\" text-anchor=\"middle\" class=\"note\">"
            << hex(offset) << "</text>\n";
    }
    double y = TOP;
    for (const PageRow& row : rows) {
        write_row(out, row, y, protocol.command_offset);
        y += ROW_HEIGHT;
    }
    write_legend(out, names, legend_y, findings);
    out << "</svg>\n";
}

} // namespace morv_inspect
