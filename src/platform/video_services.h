// Thin operations over the BIOS video service (INT 10h).
#pragma once
#include <cstdint>

// The current BIOS video mode (function 0Fh), 0 to 255.
int16_t get_video_mode();
// Scrolls the rectangle at (row, column) of rows x columns by `lines`: up for lines >= 0
// (06h), down by -lines for lines < 0 (07h); freed lines are blanked in the attribute, and
// lines 0 blanks the whole rectangle. Positions are absolute.
void scroll_region(int16_t row, int16_t column, int16_t rows, int16_t columns, int16_t lines,
                   int16_t attribute);
// Shows (visible 1) or hides (0) the cursor and sets its scan lines; -1 keeps a line.
void set_cursor_shape(int16_t visible, int16_t start, int16_t end);
