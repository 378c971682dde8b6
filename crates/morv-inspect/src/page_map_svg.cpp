// SPDX-License-Identifier: Apache-2.0
#include "page_map_svg.hpp"

#include "laid_out_graph.hpp"
#include "numbers.hpp"
#include "page_map_note.hpp"
#include "svg_text.hpp"
#include "terminal_text.hpp"

#include <morv/exchange/packet_rules.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morv_inspect {

namespace {

using morv_exchange::HOST_PAGE_BYTES;
using morv_runtime::LayoutSide;

// The bindings' colours: Okabe and Ito's, which stay apart for colour-blind readers and in grey
// print, less the three that say something else here: the overview's input blue and output
// orange, and the findings' vermillion. Black is kept for text and ticks, and reads on each.
constexpr std::array<std::string_view, 4> PALETTE = {"#56B4E9", "#009E73", "#F0E442", "#CC79A7"};
constexpr std::string_view PALETTE_NAMES = "sky blue, bluish green, yellow, reddish purple";
// The same colours at about half their brightness: a span's edge, so that two spans side by side
// stay apart and a span of a few bytes still shows.
constexpr std::array<std::string_view, 4> EDGE = {"#2B6487", "#004F3A", "#7D7622", "#7A3F61"};

// Geometry, in pixels: a page is 1024 pixels wide, 4 bytes to the pixel.
constexpr double BYTE_WIDTH = 1024.0 / HOST_PAGE_BYTES;
constexpr int LEFT = 120;
constexpr int LANE_HEIGHT = 20;
constexpr int ROW_HEIGHT = 2 * LANE_HEIGHT + 14;
constexpr int WIDTH = LEFT + 1024 + 20;
// A span is never drawn narrower than this, so that its edge shows.
constexpr double SPAN_MIN_WIDTH = 2;
// A monospace character at the labels' size, to judge whether a label fits its span.
constexpr double LABEL_CHAR_WIDTH = 6.7;
// Renderers refuse pictures taller than 32767 pixels: rows that would pass this are left out, and
// so are rows past this many, which no one scrolls through.
constexpr double MAX_HEIGHT = 32000;
constexpr std::size_t MAX_ROWS = 500;
// The legend names this many bindings, the largest first, and counts the rest.
constexpr std::size_t LEGEND_NAMES = 24;
constexpr std::size_t LEGEND_COLUMNS = 3;
constexpr double LEGEND_COLUMN_WIDTH = 1024.0 / LEGEND_COLUMNS;
// Error findings: Okabe and Ito's vermillion, as an outline over a hatch on a pale ground, which
// stands out on every binding's colour; at least this wide, so that a clash of a few bytes shows.
constexpr std::string_view FINDING_COLOUR = "#D55E00";
constexpr double FINDING_MIN_WIDTH = 3;
// Warnings: a dashed black outline, which shows on every binding's colour and is no error's.
constexpr std::string_view WARNING_DASHES = "3 2";
// The lines of the note under the rows.
constexpr double NOTE_LINE_HEIGHT = 15;

// The overview: the lanes' colours (blue and orange stay apart for every reader), a lane that no
// slice uses, the command page.
constexpr std::string_view OVERVIEW_INPUT = "#0072B2";
constexpr std::string_view OVERVIEW_OUTPUT = "#E69F00";
constexpr std::string_view OVERVIEW_FREE = "#E4E4E4";
constexpr std::string_view OVERVIEW_COMMAND = "#000000";
// The grid is 1024 pixels wide and, with its cells as large as fit, at most this tall. Host
// offsets are 32 bits wide, so the smallest cells (2 pixels, 512 to a line) hold every page of any
// layout in 4100 pixels.
constexpr int OVERVIEW_HEIGHT = 768;
constexpr std::array<int, 5> CELL_SIZES = {32, 16, 8, 4, 2};
constexpr double OVERVIEW_TOP = 78;

double to_px(std::uint64_t value) {
    // Page offsets, page numbers and counts of the map stay far below 2^53: exact as a double.
    return static_cast<double>(value);
}

// The cell size of the overview and the cells to a line.
struct Grid {
    int cell;
    std::size_t columns;
    std::size_t lines;

    [[nodiscard]] double height() const { return to_px(lines) * cell; }
};

Grid overview_grid(std::size_t pages) {
    Grid grid{};
    for (const int cell : CELL_SIZES) {
        // The cell sizes divide 1024.
        grid.cell = cell;
        grid.columns = static_cast<std::size_t>(1024 / cell);
        grid.lines = (pages + grid.columns - 1) / grid.columns;
        if (grid.height() <= OVERVIEW_HEIGHT) {
            break;
        }
    }
    return grid;
}

// A run of pages in one line of the overview, all of which look the same there.
void write_cells(std::ostream& out, const PageMapContent& content, std::size_t first,
                 std::size_t last, double x, double y, int cell) {
    const std::vector<PageUse>& uses = content.uses;
    const PageUse& use = uses[first];
    const double width = to_px(last - first + 1) * cell;
    std::string detail = pages_text(first, last) + ": ";
    if (use.command) {
        detail += "the command page";
    } else if (!use.input && !use.output) {
        detail += "no slices";
    }
    for (const LayoutSide side : BINDING_SIDES) {
        const auto s = static_cast<std::size_t>(side);
        if (!(side == LayoutSide::Input ? use.input : use.output)) {
            continue;
        }
        const std::size_t from = uses[first].bindings[s].value_or(std::pair(0, 0)).first;
        const std::size_t to = uses[last].bindings[s].value_or(std::pair(0, 0)).second;
        const auto& bindings = content.binding_names[s];
        if (side == LayoutSide::Output && use.input) {
            detail += "; ";
        }
        detail += std::string(morv_runtime::side_word(side)) + " "
                  + (from == to ? "binding " + decimal(from) + " \"" + bindings[from] + "\""
                                : "bindings " + decimal(from) + " \"" + bindings[from] + "\" to "
                                      + decimal(to) + " \"" + bindings[to] + "\"");
    }
    if (use.finding) {
        detail += "; error findings";
    }
    out << "<g class=\"cell\" data-first=\"" << first << "\" data-last=\"" << last
        << "\" data-count=\"" << last - first + 1 << "\"><title>" << xml(detail) << "</title>";
    const double half = cell / 2.0;
    if (use.command) {
        out << "<rect x=\"" << px(x) << "\" y=\"" << px(y) << "\" width=\"" << px(width)
            << "\" height=\"" << cell << "\" fill=\"" << OVERVIEW_COMMAND << "\"/>";
    } else {
        out << "<rect x=\"" << px(x) << "\" y=\"" << px(y) << "\" width=\"" << px(width)
            << "\" height=\"" << px(half) << "\" fill=\""
            << (use.input ? OVERVIEW_INPUT : OVERVIEW_FREE) << "\"/><rect x=\"" << px(x)
            << "\" y=\"" << px(y + half) << "\" width=\"" << px(width) << "\" height=\"" << px(half)
            << "\" fill=\"" << (use.output ? OVERVIEW_OUTPUT : OVERVIEW_FREE) << "\"/>";
    }
    if (use.finding) {
        out << "<rect class=\"finding-cell\" x=\"" << px(x + 0.75) << "\" y=\"" << px(y + 0.75)
            << "\" width=\"" << px(std::max(width - 1.5, 1.0)) << "\" height=\""
            << px(std::max(cell - 1.5, 1.0)) << "\" fill=\"url(#clash)\" stroke=\""
            << FINDING_COLOUR << "\" stroke-width=\"1.5\"/>";
    }
    out << "</g>\n";
}

// The overview: every page a cell, line after line, runs of cells that look the same in one
// group with one tooltip.
void write_overview(std::ostream& out, const PageMapContent& content, const Grid& grid,
                    const std::vector<PageRange>& shown) {
    const std::vector<PageUse>& uses = content.uses;
    out << "<g id=\"overview\" class=\"overview\">\n<rect x=\"" << LEFT - 110 << "\" y=\""
        << px(OVERVIEW_TOP - 30) << "\" width=\"" << WIDTH - (LEFT - 110) << "\" height=\""
        << px(grid.height() + 40) << "\" fill=\"#FFFFFF\"/>\n<text x=\"" << LEFT << "\" y=\""
        << px(OVERVIEW_TOP - 16) << "\" class=\"label\" font-weight=\"bold\">Every page, "
        << grid.columns << " to a line: upper half input, lower half output</text>\n";
    // The key, at the heading's right.
    const std::pair<std::string_view, std::string_view> keys[] = {{OVERVIEW_INPUT, "input"},
                                                                  {OVERVIEW_OUTPUT, "output"},
                                                                  {OVERVIEW_FREE, "no slice"},
                                                                  {OVERVIEW_COMMAND, "command"}};
    double key_x = LEFT + 600;
    for (const auto& [colour, name] : keys) {
        out << "<rect x=\"" << px(key_x) << "\" y=\"" << px(OVERVIEW_TOP - 26) << "\" width=\"12\" "
            << "height=\"12\" fill=\"" << colour << "\"/><text x=\"" << px(key_x + 16) << "\" y=\""
            << px(OVERVIEW_TOP - 16) << "\" class=\"note\">" << name << "</text>\n";
        key_x += 24 + 6.2 * static_cast<double>(name.size());
    }
    if (content.findings) {
        out << "<rect x=\"" << px(key_x) << "\" y=\"" << px(OVERVIEW_TOP - 26)
            << "\" width=\"12\" height=\"12\" fill=\"url(#clash)\" stroke=\"" << FINDING_COLOUR
            << "\" stroke-width=\"1.5\"/><text x=\"" << px(key_x + 16) << "\" y=\""
            << px(OVERVIEW_TOP - 16) << "\" class=\"note\">error finding</text>\n";
    }
    // Lines labelled by their first page, no closer than a line of text.
    const std::size_t label_every = static_cast<std::size_t>((14 + grid.cell - 1) / grid.cell);
    for (std::size_t line = 0; line < grid.lines; line += label_every) {
        out << "<text x=\"" << LEFT - 8 << "\" y=\""
            << px(OVERVIEW_TOP + to_px(line) * grid.cell + std::min(grid.cell, 14) - 3)
            << "\" text-anchor=\"end\" class=\"note\">" << (line == 0 ? "page " : "")
            << line * grid.columns << "</text>\n";
    }
    // A bar in the margin beside the lines whose pages have rows below: one bar for the runs of
    // pages on adjoining lines, its tooltip naming them.
    for (std::size_t i = 0; i < shown.size();) {
        const std::size_t from = shown[i].first / grid.columns;
        std::size_t to = shown[i].last / grid.columns;
        std::string names = pages_text(shown[i].first, shown[i].last);
        for (++i; i < shown.size() && shown[i].first / grid.columns <= to + 1; ++i) {
            to = shown[i].last / grid.columns;
            names += ", " + pages_text(shown[i].first, shown[i].last);
        }
        out << "<rect class=\"rows-below\" x=\"" << LEFT - 5 << "\" y=\""
            << px(OVERVIEW_TOP + to_px(from) * grid.cell) << "\" width=\"3\" height=\""
            << px(to_px(to - from + 1) * grid.cell)
            << "\" fill=\"#444444\"><title>rows below: " << names << "</title></rect>\n";
    }
    for (std::size_t line = 0; line < grid.lines; ++line) {
        const std::size_t begin = line * grid.columns;
        const std::size_t end = std::min(begin + grid.columns, uses.size());
        for (std::size_t first = begin; first < end;) {
            std::size_t last = first;
            while (last + 1 < end && uses[last + 1].same_cell(uses[first])) {
                ++last;
            }
            write_cells(out, content, first, last, LEFT + to_px(first - begin) * grid.cell,
                        OVERVIEW_TOP + to_px(line) * grid.cell, grid.cell);
            first = last + 1;
        }
    }
    // White lines between the cells, where the cells are large enough to spare them; the lines
    // let the pointer through to the cells' tooltips.
    if (grid.cell >= 4) {
        const double line_width = grid.cell >= 8 ? 1 : 0.5;
        out << "<defs><pattern id=\"cells\" x=\"" << LEFT << "\" y=\"" << px(OVERVIEW_TOP)
            << "\" width=\"" << grid.cell << "\" height=\"" << grid.cell
            << "\" patternUnits=\"userSpaceOnUse\"><rect x=\"" << px(grid.cell - line_width)
            << "\" width=\"" << px(line_width) << "\" height=\"" << grid.cell
            << "\" fill=\"#FFFFFF\"/><rect y=\"" << px(grid.cell - line_width) << "\" width=\""
            << grid.cell << "\" height=\"" << px(line_width)
            << "\" fill=\"#FFFFFF\"/></pattern></defs>\n<rect x=\"" << LEFT << "\" y=\""
            << px(OVERVIEW_TOP) << "\" width=\"1024\" height=\"" << px(grid.height())
            << "\" fill=\"url(#cells)\" pointer-events=\"none\"/>\n";
    }
    out << "</g>\n";
}

// A span's label: its binding's index and name where both fit, else the index alone where that
// fits, else none.
std::string span_label(const Span& span, double width) {
    const std::string index = decimal(span.binding);
    const std::string full = index + " " + span.name;
    for (const std::string* label : {&full, &index}) {
        if (static_cast<double>(display_width(*label)) * LABEL_CHAR_WIDTH + 6 <= width) {
            return *label;
        }
    }
    return {};
}

void write_row(std::ostream& out, const PageRow& row, double y, std::uint64_t command_offset) {
    const std::uint64_t count = std::uint64_t{row.last} - row.first + 1;
    out << "<g class=\"page\" data-first=\"" << row.first << "\" data-last=\"" << row.last
        << "\" data-count=\"" << count << "\">\n";
    out << "<text x=\"" << LEFT - 34 << "\" y=\"" << px(y + LANE_HEIGHT - 5)
        << "\" text-anchor=\"end\" class=\"label\">" << pages_text(row.first, row.last)
        << "</text>\n";
    if (count > 1) {
        out << "<text x=\"" << LEFT - 34 << "\" y=\"" << px(y + 2 * LANE_HEIGHT - 5)
            << "\" text-anchor=\"end\" class=\"note\">" << count << " alike</text>\n";
    }
    // A tooltip of a folded row says that it shows the first page of the run.
    const std::string alike =
        count > 1 ? " (first of " + decimal(count) + " pages alike)" : std::string{};
    if (row.command) {
        out << "<rect class=\"command\" x=\"" << LEFT << "\" y=\"" << px(y)
            << "\" width=\"1024\" height=\"" << 2 * LANE_HEIGHT
            << "\" fill=\"url(#hatch)\" stroke=\"#000000\"><title>page " << row.first
            << ": the command page; the host's command word at page offset " << hex(command_offset)
            << "</title></rect>\n";
        out << "<rect x=\"" << px(LEFT + to_px(command_offset) * BYTE_WIDTH) << "\" y=\"" << px(y)
            << "\" width=\"2\" height=\"" << 2 * LANE_HEIGHT << "\" fill=\"#000000\"/>\n";
        out << "<text x=\"" << LEFT + 8 << "\" y=\"" << px(y + LANE_HEIGHT + 4)
            << "\" class=\"label\" font-weight=\"bold\">command page: command word at page offset "
            << hex(command_offset) << "</text>\n</g>\n";
        return;
    }
    for (const LayoutSide side : BINDING_SIDES) {
        const double lane_y = y + (side == LayoutSide::Input ? 0 : LANE_HEIGHT);
        out << "<text x=\"" << LEFT - 6 << "\" y=\"" << px(lane_y + LANE_HEIGHT - 6)
            << "\" text-anchor=\"end\" class=\"note\">"
            << (side == LayoutSide::Input ? "in" : "out") << "</text>\n";
        out << "<rect x=\"" << LEFT << "\" y=\"" << px(lane_y) << "\" width=\"1024\" height=\""
            << LANE_HEIGHT << "\" fill=\"#F2F2F2\" stroke=\"#999999\" stroke-width=\"0.5\"/>\n";
    }
    for (const Span& span : row.spans) {
        const double lane_y = y + (span.side == LayoutSide::Input ? 0 : LANE_HEIGHT);
        const double x = LEFT + to_px(span.begin) * BYTE_WIDTH;
        const double width = std::max(to_px(span.end - span.begin) * BYTE_WIDTH, SPAN_MIN_WIDTH);
        const std::size_t colour = span.colour % PALETTE.size();
        const std::string detail = span.detail + alike;
        // The edge lies inside the span, half a pixel in, so that it never covers a neighbour's.
        out << "<rect class=\"span\" x=\"" << px(x + 0.5) << "\" y=\"" << px(lane_y + 0.5)
            << "\" width=\"" << px(width - 1) << "\" height=\"" << LANE_HEIGHT - 1 << "\" fill=\""
            << PALETTE[colour] << "\" stroke=\"" << EDGE[colour] << "\" stroke-width=\"1\"><title>"
            << xml(detail) << "</title></rect>\n";
        if (const std::string label = span_label(span, width); !label.empty()) {
            out << "<text x=\"" << px(x + 3) << "\" y=\"" << px(lane_y + LANE_HEIGHT - 7)
                << "\" class=\"label\">" << xml(label) << "</text>\n";
        }
    }
    for (const Mark& mark : row.marks) {
        const double lane_y = y + (mark.side == LayoutSide::Input ? 0 : LANE_HEIGHT);
        const double width = std::max(to_px(mark.end - mark.begin) * BYTE_WIDTH, FINDING_MIN_WIDTH);
        const std::string detail = mark.detail + alike;
        const bool error = mark.severity == morv_runtime::Severity::Error;
        out << "<rect class=\"" << (error ? "finding" : "warning") << "\" x=\""
            << px(LEFT + to_px(mark.begin) * BYTE_WIDTH) << "\" y=\"" << px(lane_y + 1)
            << "\" width=\"" << px(width) << "\" height=\"" << LANE_HEIGHT - 2;
        if (error) {
            out << "\" fill=\"url(#clash)\" stroke=\"" << FINDING_COLOUR << "\" stroke-width=\"2";
        } else {
            // A fill that shows nothing, so that the whole mark gives its tooltip.
            out << "\" fill=\"#000000\" fill-opacity=\"0\" stroke=\"#000000\" stroke-width=\"1.5\" "
                << "stroke-dasharray=\"" << WARNING_DASHES;
        }
        out << "\"><title>" << xml(detail) << "</title></rect>\n";
    }
    for (const LayoutSide side : BINDING_SIDES) {
        const auto& ticks = row.ticks[static_cast<std::size_t>(side)];
        if (ticks.empty()) {
            continue;
        }
        // A tick at the lane's edge, pointing into it: below the input lane's top, above the
        // output lane's bottom.
        const double edge = side == LayoutSide::Input ? y : y + 2 * LANE_HEIGHT;
        const double length = side == LayoutSide::Input ? 5 : -5;
        out << "<path class=\"ticks\" d=\"";
        for (const std::uint64_t offset : ticks) {
            out << 'M' << px(LEFT + to_px(offset) * BYTE_WIDTH) << ' ' << px(edge) << 'v'
                << px(length);
        }
        out << "\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
    }
    out << "</g>\n";
}

std::size_t legend_lines(std::size_t entries) {
    const std::size_t listed = std::min(entries, LEGEND_NAMES);
    return (listed + LEGEND_COLUMNS - 1) / LEGEND_COLUMNS + (entries > LEGEND_NAMES ? 1 : 0);
}

void write_legend(std::ostream& out, const std::vector<LegendEntry>& entries, double y,
                  bool findings, bool warnings) {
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
    // Then the marks of findings that the rows show, and what the bindings' colours are.
    y += 18;
    double x = LEFT;
    if (findings) {
        out << "<rect x=\"" << px(x) << "\" y=\"" << px(y + 1)
            << "\" width=\"30\" height=\"12\" fill=\"url(#clash)\" stroke=\"" << FINDING_COLOUR
            << "\" stroke-width=\"2\"/><text x=\"" << px(x + 36) << "\" y=\"" << px(y + 11)
            << "\" class=\"note\">error finding</text>\n";
        x += 140;
    }
    if (warnings) {
        out << "<rect x=\"" << px(x) << "\" y=\"" << px(y + 1)
            << "\" width=\"30\" height=\"12\" fill=\"none\" stroke=\"#000000\" "
               "stroke-width=\"1.5\" stroke-dasharray=\""
            << WARNING_DASHES << "\"/><text x=\"" << px(x + 36) << "\" y=\"" << px(y + 11)
            << "\" class=\"note\">warning</text>\n";
        x += 110;
    }
    out << "<text x=\"" << px(x) << "\" y=\"" << px(y + 11) << "\" class=\"note\">bindings in "
        << PALETTE_NAMES << ", in turn: never the overview's input blue or output orange</text>\n";
    y += 24;
    const std::size_t listed = std::min(entries.size(), LEGEND_NAMES);
    // Characters that fit a column beside the swatch.
    const auto room = static_cast<std::size_t>((LEGEND_COLUMN_WIDTH - 26) / LABEL_CHAR_WIDTH);
    for (std::size_t i = 0; i < listed; ++i) {
        const LegendEntry& entry = entries[i];
        const double x = LEFT + to_px(i % LEGEND_COLUMNS) * LEGEND_COLUMN_WIDTH;
        const double row_y = y + to_px(i / LEGEND_COLUMNS) * 18;
        const std::size_t colour = entry.colour % PALETTE.size();
        std::string text = entry.bindings + " " + entry.name + ", " + decimal(entry.bytes) + " B";
        // Cut by the columns the text takes as shown, an ellipsis for what is left out.
        if (display_width(text) > room) {
            text = std::string(cut_to_columns(text, room - 1)) + "…";
        }
        out << "<rect class=\"key\" x=\"" << px(x) << "\" y=\"" << px(row_y)
            << "\" width=\"14\" height=\"14\" fill=\"" << PALETTE[colour] << "\" stroke=\""
            << EDGE[colour] << "\"/><text x=\"" << px(x + 20) << "\" y=\"" << px(row_y + 11)
            << "\" class=\"label\">" << xml(text) << "<title>" << xml(entry.bindings) << " \""
            << xml(entry.name) << "\": " << entry.bytes << " bytes</title></text>\n";
    }
    if (listed < entries.size()) {
        std::uint64_t bytes = 0;
        for (std::size_t i = listed; i < entries.size(); ++i) {
            bytes += entries[i].bytes;
        }
        const double row_y = y + to_px((listed + LEGEND_COLUMNS - 1) / LEGEND_COLUMNS) * 18;
        out << "<text x=\"" << LEFT << "\" y=\"" << px(row_y + 11) << "\" class=\"note\">"
            << entries.size() - listed << " other bindings, " << bytes
            << " bytes; the colours repeat, so each span is labelled with its binding's index "
               "where it fits, and its tooltip names it</text>\n";
    }
    out << "</g>\n";
}

// A dashed line across the space above a row, where the pages `between` have no row.
void write_gap(std::ostream& out, double y, const PageRange& between) {
    out << "<path class=\"gap\" d=\"M" << LEFT - 110 << ' ' << px(y - 7) << 'h' << 1024 + 110
        << "\" stroke=\"#444444\" stroke-width=\"1\" stroke-dasharray=\"6 4\"><title>"
        << pages_text(between.first, between.last) << ": no row</title></path>\n";
}

} // namespace

void write_page_map_svg(std::ostream& out, const PageMapContent& content) {
    const std::vector<PageRow>& rows = content.rows;
    const std::size_t pages = content.uses.size();
    const Grid grid = overview_grid(pages);
    const double rows_top = OVERVIEW_TOP + grid.height() + 52;
    const double legend_height = 62 + to_px(legend_lines(content.legend.size())) * 18 + 10;
    // Room for a note under the rows, then the legend.
    const double room =
        MAX_HEIGHT - rows_top - (NOTE_LINES * NOTE_LINE_HEIGHT + 11) - 20 - legend_height;
    const std::size_t fit =
        std::min(MAX_ROWS, room > 0 ? static_cast<std::size_t>(room / ROW_HEIGHT) : std::size_t{0});
    const std::vector<std::size_t> chosen = choose_rows(rows, fit);
    const std::size_t drawn = chosen.size();
    const std::vector<PageRange> shown = shown_pages(rows, chosen);
    const std::vector<std::string> note =
        left_out_note(pages_between(shown, pages), drawn < rows.size() ? fit : 0,
                      content.findings || content.warnings);
    const double notes_height = note.empty() ? 0 : to_px(note.size()) * NOTE_LINE_HEIGHT + 11;
    const double legend_y = rows_top + to_px(drawn) * ROW_HEIGHT + notes_height + 20;
    const double height = legend_y + legend_height;

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << WIDTH << "\" height=\""
        << px(height) << "\" viewBox=\"0 0 " << WIDTH << ' ' << px(height)
        << "\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" font-size=\"11\">\n"
        << "<title>" << xml(content.title) << "</title>\n"
        << "<defs><pattern id=\"hatch\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\" "
           "patternTransform=\"rotate(45)\"><rect width=\"8\" height=\"8\" fill=\"#FFFFFF\"/>"
           "<rect width=\"3\" height=\"8\" fill=\"#BBBBBB\"/></pattern>"
           "<style>.label{fill:#000000}.note{fill:#444444;font-size:10px}</style></defs>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#FFFFFF\"/>\n";
    if (content.findings) {
        out << "<defs><pattern id=\"clash\" width=\"6\" height=\"6\" "
               "patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(-45)\"><rect width=\"6\" "
               "height=\"6\" fill=\"#FFFFFF\" fill-opacity=\"0.7\"/><rect width=\"2\" "
               "height=\"6\" fill=\""
            << FINDING_COLOUR << "\"/></pattern></defs>\n";
    }
    out << "<text x=\"" << LEFT
        << "\" y=\"22\" class=\"label\" font-size=\"14\" "
           "font-weight=\"bold\">"
        << xml(content.title) << "</text>\n<text x=\"" << LEFT << "\" y=\"40\" class=\"note\">"
        << pages << " host pages of " << HOST_PAGE_BYTES << " bytes, command page "
        << content.command_page << "; " << content.host_slices[0] << " input and "
        << content.host_slices[1] << " output host slices; " << drawn << " rows</text>\n";
    write_overview(out, content, grid, shown);
    // The page offset scale, every 1024 bytes.
    for (std::uint32_t offset = 0; offset <= HOST_PAGE_BYTES; offset += 1024) {
        const double x = LEFT + offset * BYTE_WIDTH;
        out << "<path d=\"M" << px(x) << ' ' << px(rows_top - 14)
            << "v6\" stroke=\"#444444\"/><text x=\"" << px(x) << "\" y=\"" << px(rows_top - 18)
            << "\" text-anchor=\"middle\" class=\"note\">" << hex(offset) << "</text>\n";
    }
    double y = rows_top;
    for (std::size_t k = 0; k < drawn; ++k) {
        const PageRow& row = rows[chosen[k]];
        if (k > 0 && rows[chosen[k - 1]].last + 1 < row.first) {
            write_gap(out, y, {.first = rows[chosen[k - 1]].last + 1, .last = row.first - 1});
        }
        write_row(out, row, y, content.command_offset);
        y += ROW_HEIGHT;
    }
    if (!note.empty()) {
        // A line to a tspan; the lines joined are the note.
        out << "<text class=\"left-out\" x=\"" << LEFT << "\" y=\"" << px(y + 16)
            << "\" font-weight=\"bold\">";
        for (std::size_t i = 0; i < note.size(); ++i) {
            out << "<tspan x=\"" << LEFT << "\" dy=\"" << (i == 0 ? 0 : NOTE_LINE_HEIGHT) << "\">"
                << xml(note[i]) << "</tspan>";
        }
        out << "</text>\n";
    }
    write_legend(out, content.legend, legend_y, content.findings, content.warnings);
    out << "</svg>\n";
}

} // namespace morv_inspect
