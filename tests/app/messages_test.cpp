// The message and key-help lines, the banner and the error routine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/messages.h"
#include "archive/installer_buffers.h"
#include "installer_harness.h"
#include "pc/scan_codes.h"
#include "platform/memory.h"
#include "screen/screen_cells.h"
#include "support/archive_fixtures.h"

namespace {

// Calls the message routines directly, without running the installer, and reads the results back
// from the headless machine. The fixture supplies what start-up would otherwise have set: a booted
// machine, VideoMemory on the colour segment and a PathBuffer that the path errors quote. Fatal
// errors are judged by exit status and console text, the others by the cells of row 23, the
// message line, with row 24 below it holding the key help. Tests often fill rows with a letter
// first, so that a cell left alone can be told from one that was blanked.
class MessagesTest : public ::testing::Test {
  protected:
    void SetUp() override { boot(pc::HeapMaxBytes); }
    // Kept apart from SetUp so that a test can boot again, with another heap size or just for
    // clean counters. Each call replaces the presenter pointer, so a hook or key set on the
    // presenter before a second boot does not carry over to the new one.
    void boot(uint32_t heap_bytes) {
        presenter = &boot_headless({heap_bytes, 3});
        VideoMemory = far_pointer(0xB800, 0);
        // An empty path is the starting point; tests that need a path error copy their own text in
        // afterwards.
        std::memset(path, 0, sizeof path);
        PathBuffer = path;
    }
    // Fills a row with a character in an attribute, to see what a call overwrites.
    void fill_row(int row, char c, int16_t attribute) {
        for (int column = 0; column < 80; ++column) put_char(row, column, attribute, c);
    }
    pc::HeadlessPresenter* presenter = nullptr;
    char path[PathBufferBytes];
};

// Checks the whole width of the row: the text from column 0 in the given attribute, then blanks of
// attribute 07h up to column 79. For "Fast select on." that is columns 0 to 14 in the attribute
// and 15 to 79 blank, so leftovers of an older message fail the check.
void expect_row(const Screen& screen, int row, const std::string& text, uint8_t attribute) {
    // A failed ASSERT here leaves this helper, which keeps the loops below from reading past
    // column 79.
    ASSERT_LE(text.size(), 80u);
    EXPECT_EQ(screen.text(row, 0, int(text.size())), text) << "row " << row;
    for (int column = 0; column < int(text.size()); ++column)
        EXPECT_EQ(screen.attr(row, column), attribute) << "row " << row << " column " << column;
    for (int column = int(text.size()); column < 80; ++column) {
        EXPECT_EQ(screen.ch(row, column), ' ') << "row " << row << " column " << column;
        EXPECT_EQ(screen.attr(row, column), 0x07) << "row " << row << " column " << column;
    }
}

TEST_F(MessagesTest, FatalErrorsWriteTheirConsoleLineAndEndWithStatusOne) {
    struct Case {
        int16_t number;
        const char* console;
    };
    const Case cases[] = {
        {1, "Not enough memory to continue\n"},
        {2, "Cannot find packed font file\n"},
        {3, "Packed font file is corrupted\n"},
        {4, "Packed font file is packed incorrectly\n"},
        // Numbers outside the table end the run silently.
        {0, ""},
        {10, ""},
        {-1, ""},
        {255, ""},
    };
    for (const Case& c : cases) {
        // A new machine for each number keeps the console text and the count of presents of one
        // case out of the next.
        boot(pc::HeapMaxBytes);
        // The routine does not come back for these numbers; exit_status_of turns the end of the
        // program into a value the test can compare.
        EXPECT_EQ(exit_status_of([&] { report_error(c.number); }), 1) << c.number;
        EXPECT_EQ(presenter->console_output, c.console) << c.number;
        EXPECT_EQ(presenter->presents, 0) << "error " << c.number << " touched the screen";
    }
}

TEST_F(MessagesTest, ScreenErrorsReturnAndShowTheirTextOnTheMessageLine) {
    std::strcpy(path, "C:\\KIV\\FONT1.FNT");
    struct Case {
        int16_t number;
        const char* text;
    };
    const Case cases[] = {
        {5, "No enough memory to continue."},
        {7, "Error creating C:\\KIV\\FONT1.FNT."},
        {8, "Packed font file is corrupted."},
        {9, "Error writing to C:\\KIV\\FONT1.FNT."},
    };
    for (const Case& c : cases) {
        // Errors 7 and 9 leave the cells beyond their text as they were, so the row is blanked
        // before each case for expect_row to find blanks there.
        show_message("", 7);
        report_error(c.number);
        expect_row(Screen::current(), 23, c.text, 0x0F);
    }
    EXPECT_EQ(presenter->console_output, "");
}

TEST_F(MessagesTest, PathErrorsAreWrittenOverTheMessageLineWithoutBlankingItFirst) {
    show_message("Working...", 0x8F);
    std::strcpy(path, "A");
    report_error(7);
    Screen screen = Screen::current();
    // The 17 characters cover the 10 of "Working..." completely, so this check shows the
    // overwriting but not whether the rest of the row was blanked. The filled row below settles
    // that.
    EXPECT_EQ(screen.text(23, 0, 17), "Error creating A.");
    fill_row(23, 'x', 0x70);
    report_error(9);
    screen = Screen::current();
    // "Error writing to A." takes 19 cells, columns 0 to 18. Column 19 must therefore still be the
    // x in attribute 70h.
    EXPECT_EQ(screen.text(23, 0, 20), "Error writing to A.x");
    EXPECT_EQ(screen.attr(23, 18), 0x0F);
    EXPECT_EQ(screen.attr(23, 19), 0x70);
}

TEST_F(MessagesTest, AMessageLongerThanTheLineIsCutAtEightyColumns) {
    // Row 24 lies directly after row 23 in video memory, so text running past column 79 would land
    // on these letters.
    fill_row(24, 'k', 0x07);
    std::string long_text(100, 'm');
    show_message(long_text.c_str(), 0x0F);
    Screen screen = Screen::current();
    expect_row(screen, 23, std::string(80, 'm'), 0x0F);
    EXPECT_EQ(screen.text(24), std::string(80, 'k')) << "the key-help line was overwritten";

    // A deep destination gives a path error longer than the row.
    std::string deep = "C:\\" + std::string(70, 'D') + "\\FONTNAME.FNT";
    // The path has 86 characters (3 + 70 + 13) and the whole message 104. The row has room for the
    // 17 of "Error writing to " and 63 of the path, so it ends among the Ds and neither the file
    // name nor the full stop shows.
    std::strcpy(path, deep.c_str());
    report_error(9);
    screen = Screen::current();
    EXPECT_EQ(screen.text(23), ("Error writing to " + deep).substr(0, 80));
    EXPECT_EQ(screen.text(24), std::string(80, 'k')) << "the key-help line was overwritten";
}

TEST_F(MessagesTest, KeyHelpTextsAndTheBannerHaveTheirLayout) {
    EXPECT_EQ(std::strlen(BannerLine), 78u);
    EXPECT_EQ(std::string(BannerLine).substr(0, 49),
              "Kiv Font Description Installation Utility v1.01  ");
    EXPECT_EQ(std::string(KeyHelpIntro), "Esc-Exit to DOS" + std::string(52, ' ') + "F10-Continue");
    EXPECT_EQ(std::string(KeyHelpSelect), "Esc-Exit to DOS   \x18/\x19/PgUp/PgDn-Navigate   "
                                          "Space bar-select file   F10-Continue");
    EXPECT_EQ(std::string(KeyHelpCopy), "Esc-Stop copying");

    // The filler in 70h shows up wherever the key help fails to write. KeyHelpSelect has 79
    // characters, so column 79 must have been blanked.
    fill_row(24, 'z', 0x70);
    show_key_help(KeyHelpSelect);
    Screen screen = Screen::current();
    expect_row(screen, 24, KeyHelpSelect, 0x07);
    // Code page 437 draws 18h and 19h as the up and down arrows. They follow the 18 characters of
    // "Esc-Exit to DOS   ", with the slash between them in column 19.
    EXPECT_EQ(screen.ch(24, 18), 0x18);
    EXPECT_EQ(screen.ch(24, 20), 0x19);
    // This text is far shorter than the one on the row, 16 characters against 79, so it also shows
    // that the old tail is cleared.
    show_key_help(KeyHelpCopy);
    expect_row(Screen::current(), 24, KeyHelpCopy, 0x07);
}

TEST_F(MessagesTest, TheNextKeyClearsTheMessageLine) {
    show_message("Fast select on.", 0x0F);
    Screen while_waiting{};
    // The hook runs while the routine waits and before the key is taken, so the copy shows the
    // message still standing. The check after the call shows it gone.
    presenter->before_key = [&](const pc::Machine&) { while_waiting = Screen::current(); };
    presenter->push_key(pc::key::F2);
    // F2 has no character, so its code is 256 plus its scan code 3Ch, which makes 316.
    EXPECT_EQ(wait_key_clear_message(), KeyCode(256 + 0x3C));
    expect_row(while_waiting, 23, "Fast select on.", 0x0F);
    expect_row(Screen::current(), 23, "", 0x07);
}

TEST_F(MessagesTest, InvalidPathWindowWaitsForAKeyAndRestoresTheScreen) {
    // Each row gets its own letter, a to y, so that a row restored in the wrong place would show
    // as well as one not restored.
    for (int row = 0; row < 25; ++row) fill_row(row, char('a' + row), 0x07);
    // Row 23 is blanked before the reference is taken; waiting for a key may clear the message
    // line, and the two screens must still compare equal.
    show_message("", 7);
    Screen before = Screen::current();
    Screen shown{};
    presenter->before_key = [&](const pc::Machine&) { shown = Screen::current(); };
    presenter->push_key(pc::bios_word_for_char('q'));
    report_error(6);

    // A double frame over rows 16 to 18 and columns 18 to 64, all in 0Fh.
    const std::string top = "\xC9" + std::string(45, '\xCD') + "\xBB";
    // The text of 41 characters with two blanks on each side fills the 45 columns between the
    // frame's sides, which puts its first letter in column 21.
    const std::string middle = "\xBA  This is not a vaild path.  Press any key.  \xBA";
    const std::string bottom = "\xC8" + std::string(45, '\xCD') + "\xBC";
    EXPECT_EQ(shown.text(16, 18, 47), top);
    EXPECT_EQ(shown.text(17, 18, 47), middle);
    EXPECT_EQ(shown.text(18, 18, 47), bottom);
    for (int row = 16; row <= 18; ++row)
        for (int column = 18; column <= 64; ++column)
            EXPECT_EQ(shown.attr(row, column), 0x0F) << row << "," << column;
    EXPECT_EQ(shown.text(17, 0, 18), std::string(18, 'a' + 17)) << "left of the window";
    EXPECT_EQ(shown.text(17, 65), std::string(15, 'a' + 17)) << "right of the window";

    Screen after = Screen::current();
    EXPECT_TRUE(before.cells == after.cells) << "the screen was not restored:\n" << after.frame();
    // An empty script proves that the routine took the key and did not merely draw and return.
    EXPECT_TRUE(presenter->script.empty());
}

TEST_F(MessagesTest, InvalidPathTextStaysWhenItsWindowCannotBeOpened) {
    // With no heap at all the window's block cannot be allocated, so the text has to be written
    // without a window.
    boot(0);
    for (int row = 0; row < 25; ++row) fill_row(row, '.', 0x07);
    presenter->push_key(pc::key::Enter);
    // The routine still waits for its key here. With no window there is no saved screen to put
    // back, so the text is read after the call, at row 17 and column 21 as inside the frame.
    report_error(6);
    Screen screen = Screen::current();
    EXPECT_EQ(screen.text(17, 21, 41), "This is not a vaild path.  Press any key.");
    EXPECT_EQ(screen.text(16, 18, 47), std::string(47, '.')) << "no frame is drawn";
    EXPECT_EQ(screen.attr(17, 21), 0x0F);
}

} // namespace
