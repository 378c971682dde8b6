// SPDX-License-Identifier: Apache-2.0
// The page map's data and picture against what the layout itself says, on hand-made and generated
// graphs: every page's spans are exactly its host slices, its packet starts are those of planning
// each transfer here, each once and in order, its marks the host bytes of each finding's tile
// bytes, worked out here from the graph; the rows drawn fold exactly the runs of pages that look
// alike and show each page's spans and ticks, the overview's cells run exactly as far as their
// pages look alike and never past a line, and the legend names every binding name once with its
// bindings and bytes.

#include "tool_run.hpp"

#include <morv/exchange/packet_rules.hpp>
#include <morv/exchange/transfer_plan.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using morv_exchange::HOST_PAGE_BYTES;
constexpr std::uint64_t WINDOW_END = morv_exchange::HOST_EXCHANGE_WINDOW_END;
// The names that the legend lists; the others it counts.
constexpr std::size_t LEGEND_NAMES = 24;
using nlohmann::json;

using morv_inspect_tests::Outcome;
using morv_inspect_tests::read_file;

std::uint64_t number(const json& value) {
    return value.is_string() ? std::stoull(value.get<std::string>(), nullptr, 0)
                             : value.get<std::uint64_t>();
}

struct Slice {
    std::uint32_t tile;
    std::uint32_t tile_address;
    std::uint64_t file_offset;
    std::uint64_t size;
};

struct Binding {
    std::string name;
    std::vector<Slice> slices;
};

// A graph as the test knows it: each side's bindings.
struct Graph {
    std::vector<Binding> sides[2];

    [[nodiscard]] std::string text() const {
        std::string out = "{";
        for (std::size_t s = 0; s < 2; ++s) {
            out += s == 0 ? R"("host_inputs": [)" : R"(], "host_outputs": [)";
            for (const Binding& binding : sides[s]) {
                std::uint64_t bytes = 0;
                for (const Slice& slice : binding.slices) {
                    bytes = std::max(bytes, slice.file_offset + slice.size);
                }
                out += (&binding == sides[s].data() ? "" : ",\n") + std::string(R"({"name": ")")
                       + binding.name + R"(", "dtype": "u8", "shape": [)" + std::to_string(bytes)
                       + R"(], "slices": [)";
                for (const Slice& slice : binding.slices) {
                    out += (&slice == binding.slices.data() ? "" : ", ")
                           + std::string(R"({"tile": )") + std::to_string(slice.tile)
                           + R"(, "tile_address": )" + std::to_string(slice.tile_address)
                           + R"(, "file_offset": )" + std::to_string(slice.file_offset)
                           + R"(, "size": )" + std::to_string(slice.size) + "}";
                }
                out += "]}";
            }
        }
        return out + "]}";
    }
};

// Bindings of a few names (so that names repeat within and across the sides), slices of sizes at
// and around the page and packet sizes, some slices put on bytes of the tile that another slice
// of the side already holds, so that findings mark them, some sending the same stream bytes as
// another, so that packets start at the same host bytes.
Graph generate(std::uint32_t seed) {
    std::mt19937 random(seed);
    const auto below = [&](std::uint32_t n) {
        return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random);
    };
    constexpr std::uint64_t sizes[] = {4,    60,   64,   252,  256,  1020, 1024,
                                       1028, 4032, 4092, 4096, 4100, 8192, 12288};
    constexpr std::string_view names[] = {"a", "b", "w", "x"};
    Graph graph;
    std::uint32_t fresh = 16;
    for (std::size_t s = 0; s < 2; ++s) {
        std::map<std::uint32_t, std::uint32_t> next; // per tile, the next free address
        const std::uint32_t base = s == 0 ? 0x5'0800 : 0x6'0000;
        const std::uint32_t count = s == 0 ? 1 + below(5) : below(5);
        for (std::uint32_t b = 0; b < count; ++b) {
            Binding binding{.name = std::string(names[below(4)]), .slices = {}};
            std::uint64_t file = 0;
            for (std::uint32_t i = 0, n = 1 + below(3); i < n; ++i) {
                const std::uint64_t size = sizes[below(std::size(sizes))];
                std::uint32_t tile = below(3);
                // An input's packets stay in the exchange window: past it, a tile of its own.
                if (s == 0 && next.try_emplace(tile, base).first->second + size > WINDOW_END) {
                    tile = fresh++;
                }
                auto& at = next.try_emplace(tile, base).first->second;
                // Now and then over the last slice's bytes on the tile.
                const std::uint32_t address =
                    below(4) == 0 && at > base ? at - std::min<std::uint32_t>(at - base, 64) : at;
                // Now and then the stream bytes of the slice before, to another tile as well.
                const std::uint64_t from =
                    i > 0 && below(4) == 0 ? binding.slices.back().file_offset : file;
                binding.slices.push_back(
                    {.tile = tile, .tile_address = address, .file_offset = from, .size = size});
                // Packets start on tile and host addresses of whole units.
                at = std::max<std::uint32_t>(at, address + static_cast<std::uint32_t>(size) + 63)
                     / 64 * 64;
                // Sometimes bytes of the stream that no slice holds.
                file = std::max(file, (from + size + 63) / 64 * 64) + (below(3) == 0 ? 64 : 0);
            }
            // Slices listed out of stream order, so that a page's packet starts come out of order.
            if (below(3) == 0) {
                std::ranges::reverse(binding.slices);
            }
            graph.sides[s].push_back(std::move(binding));
        }
    }
    return graph;
}

// One mark: side, page, begin, end (page offsets), error or not.
using MarkKey = std::tuple<std::size_t, std::uint64_t, std::uint64_t, std::uint64_t, bool>;

class PageDataTest : public morv_inspect_tests::ToolRun {
protected:
    // The tool's output for `arguments` on `graph`, and its status.
    [[nodiscard]] std::pair<int, std::string> inspect(const std::string& arguments,
                                                      const std::string& graph) const {
        const Outcome outcome = run_graph(arguments, graph);
        return {outcome.status, outcome.out};
    }

    [[nodiscard]] json document(const std::string& arguments, const std::string& graph) const {
        const Outcome outcome = run_graph(arguments, graph);
        EXPECT_TRUE(outcome.status == 0 || outcome.status == 1) << arguments << ": " << outcome.err;
        return json::parse(outcome.out, nullptr, false);
    }

private:
    [[nodiscard]] Outcome run_graph(const std::string& arguments, const std::string& graph) const {
        write("graph.json", graph);
        return ToolRun::inspect(arguments + " '" + path("graph.json").string() + "'");
    }
};

// Where the packets of a transfer of the layout start in host memory, planned here.
std::vector<std::uint64_t> packet_starts(const json& transfer) {
    const std::string direction = transfer["direction"];
    if (direction != "to-tile" && direction != "to-host") {
        return {};
    }
    const auto tile = static_cast<std::uint16_t>(number(transfer["tile"]));
    const auto tile_address = static_cast<std::uint32_t>(number(transfer["tile_address"]));
    const auto host_offset = static_cast<std::uint32_t>(number(transfer["host_offset"]));
    const auto bytes = static_cast<std::uint32_t>(number(transfer["bytes"]));
    const auto plan =
        direction == "to-tile"
            ? morv_exchange::plan_host_to_tile(tile, tile_address, host_offset, bytes)
            : morv_exchange::plan_tile_to_host(tile, tile_address, host_offset, bytes);
    EXPECT_TRUE(plan.has_value()) << transfer.dump();
    std::vector<std::uint64_t> starts;
    for (const auto& chunk : plan.value_or(decltype(plan)::value_type{})) {
        starts.push_back(chunk.host_offset);
    }
    return starts;
}

// What every page should hold, from the layout and the graph.
struct Expected {
    std::vector<std::multiset<std::tuple<std::size_t, std::uint64_t, std::uint64_t, std::size_t>>>
        spans; // side, begin, end, binding
    std::vector<std::set<std::uint64_t>> ticks[2];
    std::set<MarkKey> marks;
};

Expected expected_pages(const Graph& graph, const json& layout, const json& map) {
    Expected expected;
    const std::size_t pages = layout["pages"].size();
    expected.spans.resize(pages);
    expected.ticks[0].resize(pages);
    expected.ticks[1].resize(pages);
    const std::uint64_t command_page = layout["command_page"].get<std::uint64_t>();
    // Each binding's host slices in stream order, each as host offset and size.
    std::map<std::pair<std::size_t, std::size_t>,
             std::vector<std::pair<std::uint64_t, std::uint64_t>>>
        host;
    for (std::size_t s = 0; s < 2; ++s) {
        for (const json& slice : layout["calls"].at(0)[s == 0 ? "inputs" : "outputs"]) {
            const std::uint64_t at = number(slice["host_offset"]);
            const std::uint64_t size = number(slice["size"]);
            const std::size_t binding = slice["binding_index"].get<std::size_t>();
            host[{s, binding}].emplace_back(at, size);
            const std::uint64_t offset = at % HOST_PAGE_BYTES;
            // A host slice never crosses a page.
            EXPECT_LE(offset + size, HOST_PAGE_BYTES);
            expected.spans.at(at / HOST_PAGE_BYTES).emplace(s, offset, offset + size, binding);
        }
    }
    for (std::size_t s = 0; s < 2; ++s) {
        for (const json& transfer : layout["transfers"][s == 0 ? "inputs" : "outputs"]) {
            for (const std::uint64_t start : packet_starts(transfer)) {
                if (start / HOST_PAGE_BYTES < pages) {
                    expected.ticks[s][start / HOST_PAGE_BYTES].insert(start % HOST_PAGE_BYTES);
                }
            }
        }
    }
    // A finding's tile bytes of a slice to the host slices that hold them: the binding's host
    // slices cut its slices, in order, into pieces at page edges.
    const auto mark = [&](const std::string& side_word, const json& binding, const json& slice,
                          std::uint64_t begin, std::uint64_t end, bool error) {
        if (binding.is_null() || slice.is_null() || side_word == "shared") {
            return;
        }
        const std::size_t s = side_word == "input" ? 0 : 1;
        const std::size_t b = binding.get<std::size_t>();
        const auto& slices = graph.sides[s].at(b).slices;
        const auto& pieces = host.at({s, b});
        std::size_t piece = 0;
        for (std::size_t j = 0; j < slices.size(); ++j) {
            std::uint64_t tile = slices[j].tile_address;
            for (std::uint64_t left = slices[j].size; left > 0; ++piece) {
                const auto [at, size] = pieces.at(piece);
                const std::uint64_t lo = std::max(begin, tile);
                const std::uint64_t hi = std::min(end, tile + size);
                if (j == slice.get<std::size_t>() && lo < hi
                    && at / HOST_PAGE_BYTES != command_page) {
                    const std::uint64_t offset = at % HOST_PAGE_BYTES + (lo - tile);
                    expected.marks.emplace(s, at / HOST_PAGE_BYTES, offset, offset + (hi - lo),
                                           error);
                }
                tile += size;
                left -= size;
            }
        }
    };
    for (const json& finding : map["findings"]) {
        const bool error = finding["severity"] == "error";
        mark(finding["side"], finding["binding"], finding["slice"], number(finding["begin"]),
             number(finding["end"]), error);
        const json& other = finding["other"];
        if (other.is_object() && other["kind"] == "slice") {
            // The same tile bytes, in the slice it clashes with.
            mark(other["side"], other["binding"], other["slice"], number(finding["begin"]),
                 number(finding["end"]), error);
        }
    }
    return expected;
}

// The unsigned number in `text` after `key`="", from `at` on.
std::uint64_t attribute(const std::string& text, std::size_t at, std::string_view key) {
    const std::size_t found = text.find(std::string(key) + "=\"", at);
    return found == std::string::npos ? ~std::uint64_t{0}
                                      : std::stoull(text.substr(found + key.size() + 2));
}

std::size_t occurrences(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos;
         at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

// What the picture draws of one row: its pages, spans, ticks per side, error and warning marks.
struct DrawnRow {
    std::uint64_t first;
    std::uint64_t last;
    std::size_t spans;
    std::size_t ticks[2];
    std::size_t errors;
    std::size_t warnings;

    friend bool operator==(const DrawnRow&, const DrawnRow&) = default;
};

std::ostream& operator<<(std::ostream& out, const DrawnRow& row) {
    return out << "pages " << row.first << ".." << row.last << ": " << row.spans << " spans, "
               << row.ticks[0] << "+" << row.ticks[1] << " ticks, " << row.errors << " errors, "
               << row.warnings << " warnings";
}

std::vector<DrawnRow> drawn_rows(const std::string& svg) {
    std::vector<DrawnRow> rows;
    constexpr std::string_view opening = "<g class=\"page\" ";
    for (std::size_t at = svg.find(opening); at != std::string::npos;
         at = svg.find(opening, at + 1)) {
        const std::string_view row = std::string_view(svg).substr(at, svg.find("</g>", at) - at);
        DrawnRow drawn{.first = attribute(svg, at, "data-first"),
                       .last = attribute(svg, at, "data-last"),
                       .spans = occurrences(row, "class=\"span\""),
                       .ticks = {},
                       .errors = occurrences(row, "class=\"finding\""),
                       .warnings = occurrences(row, "class=\"warning\"")};
        constexpr std::string_view ticks = "class=\"ticks\" d=\"";
        for (std::size_t t = row.find(ticks); t != std::string_view::npos;
             t = row.find(ticks, t + 1)) {
            const std::string_view path =
                row.substr(t + ticks.size(), row.find('"', t + ticks.size()) - t - ticks.size());
            // Input ticks hang down from the row's top, output ticks stand up from its bottom.
            drawn.ticks[path.find("v-") == std::string_view::npos ? 0 : 1] +=
                occurrences(path, "M");
        }
        rows.push_back(drawn);
    }
    return rows;
}

// Two pages of the data look alike: neither the command page, the same spans (place and
// binding), packet starts and marks (place and severity), in order.
bool alike(const json& a, const json& b) {
    const auto spans = [](const json& page) {
        std::vector<std::tuple<std::string, std::string, std::string, std::size_t>> list;
        for (const json& span : page["spans"]) {
            list.emplace_back(span["side"], span["begin"], span["end"], span["binding"]);
        }
        return list;
    };
    const auto marks = [](const json& page) {
        std::vector<std::tuple<std::string, std::string, std::string, bool>> list;
        for (const json& mark : page["marks"]) {
            list.emplace_back(mark["side"], mark["begin"], mark["end"],
                              mark["finding"].get<std::string>().starts_with("error "));
        }
        return list;
    };
    return !a["command"].get<bool>() && !b["command"].get<bool>() && spans(a) == spans(b)
           && a["packet_starts"] == b["packet_starts"] && marks(a) == marks(b);
}

// The rows of the pages `pages` (of the data, in order), each run of pages alike as one row that
// draws its first page.
std::vector<DrawnRow> expected_rows(const json& pages) {
    std::vector<DrawnRow> rows;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const json& page = pages[p];
        if (p > 0 && alike(pages[p - 1], page)) {
            rows.back().last = page["page"];
            continue;
        }
        DrawnRow row{.first = page["page"],
                     .last = page["page"],
                     .spans = page["command"].get<bool>() ? 0 : page["spans"].size(),
                     .ticks = {},
                     .errors = 0,
                     .warnings = 0};
        if (!page["command"].get<bool>()) {
            row.ticks[0] = page["packet_starts"]["inputs"].size();
            row.ticks[1] = page["packet_starts"]["outputs"].size();
            for (const json& mark : page["marks"]) {
                ++(mark["finding"].get<std::string>().starts_with("error ") ? row.errors
                                                                            : row.warnings);
            }
        }
        rows.push_back(row);
    }
    return rows;
}

// XML text with its quotes unescaped.
std::string unquoted(std::string text) {
    for (std::size_t quote = text.find("&quot;"); quote != std::string::npos;
         quote = text.find("&quot;", quote)) {
        text.replace(quote, 6, "\"");
    }
    return text;
}

// One cell of the overview: its first and last page, then per side the first and last binding it
// names (none: -1).
using Cell = std::array<std::int64_t, 6>;

// The overview's cells: runs of pages that show alike (input, output, command page, error marks),
// never across a line of `columns` pages, each naming the bindings of its pages.
std::vector<Cell> expected_cells(const json& pages, std::size_t columns) {
    const auto use = [&](std::size_t p) {
        bool lanes[2] = {false, false};
        for (const json& span : pages[p]["spans"]) {
            lanes[span["side"] == "input" ? 0 : 1] = true;
        }
        bool error = false;
        for (const json& mark : pages[p]["marks"]) {
            error = error || mark["finding"].get<std::string>().starts_with("error ");
        }
        return std::tuple(lanes[0], lanes[1], pages[p]["command"].get<bool>(), error);
    };
    std::vector<Cell> cells;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (p % columns != 0 && use(p) == use(p - 1)) {
            cells.back()[1] = static_cast<std::int64_t>(p);
        } else {
            cells.push_back(
                {static_cast<std::int64_t>(p), static_cast<std::int64_t>(p), -1, -1, -1, -1});
        }
        for (const json& span : pages[p]["spans"]) {
            const std::size_t s = span["side"] == "input" ? 2 : 4;
            const auto binding = span["binding"].get<std::int64_t>();
            std::int64_t& from = cells.back()[s];
            std::int64_t& to = cells.back()[s + 1];
            from = from < 0 ? binding : std::min(from, binding);
            to = std::max(to, binding);
        }
    }
    return cells;
}

std::vector<Cell> drawn_cells(const std::string& svg) {
    std::vector<Cell> cells;
    constexpr std::string_view opening = "<g class=\"cell\" ";
    for (std::size_t at = svg.find(opening); at != std::string::npos;
         at = svg.find(opening, at + 1)) {
        const std::size_t title = svg.find("<title>", at);
        const std::string text = unquoted(svg.substr(title, svg.find("</title>", title) - title));
        Cell cell{static_cast<std::int64_t>(attribute(svg, at, "data-first")),
                  static_cast<std::int64_t>(attribute(svg, at, "data-last")),
                  -1,
                  -1,
                  -1,
                  -1};
        // "input binding 3 "w"" or "output bindings 0 "a" to 2 "b"", sides apart by "; "
        for (const auto& [word, s] :
             {std::pair("input binding", 2), std::pair("output binding", 4)}) {
            const std::size_t named = text.find(word);
            if (named == std::string::npos) {
                continue;
            }
            const std::size_t digits = text.find_first_of("0123456789", named);
            cell[static_cast<std::size_t>(s)] = std::stoll(text.substr(digits));
            const std::size_t end = text.find(';', named);
            const std::size_t to = text.find(" to ", named);
            cell[static_cast<std::size_t>(s) + 1] =
                to < end ? std::stoll(text.substr(to + 4)) : cell[static_cast<std::size_t>(s)];
        }
        cells.push_back(cell);
    }
    return cells;
}

// The legend's entries as their tooltips read, from the layout's bindings: one per name, its
// bindings in order and the sum of their bytes, the largest first, of equal size the name seen
// first; past the names listed, how many others and their bytes.
std::vector<std::string> expected_legend(const json& layout) {
    struct Entry {
        std::string name;
        std::string bindings;
        std::uint64_t bytes = 0;
    };

    std::vector<Entry> entries;
    for (const char* side : {"inputs", "outputs"}) {
        for (const json& binding : layout["bindings"][side]) {
            const std::string name = binding["name"];
            auto entry = std::ranges::find(entries, name, &Entry::name);
            if (entry == entries.end()) {
                entry =
                    entries.insert(entries.end(), Entry{.name = name, .bindings = {}, .bytes = 0});
            }
            entry->bindings += (entry->bindings.empty() ? "" : ", ")
                               + std::string(side == std::string_view("inputs") ? "in " : "out ")
                               + std::to_string(binding["index"].get<std::size_t>());
            entry->bytes += binding["bytes"].get<std::uint64_t>();
        }
    }
    // Entries are in the order their names are first seen.
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
        return entries[a].bytes != entries[b].bytes ? entries[a].bytes > entries[b].bytes : a < b;
    });
    std::vector<Entry> sorted;
    sorted.reserve(order.size());
    for (const std::size_t i : order) {
        sorted.push_back(entries[i]);
    }
    entries = std::move(sorted);
    std::vector<std::string> titles;
    std::uint64_t others = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i < LEGEND_NAMES) {
            titles.push_back(entries[i].bindings + " \"" + entries[i].name
                             + "\": " + std::to_string(entries[i].bytes) + " bytes");
        } else {
            others += entries[i].bytes;
        }
    }
    if (entries.size() > LEGEND_NAMES) {
        titles.push_back(std::to_string(entries.size() - LEGEND_NAMES) + " other bindings, "
                         + std::to_string(others) + " bytes");
    }
    return titles;
}

std::vector<std::string> drawn_legend(const std::string& svg) {
    std::vector<std::string> titles;
    constexpr std::string_view opening = "<rect class=\"key\" ";
    for (std::size_t at = svg.find(opening); at != std::string::npos;
         at = svg.find(opening, at + 1)) {
        const std::size_t title = svg.find("<title>", at) + 7;
        titles.push_back(unquoted(svg.substr(title, svg.find("</title>", title) - title)));
    }
    // "N other bindings, B bytes; ..."
    constexpr std::string_view rest = " other bindings, ";
    if (const std::size_t at = svg.find(rest); at != std::string::npos) {
        const std::size_t from = svg.rfind('>', at) + 1;
        titles.push_back(svg.substr(from, svg.find(';', at) - from));
    }
    return titles;
}

// `map --json` of `graph` against its layout.
void check_map_data(const Graph& graph, const json& layout, const json& map) {
    const Expected expected = expected_pages(graph, layout, map);
    const std::size_t pages = layout["pages"].size();
    EXPECT_EQ(map["page_count"], pages);
    EXPECT_EQ(map["pages"].size(), pages);
    std::set<MarkKey> marks;
    for (std::size_t p = 0; p < map["pages"].size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const json& page = map["pages"][p];
        EXPECT_EQ(page["page"], p);
        EXPECT_EQ(number(page["host_offset"]), p * HOST_PAGE_BYTES);
        EXPECT_EQ(page["command"], p == layout["command_page"].get<std::size_t>());
        std::vector<std::tuple<std::size_t, std::uint64_t, std::uint64_t, std::size_t>> spans;
        for (const json& span : page["spans"]) {
            spans.emplace_back(span["side"] == "input" ? 0 : 1, number(span["begin"]),
                               number(span["end"]), span["binding"].get<std::size_t>());
        }
        std::ranges::sort(spans);
        EXPECT_EQ(spans, std::vector(expected.spans[p].begin(), expected.spans[p].end()));
        for (std::size_t s = 0; s < 2; ++s) {
            std::vector<std::uint64_t> ticks;
            for (const json& tick : page["packet_starts"][s == 0 ? "inputs" : "outputs"]) {
                ticks.push_back(number(tick));
            }
            // Each packet start once, in page order.
            EXPECT_EQ(ticks, std::vector(expected.ticks[s][p].begin(), expected.ticks[s][p].end()))
                << (s == 0 ? "inputs" : "outputs");
        }
        for (const json& mark : page["marks"]) {
            const std::string finding = mark["finding"];
            // One mark of each severity for the same bytes.
            EXPECT_TRUE(marks
                            .emplace(mark["side"] == "input" ? 0 : 1, p, number(mark["begin"]),
                                     number(mark["end"]), finding.starts_with("error "))
                            .second)
                << mark.dump();
        }
    }
    EXPECT_EQ(marks, expected.marks);
}

// Hand-made graphs, then generated ones.
std::vector<std::pair<std::string, Graph>> graphs() {
    std::vector<std::pair<std::string, Graph>> all = {
        // The bias lands on the weights' second slice; the finding names both.
        {"one clash",
         {{{{"weights", {{3, 0x5'0400, 0, 1024}, {3, 0x5'0800, 1024, 1024}}},
            {"bias", {{3, 0x5'0A00, 0, 64}}}},
           {{"result", {{3, 0x6'0000, 0, 64}}}}}}},
        // Pages 1 to 4 alike, an output of many 256-byte packets over several pages.
        {"large and alike",
         {{{{"w",
             {{0, 0x5'0800, 0, 4096},
              {1, 0x5'0800, 4096, 4096},
              {2, 0x5'0800, 8192, 4096},
              {3, 0x5'0800, 12288, 4096},
              {4, 0x5'0800, 16384, 4096}}}},
           {{"w", {{1, 0x6'0000, 0, (3 * 4096) + 4}}}}}}},
    };
    // More names than the legend lists, of sizes that tie.
    Graph names;
    for (std::uint32_t i = 0; i < 30; ++i) {
        names.sides[i % 2].push_back(
            {.name = "n" + std::to_string(i),
             .slices = {{.tile = i,
                         .tile_address = i % 2 == 0 ? 0x5'0800U : 0x6'0000U,
                         .file_offset = 0,
                         .size = std::uint64_t{64} * (1 + i % 7)}}});
    }
    all.emplace_back("thirty names", std::move(names));
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        all.emplace_back("seed " + std::to_string(seed), generate(seed));
    }
    return all;
}

TEST_F(PageDataTest, EveryPageHoldsItsSlicesPacketStartsAndMarksOnce) {
    std::size_t marked = 0;
    for (const auto& [name, graph] : graphs()) {
        SCOPED_TRACE(name);
        const std::string text = graph.text();
        const json layout = document("layout --json", text);
        const json map = document("map --json", text);
        ASSERT_TRUE(layout.contains("pages") && map.contains("pages")) << text;
        check_map_data(graph, layout, map);
        marked += map["findings"].size();
    }
    // The generated graphs do have findings to mark.
    EXPECT_GT(marked, 5U);
}

TEST_F(PageDataTest, ThePictureDrawsWhatThePageDataHolds) {
    for (const auto& [name, graph] : graphs()) {
        SCOPED_TRACE(name);
        const std::string text = graph.text();
        const json layout = document("layout --json", text);
        const json map = document("map --json", text);
        ASSERT_TRUE(layout.contains("pages") && map.contains("pages")) << text;
        static_cast<void>(inspect("map --svg '" + path("map.svg").string() + "'", text));
        const std::string svg = read_file(path("map.svg"));
        EXPECT_EQ(drawn_rows(svg), expected_rows(map["pages"]));
        // "Every page, N to a line"
        constexpr std::string_view every = "Every page, ";
        const std::size_t columns = std::stoul(svg.substr(svg.find(every) + every.size()));
        EXPECT_EQ(drawn_cells(svg), expected_cells(map["pages"], columns));
        EXPECT_EQ(drawn_legend(svg), expected_legend(layout));
    }
}

// Every range of pages of a map of a few, some alike: its rows and no others, and the note counts
// the pages left out.
TEST_F(PageDataTest, EveryRangeOfPagesGetsExactlyItsRows) {
    const std::string text = graphs().at(1).second.text();
    const json all = document("map --json", text);
    const std::size_t count = all["pages"].size();
    ASSERT_GE(count, 5U);
    for (std::size_t first = 0; first < count; ++first) {
        for (std::size_t last = first; last < count; ++last) {
            const std::string range = std::to_string(first) + ".." + std::to_string(last);
            SCOPED_TRACE(range);
            const json some = document("map --json --pages " + range, text);
            const json pages(all["pages"].begin() + static_cast<std::ptrdiff_t>(first),
                             all["pages"].begin() + static_cast<std::ptrdiff_t>(last + 1));
            EXPECT_EQ(some["pages"], pages);
            static_cast<void>(
                inspect("map --svg '" + path("map.svg").string() + "' --pages " + range, text));
            const std::string svg = read_file(path("map.svg"));
            EXPECT_EQ(drawn_rows(svg), expected_rows(pages));
            const std::size_t left_out = count - (last - first + 1);
            EXPECT_EQ(svg.find("left out: " + std::to_string(left_out)
                               + (left_out == 1 ? " page," : " pages,"))
                          != std::string::npos,
                      left_out > 0);
        }
    }
}

} // namespace
