/*
 * Copies the emulated machine's text screen into a value that tests can edit, compare and print,
 * and writes such a value back into video memory. Reading and loading act on whichever machine
 * pc::machine() returns at the time of the call, while the model edits touch only the value. Both
 * printed forms use the same glyph and mark helpers, so a given cell looks the same in either.
 */
#include "support/screen.h"

#include "pc/cp437.h"
#include "pc/machine.h"
#include "pc/memory_map.h"
#include "pc/terminal_layout.h"

namespace {

// A frame shows every byte as a glyph of its own: 00h, a blank on the screen, as U+2400 and
// FFh, the no-break space, as U+2423, so that neither passes for a space.
std::string frame_glyph(uint8_t byte) {
    std::string text;
    pc::append_utf8(text, byte == 0x00   ? U'\u2400'
                          : byte == 0xFF ? U'\u2423'
                                         : pc::cp437_to_unicode(byte));
    return text;
}

// The attributes the installer uses, one mark each in a frame.
char attribute_mark(uint8_t attribute) {
    switch (attribute) {
    case 0x07:
        return '.';
    case 0x0F:
        return '#';
    case 0x70:
        return '=';
    case 0x8F:
        return '*';
    default:
        // Unlisted attributes all look alike here, so two frames can match although their cells
        // differ.
        return '?';
    }
}

} // namespace

Screen Screen::current() {
    Screen s;
    pc::Machine& m = pc::machine();
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c) s.cells[r][c] = m.cell(r, c);
    const uint8_t* memory = m.memory();
    s.cursor_column = memory[pc::BdaCursorPos];
    s.cursor_row = memory[pc::BdaCursorPos + 1];
    // The high byte of the shape word is the cursor's start scan line, whose bit 5 turns the
    // cursor off.
    s.cursor_hidden = (memory[pc::BdaCursorShape + 1] & 0x20) != 0;
    return s;
}

Screen Screen::blank(uint8_t attribute) {
    Screen s;
    for (auto& row : s.cells) row.fill(cell(' ', attribute));
    return s;
}

Screen Screen::pattern(int seed) {
    Screen s;
    // With seed 0, cell (0,0) is character 33 in attribute 1, (0,1) is 36 in 2 and (1,0) is 40 in
    // 14. Characters stay within 33 to 122 for seeds from 0 up, so no cell passes for a blank.
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c)
            s.cells[r][c] = cell(uint8_t(33 + (r * 7 + c * 3 + seed) % 90),
                                 uint8_t(1 + (r * 13 + c + seed) % 254));
    return s;
}

void Screen::load() const {
    pc::Machine& m = pc::machine();
    uint16_t segment = m.video.text_segment(m);
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c) {
            uint8_t* p = m.at(segment, uint16_t((r * Columns + c) * 2));
            p[0] = uint8_t(cells[r][c]);
            p[1] = uint8_t(cells[r][c] >> 8);
        }
}

std::string Screen::text(int row, int from, int count) const {
    std::string out;
    // Stops at the right edge, so the result may be shorter than count; row and from must already
    // be on the screen.
    for (int column = from; column < from + count && column < Columns; ++column)
        out.push_back(char(ch(row, column)));
    return out;
}

void Screen::put(int row, int column, uint8_t attribute, const std::string& characters) {
    for (char ch : characters) {
        if (row >= 0 && row < Rows && column >= 0 && column < Columns)
            cells[row][column] = cell(uint8_t(ch), attribute);
        // Advances past clipped characters too, so a text put at column -2 shows from its third
        // character on.
        ++column;
    }
}

void Screen::fill(int row, int column, int rows, int columns, uint16_t value) {
    for (int r = row; r < row + rows; ++r)
        for (int c = column; c < column + columns; ++c)
            if (r >= 0 && r < Rows && c >= 0 && c < Columns) cells[r][c] = value;
}

std::string Screen::frame() const {
    std::string out = "# text\n";
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) out += frame_glyph(ch(row, column));
        out += '\n';
    }
    out += "# attributes: . 07h normal, # 0Fh bright, = 70h inverse, * 8Fh blinking\n";
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) out += attribute_mark(attr(row, column));
        out += '\n';
    }
    return out;
}

std::string Screen::terminal_frame(int lines) const {
    // Row 0 in video memory order, character then attribute, because the layout depends on whether
    // that row is blank.
    uint8_t top[Columns * 2];
    for (int column = 0; column < Columns; ++column) {
        top[column * 2] = ch(0, column);
        top[column * 2 + 1] = attr(0, column);
    }
    pc::TerminalLayout layout = pc::layout_for(lines, Columns, pc::top_row_blank(top));
    int notice_from = lines - int(layout.notice.size());
    std::string text = "# text\n", marks;
    for (int line = 0; line < lines; ++line) {
        int row = pc::screen_row_at(layout, line);
        std::string notice = line >= notice_from ? layout.notice[size_t(line - notice_from)] : "";
        for (int column = 0; column < Columns; ++column) {
            // A screen row takes precedence; the notice is printed only where the layout puts no
            // row.
            if (row >= 0) {
                text += frame_glyph(ch(row, column));
                marks += attribute_mark(attr(row, column));
            } else if (column < int(notice.size())) {
                text += notice[size_t(column)];
                marks += '=';
            } else {
                text += ' ';
                marks += ' ';
            }
        }
        text += '\n';
        marks += '\n';
    }
    return text + "# attributes: . 07h normal, # 0Fh bright, = 70h inverse, * 8Fh blinking\n" +
           marks;
}
