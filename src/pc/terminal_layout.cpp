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

TerminalLayout layout_for(int lines, int columns) {
    TerminalLayout layout;
    lines = std::max(lines, 1);
    columns = std::max(columns, 1);
    if (lines >= TextRows && columns >= TextColumns) {
        layout.top = (lines - TextRows) / 2;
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

} // namespace pc
