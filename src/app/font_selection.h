// The font selection screen: a framed list of the archive's font files in which the user
// moves the bar, tags files with Space and starts an installation with Enter or F10.
#pragma once
#include <cstdint>

// Rows tagged at the moment; the copy run shows it as the total of its progress count.
extern uint16_t TaggedCount;
// Alt-F: when on, Space also moves the bar to the next row. Off at start, kept until the
// next Alt-F.
extern uint8_t FastSelect;
// Sets the two back to their start, as at the beginning of every run.
void reset_font_selection();

// Fills the list and draws the screen over the introduction's title and rules.
void open_selection_screen();
// Reads and acts on keys until Esc; returns 0 then.
int16_t run_selection_keys();
// Untags every row and sets TaggedCount to 0.
void clear_tags();
