// SPDX-License-Identifier: MIT
#include "tools/packagetool/TextTable.h"

#include <algorithm>

namespace packagetool {
namespace {

// Collects rows of text and writes them as tab-separated lines, or on a terminal as columns padded
// with blanks. AddRow fits each row to the number of headings and escapes its cells, and Print
// relies on both when it indexes and measures them. Widths are counted in terminal columns, by
// decoding the UTF-8 and counting wide characters twice, because byte counts would misalign such
// text.
constexpr std::size_t kColumnGap = 2;

// The code point of the UTF-8 character at pos, advancing pos.
char32_t NextCodePoint(const std::string& text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos++]);
    int continuation = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // The mask keeps the lead byte's payload bits. E3 81 82 has two continuation bytes, so the
    // mask is 0x0F and code goes 0x3, 0xC1, 0x3042, which IsWide counts as wide.
    char32_t code = continuation == 0 ? lead : lead & (0x3Fu >> continuation);
    // A character cut off by the end of the text ends the loop early instead of reading past it.
    for (; continuation > 0 && pos < text.size(); --continuation) {
        code = (code << 6) | (static_cast<unsigned char>(text[pos++]) & 0x3Fu);
    }
    return code;
}

// Hangul, CJK, kana and the full-width forms: the blocks a Japanese text uses.
bool IsWide(char32_t code) {
    return (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
           (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
           (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
           (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x20000 && code <= 0x3FFFD);
}

}  // namespace

std::size_t DisplayWidth(const std::string& text) {
    std::size_t width = 0;
    for (std::size_t pos = 0; pos < text.size();) width += IsWide(NextCodePoint(text, pos)) ? 2 : 1;
    return width;
}

TextTable::TextTable(std::vector<std::string> headings) : m_headings(std::move(headings)) {}

void TextTable::AddRow(std::vector<std::string> cells) {
    // A short row gets empty cells and a long one loses its surplus, so Print can index every row
    // by heading.
    cells.resize(m_headings.size());
    for (std::string& cell : cells) cell = Printable(cell);
    m_rows.push_back(std::move(cells));
}

void TextTable::Print(const ToolOutput& output) const {
    std::ostream& out = output.Out();
    if (!output.IsTerminal()) {
        auto printTabbed = [&out](const std::vector<std::string>& row) {
            for (std::size_t i = 0; i < row.size(); ++i) out << (i ? "\t" : "") << row[i];
            out << '\n';
        };
        printTabbed(m_headings);
        for (const auto& row : m_rows) printTabbed(row);
        return;
    }
    std::vector<std::size_t> widths(m_headings.size());
    for (std::size_t i = 0; i < m_headings.size(); ++i) {
        widths[i] = DisplayWidth(m_headings[i]);
        for (const auto& row : m_rows) widths[i] = std::max(widths[i], DisplayWidth(row[i]));
    }
    auto printRow = [&](const std::vector<std::string>& row, bool heading) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            const bool last = i + 1 == row.size();
            out << (heading ? output.PaintOut(Colour::Bold, row[i]) : row[i]);
            // Measured on the plain cell, since the escape sequences of a painted heading take no
            // columns.
            if (!last) out << std::string(widths[i] - DisplayWidth(row[i]) + kColumnGap, ' ');
        }
        out << '\n';
    };
    printRow(m_headings, true);
    for (const auto& row : m_rows) printRow(row, false);
}

}  // namespace packagetool
