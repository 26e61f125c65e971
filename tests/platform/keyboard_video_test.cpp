// The thin keyboard and video operations over the emulated PC's BIOS.
#include <gtest/gtest.h>

#include <vector>

#include "pc/scan_codes.h"
#include "platform/keyboard_services.h"
#include "platform/video_services.h"
#include "support/test_machine.h"

namespace {

// The keyboard settings are program-wide: every test leaves them as the system has them.
class KeyboardServices : public ::testing::Test {
  protected:
    void TearDown() override {
        // The slots outlive the fixture, so a hook left in one would run during the read_key calls
        // of a later test.
        for (IdleHook& hook : IdleHooks) hook = nullptr;
        HotKeyEnabled = 0;
        HotKey = KeyF1;
    }
};

// A BIOS word whose low byte is not zero gives that byte; otherwise the key is 256 plus the high
// byte. So 0x2064 gives 0x64, which is 'd', while F12 gives 256 + 0x86 = 390.
TEST_F(KeyboardServices, KeyCodesAreTheCharacterByteOr256PlusTheScanCode) {
    struct Case {
        uint16_t bios_word;
        KeyCode key;
    };
    const Case cases[] = {
        {pc::key::Backspace, KeyBackspace},
        {pc::key::Enter, KeyEnter},
        {pc::key::Esc, KeyEsc},
        {pc::key::Space, KeySpace},
        {0x2064, 'd'},
        {0x1844, 'D'},
        {0x0B30, '0'},
        {pc::key::CtrlBackspace, KeyCtrlBackspace},
        {0x0082, 130}, /* é from the code page's upper half */
        {pc::key::AltF, KeyAltF},
        {pc::key::F1, KeyF1},
        {pc::key::F10, KeyF10},
        {pc::key::F12, 256 + 0x86},
        {pc::key::Home, KeyHome},
        {pc::key::Up, KeyUp},
        {pc::key::PgUp, KeyPgUp},
        {pc::key::Left, KeyLeft},
        {pc::key::Right, KeyRight},
        {pc::key::End, KeyEnd},
        {pc::key::Down, KeyDown},
        {pc::key::PgDn, KeyPgDn},
        {pc::key::Ins, KeyIns},
        {pc::key::Del, KeyDel},
        {pc::key::CtrlLeft, KeyCtrlLeft},
        {pc::key::CtrlRight, KeyCtrlRight},
        {pc::key::CtrlEnd, KeyCtrlEnd},
        {pc::key::CtrlBreak, KeyCtrlBreak},
        {0x48E0, 0xE0}, // a character byte with a scan code: the byte wins
    };
    pc::HeadlessPresenter& presenter = boot_headless();
    for (const Case& c : cases) presenter.push_key(c.bios_word);
    for (const Case& c : cases) EXPECT_EQ(read_key(), c.key) << std::hex << c.bios_word;
}

TEST_F(KeyboardServices, KeyWaitingLeavesTheKeyForReadKey) {
    boot_headless();
    EXPECT_EQ(key_waiting(), 0);
    // Pushed straight into the machine's keyboard: a key in the presenter's script would not be
    // typed until read_key waits, and key_waiting would answer 0.
    pc::machine().keyboard.push(pc::key::Esc);
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(key_waiting(), 1);
    EXPECT_EQ(read_key(), KeyEsc);
    EXPECT_EQ(key_waiting(), 0);
}

TEST_F(KeyboardServices, KeyWaitingRunsNoHooksAndNeverSeesTypeAhead) {
    // Static, so that the hook lambda can reach it without a capture. It keeps its value if the
    // test is repeated and is therefore set to zero by hand.
    static int hook_calls;
    hook_calls = 0;
    for (IdleHook& hook : IdleHooks) hook = [] { ++hook_calls; };
    pc::HeadlessPresenter& presenter = boot_headless();
    presenter.push_key(pc::key::Esc);
    EXPECT_EQ(key_waiting(), 0) << "a scripted key is typed only while the program waits";
    EXPECT_EQ(hook_calls, 0);
    EXPECT_EQ(read_key(), KeyEsc);
}

// Records which slot ran after how many polls; hook `slot` pushes a key on its call number
// `deliver_at` so that the wait ends. Each hook asks the video mode, as a program doing
// work between polls would, so the machine does not start to idle.
struct HookLog {
    std::vector<int> slots;
    std::vector<uint64_t> polls_seen;
    // 0 delivers nothing, since the log already holds at least one entry when a hook compares its
    // size.
    size_t deliver_at = 0;
};
HookLog hook_log;

// A hook takes no argument, so the slot number is built in as a template parameter and each slot
// gets a function of its own.
template <int Slot> void logging_hook() {
    hook_log.slots.push_back(Slot);
    hook_log.polls_seen.push_back(pc::machine().keyboard.polls);
    get_video_mode();
    // The size already counts the current call. The low byte of 0x1E61 is 0x61, so read_key
    // returns 'a'.
    if (hook_log.slots.size() == hook_log.deliver_at) pc::machine().keyboard.push(0x1E61);
}

TEST_F(KeyboardServices, IdleHooksTakeTurnsInSlotOrderOnePerPoll) {
    boot_headless();
    hook_log = HookLog{};
    // Five hooks make a round, so nine calls are one full round, 0 1 3 4 5, and then 0 1 3 4; the
    // ninth call pushes the key.
    hook_log.deliver_at = 9;
    IdleHooks[0] = logging_hook<0>;
    IdleHooks[1] = logging_hook<1>;
    IdleHooks[3] = logging_hook<3>; // slots 2, 4 and 5 stay empty
    IdleHooks[4] = logging_hook<4>;
    IdleHooks[5] = logging_hook<5>;
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(hook_log.slots, (std::vector<int>{0, 1, 3, 4, 5, 0, 1, 3, 4}));
    for (size_t i = 1; i < hook_log.polls_seen.size(); ++i)
        EXPECT_GT(hook_log.polls_seen[i], hook_log.polls_seen[i - 1])
            << "two hooks ran without a poll between them";
    // Slot 2 is empty, so between hooks 1 and 3 there are two polls.
    EXPECT_EQ(hook_log.polls_seen[2] - hook_log.polls_seen[1], 2u);
}

TEST_F(KeyboardServices, TheHotKeyIsAnOrdinaryKeyUntilItIsEnabled) {
    pc::HeadlessPresenter& presenter = boot_headless();
    // The first read takes the first F1, the second passes over the other F1 to F10, and the third
    // passes over Esc to the last F10, which empties the script.
    presenter.push_keys({pc::key::F1, pc::key::F1, pc::key::F10, pc::key::Esc, pc::key::F10});
    EXPECT_EQ(read_key(), KeyF1) << "disabled: F1 is returned like any key";

    HotKeyEnabled = 1;
    EXPECT_EQ(read_key(), KeyF10) << "enabled: F1 goes to the handler and the wait goes on";

    HotKey = KeyEsc;
    EXPECT_EQ(read_key(), KeyF10);
    EXPECT_TRUE(presenter.script.empty());
}

TEST_F(KeyboardServices, AfterTheHotKeyTheHooksGoOnFromTheNextSlot) {
    pc::HeadlessPresenter& presenter = boot_headless();
    hook_log = HookLog{};
    hook_log.deliver_at = 3;
    for (int slot = 0; slot < IdleHookCount; ++slot) IdleHooks[slot] = nullptr;
    IdleHooks[0] = logging_hook<0>;
    IdleHooks[1] = logging_hook<1>;
    IdleHooks[3] = logging_hook<3>;
    HotKeyEnabled = 1;
    pc::machine().keyboard.push(pc::key::F1); // found by the poll of slot 0
    (void)presenter;
    EXPECT_EQ(read_key(), 'a');
    // The poll that found F1 used up slot 0's turn, so the first hook to run is 1. Slot 2 is
    // empty, 3 comes next, and the round starts again at 0.
    EXPECT_EQ(hook_log.slots, (std::vector<int>{1, 3, 0}));
}

// Two boots with different modes: an answer that was fixed, or kept from the first boot, would
// fail one of them.
TEST(VideoServices, TheVideoModeIsTheMachines) {
    boot_headless({.video_mode = 7});
    EXPECT_EQ(get_video_mode(), 7);
    boot_headless({.video_mode = 3});
    EXPECT_EQ(get_video_mode(), 3);
}

// Rows 2 to 13 (twelve lines) of columns 5 to 14 hold their row's letter; the screen
// around them holds '.'.
void fill_twelve_lines() {
    pc::Machine& m = pc::machine();
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            bool inside = row >= 2 && row <= 13 && column >= 5 && column <= 14;
            // A text cell is two bytes, the character and then its attribute, with 80 cells to a
            // row: row 2, column 5 lies at (2 * 80 + 5) * 2 = 330.
            uint8_t* cell = m.at(0xB800, uint16_t((row * 80 + column) * 2));
            cell[0] = inside ? uint8_t('a' + row - 2) : '.';
            cell[1] = 0x07;
        }
}

std::string rectangle_column(int column) {
    std::string letters;
    for (int row = 2; row <= 13; ++row)
        letters.push_back(char(pc::char_at(pc::machine(), row, column)));
    return letters;
}

// A positive count moves the lines up and frees rows at the bottom, a negative one moves them
// down, and 0 blanks the whole rectangle. With 3, row 2 takes the 'd' of row 5 and rows 11 to 13
// turn blank.
TEST(VideoServices, ScrollRegionMovesTheLinesAndBlanksTheFreedOnesInTheAttribute) {
    struct Case {
        int16_t lines;
        const char* after; // rows 2 to 13, one letter each, ' ' for a blank
        std::vector<int> blank_rows;
    };
    const Case cases[] = {
        {1, "bcdefghijkl ", {13}},
        {-1, " abcdefghijk", {2}},
        {3, "defghijkl   ", {11, 12, 13}},
        {-2, "  abcdefghij", {2, 3}},
        {0, "            ", {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        boot_headless();
        fill_twelve_lines();
        scroll_region(2, 5, 12, 10, c.lines, 0x1E);
        for (int column : {5, 9, 14}) EXPECT_EQ(rectangle_column(column), c.after);
        for (int row : c.blank_rows) EXPECT_EQ(pc::attr_at(pc::machine(), row, 9), 0x1E) << row;
        // Row 7 is freed by none of the nonzero counts, so its attribute must have come along with
        // a moved line. A count of 0 blanks row 7 as well.
        if (c.lines != 0) {
            EXPECT_EQ(pc::attr_at(pc::machine(), 7, 9), 0x07) << "moved lines keep theirs";
        }
        // Columns 4 and 15 and rows 1 and 14 border the rectangle, so a scroll that reached one
        // cell too far would replace a '.' there.
        for (int row = 0; row < 25; ++row) {
            EXPECT_EQ(pc::char_at(pc::machine(), row, 4), '.');
            EXPECT_EQ(pc::char_at(pc::machine(), row, 15), '.');
        }
        EXPECT_EQ(pc::row_text(pc::machine(), 1), std::string(80, '.'));
        EXPECT_EQ(pc::row_text(pc::machine(), 14), std::string(80, '.'));
    }
}

TEST(VideoServices, SetCursorShapeHidesAndShowsTheSameScanLines) {
    boot_headless();
    pc::Machine& m = pc::machine();
    set_cursor_shape(1, 6, 7);
    EXPECT_TRUE(m.video.cursor_visible(m));
    EXPECT_EQ(m.video.cursor_start(m), 6);
    EXPECT_EQ(m.video.cursor_end(m), 7);

    set_cursor_shape(0, -1, -1);
    EXPECT_FALSE(m.video.cursor_visible(m));
    EXPECT_EQ(m.video.cursor_start(m) & 0x1F, 6);
    EXPECT_EQ(m.video.cursor_end(m), 7);
    set_cursor_shape(0, -1, -1);
    EXPECT_FALSE(m.video.cursor_visible(m)) << "hiding twice keeps it hidden";

    set_cursor_shape(1, -1, -1);
    EXPECT_TRUE(m.video.cursor_visible(m));
    EXPECT_EQ(m.video.cursor_start(m), 6);
    EXPECT_EQ(m.video.cursor_end(m), 7);

    // New lines, one kept; a start line with bit 5 set is shown all the same when asked.
    set_cursor_shape(1, 0x20 | 2, -1);
    EXPECT_TRUE(m.video.cursor_visible(m));
    EXPECT_EQ(m.video.cursor_start(m), 2);
    EXPECT_EQ(m.video.cursor_end(m), 7);
    set_cursor_shape(0, 0, 13);
    EXPECT_EQ(m.video.cursor_start(m), 0x20);
    EXPECT_EQ(m.video.cursor_end(m), 13);
}

} // namespace
