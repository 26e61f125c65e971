#include "pc/terminal_layout.h"

#include <algorithm>

#include "pc/memory_map.h"

namespace pc {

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
    // The notice takes the last line; the screen keeps whatever rows are left above it.
    layout.rows = std::min(TextRows, lines - 1);
    layout.columns = std::min(TextColumns, columns);
    layout.notice = "Please make the terminal at least 80 x 25 (it is " + std::to_string(columns) +
                    " x " + std::to_string(lines) + ")";
    if (int(layout.notice.size()) > columns) layout.notice.resize(size_t(columns));
    return layout;
}

} // namespace pc
