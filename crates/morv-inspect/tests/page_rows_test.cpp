// SPDX-License-Identifier: Apache-2.0
// The folding of pages into rows, on pages built by hand: among the layouts the builder makes, two
// pages with the same slices always have the same packet starts, so pages that differ in their
// ticks alone are built here. The choice of the rows drawn when not all fit, on layouts whose
// findings lie past the row limit.

#include "page_rows.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using morv_inspect::PageRange;
using morv_inspect::PageRow;
using morv_runtime::LayoutSide;
using morv_runtime::Severity;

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

// The same page, its first 64 bytes marked by a finding of `severity`.
PageRow marked(std::uint32_t index, Severity severity) {
    PageRow row = page(index);
    row.marks.push_back({.side = LayoutSide::Input,
                         .begin = 0,
                         .end = 64,
                         .severity = severity,
                         .detail = "finding"});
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
    PageRow other_output_ticks = page(2);
    other_output_ticks.ticks[1] = {0x100};
    PageRow other_side = page(2);
    other_side.spans.front().side = LayoutSide::Output;
    PageRow command = page(2);
    command.command = true;

    const Row rows[] = {
        {"alike but for the details", {page(1), page(2), page(3)}, {{1, 3}}},
        {"packet starts differ", {page(1), other_ticks, page(3)}, {{1, 1}, {2, 2}, {3, 3}}},
        {"output packet starts differ",
         {page(1), other_output_ticks, page(3)},
         {{1, 1}, {2, 2}, {3, 3}}},
        {"the binding differs", {page(1), page(2, 1), page(3, 1)}, {{1, 1}, {2, 3}}},
        {"the side differs", {page(1), other_side}, {{1, 1}, {2, 2}}},
        {"a finding marks one", {page(1), marked(2, Severity::Error)}, {{1, 1}, {2, 2}}},
        {"marked alike", {marked(1, Severity::Error), marked(2, Severity::Error)}, {{1, 2}}},
        {"marked as error, then as warning",
         {marked(1, Severity::Error), marked(2, Severity::Warning)},
         {{1, 1}, {2, 2}}},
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

// Rows go first to the pages of error findings, then to those of warnings, then to the rest in
// page order; the rows drawn stay in page order, and the pages between them are named as runs.
TEST(PageRows, RowsGoFirstToThePagesOfFindings) {
    struct Row {
        const char* name;
        // Pages 0 to 9, these marked by an error or a warning.
        std::vector<std::uint32_t> errors;
        std::vector<std::uint32_t> warnings;
        std::size_t limit;
        std::vector<std::uint32_t> drawn; // first pages of the rows drawn
        std::vector<std::pair<std::uint32_t, std::uint32_t>> left_out;
    };

    const Row rows[] = {
        {"errors past the limit", {7, 9}, {}, 3, {0, 7, 9}, {{1, 6}, {8, 8}}},
        {"errors, then warnings", {8}, {2, 5, 9}, 3, {2, 5, 8}, {{0, 1}, {3, 4}, {6, 7}, {9, 9}}},
        {"more errors than rows", {3, 4, 6}, {1}, 2, {3, 4}, {{0, 2}, {5, 9}}},
        {"no findings", {}, {}, 4, {0, 1, 2, 3}, {{4, 9}}},
        {"every row fits", {9}, {0}, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {}},
        {"no rows at all", {5}, {}, 0, {}, {{0, 9}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<PageRow> pages;
        for (std::uint32_t p = 0; p < 10; ++p) {
            pages.push_back(page(p));
            // A binding of its own on each page, so that no two fold.
            pages.back().spans.front().binding = p;
        }
        for (const std::uint32_t p : row.warnings) {
            pages[p].marks = marked(p, Severity::Warning).marks;
        }
        for (const std::uint32_t p : row.errors) {
            pages[p].marks = marked(p, Severity::Error).marks;
        }
        const std::vector<std::size_t> chosen = morv_inspect::choose_rows(pages, row.limit);
        std::vector<std::uint32_t> drawn;
        drawn.reserve(chosen.size());
        for (const std::size_t i : chosen) {
            drawn.push_back(pages[i].first);
        }
        EXPECT_EQ(drawn, row.drawn);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> left_out;
        for (const PageRange& run :
             morv_inspect::pages_between(morv_inspect::shown_pages(pages, chosen), pages.size())) {
            left_out.emplace_back(run.first, run.last);
        }
        EXPECT_EQ(left_out, row.left_out);
    }
}

// A folded row counts as one row and shows its whole run of pages.
TEST(PageRows, AFoldedRowShowsItsRun) {
    std::vector<PageRow> pages = morv_inspect::fold_pages(
        {page(0), page(1), page(2), marked(3, Severity::Error), page(4, 1), page(5, 1)});
    ASSERT_EQ(pages.size(), 3U);
    const std::vector<std::size_t> chosen = morv_inspect::choose_rows(pages, 2);
    EXPECT_EQ(chosen, (std::vector<std::size_t>{0, 1}));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> shown;
    for (const PageRange& run : morv_inspect::shown_pages(pages, chosen)) {
        shown.emplace_back(run.first, run.last);
    }
    EXPECT_EQ(shown, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 3}}));
    const auto between = morv_inspect::pages_between(morv_inspect::shown_pages(pages, chosen), 6);
    ASSERT_EQ(between.size(), 1U);
    EXPECT_EQ(between.front().first, 4U);
    EXPECT_EQ(between.front().last, 5U);
}

} // namespace
