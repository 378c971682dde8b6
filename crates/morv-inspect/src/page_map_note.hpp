// SPDX-License-Identifier: Apache-2.0
#pragma once

// The words of the page map for runs of pages, and the note under its rows that names the pages
// without a row.

#include "page_rows.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morv_inspect {

// The note never takes more lines than this: the picture keeps room for them when it counts the
// rows that fit.
inline constexpr std::size_t NOTE_LINES = 8;

// "page 3", or "pages 1–2".
[[nodiscard]] std::string pages_text(std::uint64_t first, std::uint64_t last);

// The note, in lines, that names the pages without a row (`between`, in page order); `capped`,
// the most rows drawn, when that left rows out, and whether rows went first to the pages of
// findings. None when every page has its row.
[[nodiscard]] std::vector<std::string> left_out_note(const std::vector<PageRange>& between,
                                                     std::size_t capped, bool findings_first);

} // namespace morv_inspect
