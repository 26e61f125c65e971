/*
 * Runs a one-line text editor directly on the caller's buffer. Each pass of edit_line scrolls the
 * view to the cursor, repaints the field, waits for a key and then changes the text or the
 * position. Three numbers carry the state: n is the text length, p the cursor position with 0 <= p
 * <= n, and f the first character shown. Settings come from the record behind ActiveInputConfig,
 * which the edit also writes to: the overwrite mode and the last key outlive the call.
 */
#include "screen/input_field.h"

#include <cstring>

#include "platform/video_services.h"
#include "screen/screen_cells.h"
#include "screen/text_helpers.h"

constexpr InputFieldConfig InitialInputConfig = {
    .insert_toggle = 0,
    .numeric_only = 0,
    .overwrite = 0,
    .masked = 0,
    .upper_case = 0,
    .initial_cursor = 0,
    .done_attr = 7,
    .edit_attr = 7,
    .mask_char = '*',
    .cursor_start = {-1, -1},
    .cursor_end = {-1, -1},
    .last_key = 0,
    .edit_keys = {KeyEnter, 0, KeyLeft, KeyRight, KeyCtrlLeft, KeyCtrlRight, KeyHome, KeyEnd,
                  KeyBackspace, KeyDel, KeyCtrlEnd, KeyCtrlBackspace},
    .end_keys = {KeyEsc, 0, 0, 0, 0, 0},
};

namespace {

InputFieldConfig TheInputConfig = InitialInputConfig;

constexpr char Blank = ' ';

bool is_character(KeyCode key) {
    // 127 is left out because it is KeyCtrlBackspace, an editing key.
    return (key >= 32 && key <= 126) || (key >= 128 && key <= 254);
}

bool is_numeric(KeyCode key) {
    return (key >= '0' && key <= '9') || key == '+' || key == '-' || key == '.';
}

int mode_of(const InputFieldConfig& config) {
    return config.overwrite ? 1 : 0;
}

int16_t smaller(int16_t a, int16_t b) {
    return a < b ? a : b;
}

// What the field shows from the scroll offset on: the text, or one mask character for each of
// its characters.
const char* shown_text(const InputFieldConfig& config, const char* buffer, int16_t length,
                       int16_t offset, int16_t width) {
    if (config.masked) return fill_text(config.mask_char, smaller(length, width));
    return copy_text(buffer + offset, width);
}

// Blanks the cells of the field that the text from the offset on no longer covers.
void blank_after_text(int16_t row, int16_t column, int16_t width, int16_t shown,
                      uint8_t attribute) {
    if (shown < width) put_text(row, column + shown, attribute, fill_text(Blank, width - shown));
}

int edit_action(const InputFieldConfig& config, KeyCode key) {
    // Empty slots never match, and a key bound twice takes the action of the lower slot.
    for (int slot = 0; slot < EditKeyCount; ++slot)
        if (config.edit_keys[slot] && config.edit_keys[slot] == key) return slot;
    return -1;
}

bool ends_edit(const InputFieldConfig& config, KeyCode key) {
    for (int slot = 0; slot < EndKeyCount; ++slot)
        if (config.end_keys[slot] && config.end_keys[slot] == key) return true;
    return false;
}

int16_t word_left(const char* text, int16_t p) {
    // Without this first step a cursor at the start of a word would stay there. In "ab cd" with p
    // = 3 it steps onto the blank, and the loops then run back to 0.
    if (p > 0 && text[p - 1] == Blank) --p;
    while (p >= 0 && text[p] == Blank) --p;
    while (p >= 0 && text[p] != Blank) --p;
    return p + 1;
}

int16_t word_right(const char* text, int16_t n, int16_t p) {
    while (p < n && text[p] != Blank) ++p;
    while (p < n && text[p] == Blank) ++p;
    return p;
}

} // namespace

InputFieldConfig* ActiveInputConfig = &TheInputConfig;

void reset_input_field() {
    TheInputConfig = InitialInputConfig;
    ActiveInputConfig = &TheInputConfig;
}

int16_t edit_line(char* buffer, int16_t row, int16_t column, int16_t max_length, int16_t width) {
    InputFieldConfig& config = *ActiveInputConfig;
    if (!buffer) return -1;
    // The text is measured no further than the room the caller gave it.
    size_t measured = strnlen(buffer, max_length > 0 ? size_t(max_length) + 1 : 1);
    // strnlen may count one character past max_length, which tells a text that just fits from one
    // that is too long.
    if (max_length < 0 || measured > size_t(max_length)) return -1;
    int16_t n = int16_t(measured);

    int16_t p = config.initial_cursor;
    // With five characters, -1 starts at 5 and 3 starts at 3, while 5 already counts as beyond the
    // text and gives 0.
    if (p < 0)
        p = n;
    else if (p >= n)
        p = 0;
    int16_t f = 0;
    bool pending_blank = false;

    // Sets the scan lines for the current mode; the later calls with -1 read them back and keep
    // them.
    set_cursor_shape(0, config.cursor_start[mode_of(config)], config.cursor_end[mode_of(config)]);
    put_text(row, column, config.edit_attr, fill_text(Blank, width));

    int16_t result = 0;
    KeyCode key = 0;
    for (;;) {
        // Scrolls by the least that brings the cursor into reach: width 10 and p = 11 give f = 1.
        // The cursor may stand at f + width, one cell after the field.
        if (p - f > width) f = p - width;
        if (p < f) f = p;

        set_cursor_shape(0, -1, -1);
        put_text(row, column, config.edit_attr, shown_text(config, buffer, n, f, width));
        if (pending_blank && n - f < width) {
            // After a deletion the shorter text leaves its old last character behind.
            put_char(row, column + n - f, config.edit_attr, Blank);
            pending_blank = false;
        }
        set_cursor_pos(row, column + p - f);
        set_cursor_shape(1, -1, -1);

        key = read_key();
        // End keys are tested first, so one that is also a character or an editing key still
        // cancels.
        if (ends_edit(config, key)) {
            result = -1;
            break;
        }
        if (config.upper_case && key >= 'a' && key <= 'z') key = KeyCode(key - 'a' + 'A');

        if (is_character(key)) {
            if (config.numeric_only && !is_numeric(key)) continue;
            // Overwriting is limited by the cursor, inserting by the length: a full text of 8 can
            // still be overwritten at p = 7.
            if (config.overwrite ? p >= max_length : n >= max_length) continue;
            if (config.overwrite && p < n) {
                buffer[p] = char(key);
            } else {
                // The tail moves together with its NUL: "abc" with p = 1 moves 3 bytes.
                // Overwriting at the end of the text also comes here and appends.
                std::memmove(buffer + p + 1, buffer + p, size_t(n - p) + 1);
                buffer[p] = char(key);
                ++n;
            }
            ++p;
            continue;
        }

        if (config.insert_toggle && key == KeyIns) {
            config.overwrite = config.overwrite ? 0 : 1;
            set_cursor_shape(1, config.cursor_start[mode_of(config)],
                             config.cursor_end[mode_of(config)]);
        }
        int action = edit_action(config, key);
        if (action == EditKeyAccept || action == EditKeyAcceptOther) {
            result = 0;
            break;
        }
        switch (action) {
        case EditKeyLeft:
            if (p > 0) --p;
            break;
        case EditKeyRight:
            if (p < n) ++p;
            break;
        case EditKeyWordLeft:
            p = word_left(buffer, p);
            break;
        case EditKeyWordRight:
            p = word_right(buffer, n, p);
            break;
        case EditKeyHome:
            p = 0;
            break;
        case EditKeyEnd:
            p = n;
            break;
        case EditKeyBackspace:
        case EditKeyDelete:
            // Backspace is a step left followed by the same removal as Delete: in "abc" with p = 2
            // it removes the b and leaves p at 1.
            if (action == EditKeyBackspace) {
                if (p == 0) break;
                --p;
            }
            if (n == 0 || p == n) break;
            std::memmove(buffer + p, buffer + p + 1, size_t(n - p));
            --n;
            pending_blank = true;
            break;
        case EditKeyDeleteToEnd:
            if (p == n) break;
            buffer[p] = '\0';
            n = p;
            // Many cells can fall free at once here, whereas pending_blank clears just one.
            blank_after_text(row, column, width, int16_t(n - f), config.edit_attr);
            break;
        case EditKeyClear:
            // f is not reset here; the check at the top of the loop brings it back to 0.
            n = p = 0;
            buffer[0] = '\0';
            put_text(row, column, config.edit_attr, fill_text(Blank, width));
            break;
        default:
            break; // not bound: ignored
        }
    }

    set_cursor_shape(0, -1, -1);
    put_text(row, column, config.done_attr, shown_text(config, buffer, n, f, width));
    blank_after_text(row, column, width, int16_t(n - f), config.done_attr);
    // Stored on both ways out, so the caller can tell which of several end keys cancelled.
    config.last_key = key;
    return result;
}
