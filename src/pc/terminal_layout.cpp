#include "pc/terminal_layout.h"

#include <algorithm>

#include "pc/memory_map.h"

namespace pc {

namespace {

// The notice's words; a size stays whole on one line.
std::vector<std::string> notice_words(int lines, int columns) {
    return {"Please",  "make",
            "the",     "terminal",
            "at",      "least",
            "80 x 25", "(it is " + std::to_string(columns) + " x " + std::to_string(lines) + ")"};
}

std::vector<std::string> wrapped(const std::vector<std::string>& words, int width) {
    std::vector<std::string> lines;
    for (const std::string& word : words) {
        if (!lines.empty() && lines.back().size() + 1 + word.size() <= size_t(width))
            lines.back() += " " + word;
        else
            lines.push_back(word.substr(0, size_t(width)));
    }
    return lines;
}

} // namespace

TerminalLayout layout_for(int lines, int columns, bool top_row_blank) {
    TerminalLayout layout;
    lines = std::max(lines, 1);
    columns = std::max(columns, 1);
    if (lines >= TextRows && columns >= TextColumns) {
        layout.top = (lines - TextRows) / 2;
        layout.left = (columns - TextColumns) / 2;
        return layout;
    }
    // Most terminal windows open at 80 x 24, and the installer leaves row 0 blank on every
    // screen: leave that row out rather than the status lines at the bottom.
    if (lines == TextRows - 1 && columns >= TextColumns && top_row_blank) {
        layout.top = -1;
        layout.first_row = 1;
        layout.left = (columns - TextColumns) / 2;
        return layout;
    }
    layout.too_small = true;
    // The notice takes the last lines; the screen keeps whatever rows are left above it.
    layout.notice = wrapped(notice_words(lines, columns), columns);
    if (int(layout.notice.size()) > lines) layout.notice.resize(size_t(lines));
    layout.rows = std::min(TextRows, lines - int(layout.notice.size()));
    layout.columns = std::min(TextColumns, columns);
    return layout;
}

bool top_row_blank(const uint8_t* cells) {
    for (int column = 0; column < TextColumns; ++column) {
        uint8_t character = cells[column * 2], attribute = cells[column * 2 + 1];
        bool blank_glyph = character == 0x00 || character == 0x20 || character == 0xFF;
        if (!blank_glyph || (attribute & 0x70) != 0 || (attribute & 0x77) == 0x01) return false;
    }
    return true;
}

int screen_row_at(const TerminalLayout& layout, int terminal_line) {
    int row = terminal_line - layout.top;
    return row >= layout.first_row && row < layout.rows ? row : -1;
}

} // namespace pc
