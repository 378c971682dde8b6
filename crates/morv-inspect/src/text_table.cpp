// SPDX-License-Identifier: Apache-2.0
#include "text_table.hpp"

#include "terminal_text.hpp"

#include <algorithm>
#include <ostream>
#include <string_view>

namespace morv_inspect {

// Works in two passes: the first finds each column's width from its heading and cells, the second
// pads and writes the lines. Widths are terminal columns of the escaped text. `display_width` and
// `shown` count by the same rule, so the padding's subtraction cannot go below zero. Cells past
// the last column are ignored, and a short row is filled with blanks.
void TextTable::print(std::ostream& out) const {
    std::vector<std::size_t> widths;
    widths.reserve(columns_.size());
    for (const Column& column : columns_) {
        widths.push_back(display_width(column.heading));
    }
    for (const auto& row : rows_) {
        for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
            widths[c] = std::max(widths[c], display_width(row[c]));
        }
    }
    const auto print_row = [&](const auto& cell_of) {
        std::string line = "  ";
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const ShownText cell = shown(cell_of(c));
            const std::string padding(widths[c] - cell.width, ' ');
            if (c > 0) {
                line += "  ";
            }
            line += columns_[c].align == Align::Right ? padding + cell.text : cell.text + padding;
        }
        // With no other character on the line, npos + 1 wraps to 0 and the line is emptied.
        line.erase(line.find_last_not_of(' ') + 1);
        out << line << '\n';
    };
    print_row([&](std::size_t c) -> std::string_view { return columns_[c].heading; });
    for (const auto& row : rows_) {
        print_row([&](std::size_t c) -> std::string_view {
            return c < row.size() ? std::string_view(row[c]) : std::string_view();
        });
    }
}

} // namespace morv_inspect
