// Where the 80 x 25 text screen sits on a terminal of any size.
#pragma once
#include <string>
#include <vector>

namespace pc {

struct TerminalLayout {
    int top = 0, left = 0;           // terminal position of the screen's cell (0, 0)
    int rows = 25, columns = 80;     // how much of the screen is shown
    bool too_small = false;          // then the terminal's last lines carry the notice
    std::vector<std::string> notice; // its lines, each within the terminal's width
};

// A terminal at least 80 x 25 shows the whole screen centred. A smaller one shows the part
// that fits from the top-left corner, above a notice that asks for 80 x 25, wrapped at
// spaces onto as many lines as the width needs (four at 20 columns).
TerminalLayout layout_for(int terminal_lines, int terminal_columns);

} // namespace pc
