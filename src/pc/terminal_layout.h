// Where the 80 x 25 text screen sits on a terminal of any size.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

struct TerminalLayout {
    int top = 0, left = 0;           // terminal position of the screen's cell (0, 0)
    int first_row = 0;               // the first screen row shown (1 on a 24-line terminal)
    int rows = 25, columns = 80;     // the screen rows [first_row, rows) and columns shown
    bool too_small = false;          // then the terminal's last lines carry the notice
    std::vector<std::string> notice; // its lines, each within the terminal's width
};

// A terminal at least 80 x 25 shows the whole screen centred. One of 24 lines (and at least
// 80 columns) shows rows 1 to 24 while row 0 is blank (top_row_blank): nothing is lost, and
// no notice is needed. A smaller one shows the part that fits from the top-left corner,
// above a notice that asks for 80 x 25, wrapped at spaces onto as many lines as the width
// needs (four at 20 columns).
TerminalLayout layout_for(int terminal_lines, int terminal_columns, bool top_row_blank = false);

// Whether row 0 of a text buffer (80 cells of character and attribute) shows nothing: every
// cell a blank glyph (00h, 20h, FFh) on a black background, not underlined (01h in
// monochrome).
bool top_row_blank(const uint8_t* cells);

// The screen row a terminal line shows, or -1 (a notice line, or a line outside the screen).
int screen_row_at(const TerminalLayout& layout, int terminal_line);

} // namespace pc
