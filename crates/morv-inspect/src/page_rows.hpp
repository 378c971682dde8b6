// SPDX-License-Identifier: Apache-2.0
#pragma once

// A host page as the page map draws it, the folding of consecutive pages that look alike into one
// row, and a range of pages.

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

// Host bytes of a slice that an error finding names.
struct Mark {
    morv_runtime::LayoutSide side;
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
                      return a.side == b.side && a.begin == b.begin && a.end == b.end;
                  });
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

} // namespace morv_inspect
