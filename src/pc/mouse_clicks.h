// What a mouse click on the text screen stands for, as keys of the PC's keyboard.
//
// The DOS program reads only the keyboard; the mouse is the terminal's. So a click becomes
// the keys a user would press for the same effect, found from what the screen shows at the
// click: a click in the text field where the cursor stands moves it with Left or Right; a
// click on a row of a list with a highlight bar moves the bar there with Up or Down (and
// tags it with Space in the tag column; the presenter makes a double click on a row a
// Space); a click on a key-help label
// ("Esc-Exit to DOS", "F10-Continue", "O - Overwrite existing file") is its key. Anything
// else is no key.
#pragma once
#include <cstdint>
#include <vector>

namespace pc {

struct ScreenView {
    const uint8_t* cells; // the 80 x 25 text buffer, character and attribute per cell
    int cursor_row = -1, cursor_column = -1;
    bool cursor_shown = false;
};

enum class ClickTarget { None, Field, ListRow, TagColumn, Label };

struct ClickKeys {
    ClickTarget target = ClickTarget::None;
    std::vector<uint16_t> keys; // BIOS words, in order
};

ClickKeys keys_for_click(const ScreenView& screen, int row, int column);

} // namespace pc
