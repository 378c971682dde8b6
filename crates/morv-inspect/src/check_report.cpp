// SPDX-License-Identifier: Apache-2.0
#include "check_report.hpp"

#include "json_document.hpp"
#include "numbers.hpp"
#include "terminal_text.hpp"
#include "text_table.hpp"

#include <morv/exchange/header_decoding.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace morv_inspect {

namespace {

using morv_runtime::LayoutCheck;
using morv_runtime::LayoutFinding;
using morv_runtime::LayoutSide;
using morv_runtime::ProgramPlacement;
using morv_runtime::Severity;
using Align = TextTable::Align;

// The end is exclusive: tile_ranges builds it as address plus size, so a slice of 16 bytes at
// address 256 has the end 272, the first byte past it.
std::string bytes(std::uint64_t begin, std::uint64_t end) {
    return hex(begin) + ".." + hex(end);
}

// `host_inputs[0] "a"`, as the runtime names a binding.
std::string binding_text(LayoutSide side, std::size_t binding, std::string_view name) {
    // Only Input is tested for. Every other side, Shared included, comes out as host_outputs, so
    // pass a side that has bindings.
    return std::string(side == LayoutSide::Input ? "host_inputs[" : "host_outputs[")
           + decimal(binding) + "] \"" + std::string(name) + '"';
}

// For a program that cannot be assembled: its role and the exchange layer's diagnosis, or the
// assembler's error where the exchange layer has none. For a placement that no program can be
// assembled at: the first program it refused, as its diagnosis names it.
std::string program_text(const LayoutFinding& finding) {
    // Most of a finding's fields hold without a program, so a null one is normal here and gives an
    // empty text; the dereference below depends on this return.
    if (finding.program() == nullptr) {
        return {};
    }
    const morv_runtime::ProgramDiagnosis& program = *finding.program();
    std::string text = finding.rule == morv_runtime::CheckRule::Placement
                           ? "all refused, the first "
                                 + std::string(morv_runtime::side_word(program.side)) + " transfer "
                                 + decimal(program.transfer) + ": "
                           : std::string(role_name(program.role)) + " program: ";
    // The order decides which text wins: an exchange diagnosis hides an assembler error that is
    // also set. With neither, the closing word keeps the text from ending at the colon.
    if (program.exchange) {
        return text + text_of(*program.exchange);
    }
    if (program.error) {
        return text + text_of(*program.error);
    }
    return text + "refused";
}

// What the finding's bytes clash with; for tile-alias, with the other tile's number, which the
// party itself does not carry.
std::string other_text(const LayoutFinding& finding) {
    if (finding.rule == morv_runtime::CheckRule::TileAlias) {
        // XOR with the same constant undoes itself, so one expression gives the partner whichever
        // tile of the pair the finding names.
        return "tile " + decimal(finding.tile ^ morv_exchange::HeaderTile::ALIAS) + ", "
               + text_of(finding.other);
    }
    return text_of(finding.other);
}

// One range of a tile's memory and what holds it.
struct TileRange {
    std::uint64_t begin;
    std::uint64_t end;
    LayoutSide side;
    std::string holds;
    // Where the range was listed: ranges over the same bytes keep that order.
    std::size_t listed = 0;
};

// The memory of each of `tiles`, in the order of `tiles`: every range of it in address order. One
// pass over each side's slices and transfers for all the tiles, not one for each tile.
std::vector<std::vector<TileRange>> tile_ranges(const LaidOutGraph& graph,
                                                const std::vector<std::uint16_t>& tiles,
                                                const ProgramPlacement& placement) {
    // One map for each entry of the request, at the same index, which print_check_text relies on.
    // The outer vector must not grow after this, because map_for hands out pointers into it. A
    // tile that holds nothing keeps an empty map.
    std::vector<std::vector<TileRange>> maps(tiles.size());
    // Where each tile's map is in `maps`; none for a tile not asked for.
    constexpr std::size_t NONE = SIZE_MAX;
    // Indexed by tile number, so a slice finds its map without a search. For tiles {3, 7} it grows
    // to 4 and then 8 entries, with 0 at index 3, 1 at index 7 and NONE elsewhere.
    std::vector<std::size_t> map_of;
    for (std::size_t index = 0; index < tiles.size(); ++index) {
        if (tiles[index] >= map_of.size()) {
            // The fill value matters: slots added without it would be 0, which reads as the first
            // map.
            map_of.resize(std::size_t{tiles[index]} + 1, NONE);
        }
        // A tile asked for twice would keep only its last index here, and its slices would be
        // missing from the earlier map, so the tiles must be distinct. print_check_text takes them
        // from a set.
        map_of[tiles[index]] = index;
    }
    const auto map_for = [&](std::uint64_t tile) -> std::vector<TileRange>* {
        // The bounds test comes first, since a slice may lie on a tile above the largest one asked
        // for. Null tells the caller to skip the range.
        return tile < map_of.size() && map_of[tile] != NONE ? &maps[map_of[tile]] : nullptr;
    };
    const auto command_read = [](const morv_runtime::HostTransfer& transfer) {
        return transfer.direction == morv_runtime::HostDirection::CommandRead;
    };
    // The command word is listed once, however many transfers read it, and only if some transfer
    // on either side does. It belongs to neither side, hence Shared.
    if (std::vector<TileRange>* const ranges = map_for(ProgramPlacement::command_tile);
        ranges != nullptr
        && (std::ranges::any_of(graph.transfers(LayoutSide::Input), command_read)
            || std::ranges::any_of(graph.transfers(LayoutSide::Output), command_read))) {
        ranges->push_back({.begin = ProgramPlacement::command_address,
                           .end = std::uint64_t{ProgramPlacement::command_address}
                                  + morv_runtime::COMMAND_WORD_BYTES,
                           .side = LayoutSide::Shared,
                           .holds = "command word"});
    }
    for (const LayoutSide side : BINDING_SIDES) {
        const auto words = morv_runtime::packet_words_by_tile(graph.layout(), side, placement);
        // The result is indexed by tile number and may end before a requested tile; an entry may
        // also be empty, for a tile without packet words on this side. Both cases add no range.
        for (std::size_t index = 0; index < tiles.size(); ++index) {
            if (tiles[index] < words.size()) {
                if (const auto& area = words[tiles[index]]) {
                    maps[index].push_back(
                        {.begin = area->begin,
                         .end = area->end,
                         .side = side,
                         .holds =
                             "packet words of the " + std::string(morv_runtime::side_word(side))
                             + " programs (largest: " + std::string(morv_runtime::side_word(side))
                             + " transfer " + decimal(area->transfer) + ")"});
                }
            }
        }
        const auto& bindings = graph.bindings(side);
        for (std::size_t b = 0; b < bindings.size(); ++b) {
            for (std::size_t s = 0; s < bindings[b].slices.size(); ++s) {
                const morv_package::RegionSlice& slice = bindings[b].slices[s];
                std::vector<TileRange>* const ranges = map_for(slice.tile);
                // An empty slice would give a row whose begin equals its end. Skipping it does not
                // renumber the others: sizes 8, 0, 4 are listed as slice 0 and slice 2.
                if (ranges == nullptr || slice.size == 0) {
                    continue;
                }
                ranges->push_back(
                    {.begin = slice.tile_address,
                     .end = slice.tile_address + slice.size,
                     .side = side,
                     .holds = binding_text(side, b, bindings[b].name) + ", slice " + decimal(s)});
            }
        }
    }
    // The positions must be set after the last range is added and before the sort moves any of
    // them.
    for (std::vector<TileRange>& ranges : maps) {
        for (std::size_t index = 0; index < ranges.size(); ++index) {
            ranges[index].listed = index;
        }
        // std::ranges::sort is not stable, so the listed position breaks ties between equal
        // ranges. With an equal begin the shorter range comes first: 0..64, 32..48, 0..16 becomes
        // 0..16, 0..64, 32..48.
        std::ranges::sort(ranges, {}, [](const TileRange& range) {
            return std::tuple(range.begin, range.end, range.listed);
        });
    }
    return maps;
}

// Expects the ranges already sorted. Overlaps are neither merged nor marked; they show as rows
// whose bytes intersect.
void print_tile_map(std::ostream& out, std::uint16_t tile, const std::vector<TileRange>& ranges) {
    TextTable table({{"BYTES", Align::Left}, {"SIDE", Align::Left}, {"HOLDS", Align::Left}});
    for (const TileRange& range : ranges) {
        table.add_row({bytes(range.begin, range.end),
                       std::string(morv_runtime::side_word(range.side)), range.holds});
    }
    out << '\n' << "Tile " << tile << ", where bytes would be lost: its memory in address order\n";
    table.print(out);
}

} // namespace

void print_findings(std::ostream& out, const LayoutCheck& check,
                    const ProgramPlacement& placement) {
    if (check.findings.empty()) {
        out << "no findings: the layout runs at " << placement << '\n';
        return;
    }
    // The count is a signed difference type; the cast lets it be subtracted from the unsigned size
    // below.
    const auto errors = static_cast<std::size_t>(
        std::ranges::count(check.findings, Severity::Error, &LayoutFinding::severity));
    // Whatever is not an error counts as a warning: 5 findings with 2 errors give 3 warnings.
    out << "Findings at " << placement << ": " << plural(errors, "error") << ", "
        << plural(check.findings.size() - errors, "warning") << '\n';
    const bool programs = std::ranges::any_of(
        check.findings, [](const LayoutFinding& finding) { return finding.program() != nullptr; });
    // Kept as a vector of its own because a column may still be appended; the table takes it over
    // by move, so it must be complete by then.
    std::vector<TextTable::Column> columns = {{"SEVERITY", Align::Left}, {"RULE", Align::Left},
                                              {"SIDE", Align::Left},     {"BINDING", Align::Left},
                                              {"SLICE", Align::Right},   {"TILE", Align::Right},
                                              {"BYTES", Align::Left},    {"OTHER", Align::Left}};
    if (programs) {
        columns.push_back({"PROGRAM", Align::Left});
    }
    TextTable table(std::move(columns));
    for (const LayoutFinding& finding : check.findings) {
        // The cells follow the order of the columns above. A finding without a binding or slice
        // shows a dash, so that number 0 stays distinct from none.
        table.add_row(
            {text_of(finding.severity), text_of(finding.rule),
             std::string(morv_runtime::side_word(finding.side)),
             finding.binding ? decimal(*finding.binding) + " \"" + finding.binding_name + '"' : "-",
             finding.slice ? decimal(*finding.slice) : "-", decimal(finding.tile),
             bytes(finding.begin, finding.end), other_text(finding), program_text(finding)});
    }
    table.print(out);
}

void print_check_text(std::ostream& out, const LaidOutGraph& graph, const LayoutCheck& check,
                      const ProgramPlacement& placement) {
    print_findings(out, check, placement);
    // The set merges several errors on one tile into one map and puts the maps in ascending tile
    // order. Warnings alone print no map.
    std::set<std::uint16_t> error_tiles;
    for (const LayoutFinding& finding : check.findings) {
        if (finding.severity == Severity::Error) {
            error_tiles.insert(finding.tile);
        }
    }
    const std::vector<std::uint16_t> tiles(error_tiles.begin(), error_tiles.end());
    const auto maps = tile_ranges(graph, tiles, placement);
    for (std::size_t index = 0; index < tiles.size(); ++index) {
        print_tile_map(out, tiles[index], maps[index]);
    }
}

nlohmann::json findings_json(const LayoutCheck& check) {
    using nlohmann::json;
    // Made an array explicitly, so that a check without findings gives [] and not null.
    json findings = json::array();
    for (const LayoutFinding& finding : check.findings) {
        const morv_runtime::FindingParty& other = finding.other;
        // The JSON library turns a braced list into an object only if every element is a pair that
        // starts with a string; one element of another shape would make it an array. Absent
        // bindings, slices and transfers keep their keys, and a name without a binding is written
        // as null.
        json entry = {
            {"rule", text_of(finding.rule)},
            {"severity", text_of(finding.severity)},
            {"side", morv_runtime::side_word(finding.side)},
            {"binding", optional_json(finding.binding)},
            {"binding_name", finding.binding ? json(finding.binding_name) : json(nullptr)},
            {"slice", optional_json(finding.slice)},
            {"tile", finding.tile},
            {"begin", hex(finding.begin)},
            {"end", hex(finding.end)},
            {"other",
             {{"kind", text_of(other.kind)},
              {"side", morv_runtime::side_word(other.side)},
              {"binding", optional_json(other.binding)},
              {"binding_name", other.binding ? json(other.binding_name) : json(nullptr)},
              {"slice", optional_json(other.slice)},
              {"transfer", optional_json(other.transfer)},
              {"begin", hex(other.begin)},
              {"end", hex(other.end)}}}};
        // Unlike the keys above, this one is left out when the finding has no program, so a reader
        // must test for it.
        if (const morv_runtime::ProgramDiagnosis* program = finding.program()) {
            entry["program"] = program_json(*program);
        }
        findings.push_back(std::move(entry));
    }
    return findings;
}

void print_check_json(std::ostream& out, const LayoutCheck& check,
                      const ProgramPlacement& placement) {
    nlohmann::json document = json_document("check");
    document["placement"] = placement_json(placement);
    document["findings"] = findings_json(check);
    print_json(out, document);
}

// Takes the findings from findings_json, as print_check_json does, so a change to their shape
// there reaches both documents.
void print_explain_graph_json(std::ostream& out, const LaidOutGraph& graph,
                              const LayoutCheck& check, const ProgramPlacement& placement) {
    const auto& layout = graph.layout();
    nlohmann::json document = json_document("explain");
    document["pages"] = layout.protocol.pages.size();
    // The counts are of the layout's own transfer lists, one per side, not of the transfers named
    // in the findings.
    document["transfers"] = {{"inputs", layout.inputs.size()}, {"outputs", layout.outputs.size()}};
    document["placement"] = placement_json(placement);
    document["findings"] = findings_json(check);
    print_json(out, document);
}

} // namespace morv_inspect
