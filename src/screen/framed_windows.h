// Framed windows: boxes drawn over the screen that remember what they cover, so that they can
// be stacked and taken away again in reverse order without redrawing what lies beneath.
#pragma once
#include <cstdint>

// The heap block of an open window: this header, then height x width cells (low byte the
// character, high byte the attribute) as they were before the window was drawn, row by row.
// The block is height x width x 2 + 4 bytes.
struct SavedWindowBlock {
    int8_t row;
    int8_t column;
    int8_t height; // rows covered, frame included
    int8_t width;  // columns covered, frame included
};
static_assert(sizeof(SavedWindowBlock) == 4, "the window header is four signed bytes");

// The handle of an open window; null stands for no window.
using SavedWindow = SavedWindowBlock*;

// The frame styles; the installer itself uses BorderDouble and BorderDoubleSides.
enum BorderStyle : int16_t {
    BorderBlank = 0,
    BorderSingle = 1,
    BorderDouble = 2,
    BorderDoubleSides = 3, // double sides, single top and bottom
    BorderSingleSides = 4, // single sides, double top and bottom
    BorderSolid = 5,       // full blocks, half blocks across top and bottom
};
constexpr int BorderStyleCount = 6;

// Per style: top-left, top-right, bottom-left, bottom-right (code page 437, low byte counts).
extern const uint16_t BorderCorners[BorderStyleCount][4];
// Per style: horizontal, vertical. The solid style draws its top edge with the upper half
// block (DFh) and its bottom edge with the lower half block (DCh) instead of its horizontal.
extern const uint16_t BorderEdges[BorderStyleCount][2];

// Saves the rectangle, draws the frame in the style and a blank interior, every cell in the
// attribute, and returns the window. Returns null, with nothing drawn or saved, when the
// heap block cannot be had, and also for a window that the header cannot describe or the
// screen cannot hold: height or width below 2, or any part off the screen (25 rows of
// ScreenColumns cells). A style outside 0 to 5 draws as style 0.
SavedWindow open_window(int16_t row, int16_t column, int16_t height, int16_t width, int16_t style,
                        int16_t attribute);
// Puts the saved cells back and frees the block. A null window does nothing.
void close_window(SavedWindow window);
// Frees the block without restoring the screen: the frame stays drawn for good. A null window
// does nothing.
void free_window(SavedWindow window);
