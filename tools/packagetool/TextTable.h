// SPDX-License-Identifier: MIT
#pragma once
// A table of text cells with a heading row. On a terminal the columns are
// aligned with blanks; elsewhere each row is one line of tab-separated cells,
// which cut and awk read directly.

#include <string>
#include <vector>

#include "tools/packagetool/ToolOutput.h"

namespace packagetool {

class TextTable {
public:
    explicit TextTable(std::vector<std::string> headings);
    // The cells are shown Printable.
    void AddRow(std::vector<std::string> cells);
    bool Empty() const { return m_rows.empty(); }
    void Print(const ToolOutput& output) const;

private:
    std::vector<std::string> m_headings;
    std::vector<std::vector<std::string>> m_rows;
};

// Columns a text takes on a terminal: one per character, two for the wide
// characters of East Asian scripts.
std::size_t DisplayWidth(const std::string& text);

}  // namespace packagetool
