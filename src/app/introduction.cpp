/*
 * Draws the opening screen and turns one key press into the choice between going on and ending the
 * run. The way of writing to the screen is settled before the first drawing call, from BiosOutput,
 * which the command line must have set by then. The text comes from a table of rows, and the
 * result tells kivfont_main whether to open the selection screen.
 */
#include "app/introduction.h"

#include <cstring>

#include "app/messages.h"
#include "app/startup.h"
#include "platform/keyboard_services.h"
#include "platform/memory.h"
#include "platform/video_services.h"
#include "screen/screen_cells.h"
#include "screen/text_helpers.h"

namespace {

constexpr uint8_t RuleChar = 0xC4;
constexpr int16_t DescriptionColumn = 7;
constexpr int16_t MonochromeMode = 7;

struct DescriptionLine {
    int16_t row;
    const char* text;
};

// Each entry carries its own screen row, so the gap at row 15 sets the note apart without an empty
// entry.
const DescriptionLine Description[] = {
    {5, "This program installs the Kiv or Kiv Folio font description files"},
    {6, "from this diskette to your Kiv working directory.  On the next"},
    {7, "screen, use the space bar to select the file(s) you want to copy."},
    {8, "Then press F10 and enter the full path (including the drive and"},
    {9, "directory) to your Kiv or Kiv Folio program files.  To use the"},
    {10, "font description files, attach them to your document on the"},
    {11, "Document Setup screen (Ctrl-F8), then highlight the text you want"},
    {12, "to print in a given font through the Font menu (Alt-F9)."},
    {13, "For more infomation, please reference your instruction manual"},
    {14, "under \"Fonts and Printers\"."},
    {16, "Note:  The font file name entered on the Printer Setup screen"},
    {17, "       (Setup menu, Printer, Font Files) must match the font file"},
    {18, "       name used in your document."},
};

// "Press", the picture of the Enter key (a left-pointing triangle, a line and a corner), and
// "to continue".
const char PressEnterLine[] = "Press \x11\xC4\xD9 to continue";
static_assert(sizeof(PressEnterLine) - 1 == 21, "the continue line is 21 characters");

// Video mode 7 has its text memory at segment 0xB000, the colour text modes at 0xB800. When
// BiosOutput is set, VideoMemory is left as it was.
void choose_output_path() {
    if (BiosOutput == 0) {
        uint16_t segment = get_video_mode() == MonochromeMode ? 0xB000 : 0xB800;
        VideoMemory = far_pointer(segment, 0);
    }
}

} // namespace

int16_t show_introduction() {
    choose_output_path();
    set_cursor_shape(0, -1, -1);
    clear_region(0, 0, ScreenRows, 80, AttrNormal);

    put_text(1, 0, AttrNormal, centre_text("Kiv Font Description Installation Utility", 80));
    // The rule under the title is built apart: centre_text's result and its source would
    // otherwise share the scratch line.
    char rule[44];
    // The rule's 43 characters are two more than the 41 of the title, so once centred it reaches
    // one column past each end.
    std::memset(rule, RuleChar, 43);
    rule[43] = '\0';
    put_text(2, 0, AttrNormal, centre_text(rule, 80));
    put_text(22, 0, AttrNormal, fill_text(RuleChar, 80));
    show_key_help(KeyHelpIntro);
    for (const DescriptionLine& line : Description)
        put_text(line.row, DescriptionColumn, AttrNormal, line.text);
    put_text(20, 0, AttrNormal, centre_text(PressEnterLine, 80));

    return read_key() == KeyEsc ? -1 : 0;
}
