// SPDX-License-Identifier: Apache-2.0
#pragma once

// Plain aligned tables: a header row and rows of cells, each column as wide as its widest cell on
// a terminal. Cells may hold text from the input: each is shown escaped (terminal_text.hpp) and
// padded by the columns it takes, not its bytes.

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace morv_inspect {

class TextTable {
public:
    enum class Align : bool { Left, Right };

    struct Column {
        std::string heading;
        Align align;
    };

    explicit TextTable(std::vector<Column> columns) : columns_(std::move(columns)) {}

    // One cell per column.
    void add_row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

    [[nodiscard]] std::size_t size() const noexcept { return rows_.size(); }

    // Every row indented by two spaces, columns two spaces apart, no trailing blanks.
    void print(std::ostream& out) const;

private:
    std::vector<Column> columns_;
    std::vector<std::vector<std::string>> rows_;
};

} // namespace morv_inspect
