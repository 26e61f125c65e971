/*
 * Runs the screen on which fonts are tagged and an installation is started. open_selection_screen
 * points the shared ActiveList at the font table and draws it; run_selection_keys comes after it,
 * and its handlers move that list's bar or change tags. A tag lives in the font row itself while
 * TaggedCount holds the number of tagged rows, so code that writes a tag must keep the count in
 * step. An installation returns to the same key loop, which Esc ends.
 */
#include "app/font_selection.h"

#include "app/copy_run.h"
#include "app/destination_prompt.h"
#include "app/messages.h"
#include "archive/catalogue_scan.h"
#include "archive/installer_buffers.h"
#include "platform/keyboard_services.h"
#include "screen/framed_windows.h"
#include "screen/list_box.h"
#include "screen/screen_cells.h"
#include "screen/text_helpers.h"

uint16_t TaggedCount = 0;
uint8_t FastSelect = 0;

void reset_font_selection() {
    TaggedCount = 0;
    FastSelect = 0;
}

namespace {

constexpr uint8_t RuleChar = 0xC4;
constexpr int16_t ListColumn = 6;
constexpr int16_t ListWidth = 68;

// Gives a reference into the row's own bytes, so assigning through it changes the stored tag.
uint8_t& tag_of(int16_t row) {
    return reinterpret_cast<uint8_t&>(font_row(uint16_t(row))[RowTagColumn]);
}

bool list_has_rows() {
    return ActiveList->row_count > 0;
}

void install() {
    if (TaggedCount == 0) {
        show_message("There are no files tagged for copying.", AttrBright);
        return;
    }
    // The bar is off while the prompt and the copy run, and comes back even when the prompt
    // returns -1 and nothing is copied.
    list_unhighlight();
    if (prompt_destination() == 0) copy_tagged_fonts();
    list_highlight();
}

void toggle_tag() {
    if (!list_has_rows()) return;
    uint8_t& tag = tag_of(ActiveList->cursor_row);
    // A value other than TagOn counts as untagged. The count changes by one with each flip, so it
    // matches the tags as long as it did before.
    if (tag == TagOn) {
        tag = TagOff;
        --TaggedCount;
    } else {
        tag = TagOn;
        ++TaggedCount;
    }
    list_highlight();
    if (FastSelect) list_down(1);
}

void toggle_fast_select() {
    if (FastSelect) {
        FastSelect = 0;
        show_message("Fast select off.", AttrBright);
    } else {
        FastSelect = 1;
        show_message("Fast select on.", AttrBright);
    }
}

void go_to_first_row() {
    ListBox& list = *ActiveList;
    if (list.cursor_row == 0) return;
    list_unhighlight();
    // With the top of the list already in view only the bar moves; otherwise the rows are blanked
    // and redrawn.
    if (list.top_row == 0) {
        list.cursor_row = 0;
    } else {
        list_blank();
        list.top_row = 0;
        list.cursor_row = 0;
        list_draw();
    }
    list_highlight();
}

void go_to_last_row() {
    ListBox& list = *ActiveList;
    // Without the empty check, a list of 0 rows would get a cursor_row of -1.
    if (!list_has_rows() || list.cursor_row == list.row_count - 1) return;
    // Taking the smaller number keeps the last top row from going negative: 30 rows with 12
    // visible give 18, while 5 rows give 0, so a short list just moves its bar.
    int16_t shown = list.row_count < list.visible_rows ? list.row_count : list.visible_rows;
    list_unhighlight();
    if (list.row_count - shown == list.top_row) {
        list.cursor_row = int16_t(list.row_count - 1);
    } else {
        list_blank();
        list.top_row = int16_t(list.row_count - list.visible_rows);
        list.cursor_row = int16_t(list.row_count - 1);
        list_draw();
    }
    list_highlight();
}

} // namespace

void open_selection_screen() {
    ListBox& list = *ActiveList;
    // The frame spans rows 4 to 21 and the headings and rules take 5 to 8, which leaves exactly
    // rows 9 to 20 for the 12 visible rows.
    list.screen_row = 9;
    list.bar_column = ListColumn;
    list.visible_rows = 12;
    list.bar_width = ListWidth;
    list.text_column = ListColumn + 1;
    list.rows = FontTable;
    list.row_size = FontRowBytes;
    list.row_count = int16_t(FontCount);
    list.top_row = 0;
    list.cursor_row = 0;

    // The frame stays for the rest of the run, so what it covered is not kept.
    free_window(open_window(4, 5, 18, 70, BorderDoubleSides, AttrNormal));
    put_text(5, ListColumn, AttrBright, centre_text("SELECT FONTS", ListWidth));
    put_text(6, ListColumn, AttrNormal, fill_text(RuleChar, ListWidth));
    put_text(7, ListColumn, AttrBright, "    Filename       Font file for:");
    put_text(8, ListColumn, AttrNormal, fill_text(RuleChar, ListWidth));
    list_draw();
    list_highlight();
    show_message(BannerLine, AttrBright);
    show_key_help(KeyHelpSelect);
    TaggedCount = 0;
}

int16_t run_selection_keys() {
    for (;;) {
        // The message line is blanked before the key is acted on, so a handler's message lasts
        // until the next key press.
        KeyCode key = wait_key_clear_message();
        switch (key) {
        case KeyEnter:
        case KeyF10:
            install();
            break;
        case KeyEsc:
            return 0;
        case KeySpace:
            toggle_tag();
            break;
        case KeyAltF:
            toggle_fast_select();
            break;
        case KeyF1:
            show_message(BannerLine, AttrBright);
            break;
        case KeyHome:
            go_to_first_row();
            break;
        case KeyUp:
            list_up(1);
            break;
        case KeyPgUp:
            list_up(ActiveList->visible_rows);
            break;
        case KeyEnd:
            go_to_last_row();
            break;
        case KeyDown:
            list_down(1);
            break;
        case KeyPgDn:
            list_down(ActiveList->visible_rows);
            break;
        default:
            break;
        }
    }
}

void clear_tags() {
    for (uint16_t row = 0; row < FontCount; ++row) tag_of(int16_t(row)) = TagOff;
    TaggedCount = 0;
}
