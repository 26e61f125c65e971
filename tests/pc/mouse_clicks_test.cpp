// What a click stands for, on the installer's real screens: the kept frames of
// tests/app/frames/, read back into text-buffer cells.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/mouse_clicks.h"
#include "pc/scan_codes.h"

namespace {

namespace key = pc::key;
using Words = std::vector<uint16_t>;

// A kept frame as the 4,000 bytes of the text buffer.
std::vector<uint8_t> frame_cells(const std::string& name) {
    std::ifstream in(std::string(KIV_SOURCE_DIR) + "/tests/app/frames/" + name + ".txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    EXPECT_EQ(lines.size(), 52u) << name;
    std::vector<uint8_t> cells(80 * 25 * 2, 0);
    // The expectation above does not stop the function, so this return keeps the loop from
    // indexing lines that are not there. The caller still gets a full-sized buffer of zeros.
    if (lines.size() != 52) return cells;
    for (int row = 0; row < 25; ++row) {
        const std::string& text = lines[size_t(1 + row)];
        const std::string& marks = lines[size_t(27 + row)];
        // A byte offset into the UTF-8 text, moved on by next_utf8. It runs ahead of the column as
        // soon as a glyph takes more than one byte, whereas the marks are one byte per column and
        // are indexed directly.
        size_t at = 0;
        for (int column = 0; column < 80; ++column) {
            char32_t glyph = pc::next_utf8(text, at).value_or(U' ');
            // Bytes 00h and FFh would both look like blanks in a text file, so the frames write
            // them as two visible symbols that are turned back here.
            int byte = glyph == U'\u2400'   ? 0
                       : glyph == U'\u2423' ? 0xFF
                                            : pc::unicode_to_cp437(glyph);
            char mark = marks[size_t(column)];
            // A cell is two bytes, the character and then its attribute: row 9, column 7 is at (9
            // * 80 + 7) * 2 = 1454, its attribute at 1455. A glyph the code page lacks comes back
            // as -1 and is stored as a space.
            cells[size_t(row * 80 + column) * 2] = uint8_t(byte < 0 ? ' ' : byte);
            cells[size_t(row * 80 + column) * 2 + 1] = mark == '#'   ? 0x0F
                                                       : mark == '=' ? 0x70
                                                       : mark == '*' ? 0x8F
                                                                     : 0x07;
        }
    }
    return cells;
}

// One click and its exact key sequence, empty where the click must do nothing. A cursor row of -1
// stands for a screen without a cursor.
struct Case {
    const char* what;
    const char* frame;
    int row, column;
    pc::ClickTarget target;
    Words keys;
    int cursor_row = -1, cursor_column = -1; // the cursor, where the screen shows one
};

TEST(MouseClicks, EachTargetOfEachScreenIsTheKeysForTheSameEffect) {
    using T = pc::ClickTarget;
    // The bar is on row 9 and the click on row 12, so the bar has 12 - 9 = 3 rows to go.
    const Words down3(3, key::Down);
    const Case cases[] = {
        {"introduction: F10-Continue", "introduction", 24, 70, T::Label, {key::F10}},
        {"introduction: Esc-Exit to DOS", "introduction", 24, 3, T::Label, {key::Esc}},
        {"introduction: the text", "introduction", 8, 20, T::None, {}},
        {"introduction: Press Enter to continue", "introduction", 20, 40, T::Label, {key::Enter}},
        {"introduction: between the labels", "introduction", 24, 40, T::None, {}},
        // The bar is on row 9 of the selection screen.
        {"selection: a row below the bar", "selection", 12, 40, T::ListRow, down3},
        {"selection: the bar's row", "selection", 9, 60, T::ListRow, {}},
        {"selection: the tag column",
         "selection",
         12,
         7,
         T::TagColumn,
         {key::Down, key::Down, key::Down, key::Space}},
        {"selection: the frame", "selection", 12, 5, T::None, {}},
        {"selection: the column titles", "selection", 7, 20, T::None, {}},
        {"selection: F10-Continue", "selection", 24, 75, T::Label, {key::F10}},
        {"selection: Esc-Exit to DOS", "selection", 24, 0, T::Label, {key::Esc}},
        {"selection: Space bar-select file", "selection", 24, 50, T::Label, {key::Space}},
        {"selection: the navigation keys are no one key", "selection", 24, 25, T::None, {}},
        {"copy run: Esc-Stop copying", "copy_progress", 24, 5, T::Label, {key::Esc}},
        {"overwrite: O", "overwrite_prompt", 14, 30, T::Label, {pc::bios_word_for_char('O')}},
        {"overwrite: D", "overwrite_prompt", 15, 40, T::Label, {pc::bios_word_for_char('D')}},
        {"overwrite: the question", "overwrite_prompt", 12, 30, T::None, {}},
        // The field starts at column 28; the cursor stands behind c:\kiv\ at 35.
        {"path: in the text", "path_prompt", 15, 30, T::Field, Words(5, key::Left), 15, 35},
        {"path: right of the text", "path_prompt", 15, 40, T::Field, Words(5, key::Right), 15, 35},
        {"path: the label", "path_prompt", 15, 20, T::None, {}, 15, 35},
        {"path: the frame", "path_prompt", 15, 8, T::None, {}, 15, 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> cells = frame_cells(c.frame);
        // The view points into cells, which must outlive it. The path cases need the cursor: from
        // column 35 a click at 30 takes five Lefts, and one at 40 takes five Rights.
        pc::ScreenView view{cells.data(), c.cursor_row, c.cursor_column, c.cursor_row >= 0};
        pc::ClickKeys click = pc::keys_for_click(view, c.row, c.column);
        EXPECT_EQ(int(click.target), int(c.target));
        EXPECT_EQ(click.keys, c.keys);
    }
}

// Clicks the tag column, where a filled row would give Downs and then Space. With no file on the
// line, neither may be sent, or the Space would act on some other row.
TEST(MouseClicks, ALineOfTheListWithoutARowMovesNothing) {
    std::vector<uint8_t> cells = frame_cells("selection");
    // The frame's list is full; blank one line as a short list leaves it.
    for (int column = 6; column < 74; ++column) cells[size_t(20 * 80 + column) * 2] = ' ';
    pc::ScreenView view{cells.data()};
    pc::ClickKeys click = pc::keys_for_click(view, 20, 7);
    EXPECT_TRUE(click.keys.empty());
}

} // namespace
