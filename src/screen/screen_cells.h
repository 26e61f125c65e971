// The text screen as a grid of character cells: write one cell, write a text along a row,
// save and restore a rectangle, blank a block, and place the hardware cursor.
//
// Every operation has two output paths. With VideoMemory set, cells are read and written in
// the text video memory it points at; on the colour segment (B800h and above) each single
// cell access waits for the next display retrace with interrupts disabled, so CGA boards show
// no snow, while the monochrome segment (B000h) is written at full speed. With VideoMemory
// null, cells go one by one through the BIOS video service, and the hardware cursor is left
// where it was.
//
// A cell is 16 bits: the character (code page 437) in the low byte, the attribute in the high
// byte. Saved rectangles hold cells row by row in that layout, low byte first in memory.
//
// Positions are (row, column), shifted by the current origin. Cells that fall outside the
// screen (rows 0 to 24, columns 0 to ScreenColumns - 1, after the origin) are skipped: a
// write there does nothing and a read there stores a blank in attribute 7. The installer
// never draws off the screen; this keeps a stray position from touching memory beyond the
// text buffer.
#pragma once
#include <cstdint>

// Cell (0, 0) of the text video memory, or null for output through the BIOS. Null at start;
// the introduction screen chooses the path once for the run.
extern uint8_t* VideoMemory;
// Cells per row, used by the direct path to step from row to row.
extern uint8_t ScreenColumns;
// The BIOS display page of every BIOS call made here.
extern uint8_t DisplayPage;

constexpr int16_t ScreenRows = 25;

// An origin: offsets added to every row and column given to put_char, put_text, save_rect,
// restore_rect and set_cursor_pos. The installer only ever uses entry 0, which is (0, 0).
struct ScreenOrigin {
    uint8_t row_offset;
    uint8_t column_offset;
};
constexpr int OriginCount = 4;
extern ScreenOrigin OriginTable[OriginCount];
// Index of the current origin in OriginTable (taken modulo OriginCount).
extern uint8_t OriginIndex;
// Sets the cells' state above back to its start (direct output off, 80 columns, page 0,
// no origin pushed), as at the beginning of every run.
void reset_screen_cells();

// Characters and attributes are 16-bit values of which the low byte counts.
void put_char(int16_t row, int16_t column, int16_t attribute, int16_t character);
// Writes the NUL-terminated text along the row from the column rightwards, all in the
// attribute; the NUL is not written. An empty text writes nothing.
void put_text(int16_t row, int16_t column, int16_t attribute, const char* text);
// Copies rows x columns cells from the top-left corner into destination (room for
// rows x columns cells), row by row. A block of 0 (or fewer) rows or columns copies nothing.
void save_rect(int16_t row, int16_t column, int16_t rows, int16_t columns, uint16_t* destination);
// Writes rows x columns cells from source back to the rectangle, in save_rect's order.
void restore_rect(int16_t row, int16_t column, int16_t rows, int16_t columns,
                  const uint16_t* source);
// Writes blanks in the attribute over rows x columns cells from the top-left corner, then
// moves the hardware cursor to (row, column) with set_cursor_pos. Shifted by the origin like
// the others. On the direct path this overwrites ScratchLine.
void clear_region(int16_t row, int16_t column, int16_t rows, int16_t columns, int16_t attribute);
// Moves the hardware cursor on DisplayPage to (row, column) plus the origin, through the BIOS
// on both output paths.
void set_cursor_pos(int16_t row, int16_t column);
