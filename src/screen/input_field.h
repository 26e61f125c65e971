// The line input field: edits the caller's text in place in a field of fixed width on one
// row, with cursor and deletion keys, insert or overwrite typing and horizontal scrolling,
// until an accept key (Enter) or a cancel key (Esc). What varies between uses lives in the
// settings record behind ActiveInputConfig.
#pragma once
#include <cstdint>

#include "platform/keyboard_services.h"

// Positions in InputFieldConfig::edit_keys; the slot chooses the action.
enum EditKeySlot {
    EditKeyAccept = 0,
    EditKeyAcceptOther = 1,
    EditKeyLeft = 2,
    EditKeyRight = 3,
    EditKeyWordLeft = 4,
    EditKeyWordRight = 5,
    EditKeyHome = 6,
    EditKeyEnd = 7,
    EditKeyBackspace = 8,
    EditKeyDelete = 9,
    EditKeyDeleteToEnd = 10,
    EditKeyClear = 11,
};
constexpr int EditKeyCount = 12;
constexpr int EndKeyCount = 6;

struct InputFieldConfig {
    uint8_t insert_toggle;   // Ins switches between insert and overwrite
    uint8_t numeric_only;    // accept only 0-9 + - .
    uint8_t overwrite;       // 0 insert, 1 overwrite; kept for the next edit
    uint8_t masked;          // show mask_char for every character
    uint8_t upper_case;      // store typed a-z as A-Z
    int16_t initial_cursor;  // -1 after the text; within the text as given; beyond it: 0
    uint8_t done_attr;       // the field after the edit
    uint8_t edit_attr;       // the field while editing
    uint8_t mask_char;       //
    int16_t cursor_start[2]; // cursor start scan line in insert, overwrite mode; -1 keeps it
    int16_t cursor_end[2];   // cursor end scan line in insert, overwrite mode; -1 keeps it
    KeyCode last_key;        // the key that ended the last edit
    KeyCode edit_keys[EditKeyCount]; // 0 is an empty slot
    KeyCode end_keys[EndKeyCount];   // any of them cancels
};

// The record edit_line uses. It designates the system's one record from the start.
extern InputFieldConfig* ActiveInputConfig;
// The values that record starts with: insert mode, attributes 7, mask '*', scan lines kept,
// Enter accepts, Esc cancels, and the usual cursor and deletion keys.
extern const InputFieldConfig InitialInputConfig;
// ActiveInputConfig back to the one record, as InitialInputConfig; at the beginning of every
// run.
void reset_input_field();

// Edits the NUL-terminated text in buffer (room for max_length characters and the NUL) in a
// field of width cells at (row, column). Returns 0 when an accept key ended the edit and -1
// when a cancel key did; either way the buffer keeps the edited text, last_key holds the
// ending key and the field shows the text in done_attr with the cursor hidden. A text already
// longer than max_length is refused at once with -1, nothing drawn and last_key unchanged.
// A negative initial_cursor other than -1 is taken as -1.
int16_t edit_line(char* buffer, int16_t row, int16_t column, int16_t max_length, int16_t width);
