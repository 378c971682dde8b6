// SPDX-License-Identifier: Apache-2.0
#pragma once

// The page map drawn as SVG. page_map.cpp gathers what the picture shows from the laid-out graph;
// this draws it, and knows the graph only by what it is given here.

#include "page_rows.hpp"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morv_inspect {

// What the overview shows of one page.
struct PageUse {
    bool input = false;
    bool output = false;
    bool command = false;
    bool finding = false;
    // The first and last binding of each side with a slice in the page.
    std::optional<std::pair<std::size_t, std::size_t>> bindings[2];

    [[nodiscard]] bool same_cell(const PageUse& other) const {
        return input == other.input && output == other.output && command == other.command
               && finding == other.finding;
    }
};

// A binding name of the legend with its colour, its bindings and their bytes.
struct LegendEntry {
    std::string name;
    std::size_t colour;
    std::string bindings; // e.g. "in 3, out 0"
    std::uint64_t bytes;
};

// What the page map shows. Per side arrays are indexed by the side's LayoutSide value: input 0,
// output 1.
struct PageMapContent {
    std::string_view title;
    std::uint32_t command_page;
    // Where the command word lies in the command page.
    std::uint64_t command_offset;
    std::size_t host_slices[2];
    // Each side's binding names, by binding index: the overview's tooltips name them.
    std::vector<std::string> binding_names[2];
    // Every page in order, as the overview shows it.
    std::vector<PageUse> uses;
    // The pages [first_page, end_page) get rows, folded as fold_pages folds them; those drawn are
    // chosen as choose_rows chooses them.
    std::size_t first_page;
    std::size_t end_page;
    std::vector<PageRow> rows;
    // The largest binding first.
    std::vector<LegendEntry> legend;
    // Whether any page holds bytes of an error finding; of a warning.
    bool findings;
    bool warnings;
};

// The picture that write_page_map (page_map.hpp) describes.
void write_page_map_svg(std::ostream& out, const PageMapContent& content);

} // namespace morv_inspect
