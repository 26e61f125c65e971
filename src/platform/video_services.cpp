/*
 * Packs arguments into register bytes for the BIOS video interrupt and unpacks its answers.
 */
#include "platform/video_services.h"

#include "platform/interrupt.h"

int16_t get_video_mode() {
    RegisterBlock r{};
    r.ax = 0x0F00;
    call_interrupt(0x10, &r, &r, 0);
    return low_byte(r.ax);
}

void scroll_region(int16_t row, int16_t column, int16_t rows, int16_t columns, int16_t lines,
                   int16_t attribute) {
    RegisterBlock r{};
    uint8_t count = uint8_t(lines < 0 ? -lines : lines);
    // The sign picks the function and the size goes into AL: lines -3 gives AX = 0703h.
    r.ax = make_word(lines >= 0 ? 0x06 : 0x07, count);
    r.bx = make_word(uint8_t(attribute), 0);
    r.cx = make_word(uint8_t(row), uint8_t(column));
    // The BIOS expects an inclusive corner: row 5 with 3 rows ends at row 7.
    r.dx = make_word(uint8_t(row + rows - 1), uint8_t(column + columns - 1));
    call_interrupt(0x10, &r, &r, 0);
}

void set_cursor_shape(int16_t visible, int16_t start, int16_t end) {
    RegisterBlock r{};
    r.ax = 0x0300;
    r.bx = 0; // page 0
    call_interrupt(0x10, &r, &r, 0);
    uint8_t new_start = start == -1 ? high_byte(r.cx) : uint8_t(start);
    uint8_t new_end = end == -1 ? low_byte(r.cx) : uint8_t(end);
    // Bit 5 of the start line switches the cursor off.
    int off = (visible - 1) < 0 ? -(visible - 1) : (visible - 1);
    // Visible 1 gives off 0, and visible 0 gives 1 and so 20h. The mask first drops a hide bit
    // read back from the BIOS.
    new_start = uint8_t((new_start & 0x1F) | ((off % 2) << 5));
    r.ax = 0x0100;
    r.cx = make_word(new_start, new_end);
    call_interrupt(0x10, &r, &r, 0);
}
