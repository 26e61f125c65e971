// The list box: a window of consecutive rows of a caller's table of texts, with a highlight
// bar on the cursor row. It reads no keys; the caller moves the bar. When the bar passes the
// first or last visible line the list moves by one line with a BIOS scroll of its rectangle
// and only the row that comes into view is drawn.
#pragma once
#include <cstdint>

struct ListBox {
    uint8_t screen_row;   // screen row of the first visible line
    uint8_t bar_column;   // screen column where the bar begins
    uint8_t visible_rows; // lines the list occupies
    uint8_t bar_width;    // width of the bar and of the scrolled rectangle
    uint8_t text_column;  // screen column of each row's text, not left of bar_column
    const void* rows;     // the first row of the table; null: no list, every operation is a no-op
    int16_t row_count;    // rows in the table
    uint16_t row_size;    // bytes from one row to the next; row i's text is at rows + i * row_size
    uint8_t normal_attr;  // ordinary lines, the un-highlighted cursor row, scrolled-in lines
    uint8_t bar_attr;     // the highlight bar
    int16_t top_row;      // row shown on the first visible line
    int16_t cursor_row;   // row under the bar
};

// The list every operation acts on. It designates the system's one list from the start.
extern ListBox* ActiveList;
// The values that list starts with: normal_attr 7, bar_attr 70h, everything else 0.
extern const ListBox InitialListBox;
// ActiveList back to the one list, as InitialListBox; at the beginning of every run.
void reset_list_box();

// The texts of the visible rows in normal_attr; only the texts, cells after them are untouched.
void list_draw();
// Overwrites the texts of the visible rows with as many blanks as each text has characters.
void list_blank();
// Draws the cursor row across bar_width columns in bar_attr, or in normal_attr. A text that
// runs past the bar's right end is cut there.
void list_highlight();
void list_unhighlight();
// Moves the bar by up to count rows, stopping at the last (first) row and scrolling the list
// a line at a time. At the end already, nothing is redrawn.
void list_down(int16_t count);
void list_up(int16_t count);

// A list whose table is set but holds no rows (row_count 0 or below, as for a catalogue
// without members) shows nothing: list_draw and list_blank draw no line, there is no bar to
// highlight or remove, and the moves do nothing.
