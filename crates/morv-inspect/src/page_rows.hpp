// SPDX-License-Identifier: Apache-2.0
#pragma once

// A host page as the page map draws it, the folding of consecutive pages that look alike into one
// row, the choice of the rows drawn when not all fit, and a range of pages.

#include <morv/runtime/layout_check.hpp>
#include <morv/runtime/layout_diagnosis.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace morv_inspect {

// Pages first to last, both included.
struct PageRange {
    std::uint32_t first;
    std::uint32_t last;
};

// One host slice in its page.
struct Span {
    morv_runtime::LayoutSide side;
    std::uint64_t begin; // page offsets
    std::uint64_t end;
    // Index of its binding in the side's binding list.
    std::size_t binding;
    std::size_t colour;
    std::string name;
    std::string detail;
};

// Host bytes of a slice that a finding names.
struct Mark {
    morv_runtime::LayoutSide side;
    std::uint64_t begin; // page offsets
    std::uint64_t end;
    morv_runtime::Severity severity;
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

    // Two pages look the same when their spans (place and binding), ticks and marks match; the
    // details may differ.
    [[nodiscard]] bool looks_like(const PageRow& other) const {
        if (command || other.command || spans.size() != other.spans.size()
            || ticks[0] != other.ticks[0] || ticks[1] != other.ticks[1]
            || marks.size() != other.marks.size()) {
            return false;
        }
        return std::ranges::equal(spans, other.spans,
                                  [](const Span& a, const Span& b) {
                                      return a.side == b.side && a.begin == b.begin
                                             && a.end == b.end && a.binding == b.binding;
                                  })
               && std::ranges::equal(marks, other.marks, [](const Mark& a, const Mark& b) {
                      return a.side == b.side && a.begin == b.begin && a.end == b.end
                             && a.severity == b.severity;
                  });
    }

    // Whether a finding of `severity` marks bytes of the page.
    [[nodiscard]] bool has(morv_runtime::Severity severity) const {
        return std::ranges::any_of(marks,
                                   [&](const Mark& mark) { return mark.severity == severity; });
    }
};

// The pages in order, each run of consecutive pages that look alike folded into one row that
// keeps its first page's spans and names the run by its first and last page.
[[nodiscard]] inline std::vector<PageRow> fold_pages(std::vector<PageRow> pages) {
    std::vector<PageRow> rows;
    for (PageRow& page : pages) {
        if (!rows.empty() && rows.back().looks_like(page)) {
            rows.back().last = page.last;
        } else {
            rows.push_back(std::move(page));
        }
    }
    return rows;
}

// Which of `rows`, in page order, are drawn when at most `limit` are: first the rows with an
// error finding, then those with a warning, then the rest, each group in page order. Their
// indices, in page order, so that the picture reads top to bottom as the pages run.
[[nodiscard]] inline std::vector<std::size_t> choose_rows(const std::vector<PageRow>& rows,
                                                          std::size_t limit) {
    const auto rank = [](const PageRow& row) {
        if (row.has(morv_runtime::Severity::Error)) {
            return 0;
        }
        return row.has(morv_runtime::Severity::Warning) ? 1 : 2;
    };
    std::vector<std::size_t> chosen;
    for (int wanted = 0; wanted <= 2; ++wanted) {
        for (std::size_t i = 0; i < rows.size() && chosen.size() < limit; ++i) {
            if (rank(rows[i]) == wanted) {
                chosen.push_back(i);
            }
        }
    }
    std::ranges::sort(chosen);
    return chosen;
}

// The runs of consecutive pages that the rows `chosen` (indices into `rows`, in page order) show.
[[nodiscard]] inline std::vector<PageRange> shown_pages(const std::vector<PageRow>& rows,
                                                        const std::vector<std::size_t>& chosen) {
    std::vector<PageRange> runs;
    for (const std::size_t i : chosen) {
        if (!runs.empty() && std::uint64_t{runs.back().last} + 1 == rows[i].first) {
            runs.back().last = rows[i].last;
        } else {
            runs.push_back({.first = rows[i].first, .last = rows[i].last});
        }
    }
    return runs;
}

// The runs of the pages 0 to `pages` - 1 that none of `shown` (in page order) holds.
[[nodiscard]] inline std::vector<PageRange> pages_between(const std::vector<PageRange>& shown,
                                                          std::size_t pages) {
    std::vector<PageRange> between;
    std::uint64_t next = 0;
    const auto gap_to = [&](std::uint64_t end) {
        if (next < end) {
            // Page numbers are 32 bits wide.
            between.push_back({.first = static_cast<std::uint32_t>(next),
                               .last = static_cast<std::uint32_t>(end - 1)});
        }
    };
    for (const PageRange& run : shown) {
        gap_to(run.first);
        next = std::uint64_t{run.last} + 1;
    }
    gap_to(pages);
    return between;
}

} // namespace morv_inspect
