/*
 * Draws boxes on the text screen and keeps the cells they cover in a heap block, whose address is
 * the window's handle. open_window checks the rectangle, saves its cells and only then draws.
 * close_window restores the cells and frees the block, while free_window just frees it. The caller
 * owns the handle and passes it to one of these two, once. Each block holds the screen as it stood
 * at opening, so overlapping windows have to be closed last opened first.
 */
#include "screen/framed_windows.h"

#include "platform/memory.h"
#include "screen/screen_cells.h"
#include "screen/text_helpers.h"

const uint16_t BorderCorners[BorderStyleCount][4] = {
    {0x20, 0x20, 0x20, 0x20}, // blank
    {0xDA, 0xBF, 0xC0, 0xD9}, // single
    {0xC9, 0xBB, 0xC8, 0xBC}, // double
    {0xD6, 0xB7, 0xD3, 0xBD}, // double sides, single top and bottom
    {0xD5, 0xB8, 0xD4, 0xBE}, // single sides, double top and bottom
    {0xDB, 0xDB, 0xDB, 0xDB}, // solid
};

const uint16_t BorderEdges[BorderStyleCount][2] = {
    {0x20, 0x20}, {0xC4, 0xB3}, {0xCD, 0xBA}, {0xC4, 0xBA}, {0xCD, 0xB3}, {0xDB, 0xDB},
};

namespace {

constexpr uint8_t UpperHalfBlock = 0xDF;
constexpr uint8_t LowerHalfBlock = 0xDC;
constexpr int16_t LargestSide = 127; // the header keeps sizes in signed bytes

enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };
enum Edge { Horizontal, Vertical };

uint16_t* cells_of(SavedWindow window) {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(window) +
                                       sizeof(SavedWindowBlock));
}

bool fits_on_screen(int16_t row, int16_t column, int16_t height, int16_t width) {
    // A side of 2 is all frame and leaves an interior of 0 cells.
    return height >= 2 && width >= 2 && height <= LargestSide && width <= LargestSide && row >= 0 &&
           column >= 0 && row + height <= ScreenRows && column + width <= ScreenColumns;
}

} // namespace

SavedWindow open_window(int16_t row, int16_t column, int16_t height, int16_t width, int16_t style,
                        int16_t attribute) {
    if (!fits_on_screen(row, column, height, width)) return nullptr;
    // A 10 x 40 window takes 804 bytes. Sides of at most 127 keep the size within 16 bits.
    auto window = static_cast<SavedWindow>(heap_allocate(uint16_t(height * width * 2 + 4)));
    if (!window) return nullptr;
    // This has to come before the first drawing call, or the block would hold the new frame
    // instead of what it covers.
    save_rect(row, column, height, width, cells_of(window));
    window->row = int8_t(row);
    window->column = int8_t(column);
    window->height = int8_t(height);
    window->width = int8_t(width);

    int s = style >= 0 && style < BorderStyleCount ? int(style) : int(BorderBlank);
    uint16_t top_edge = s == BorderSolid ? UpperHalfBlock : BorderEdges[s][Horizontal];
    uint16_t bottom_edge = s == BorderSolid ? LowerHalfBlock : BorderEdges[s][Horizontal];
    uint16_t side = BorderEdges[s][Vertical];
    // bottom and right are the last cells inside the window: column 10 with width 20 gives right
    // 29 and inside 18.
    int16_t bottom = row + height - 1, right = column + width - 1, inside = width - 2;

    put_char(row, column, attribute, BorderCorners[s][TopLeft] & 0xFF);
    put_text(row, column + 1, attribute, fill_text(top_edge & 0xFF, inside));
    put_char(row, right, attribute, BorderCorners[s][TopRight] & 0xFF);
    for (int16_t r = row + 1; r < bottom; ++r) {
        put_char(r, column, attribute, side & 0xFF);
        put_text(r, column + 1, attribute, fill_text(' ', inside));
        put_char(r, right, attribute, side & 0xFF);
    }
    put_char(bottom, column, attribute, BorderCorners[s][BottomLeft] & 0xFF);
    put_text(bottom, column + 1, attribute, fill_text(bottom_edge & 0xFF, inside));
    put_char(bottom, right, attribute, BorderCorners[s][BottomRight] & 0xFF);
    return window;
}

void close_window(SavedWindow window) {
    if (!window) return;
    // The saved cells lie in the block itself, so it is released only after they are back on the
    // screen.
    restore_rect(window->row, window->column, window->height, window->width, cells_of(window));
    heap_release(window);
}

void free_window(SavedWindow window) {
    heap_release(window);
}
