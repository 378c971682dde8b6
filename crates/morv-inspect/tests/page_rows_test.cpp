// SPDX-License-Identifier: Apache-2.0
// The folding of pages into rows, on pages built by hand: among the layouts the builder makes, two
// pages with the same slices always have the same packet starts, so pages that differ in their
// ticks alone are built here.

#include "page_rows.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using morv_inspect::PageRow;
using morv_runtime::LayoutSide;

// A page of one full-page input span of `binding`, packets every 1024 bytes.
PageRow page(std::uint32_t index, std::size_t binding = 0) {
    PageRow row{
        .first = index, .last = index, .command = false, .spans = {}, .ticks = {}, .marks = {}};
    row.spans.push_back({.side = LayoutSide::Input,
                         .begin = 0,
                         .end = 4096,
                         .binding = binding,
                         .colour = 0,
                         .name = "w",
                         .detail = "page " + std::to_string(index)});
    row.ticks[0] = {0x0, 0x400, 0x800, 0xC00};
    return row;
}

TEST(PageRows, OnlyPagesThatLookAlikeFold) {
    struct Row {
        const char* name;
        std::vector<PageRow> pages;
        // The first and last page of every row.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
    };

    PageRow other_ticks = page(2);
    other_ticks.ticks[0] = {0x0, 0x200, 0x800, 0xC00};
    PageRow other_side = page(2);
    other_side.spans.front().side = LayoutSide::Output;
    PageRow marked = page(2);
    marked.marks.push_back({.side = LayoutSide::Input, .begin = 0, .end = 64, .detail = "clash"});
    PageRow command = page(2);
    command.command = true;

    const Row rows[] = {
        {"alike but for the details", {page(1), page(2), page(3)}, {{1, 3}}},
        {"packet starts differ", {page(1), other_ticks, page(3)}, {{1, 1}, {2, 2}, {3, 3}}},
        {"the binding differs", {page(1), page(2, 1), page(3, 1)}, {{1, 1}, {2, 3}}},
        {"the side differs", {page(1), other_side}, {{1, 1}, {2, 2}}},
        {"a finding marks one", {page(1), marked}, {{1, 1}, {2, 2}}},
        {"the command page", {page(1), command}, {{1, 1}, {2, 2}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> folded;
        for (const PageRow& result : morv_inspect::fold_pages(row.pages)) {
            folded.emplace_back(result.first, result.last);
        }
        EXPECT_EQ(folded, row.rows);
    }
}

} // namespace
