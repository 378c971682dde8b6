// SPDX-License-Identifier: Apache-2.0
#include "page_map_note.hpp"

#include "numbers.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morv_inspect {

namespace {

// At most this many characters to a line, of the note's font across the rows' width; and this
// many runs of pages left out named, the rest counted (the overview shows them all): with the
// rest of the note, even at the longest page numbers, within NOTE_LINES.
constexpr std::size_t NOTE_CHARS = 150;
constexpr std::size_t NOTE_RUNS = 24;

// `text` in lines of at most NOTE_CHARS characters, each broken after a space that it keeps, so
// that the lines joined are the text.
std::vector<std::string> wrap(std::string_view text) {
    std::vector<std::string> lines(1);
    std::size_t chars = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t space = text.find(' ', at);
        const std::size_t end = space == std::string_view::npos ? text.size() : space + 1;
        const std::string_view word = text.substr(at, end - at);
        // Characters of UTF-8: the bytes that do not continue one; the ending space may pass.
        const auto width = static_cast<std::size_t>(std::ranges::count_if(
            word, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
        if (chars > 0 && chars + width > NOTE_CHARS + 1) {
            lines.emplace_back();
            chars = 0;
        }
        lines.back() += word;
        chars += width;
        at = end;
    }
    return lines;
}

} // namespace

std::vector<std::string> left_out_note(const std::vector<PageRange>& between, std::size_t capped,
                                       bool findings_first) {
    if (between.empty()) {
        return {};
    }
    std::uint64_t count = 0;
    for (const PageRange& run : between) {
        count += std::uint64_t{run.last} - run.first + 1;
    }
    const std::size_t named = std::min(between.size(), NOTE_RUNS);
    std::string runs;
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) {
            runs += i + 1 == between.size() ? " and " : ", ";
        }
        runs += pages_text(between[i].first, between[i].last);
    }
    if (named < between.size()) {
        runs += " and " + decimal(between.size() - named) + " more runs of pages";
    }
    std::string note = "rows for " + runs + " left out: " + decimal(count)
                       + (count == 1 ? " page" : " pages") + ", in the overview only";
    if (capped > 0) {
        note += "; at most " + decimal(capped) + " rows are drawn";
        if (findings_first) {
            note += ", first those of pages with error findings, then with warnings";
        }
    }
    // One run of pages left out is named as the option takes it.
    const PageRange& run = between.front();
    std::string range = "A..B";
    if (between.size() == 1) {
        range = run.first == run.last ? decimal(run.first)
                                      : decimal(run.first) + ".." + decimal(run.last);
    }
    return wrap(note + "; run map with --pages " + range + " for their rows");
}

std::string pages_text(std::uint64_t first, std::uint64_t last) {
    return first == last ? "page " + decimal(first)
                         : "pages " + decimal(first) + "–" + decimal(last);
}

} // namespace morv_inspect
