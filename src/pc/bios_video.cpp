/*
 * Keeps the mode, the cursor and the screen inside the machine's own memory, so a program that
 * reads or writes those bytes directly sees the same state as one that calls the interrupt. The
 * stored mode byte decides, through text_segment, which segment the cell accesses use. The
 * interrupt picks the function by AH, and one it does not know leaves the registers and the screen
 * as they are.
 */
#include "pc/bios_video.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

namespace {

// A cell is two bytes, character then attribute: with 80 columns, row 1 column 2 lies at offset
// 164. Nothing is bounded here, so callers keep row and column on the screen.
uint8_t* cell_at(Machine& m, int row, int column) {
    return m.at(m.video.text_segment(m), uint16_t((row * TextColumns + column) * 2));
}

// Functions 06h and 07h: the rectangle from (top, left) to (bottom, right) moves by `lines`
// rows up (or down); the rows that come free are blanked in `attribute`. 0 blanks it all.
void scroll(Machine& m, bool up, int lines, uint8_t attribute, int top, int left, int bottom,
            int right) {
    // Callers pass 255 or the like for the far corner, so it is cut to the screen. A rectangle
    // that starts outside it then comes out empty.
    bottom = std::min(bottom, TextRows - 1);
    right = std::min(right, TextColumns - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    // With lines equal to the height neither copy loop runs and the blanking covers the whole
    // rectangle.
    if (lines == 0 || lines > height) lines = height;
    int width = (right - left + 1) * 2;
    // Rows are copied starting at the edge they move towards, so each is read before another row
    // is written over it.
    if (up) {
        for (int row = top; row + lines <= bottom; ++row)
            std::copy_n(cell_at(m, row + lines, left), width, cell_at(m, row, left));
    } else {
        for (int row = bottom; row - lines >= top; --row)
            std::copy_n(cell_at(m, row - lines, left), width, cell_at(m, row, left));
    }
    // For rows 5 to 10 and two lines, moving up blanks 9 and 10, moving down 5 and 6.
    int first_blank = up ? bottom - lines + 1 : top;
    for (int row = first_blank; row < first_blank + lines; ++row)
        for (int column = left; column <= right; ++column) {
            uint8_t* cell = cell_at(m, row, column);
            cell[0] = ' ';
            cell[1] = attribute;
        }
}

} // namespace

void BiosVideo::set_mode(Machine& m, uint8_t new_mode) {
    if (new_mode != 7) new_mode = 3;
    uint8_t* bda = m.memory();
    // Stored before the cells are blanked, since text_segment reads it back to find the buffer.
    bda[BdaVideoMode] = new_mode;
    bda[BdaColumns] = TextColumns;
    bda[BdaColumns + 1] = 0;
    bda[BdaActivePage] = 0;
    for (int page = 0; page < 8; ++page)
        bda[BdaCursorPos + 2 * page] = bda[BdaCursorPos + 2 * page + 1] = 0;
    // The usual text-mode underline cursor: lines 6 to 7 on colour, 11 to 12 on mono.
    bda[BdaCursorShape] = new_mode == 7 ? 12 : 7;
    bda[BdaCursorShape + 1] = new_mode == 7 ? 11 : 6;
    for (int i = 0; i < TextRows * TextColumns; ++i) {
        uint8_t* cell = m.at(text_segment(m), uint16_t(i * 2));
        cell[0] = ' ';
        cell[1] = 7;
    }
}

uint8_t BiosVideo::mode(const Machine& m) const {
    return m.memory()[BdaVideoMode];
}

uint16_t BiosVideo::text_segment(const Machine& m) const {
    return mode(m) == 7 ? MonoTextSegment : ColourTextSegment;
}

int BiosVideo::cursor_column(const Machine& m) const {
    return m.memory()[BdaCursorPos];
}
int BiosVideo::cursor_row(const Machine& m) const {
    return m.memory()[BdaCursorPos + 1];
}
// The shape word has the cursor's end line in its low byte and the start line in its high byte.
uint8_t BiosVideo::cursor_end(const Machine& m) const {
    return m.memory()[BdaCursorShape];
}
uint8_t BiosVideo::cursor_start(const Machine& m) const {
    return m.memory()[BdaCursorShape + 1];
}

void BiosVideo::interrupt(Machine& m, Registers& r) {
    ++calls;
    if (calls == 1) m.presenter().present(m); // the first video call takes the screen over
    uint8_t* bda = m.memory();
    uint8_t* cursor = bda + BdaCursorPos; // page 0 only: every page maps onto it
    switch (r.ah()) {
    case 0x01:
        bda[BdaCursorShape + 1] = r.ch();
        bda[BdaCursorShape] = r.cl();
        break;
    // The position is stored as given, even off the screen, so the functions that use it do their
    // own tests.
    case 0x02:
        cursor[0] = r.dl();
        cursor[1] = r.dh();
        break;
    case 0x03:
        r.set_dl(cursor[0]);
        r.set_dh(cursor[1]);
        r.set_ch(bda[BdaCursorShape + 1]);
        r.set_cl(bda[BdaCursorShape]);
        break;
    case 0x06:
    case 0x07:
        scroll(m, r.ah() == 0x06, r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
        break;
    case 0x08:
        // With the cursor off the screen AX stays as it was.
        if (cursor[1] < TextRows && cursor[0] < TextColumns) {
            const uint8_t* cell = cell_at(m, cursor[1], cursor[0]);
            r.set_al(cell[0]);
            r.set_ah(cell[1]);
        }
        break;
    case 0x09: {
        // Writes CX copies from the cursor on, along the rows; the cursor does not move.
        int index = cursor[1] * TextColumns + cursor[0];
        // Stops at the last cell of the screen: on 80 by 25, CX = 5 from row 24 column 78 writes
        // two cells.
        for (int i = 0; i < r.cx && index + i < TextRows * TextColumns; ++i) {
            uint8_t* cell = m.at(text_segment(m), uint16_t((index + i) * 2));
            cell[0] = r.al();
            cell[1] = r.bl();
        }
        break;
    }
    case 0x0F:
        r.set_al(mode(m));
        r.set_ah(TextColumns);
        r.set_bh(0);
        break;
    default:
        break;
    }
}

} // namespace pc
