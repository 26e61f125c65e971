// keyecho: shows every glyph of the text screen in several attributes and echoes the
// KeyCode of every key pressed, for checking the terminal by hand or from a test. Typing "q"
// twice in a row ends it.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "pc/terminal_boot.h"
#include "platform/console.h"
#include "platform/keyboard_services.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/video_services.h"

namespace {

// Below the glyph table, which fills rows 2 to 17, and its caption in row 18.
constexpr int StatusRow = 20;
constexpr uint8_t Attributes[16] = {0x07, 0x0F, 0x70, 0x1F, 0x4E, 0x2A, 0x8F, 0x01,
                                    0x30, 0x5F, 0x6E, 0x74, 0x9E, 0xF0, 0x08, 0x79};

// Must be set before anything is drawn; run() does so first.
uint8_t* screen_memory;

void put(int row, int column, uint8_t attribute, uint8_t character) {
    // Two bytes per cell and no bounds check: callers must stay within 25 rows of 80 columns.
    uint8_t* cell = screen_memory + (row * 80 + column) * 2;
    cell[0] = character;
    cell[1] = attribute;
}

void put_text(int row, int column, uint8_t attribute, const char* text) {
    for (; *text && column < 80; ++text, ++column)
        put(row, column, attribute, static_cast<uint8_t>(*text));
}

void clear_row(int row, uint8_t attribute) {
    for (int column = 0; column < 80; ++column) put(row, column, attribute, ' ');
}

void draw_glyph_table() {
    const char* digits = "0123456789ABCDEF";
    put_text(0, 0, 0x0F,
             "keyecho: every glyph, and the KeyCode of every key. Type q twice to end.");
    // Column headings for both tables. Glyphs stand two columns apart, leaving a blank between
    // neighbours.
    for (int low = 0; low < 16; ++low) {
        put(1, 4 + low * 2, 0x07, uint8_t(digits[low]));
        put(1, 44 + low * 2, 0x07, uint8_t(digits[low]));
    }
    for (int high = 0; high < 16; ++high) {
        put(2 + high, 1, 0x07, uint8_t(digits[high]));
        put(2 + high, 41, 0x07, uint8_t(digits[high]));
        for (int low = 0; low < 16; ++low) {
            // The row gives the high hex digit and the column the low one: 41h lands in row 6, at
            // columns 6 and 46.
            uint8_t glyph = uint8_t(high * 16 + low);
            put(2 + high, 4 + low * 2, 0x07, glyph);
            put(2 + high, 44 + low * 2, Attributes[high], glyph);
        }
    }
    put_text(18, 0, 0x07,
             "Left: attribute 07h.  Right: one attribute per row (07h 0Fh 70h 1Fh ...).");
}

int run() {
    // Mode 7 is the monochrome text mode, whose buffer lies at segment B000h; the colour text
    // modes use B800h.
    screen_memory = far_pointer(get_video_mode() == 7 ? 0xB000 : 0xB800, 0);
    for (int row = 0; row < 25; ++row) clear_row(row, 0x07);
    set_cursor_shape(0, -1, -1);
    draw_glyph_table();
    put_text(StatusRow, 0, 0x0F, "Waiting for a key...");
    unsigned count = 0;
    // Differs from 'q', so the first key alone cannot end the loop.
    KeyCode previous = 0;
    for (;;) {
        KeyCode key = read_key();
        ++count;
        char line[81];
        std::snprintf(line, sizeof line, "key %u: %u %04Xh", count, unsigned(key), unsigned(key));
        // Removes the rest of a longer previous line before the new one is drawn.
        clear_row(StatusRow, 0x07);
        put_text(StatusRow, 0, 0x0F, line);
        // Tested after the echo, so the final q is shown and counted too. Any other key in between
        // starts the pair over: q, x, q goes on.
        if (key == 'q' && previous == 'q') break;
        previous = key;
    }
    for (int row = 0; row < 25; ++row) clear_row(row, 0x07);
    set_cursor_shape(1, -1, -1);
    char summary[64];
    std::snprintf(summary, sizeof summary, "keyecho: %u keys read", count);
    console_line(summary);
    return 0;
}

} // namespace

int main() {
    pc::TerminalBootOptions options;
    options.program_name = "keyecho";
    pc::boot_terminal_machine(options);
    int status;
    // A ProcessExit thrown inside run() becomes the exit status here, so the terminal machine is
    // ended on this path as well as after a normal return.
    try {
        status = run();
    } catch (const ProcessExit& exit) {
        status = exit.status;
    }
    pc::end_terminal_machine();
    return status;
}
