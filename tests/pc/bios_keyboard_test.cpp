// INT 16h on the emulated PC: reading and testing for keys, and the idle rule.
#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"
#include "pc/scan_codes.h"
#include "support/test_machine.h"

namespace {

// Drives INT 16h on the emulated PC and checks how keys are read, how they are polled for and how
// long a poll may wait. int16 puts the function in AH and returns the registers: 01h looks for a
// key and 00h takes one. Tests run either on the headless presenter, whose scripted keys can run
// out, or on RecordingPresenter, which logs the waits it is allowed. Interrupts go to the one
// installed machine, so each test boots its own first.
pc::Registers int16(uint8_t function) {
    pc::Registers r;
    r.ax = uint16_t(function << 8);
    r.flags = pc::InterruptFlag;
    pc::machine().interrupt(0x16, r);
    return r;
}

// After function 01h a set flag means that no key is waiting.
bool zero_flag(const pc::Registers& r) {
    return (r.flags & pc::ZeroFlag) != 0;
}

// A presenter that records how long each collect_keys call was allowed to wait, and can
// deliver a key on a given call.
class RecordingPresenter : public pc::Presenter {
  public:
    void present(const pc::Machine&) override { ++presents; }
    bool collect_keys(pc::Machine& machine, int wait_ms) override {
        waits.push_back(wait_ms);
        // The wait has just been added, so the size is this call's number counted from 1, and the
        // default of -1 never matches.
        if (int(waits.size()) == deliver_on_call) machine.keyboard.push(pc::key::F10);
        return true;
    }
    void console(std::string_view) override {}
    std::vector<int> waits;
    int deliver_on_call = -1;
    int presents = 0;
};

RecordingPresenter& boot_recording() {
    auto presenter = std::make_unique<RecordingPresenter>();
    // The reference is taken before the pointer is moved away. The machine then owns the
    // presenter, so the reference holds only until another machine is installed.
    RecordingPresenter& result = *presenter;
    pc::MachineOptions options;
    options.presenter = std::move(presenter);
    pc::install_machine(std::make_unique<pc::Machine>(std::move(options)));
    return result;
}

TEST(BiosKeyboard, TestsWithTheZeroFlagAndLeavesTheKeyThenReadsAndRemovesIt) {
    boot_headless();
    pc::Machine& m = pc::machine();
    EXPECT_TRUE(zero_flag(int16(0x01)));
    m.keyboard.push(pc::key::F1);
    m.keyboard.push(0x1E61);
    // Looking twice shows that function 01h leaves the key in place.
    for (int i = 0; i < 2; ++i) {
        pc::Registers r = int16(0x01);
        EXPECT_FALSE(zero_flag(r));
        EXPECT_EQ(r.ax, pc::key::F1);
    }
    EXPECT_EQ(int16(0x00).ax, pc::key::F1);
    EXPECT_EQ(int16(0x00).ax, 0x1E61);
    EXPECT_TRUE(zero_flag(int16(0x01)));
    EXPECT_TRUE(m.keyboard.empty());
}

TEST(BiosKeyboard, CtrlBreakComesAsAWordOfTwoZeroBytes) {
    boot_headless();
    pc::machine().keyboard.push(pc::key::CtrlBreak);
    // This key's word is 0000h, so AX alone cannot tell it from no key; the zero flag has to.
    pc::Registers r = int16(0x01);
    EXPECT_FALSE(zero_flag(r));
    EXPECT_EQ(int16(0x00).ax, 0x0000);
}

TEST(BiosKeyboard, ASinglePollNeverWaitsAndOnlyPollingInARowIdles) {
    RecordingPresenter& presenter = boot_recording();
    const int idle_after = pc::BiosKeyboard::PollsBeforeIdle;
    for (int i = 0; i < idle_after; ++i) EXPECT_TRUE(zero_flag(int16(0x01)));
    for (int wait : presenter.waits) EXPECT_EQ(wait, 0) << "the first polls are instant";
    presenter.waits.clear();
    // This is the first poll beyond PollsBeforeIdle in an unbroken row, and so the first that may
    // wait.
    int16(0x01);
    ASSERT_FALSE(presenter.waits.empty());
    EXPECT_EQ(presenter.waits.back(), pc::BiosKeyboard::IdleWaitMs)
        << "polling again and again at a prompt waits on the terminal";

    // Work in between (any other interrupt) means the program is busy, not idling.
    pc::Registers video;
    // Function 0Fh only asks for the video mode, which shows that a harmless interrupt is enough
    // to break the row of polls.
    video.ax = 0x0F00;
    pc::machine().interrupt(0x10, video);
    presenter.waits.clear();
    int16(0x01);
    EXPECT_EQ(presenter.waits, std::vector<int>{0});

    // So is a key that arrived.
    for (int i = 0; i < idle_after + 2; ++i) int16(0x01);
    // The polls above have brought the machine back to idling, so the zero wait checked below must
    // come from the key and not from a short count.
    pc::machine().keyboard.push(pc::key::Esc);
    EXPECT_FALSE(zero_flag(int16(0x01)));
    int16(0x00);
    presenter.waits.clear();
    int16(0x01);
    EXPECT_EQ(presenter.waits, std::vector<int>{0});
    EXPECT_GT(presenter.presents, 0) << "every poll brings the screen up to date";
}

TEST(BiosKeyboard, ReadingWaitsOnThePresenterUntilAKeyComes) {
    RecordingPresenter& presenter = boot_recording();
    // The read first looks without waiting and is waiting by its fourth call, which delivers the
    // key.
    presenter.deliver_on_call = 4;
    EXPECT_EQ(int16(0x00).ax, pc::key::F10);
    ASSERT_EQ(presenter.waits.size(), 4u);
    EXPECT_EQ(presenter.waits[0], 0);
    EXPECT_EQ(presenter.waits[3], pc::BiosKeyboard::IdleWaitMs);
}

TEST(BiosKeyboard, AScriptThatRunsOutFailsInsteadOfWaitingForEver) {
    boot_headless();
    EXPECT_THROW(int16(0x00), pc::NoMoreKeys);

    boot_headless();
    EXPECT_TRUE(zero_flag(int16(0x01))) << "a single look at the keyboard is no wait";
    // A long row of polls counts as waiting, so with no script left it throws well before the loop
    // ends.
    EXPECT_THROW(for (int i = 0; i < 100; ++i) int16(0x01), pc::NoMoreKeys);
}

TEST(BiosKeyboard, ScriptedKeysComeOneAtATimeAndOnlyToAProgramThatWaits) {
    pc::HeadlessPresenter& presenter = boot_headless();
    presenter.push_keys({pc::key::Up, pc::key::Down});
    // The presenter holds scripted keys back until the program waits, so this poll finds nothing
    // although two were pushed.
    EXPECT_TRUE(zero_flag(int16(0x01))) << "type-ahead never reaches a single poll";
    EXPECT_EQ(int16(0x00).ax, pc::key::Up);
    // Down is still with the presenter, since one wait hands over one key.
    EXPECT_EQ(pc::machine().keyboard.size(), 0u);
    EXPECT_EQ(int16(0x00).ax, pc::key::Down);
    EXPECT_THROW(int16(0x00), pc::NoMoreKeys);
}

} // namespace
