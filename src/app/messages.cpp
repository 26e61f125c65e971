#include "app/messages.h"

#include <cstring>

#include "archive/installer_buffers.h"
#include "platform/console.h"
#include "platform/process.h"
#include "screen/framed_windows.h"
#include "screen/screen_cells.h"
#include "screen/text_helpers.h"

const char BannerLine[] = "Kiv Font Description Installation Utility v1.01  "
                          "Copyright the kivfont authors";
static_assert(sizeof(BannerLine) - 1 == 78, "the banner line is 78 characters");

const char KeyHelpIntro[] = "Esc-Exit to DOS"
                            "                                                    "
                            "F10-Continue";
static_assert(sizeof(KeyHelpIntro) - 1 == 79, "the introduction's key help is 79 characters");

const char KeyHelpSelect[] = "Esc-Exit to DOS   \x18/\x19/PgUp/PgDn-Navigate   "
                             "Space bar-select file   F10-Continue";
static_assert(sizeof(KeyHelpSelect) - 1 == 79, "the selection screen's key help is 79 characters");

const char KeyHelpCopy[] = "Esc-Stop copying";

namespace {

void blank_row(int16_t row) {
    put_text(row, 0, AttrNormal, fill_text(' ', StatusLineWidth));
}

// The fatal errors: they can only happen before the screen is taken over.
const char* const FatalTexts[] = {
    "Not enough memory to continue",
    "Cannot find packed font file",
    "Packed font file is corrupted",
    "Packed font file is packed incorrectly",
};

// "Error creating %s." and "Error writing to %s." with the output path, written over the
// message line without blanking it first. A deep destination makes the text longer than the
// row; what runs past the row's end is not shown.
void show_path_error(const char* format) {
    print_at(MessageRow, 0, AttrBright, format, PathBuffer ? PathBuffer : "");
}

void show_invalid_path() {
    SavedWindow window = open_window(16, 18, 3, 47, BorderDouble, AttrBright);
    put_text(17, 21, AttrBright, "This is not a vaild path.  Press any key.");
    wait_key_clear_message();
    close_window(window);
}

} // namespace

void show_message(const char* text, int16_t attribute) {
    blank_row(MessageRow);
    put_text(MessageRow, 0, attribute, copy_text(text, StatusLineWidth));
}

void show_key_help(const char* text) {
    blank_row(KeyHelpRow);
    put_text(KeyHelpRow, 0, AttrNormal, copy_text(text, StatusLineWidth));
}

KeyCode wait_key_clear_message() {
    KeyCode key = read_key();
    blank_row(MessageRow);
    return key;
}

void report_fatal_error_with_hint(int16_t number, const char* hint) {
    if (number >= 1 && number <= 4) console_line(FatalTexts[number - 1]);
    console_error_line(hint);
    exit_process(1);
}

void report_error(int16_t number) {
    switch (number) {
    case 1:
    case 2:
    case 3:
    case 4:
        console_line(FatalTexts[number - 1]);
        exit_process(1);
    case 5:
        show_message("No enough memory to continue.", AttrBright);
        return;
    case 6:
        show_invalid_path();
        return;
    case 7:
        show_path_error("Error creating %s.");
        return;
    case 8:
        show_message("Packed font file is corrupted.", AttrBright);
        return;
    case 9:
        show_path_error("Error writing to %s.");
        return;
    default:
        // An unknown number is a fault of the program itself: end quietly, as failed.
        exit_process(1);
    }
}
