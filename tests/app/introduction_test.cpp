// The introduction screen: the first screen drawn, the choice of the output path, and the
// one key it waits for.
#include <gtest/gtest.h>

#include "app/messages.h"
#include "installer_harness.h"
#include "pc/scan_codes.h"
#include "platform/memory.h"
#include "screen/screen_cells.h"

namespace {

using IntroductionTest = InstallerTest;

// Runs the whole installer on a headless PC and judges the introduction by what is on the screen
// and how the run ends. Each test writes an archive of three sample fonts into its fresh working
// directory and hands run_installer the key steps. The harness keeps the screen as it stood at
// each wait, so screens[0] is the introduction and screens[1], where a second step is given, is
// what the first key led to.
TEST_F(IntroductionTest, ShowsTheTitleTheDescriptionAndTheKeyHelp) {
    write_archive(sample_fonts(3));
    InstallerRun run = run_installer({}, {key(pc::key::Esc)});
    ASSERT_EQ(run.screens.size(), 1u);
    const Screen& s = run.screens[0];
    expect_frame(s, "introduction");
    // The frame holds the whole screen; the cursor is not part of it.
    EXPECT_TRUE(s.cursor_hidden);
}

TEST_F(IntroductionTest, EscEndsTheRunWithABlankScreenAndTheCursorBack) {
    write_archive(sample_fonts(3));
    // run_installer boots a machine of its own, so the shape to compare with is read from one
    // booted here beforehand.
    boot_headless();
    uint16_t shape_at_start = cursor_shape_now();
    InstallerRun run = run_installer({}, {key(pc::key::Esc)});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, std::string(BannerLine) + "\nReading font file information...\n");
    expect_blank_final_screen(run);
    EXPECT_EQ(run.cursor_shape, shape_at_start) << "the cursor keeps its scan lines";
    EXPECT_EQ(run.open_files, 0) << "the archive is closed at the end";
}

TEST_F(IntroductionTest, EveryOtherKeyLeadsOnToTheSelectionScreen) {
    write_archive(sample_fonts(3));
    // The Esc step after the tried key serves twice: waiting for it captures the selection screen
    // as screens[1], and it then ends the run with status 0.
    for (uint16_t word : {pc::key::F10, pc::key::Enter, pc::key::Space, pc::key::F1,
                          pc::bios_word_for_char('x'), pc::bios_word_for_alt('f')}) {
        InstallerRun run = run_installer({}, {key(word), key(pc::key::Esc)});
        ASSERT_EQ(run.screens.size(), 2u);
        EXPECT_EQ(run.screens[1].text(5, 34, 12), "SELECT FONTS") << std::hex << word;
        // The introduction's title and rules stay around the selection frame.
        EXPECT_EQ(run.screens[1].text(1), run.screens[0].text(1));
        EXPECT_EQ(run.screens[1].text(2), run.screens[0].text(2));
        EXPECT_EQ(run.screens[1].text(22), run.screens[0].text(22));
        EXPECT_EQ(run.status, 0);
    }
}

TEST_F(IntroductionTest, TheOutputPathFollowsTheVideoModeAndTheBiosWord) {
    write_archive(sample_fonts(3));
    struct Case {
        uint8_t mode;
        std::vector<std::string> words;
        uint16_t segment; // 0: through the BIOS
    };
    const Case cases[] = {
        {3, {}, 0xB800}, {7, {}, 0xB000},         {3, {"-b"}, 0},       {7, {"-b"}, 0},
        {3, {"-B"}, 0},  {3, {"fonts", "-b"}, 0}, {3, {"-b", "-b"}, 0},
    };
    Screen reference{};
    bool have_reference = false;
    for (const Case& c : cases) {
        // This has to be watched from the callback, which runs at each keyboard poll while the
        // introduction is up.
        bool ports_read_during_introduction = false;
        InstallerRun run =
            run_installer(c.words, {key(pc::key::Esc)}, {pc::HeapMaxBytes, c.mode}, [&] {
                if (pc::machine().ports.status_reads > 0) ports_read_during_introduction = true;
            });
        SCOPED_TRACE(testing::Message()
                     << "mode " << int(c.mode) << ", " << c.words.size() << " words");
        // VideoMemory still holds the choice after the run: null stands for output through the
        // BIOS, otherwise it points at the segment of the mode, B800h for mode 3 and B000h for
        // mode 7.
        if (c.segment == 0)
            EXPECT_EQ(VideoMemory, nullptr);
        else
            EXPECT_EQ(VideoMemory, far_pointer(c.segment, 0));
        // Only the direct path on the colour segment waits for the display's retrace.
        EXPECT_EQ(ports_read_during_introduction, c.segment == 0xB800);
        ASSERT_EQ(run.screens.size(), 1u);
        // The first case, mode 3 written directly, gives the reference, so the other six must
        // produce the same cells by whichever path they are drawn.
        if (!have_reference) {
            reference = run.screens[0];
            have_reference = true;
        }
        EXPECT_TRUE(reference.cells == run.screens[0].cells) << run.screens[0].frame();
    }
}

} // namespace
