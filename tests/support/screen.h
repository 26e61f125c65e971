// The text screen at one moment, as the tests see it: 25 x 80 cells (attribute << 8 |
// character) and the cursor. Taken from the machine, or built as a model of what a test
// expects and compared cell by cell.
#pragma once
#include <array>
#include <cstdint>
#include <string>

inline constexpr int Rows = 25;
inline constexpr int Columns = 80;

inline uint16_t cell(uint8_t character, uint8_t attribute) {
    return uint16_t(attribute << 8 | character);
}

struct Screen {
    std::array<std::array<uint16_t, Columns>, Rows> cells{};
    int cursor_row = 0, cursor_column = 0;
    bool cursor_hidden = false;

    // What the machine shows now, with the BIOS cursor.
    static Screen current();
    // A screen with nothing on it, as the machine starts.
    static Screen blank(uint8_t attribute = 7);
    // A screen in which every cell differs from its neighbours, character and attribute, so
    // that any misplaced or lost cell shows.
    static Screen pattern(int seed = 0);
    // Puts the cells into the machine's text buffer, bypassing the program.
    void load() const;

    uint8_t ch(int row, int column) const { return uint8_t(cells[row][column] & 0xFF); }
    uint8_t attr(int row, int column) const { return uint8_t(cells[row][column] >> 8); }
    // The characters of columns [from, from + count) of a row.
    std::string text(int row, int from = 0, int count = Columns) const;

    // Model edits: characters in one attribute from (row, column) on, and a filled block;
    // cells beyond the screen are left out.
    void put(int row, int column, uint8_t attribute, const std::string& characters);
    void fill(int row, int column, int rows, int columns, uint16_t value);

    // The text drawn in code page 437 as UTF-8, then one mark per cell for its attribute:
    // the form of the kept frames and of failure messages.
    std::string frame() const;
    // The same for what a terminal of the given lines and 80 columns shows of the screen:
    // the rows its layout shows, a notice line as its text with the mark '=' (reverse
    // video), and a line the layout leaves empty as blanks.
    std::string terminal_frame(int lines) const;
};
