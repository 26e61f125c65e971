#include "app/copy_run.h"

#include <cstring>

#include "app/font_selection.h"
#include "app/messages.h"
#include "app/startup.h"
#include "archive/catalogue_scan.h"
#include "archive/installer_buffers.h"
#include "archive/member_extraction.h"
#include "platform/file_services.h"
#include "platform/keyboard_services.h"
#include "screen/framed_windows.h"
#include "screen/list_box.h"
#include "screen/screen_cells.h"
#include "screen/text_helpers.h"

uint16_t CopiedCount = 0;
uint8_t SkipFile = 0;

void reset_copy_run() {
    CopiedCount = 0;
    SkipFile = 0;
}

namespace {

constexpr int16_t NameColumnChars = 12;
const char Working[] = "Working...";

const char* name_column(uint16_t index) {
    return font_row(index) + RowNameColumn;
}

// Ends the run the way the user sees it: the box goes, the count stands on the message line,
// and the list's keys are offered again.
void finish_run(SavedWindow progress, bool complete) {
    close_window(progress);
    print_at(MessageRow, 0, AttrBright, "%d font files copied.", CopiedCount);
    show_key_help(KeyHelpSelect);
    if (complete) {
        clear_tags();
        list_blank();
        ActiveList->top_row = 0;
        ActiveList->cursor_row = 0;
        list_draw();
    }
}

// A file took the name while its member was unpacked: the same question as for one that was
// there from the start.
AppearedAnswer ask_about_appeared_file(uint16_t index) {
    if (confirm_overwrite(index) == -1) return AppearedAnswer::Stop;
    return SkipFile ? AppearedAnswer::Keep : AppearedAnswer::Replace;
}

} // namespace

void copy_tagged_fonts() {
    std::strcpy(PathBuffer, DestinationDir);
    size_t directory_length = std::strlen(DestinationDir);
    uint16_t progress = 0;
    CopiedCount = 0;

    SavedWindow window = open_window(7, 15, 9, 50, BorderDouble, AttrNormal);
    if (!window) report_error(ErrorNoWindowMemory);
    show_message(Working, AttrBlinking);
    show_key_help(KeyHelpCopy);

    for (int16_t row = 0; row < ActiveList->row_count; ++row) {
        uint16_t index = uint16_t(row);
        if (static_cast<uint8_t>(font_row(index)[RowTagColumn]) != TagOn) continue;
        ++progress;
        print_at(11, 28, AttrNormal, "Copying font %-2d of %d", progress, TaggedCount);
        if (key_waiting() && read_key() == KeyEsc) {
            finish_run(window, false);
            return;
        }
        SkipFile = 0;
        std::strcpy(PathBuffer + directory_length, copy_text(name_column(index), NameColumnChars));
        trim_text(PathBuffer);
        const bool exists = file_exists(PathBuffer) != 0;
        if (exists && confirm_overwrite(index) == -1) {
            finish_run(window, false);
            return;
        }
        if (SkipFile == 0) {
            // A file that was not there is never replaced without the question, even when
            // one takes the name while the member is unpacked.
            int16_t done = extract_member(index, PathBuffer, exists, ask_about_appeared_file);
            if (done == ExtractFailed) {
                // The extraction's own message stays on the message line.
                close_window(window);
                show_key_help(KeyHelpSelect);
                return;
            }
            if (done == ExtractStopped) {
                finish_run(window, false);
                return;
            }
            if (done == ExtractPlaced) ++CopiedCount;
        }
    }
    finish_run(window, true);
}

int16_t confirm_overwrite(uint16_t index) {
    show_message("", AttrNormal);
    SavedWindow window = open_window(6, 10, 12, 60, BorderDouble, AttrNormal);
    if (!window) report_error(ErrorNoWindowMemory);

    char name[NameColumnChars + 1];
    std::strcpy(name, copy_text(name_column(index), NameColumnChars));
    trim_text(name);

    put_text(8, 34, AttrBright, "! Warning !");
    put_text(10, 15, AttrNormal, "The file about to be copied,             , already");
    put_text(11, 15, AttrNormal, "exists in the location you have specified.  What");
    put_text(12, 15, AttrNormal, "would you like to do:");
    put_text(14, 26, AttrNormal, "O - Overwrite existing file");
    put_text(15, 26, AttrNormal, "D - Do not copy this file");
    put_char(14, 26, AttrBright, 'O');
    put_char(15, 26, AttrBright, 'D');
    put_text(10, 44, AttrBright, centre_text(name, NameColumnChars));

    for (;;) {
        KeyCode key = wait_key_clear_message();
        if (key >= 'a' && key <= 'z') key = KeyCode(key - 'a' + 'A');
        if (key == KeyEsc) {
            close_window(window);
            return -1;
        }
        if (key == 'O' || key == 'D') {
            if (key == 'D') SkipFile = 1;
            close_window(window);
            show_message(Working, AttrBlinking);
            return 0;
        }
    }
}
