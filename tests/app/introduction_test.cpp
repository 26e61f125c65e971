// The introduction screen: the first screen drawn, the choice of the output path, and the
// one key it waits for.
#include <gtest/gtest.h>

#include <cstring>

#include "app/messages.h"
#include "installer_harness.h"
#include "pc/scan_codes.h"
#include "platform/memory.h"
#include "screen/screen_cells.h"

namespace {

using IntroductionTest = InstallerTest;

TEST_F(IntroductionTest, ShowsTheTitleTheDescriptionAndTheKeyHelp) {
    write_archive(sample_fonts(3));
    InstallerRun run = run_installer({}, {key(pc::key::Esc)});
    ASSERT_EQ(run.screens.size(), 1u);
    const Screen& s = run.screens[0];
    expect_frame(s, "introduction");

    EXPECT_EQ(s.text(1), std::string(19, ' ') + "Kiv Font Description Installation Utility" +
                             std::string(20, ' '));
    EXPECT_EQ(s.text(2), std::string(18, ' ') + std::string(43, '\xC4') + std::string(19, ' '));
    EXPECT_EQ(s.text(22), std::string(80, '\xC4'));
    EXPECT_EQ(s.text(24), std::string(KeyHelpIntro) + " ");
    EXPECT_EQ(s.text(20),
              std::string(29, ' ') + "Press \x11\xC4\xD9 to continue" + std::string(30, ' '));
    const char* quoted[][2] = {
        {"5", "This program installs the Kiv or Kiv Folio font description files"},
        {"6", "from this diskette to your Kiv working directory.  On the next"},
        {"7", "screen, use the space bar to select the file(s) you want to copy."},
        {"8", "Then press F10 and enter the full path (including the drive and"},
        {"9", "directory) to your Kiv or Kiv Folio program files.  To use the"},
        {"13", "For more infomation, please reference your instruction manual"},
    };
    for (auto& line : quoted) {
        int row = std::atoi(line[0]);
        EXPECT_EQ(s.text(row),
                  std::string(7, ' ') + line[1] + std::string(80 - 7 - std::strlen(line[1]), ' '))
            << "row " << row;
    }
    // The project's own lines: from column 7, at most 65 characters, the note indented.
    for (int row : {10, 11, 12, 14, 16, 17, 18}) {
        std::string text = s.text(row);
        EXPECT_EQ(text.substr(0, 7), std::string(7, ' ')) << "row " << row;
        EXPECT_NE(text[row >= 17 ? 14 : 7], ' ') << "row " << row;
        EXPECT_EQ(text.substr(72), std::string(8, ' ')) << "row " << row << " is too long";
    }
    EXPECT_EQ(s.text(14).find('"') != std::string::npos, true) << "the manual's topic is quoted";
    EXPECT_EQ(s.text(16, 7, 7), "Note:  ");
    EXPECT_EQ(s.text(17, 7, 7), std::string(7, ' '));
    EXPECT_EQ(s.text(18, 7, 7), std::string(7, ' '));
    for (int row : {0, 3, 4, 15, 19, 21, 23}) EXPECT_EQ(s.text(row), std::string(80, ' '));
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column)
            ASSERT_EQ(s.attr(row, column), 0x07) << row << "," << column;
    EXPECT_TRUE(s.cursor_hidden);
}

TEST_F(IntroductionTest, EscEndsTheRunWithABlankScreenAndTheCursorBack) {
    write_archive(sample_fonts(3));
    boot_headless();
    uint16_t shape_at_start = cursor_shape_now();
    InstallerRun run = run_installer({}, {key(pc::key::Esc)});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.console, std::string(BannerLine) + "\nReading font file information...\n");
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column)
            ASSERT_EQ(run.final_screen.cells[row][column], 0x0720) << row << "," << column;
    EXPECT_EQ(run.final_screen.cursor_row, 0);
    EXPECT_EQ(run.final_screen.cursor_column, 0);
    EXPECT_FALSE(run.final_screen.cursor_hidden);
    EXPECT_EQ(run.cursor_shape, shape_at_start) << "the cursor keeps its scan lines";
    EXPECT_EQ(run.open_files, 0) << "the archive is closed at the end";
}

TEST_F(IntroductionTest, EveryOtherKeyLeadsOnToTheSelectionScreen) {
    write_archive(sample_fonts(3));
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
        bool ports_read_during_introduction = false;
        InstallerRun run =
            run_installer(c.words, {key(pc::key::Esc)}, {pc::HeapMaxBytes, c.mode}, [&] {
                if (pc::machine().ports.status_reads > 0) ports_read_during_introduction = true;
            });
        SCOPED_TRACE(testing::Message()
                     << "mode " << int(c.mode) << ", " << c.words.size() << " words");
        if (c.segment == 0)
            EXPECT_EQ(VideoMemory, nullptr);
        else
            EXPECT_EQ(VideoMemory, far_pointer(c.segment, 0));
        // Only the direct path on the colour segment waits for the display's retrace.
        EXPECT_EQ(ports_read_during_introduction, c.segment == 0xB800);
        ASSERT_EQ(run.screens.size(), 1u);
        if (!have_reference) {
            reference = run.screens[0];
            have_reference = true;
        }
        EXPECT_EQ(std::memcmp(reference.cells, run.screens[0].cells, sizeof reference.cells), 0)
            << run.screens[0].dump();
    }
}

} // namespace
