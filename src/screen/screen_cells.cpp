/*
 * Turns positions and 16-bit cells into screen output and back. The drawing calls add the current
 * origin first, then branch on VideoMemory: a non-null pointer leads to computed cell addresses,
 * touched during a retrace where the segment calls for it, and null leads to INT 10h calls with
 * KeptCursor around them. The path, page, width and origin are read from globals at the time of
 * the call, so a change applies from the next call on. clear_region builds on put_text for the
 * direct path and ends in set_cursor_pos, which uses the BIOS whichever path is active.
 */
#include "screen/screen_cells.h"

#include "platform/interrupt.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "screen/text_helpers.h"

uint8_t* VideoMemory = nullptr;
uint8_t ScreenColumns = 80;
uint8_t DisplayPage = 0;
ScreenOrigin OriginTable[OriginCount] = {};
uint8_t OriginIndex = 0;

void reset_screen_cells() {
    VideoMemory = nullptr;
    ScreenColumns = 80;
    DisplayPage = 0;
    for (ScreenOrigin& origin : OriginTable) origin = {};
    OriginIndex = 0;
}

namespace {

constexpr uint8_t VideoInterrupt = 0x10;
constexpr uint16_t FirstTimedSegment = 0xB800; // colour adapters need the retrace wait
constexpr uint8_t RetraceBit = 0x01;
constexpr uint8_t Blank = ' ';
constexpr uint8_t BlankAttribute = 7;

// The modulo keeps the lookup inside the table: an OriginIndex of 5 selects entry 1.
const ScreenOrigin& origin() {
    return OriginTable[OriginIndex % OriginCount];
}

// Positions after the origin are plain ints: adding offsets to 16-bit values must not wrap.
int screen_row(int16_t row) {
    return row + origin().row_offset;
}
int screen_column(int16_t column) {
    return column + origin().column_offset;
}

// The direct cell helpers do no bounds check of their own, so callers must pass this test before
// handing them a position.
bool on_screen(int row, int column) {
    return row >= 0 && row < ScreenRows && column >= 0 && column < ScreenColumns;
}

// ---- direct path ----

uint8_t* cell_address(int row, int column) {
    int cells;
    // Row 2, column 5 gives 32 + 128 + 5 = 165 cells; any other width takes the plain product
    // below.
    if (ScreenColumns == 80)
        cells = (row << 4) + (row << 6) + column; // r * 80 without a multiplication
    else
        cells = row * ScreenColumns + column;
    // A cell is two bytes, so cell 165 starts at byte 330.
    return VideoMemory + cells * 2;
}

// Callers that handle several cells ask once and pass the answer down, since the segment cannot
// change within one operation.
bool retrace_timed() {
    return pointer_segment(VideoMemory) >= FirstTimedSegment;
}

// Waits until a retrace is over, then, with interrupts off, for the next one to begin: the
// moment when a CGA board can be touched without snow. The caller enables interrupts again
// right after its one cell.
void wait_for_retrace() {
    // A retrace already under way may have too little time left for two bytes, so it is waited out
    // first.
    while (port_in(CgaStatusPort) & RetraceBit) {
    }
    // Interrupts go off before the second wait; otherwise a handler could run between the start of
    // the retrace and the cell access and use up the interval.
    disable_interrupts();
    while (!(port_in(CgaStatusPort) & RetraceBit)) {
    }
}

void write_cell_direct(int row, int column, uint8_t attribute, uint8_t character, bool timed) {
    uint8_t* cell = cell_address(row, column);
    // The address is ready before the wait, so none of the retrace is spent computing it.
    if (timed) wait_for_retrace();
    cell[0] = character;
    cell[1] = attribute;
    if (timed) enable_interrupts();
}

void read_cell_direct(int row, int column, uint8_t* destination, bool timed) {
    const uint8_t* cell = cell_address(row, column);
    if (timed) wait_for_retrace();
    destination[0] = cell[0];
    destination[1] = cell[1];
    if (timed) enable_interrupts();
}

// ---- BIOS path ----

uint16_t bios_cursor() {
    RegisterBlock r{};
    // Function 03h returns the cursor of the page in BH through DX, with the row in DH and the
    // column in DL.
    r.ax = 0x0300;
    r.bx = make_word(DisplayPage, 0);
    call_interrupt(VideoInterrupt, &r, &r, 0);
    return r.dx;
}

// Takes the position in the DX layout, so a value from bios_cursor can be handed back unchanged.
void bios_move_cursor(uint16_t row_and_column) {
    RegisterBlock r{};
    r.ax = 0x0200;
    r.bx = make_word(DisplayPage, 0);
    r.dx = row_and_column;
    call_interrupt(VideoInterrupt, &r, &r, 0);
}

void bios_move_cursor(int row, int column) {
    // Row 3, column 10 become 0x030A.
    bios_move_cursor(make_word(uint8_t(row), uint8_t(column)));
}

void bios_write(uint8_t character, uint8_t attribute, uint16_t count) {
    RegisterBlock r{};
    // Function 09h writes CX copies of AL with the attribute in BL, starting at the cursor, and
    // does not advance the cursor. Callers therefore position it before each write.
    r.ax = make_word(0x09, character);
    r.bx = make_word(DisplayPage, attribute);
    r.cx = count;
    call_interrupt(VideoInterrupt, &r, &r, 0);
}

// Character in AL, attribute in AH: the cell as it lies in memory.
uint16_t bios_read() {
    RegisterBlock r{};
    // Function 08h reads the cell under the cursor, so the cursor must be moved to the cell first.
    r.ax = 0x0800;
    r.bx = make_word(DisplayPage, 0);
    call_interrupt(VideoInterrupt, &r, &r, 0);
    return r.ax;
}

// Saves the cursor at construction and puts it back at the end of the operation, so that
// output through the BIOS leaves the visible cursor where it was.
class KeptCursor {
  public:
    KeptCursor() : position_(bios_cursor()) {}
    ~KeptCursor() { bios_move_cursor(position_); }
    // A copy would restore the cursor a second time from its own destructor, possibly after later
    // output had moved it.
    KeptCursor(const KeptCursor&) = delete;
    KeptCursor& operator=(const KeptCursor&) = delete;

  private:
    uint16_t position_;
};

void store_cell(uint16_t* cells, int index, uint8_t character, uint8_t attribute) {
    // Storing the two bytes separately puts the character first in memory whatever the byte order
    // of the machine.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(cells) + index * 2;
    bytes[0] = character;
    bytes[1] = attribute;
}

} // namespace

void put_char(int16_t row, int16_t column, int16_t attribute, int16_t character) {
    int r = screen_row(row), c = screen_column(column);
    uint8_t a = uint8_t(attribute), ch = uint8_t(character);
    if (VideoMemory) {
        if (on_screen(r, c)) write_cell_direct(r, c, a, ch, retrace_timed());
        return;
    }
    KeptCursor kept;
    if (!on_screen(r, c)) return;
    bios_move_cursor(r, c);
    bios_write(ch, a, 1);
}

void put_text(int16_t row, int16_t column, int16_t attribute, const char* text) {
    if (!text || !*text) return;
    int r = screen_row(row), c = screen_column(column);
    uint8_t a = uint8_t(attribute);
    if (VideoMemory) {
        bool timed = retrace_timed();
        // The column advances for skipped characters too: a text starting at column -2 shows from
        // its third character, at column 0.
        for (; *text; ++text, ++c)
            if (on_screen(r, c)) write_cell_direct(r, c, a, uint8_t(*text), timed);
        return;
    }
    KeptCursor kept;
    bios_move_cursor(r, c);
    for (; *text; ++text) {
        if (on_screen(r, c)) bios_write(uint8_t(*text), a, 1);
        bios_move_cursor(r, ++c);
    }
}

void save_rect(int16_t row, int16_t column, int16_t rows, int16_t columns, uint16_t* destination) {
    if (rows <= 0 || columns <= 0 || !destination) return;
    int top = screen_row(row), left = screen_column(column);
    // Counts off-screen cells as well, so the saved block keeps the full rows x columns shape that
    // restore_rect expects.
    int index = 0;
    if (VideoMemory) {
        bool timed = retrace_timed();
        for (int r = top; r < top + rows; ++r)
            for (int c = left; c < left + columns; ++c, ++index) {
                if (on_screen(r, c))
                    read_cell_direct(r, c, reinterpret_cast<uint8_t*>(destination) + index * 2,
                                     timed);
                else
                    store_cell(destination, index, Blank, BlankAttribute);
            }
        return;
    }
    KeptCursor kept;
    for (int r = top; r < top + rows; ++r)
        for (int c = left; c < left + columns; ++c, ++index) {
            if (!on_screen(r, c)) {
                store_cell(destination, index, Blank, BlankAttribute);
                continue;
            }
            bios_move_cursor(r, c);
            uint16_t cell = bios_read();
            store_cell(destination, index, low_byte(cell), high_byte(cell));
        }
}

void restore_rect(int16_t row, int16_t column, int16_t rows, int16_t columns,
                  const uint16_t* source) {
    if (rows <= 0 || columns <= 0 || !source) return;
    int top = screen_row(row), left = screen_column(column);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(source);
    if (VideoMemory) {
        bool timed = retrace_timed();
        // The source pointer moves on even where nothing is written. With three columns starting
        // at column 78 of 80, the third cell of each row is passed over and the second row still
        // begins at byte 6.
        for (int r = top; r < top + rows; ++r)
            for (int c = left; c < left + columns; ++c, bytes += 2)
                if (on_screen(r, c)) write_cell_direct(r, c, bytes[1], bytes[0], timed);
        return;
    }
    KeptCursor kept;
    for (int r = top; r < top + rows; ++r)
        for (int c = left; c < left + columns; ++c, bytes += 2) {
            if (!on_screen(r, c)) continue;
            bios_move_cursor(r, c);
            bios_write(bytes[0], bytes[1], 1);
        }
}

void clear_region(int16_t row, int16_t column, int16_t rows, int16_t columns, int16_t attribute) {
    if (rows > 0 && columns > 0) {
        if (VideoMemory) {
            // put_text skips whatever part of a row lies off the screen.
            const char* blanks = fill_text(Blank, columns);
            // r stays without the origin because put_text adds it; only the loop's end test
            // applies it, to stop at the bottom of the screen.
            for (int r = row; r < row + rows && screen_row(int16_t(r)) < ScreenRows; ++r)
                put_text(int16_t(r), column, attribute, blanks);
        } else {
            // The blanks of a row go out in one call, so the block is cut to the screen first.
            int top = screen_row(row), left = screen_column(column);
            // Without the cut, one BIOS call would run on past the row's end. Ten columns from 75
            // end at 84, cut to 79, so 5 blanks go out; ten columns from -3 become 0 to 6, so 7 go
            // out.
            int first = left < 0 ? 0 : left;
            int last = left + columns - 1;
            if (last >= ScreenColumns) last = ScreenColumns - 1;
            for (int r = top < 0 ? 0 : top; r < top + rows && r < ScreenRows && first <= last;
                 ++r) {
                bios_move_cursor(r, first);
                bios_write(Blank, uint8_t(attribute), uint16_t(last - first + 1));
            }
        }
    }
    // Runs for an empty block as well, and makes a KeptCursor pointless here because the cursor is
    // moved on purpose.
    set_cursor_pos(row, column);
}

void set_cursor_pos(int16_t row, int16_t column) {
    bios_move_cursor(screen_row(row), screen_column(column));
}
