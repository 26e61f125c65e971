// The copy run: progress, the overwrite prompt and its answers, stopping with Esc, failures,
// and what the list looks like afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/copy_run.h"
#include "app/font_selection.h"
#include "app/messages.h"
#include "app/startup.h"
#include "archive/catalogue_scan.h"
#include "archive/installer_buffers.h"
#include "installer_harness.h"
#include "pc/scan_codes.h"
#include "screen/list_box.h"
#include "support/archive_fixtures.h"
#include "support/case_names.h"

namespace {

namespace k = pc::key;
using pc::bios_word_for_char;

// Drives the whole installer with scripted keys, starting from an archive of five sample fonts and
// an empty "kiv" directory. The fonts vector is the expected data for the files on disk. Checks
// after a run combine three sources: the files written, the screens recorded while the program
// waited for keys, and the program's own globals, which still hold their final values.
class CopyRunTest : public InstallerTest {
  protected:
    void SetUp() override {
        std::filesystem::create_directory(dir.path() / "kiv");
        use_fonts(5);
    }
    void use_fonts(int count) {
        fonts = sample_fonts(count);
        // The archive has to match the vector, so a test that alters fonts afterwards must write
        // the archive again before running.
        write_archive(fonts);
    }
    std::filesystem::path installed(const FontFile& font) const {
        return dir.path() / "kiv" / font.name;
    }
    void expect_installed(const FontFile& font) const {
        // A fatal check, because reading a missing file would make the comparisons below
        // meaningless. It leaves this helper only; the calling test goes on.
        ASSERT_TRUE(std::filesystem::exists(installed(font))) << font.name;
        EXPECT_EQ(read_host_file(installed(font)), font.contents) << font.name;
        EXPECT_EQ(modification_seconds(installed(font)), local_seconds(font.date, font.time))
            << font.name << " does not carry its recorded date and time";
    }
    void expect_absent(const FontFile& font) const {
        EXPECT_FALSE(std::filesystem::exists(installed(font))) << font.name;
    }
    // The message line as it stood when the program waited for the final key.
    static std::string last_message(const InstallerRun& run) {
        std::string text = run.screens.back().text(23);
        // On a blank line the search returns npos, and npos + 1 wraps to 0, which gives an empty
        // string.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    // Reads the tags from the list's row data instead of the screen, so rows scrolled out of view
    // are covered too.
    static std::vector<int> tagged_rows() {
        std::vector<int> rows;
        for (uint16_t i = 0; i < FontCount; ++i)
            if (uint8_t(font_row(i)[RowTagColumn]) == TagOn) rows.push_back(i);
        return rows;
    }
    std::vector<FontFile> fonts;
};

// From the introduction: tags the rows (ascending) with Space, walking down with the bar.
std::vector<KeyStep> tag_rows(const std::vector<int>& rows) {
    // Enter leaves the introduction. Rows {0, 2} then give Space, Down, Down, Space: the position
    // carries over from row to row, so a row lower than the one before would get no movement and
    // the wrong row would be tagged.
    std::vector<KeyStep> keys = {key(k::Enter)};
    int at = 0;
    for (int row : rows) {
        for (; at < row; ++at) keys.push_back(key(k::Down));
        keys.push_back(key(k::Space));
    }
    return keys;
}

// F10, then the path typed over the default; the last key (Enter) is the final step.
std::vector<KeyStep> install_to(const std::string& path) {
    // Enter must stay the last step, since the typed-ahead test replaces exactly that one.
    return steps({{key(k::F10), key(k::CtrlBackspace)}, typed(path), {key(k::Enter)}});
}

// The callback samples the screen during the run, because the progress box is gone again by the
// time the final key is awaited.
TEST_F(CopyRunTest, TaggedFilesAreCopiedWithProgressAndTheListIsReset) {
    std::vector<std::string> progress;
    Screen progress_screen{};
    InstallerRun run =
        run_installer({}, steps({tag_rows({0, 2, 4}), install_to("kiv"), {key(k::Esc)}}), {}, [&] {
            Screen s = Screen::current();
            std::string line = s.text(11, 28, 20);
            if (line.rfind("Copying font", 0) != 0) return;
            if (progress.empty()) progress_screen = s;
            // The same line can be sampled repeatedly, so only a change is recorded and the list
            // ends up with one entry per file.
            if (progress.empty() || progress.back() != line) progress.push_back(line);
        });
    EXPECT_EQ(progress, (std::vector<std::string>{"Copying font 1  of 3", "Copying font 2  of 3",
                                                  "Copying font 3  of 3"}));
    expect_frame(progress_screen, "copy_progress");

    for (int i : {0, 2, 4}) expect_installed(fonts[size_t(i)]);
    for (int i : {1, 3}) expect_absent(fonts[size_t(i)]);
    const Screen& end = run.screens.back();
    EXPECT_EQ(last_message(run), "3 font files copied.");
    // 0x0F is bright white on black.
    EXPECT_EQ(end.attr(23, 0), 0x0F);
    EXPECT_EQ(end.text(24, 0, 79), KeyHelpSelect);
    EXPECT_TRUE(tagged_rows().empty());
    EXPECT_EQ(TaggedCount, 0);
    EXPECT_EQ(ActiveList->cursor_row, 0);
    // The box is gone: the list shows its rows untagged, the bar on the first.
    for (int row = 0; row < 5; ++row) {
        std::string expected = row_of(fonts[size_t(row)]);
        EXPECT_EQ(end.text(9 + row, 7, int(expected.size())), expected);
        // Column 6 lies just left of the row text. 0x70, reverse video, marks the bar, and 0x07 is
        // the normal attribute.
        EXPECT_EQ(end.attr(9 + row, 6), row == 0 ? 0x70 : 0x07);
    }
    EXPECT_EQ(end.text(15, 15, 50), std::string(50, ' '));
}

TEST_F(CopyRunTest, AFullListScrolledDownComesBackToItsTopAfterACompleteRun) {
    // Thirty rows are more than the twelve lines shown, which forces the list to scroll.
    use_fonts(30);
    // End moves the bar to the last row, index 29, so that is the file Space tags.
    std::vector<KeyStep> keys =
        steps({{key(k::Enter), key(k::End), key(k::Space)}, install_to("kiv"), {key(k::Esc)}});
    InstallerRun run = run_installer({}, keys);
    expect_installed(fonts[29]);
    const Screen& end = run.screens.back();
    for (int line = 0; line < 12; ++line) {
        std::string expected = row_of(fonts[size_t(line)]);
        // Padding the expected text to 67 characters makes leftovers to the right of a shorter row
        // fail the comparison too.
        expected.resize(68 - 1, ' ');
        EXPECT_EQ(end.text(9 + line, 7, 67), expected) << line;
    }
    EXPECT_EQ(end.attr(9, 6), 0x70);
    EXPECT_EQ(ActiveList->top_row, 0);
}

TEST_F(CopyRunTest, TheOverwritePromptNamesTheFileAndWaitsForItsAnswer) {
    // Only the second of the three tagged files exists beforehand, so the prompt appears once, in
    // the middle of the run.
    dir.write_file("kiv/FONT02.FNT", "old contents");
    std::vector<KeyStep> keys = steps(
        {tag_rows({0, 1, 2}),
         install_to("kiv"),
         {key(k::F10), key(k::End), key(pc::bios_word_for_alt('f')), key(k::Ins),
          key(bios_word_for_char('x')), key(k::Enter), key(bios_word_for_char('d')), key(k::Esc)}});
    InstallerRun run = run_installer({}, keys);
    // The prompt waits for F10, End, Alt-F, Ins, x, Enter and d: none of the first six answers.
    size_t first = run.screens.size() - 8;
    const Screen& s = run.screens[first];
    expect_frame(s, "overwrite_prompt");
    // Eight key waits end the run: seven at the prompt and one for the closing Esc. The prompt
    // must therefore still stand on the six screens after the first; the eighth shows the list
    // again.
    for (size_t i = first + 1; i < first + 7; ++i)
        EXPECT_EQ(run.screens[i].text(8, 34, 11), "! Warning !") << "key " << i - first;

    // A file left alone is not counted, hence 2 for three tagged files.
    EXPECT_EQ(last_message(run), "2 font files copied.");
    EXPECT_EQ(read_host_file(installed(fonts[1])), "old contents");
    expect_installed(fonts[0]);
    expect_installed(fonts[2]);
    EXPECT_TRUE(tagged_rows().empty()) << "a run through every row clears the tags";
}

TEST_F(CopyRunTest, EachAnswerLeavesOrReplacesTheExistingFile) {
    struct Case {
        char answer;
        bool replaced;
    };
    for (Case c : {Case{'o', true}, Case{'O', true}, Case{'d', false}, Case{'D', false}}) {
        // Each pass restores the starting state: an earlier one may have replaced the second file,
        // and it has installed the first, which would otherwise bring up a prompt of its own.
        dir.write_file("kiv/FONT02.FNT", "old contents");
        std::filesystem::remove(installed(fonts[0]));
        std::vector<KeyStep> keys =
            steps({tag_rows({0, 1}),
                   install_to("kiv"),
                   {key(bios_word_for_char(uint8_t(c.answer))), key(k::Esc)}});
        InstallerRun run = run_installer({}, keys);
        SCOPED_TRACE(c.answer);
        expect_installed(fonts[0]);
        if (c.replaced)
            expect_installed(fonts[1]);
        else
            EXPECT_EQ(read_host_file(installed(fonts[1])), "old contents");
        EXPECT_EQ(last_message(run), c.replaced ? "2 font files copied." : "1 font files copied.");
        EXPECT_TRUE(tagged_rows().empty());
    }
}

TEST_F(CopyRunTest, EscAtTheOverwritePromptStopsTheRunAndKeepsTheTags) {
    dir.write_file("kiv/FONT02.FNT", "old contents");
    // The rows are tagged just once. The second installation works only if the stopped run kept
    // the tags, and it meets two existing files, the first one from the stopped run included, so
    // it needs two answers before the third file goes through unasked.
    std::vector<KeyStep> keys =
        steps({tag_rows({0, 1, 2}),
               install_to("kiv"),
               {key(k::Esc)},
               // The same installation again, this time overwriting
               // the first and the second file, both there now.
               install_to("kiv"),
               {key(bios_word_for_char('o')), key(bios_word_for_char('o')), key(k::Esc)}});
    std::vector<std::string> messages;
    // The first run's message is gone by the end, so messages are collected as they appear.
    InstallerRun run = run_installer({}, keys, {}, [&] {
        // "1 font files copied." is exactly 20 characters long.
        std::string text = Screen::current().text(23, 0, 20);
        if (text.find("font files copied") != std::string::npos &&
            (messages.empty() || messages.back() != text))
            messages.push_back(text);
    });
    // Fatal, since front and back on an empty vector are undefined.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "1 font files copied.");
    EXPECT_EQ(messages.back(), "3 font files copied.");
    for (const FontFile& font : {fonts[0], fonts[1], fonts[2]}) expect_installed(font);
    EXPECT_TRUE(tagged_rows().empty());
}

TEST_F(CopyRunTest, AStoppedRunKeepsTagsBarAndTheFilesWrittenSoFar) {
    dir.write_file("kiv/FONT02.FNT", "old contents");
    // The first Esc answers the prompt and stops the run; the second reaches the list and ends the
    // program.
    std::vector<KeyStep> keys =
        steps({tag_rows({0, 1, 2}), install_to("kiv"), {key(k::Esc), key(k::Esc)}});
    InstallerRun run = run_installer({}, keys);
    expect_installed(fonts[0]);
    EXPECT_EQ(read_host_file(installed(fonts[1])), "old contents");
    expect_absent(fonts[2]);
    EXPECT_EQ(last_message(run), "1 font files copied.");
    // The first file was copied, yet its tag remains as well: a stopped run clears none.
    EXPECT_EQ(tagged_rows(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(TaggedCount, 3);
    const Screen& end = run.screens.back();
    EXPECT_EQ(end.attr(11, 6), 0x70) << "the bar stays on the last row tagged";
    EXPECT_EQ(end.ch(9, 8), 0x10);
    EXPECT_EQ(end.text(24, 0, 79), KeyHelpSelect);
}

// A key typed with the Enter that accepts the path is waiting when the first row is reached:
// Esc stops the run there, any other key is used up and does nothing (had it reached the
// list, it would have blanked the message line).
struct TypedAheadCase {
    const char* what;
    uint16_t key;
    const char* message; // on the message line at the end
    bool copied;         // both tagged files
};

class CopyRunTypedAhead : public CopyRunTest,
                          public ::testing::WithParamInterface<TypedAheadCase> {};

TEST_P(CopyRunTypedAhead, AKeyTypedWithTheAcceptingEnterIsReadBeforeTheFirstFile) {
    const TypedAheadCase& c = GetParam();
    std::vector<KeyStep> keys = tag_rows({0, 1});
    std::vector<KeyStep> prompt = install_to("kiv");
    // Both keys are delivered in one step, so the second is already waiting when Enter accepts the
    // path.
    prompt.back() = together({k::Enter, c.key});
    keys.insert(keys.end(), prompt.begin(), prompt.end());
    keys.push_back(key(k::Esc));
    InstallerRun run = run_installer({}, keys);
    EXPECT_EQ(last_message(run), c.message);
    for (int row : {0, 1}) {
        if (c.copied)
            expect_installed(fonts[row]);
        else
            expect_absent(fonts[row]);
    }
    // Only a run that goes through all rows clears the tags.
    const std::vector<int> tags_left = c.copied ? std::vector<int>() : std::vector<int>({0, 1});
    EXPECT_EQ(tagged_rows(), tags_left);
}

INSTANTIATE_TEST_SUITE_P(
    CopyRun, CopyRunTypedAhead,
    ::testing::Values(TypedAheadCase{"Esc stops the run", k::Esc, "0 font files copied.", false},
                      TypedAheadCase{"another key is used up", bios_word_for_char('x'),
                                     "2 font files copied.", true}),
    NamedByWhat{});

TEST_F(CopyRunTest, AnEscTypedDuringTheLastFileReachesTheListAndEndsTheProgram) {
    dir.write_file("kiv/FONT02.FNT", "old contents");
    // No separate Esc follows. The one delivered together with the answer has to survive the
    // copying and end the program, or the script would run out of keys.
    std::vector<KeyStep> keys =
        steps({tag_rows({0, 1}), install_to("kiv"), {together({bios_word_for_char('o'), k::Esc})}});
    bool complete_seen = false;
    // The program ends without a further key wait at the finished list, so the message must be
    // caught while the program runs.
    InstallerRun run = run_installer({}, keys, {}, [&] {
        if (Screen::current().text(23, 0, 20) == "2 font files copied.") complete_seen = true;
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(complete_seen);
    expect_installed(fonts[0]);
    expect_installed(fonts[1]);
    EXPECT_TRUE(tagged_rows().empty()) << "the run went through every row";
}

TEST_F(CopyRunTest, ADamagedMemberEndsTheRunWithItsMessageAndKeepsTheTags) {
    // Adding 1 within 16 bits always gives a different checksum; 0xFFFF becomes 0. The contents
    // themselves stay intact, so the mismatch is the only damage.
    fonts[1].crc = (crc_of_text(fonts[1].contents) + 1) & 0xFFFF;
    write_archive(fonts);
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "replacing a file" : "a new file");
        // The first pass leaves FONT01.FNT behind, which would raise an unplanned prompt in the
        // second.
        std::filesystem::remove_all(dir.path() / "kiv");
        std::filesystem::create_directory(dir.path() / "kiv");
        std::vector<KeyStep> keys = steps({tag_rows({0, 1, 2}), install_to("kiv")});
        if (existed) {
            dir.write_file("kiv/FONT02.FNT", "old contents");
            keys.push_back(key(bios_word_for_char('o')));
        }
        keys.push_back(key(k::Esc));
        InstallerRun run = run_installer({}, keys);
        EXPECT_EQ(last_message(run), "Packed font file is corrupted.");
        EXPECT_EQ(run.screens.back().attr(23, 0), 0x0F);
        EXPECT_EQ(run.screens.back().text(24, 0, 79), KeyHelpSelect);
        EXPECT_EQ(run.screens.back().text(15, 15, 50).find('\xC8'), std::string::npos)
            << "the progress box is closed";
        expect_installed(fonts[0]);
        // Even after the user agreed to overwrite, a failed unpacking must leave the old file as
        // it was.
        if (existed)
            EXPECT_EQ(read_host_file(installed(fonts[1])), "old contents");
        else
            expect_absent(fonts[1]);
        expect_absent(fonts[2]);
        EXPECT_EQ(tagged_rows(), (std::vector<int>{0, 1, 2}));
        // Expects the first font, plus the old second file where there was one. Any further entry
        // would be a leftover.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "kiv"),
                                std::filesystem::directory_iterator()),
                  existed ? 2 : 1)
            << "a temporary file was left behind";
    }
}

TEST_F(CopyRunTest, AFileThatCannotBeCreatedIsReportedWithItsPath) {
    // A directory under the file's name counts as existing, so the prompt appears, but it cannot
    // be replaced by a file and the creation fails after the answer.
    std::filesystem::create_directory(dir.path() / "kiv" / "FONT01.FNT");
    std::vector<KeyStep> keys =
        steps({tag_rows({0, 1}), install_to("kiv"), {key(bios_word_for_char('o')), key(k::Esc)}});
    InstallerRun run = run_installer({}, keys);
    EXPECT_EQ(last_message(run), "Error creating " + dir.dos_path("kiv") + "\\FONT01.FNT.");
    // The error ends the run, so the second tagged file is not attempted and both tags stay.
    expect_absent(fonts[1]);
    EXPECT_EQ(tagged_rows(), (std::vector<int>{0, 1}));
}

TEST_F(CopyRunTest, WithoutRoomForTheOverwriteWindowThePromptStillAsks) {
    dir.write_file("kiv/FONT01.FNT", "old contents");
    // Room for the start-up blocks and the path prompt's window, which is bigger than the
    // progress box but smaller than the progress box and the overwrite window together.
    uint32_t heap = startup_heap_bytes() + window_heap_bytes(11, 64);
    std::vector<KeyStep> keys =
        steps({tag_rows({0}), install_to("kiv"), {key(bios_word_for_char('o')), key(k::Esc)}});
    InstallerRun run = run_installer({}, keys, {heap, 3});
    // The last screen is the list waiting for Esc; the one before it is the prompt waiting for its
    // answer.
    const Screen& asking = run.screens[run.screens.size() - 2];
    EXPECT_EQ(asking.text(23, 0, 29), "No enough memory to continue.");
    EXPECT_EQ(asking.text(8, 34, 11), "! Warning !");
    EXPECT_EQ(asking.text(14, 26, 27), "O - Overwrite existing file");
    // 0xC9 is the upper left corner of a double-line frame in code page 437.
    EXPECT_NE(asking.ch(6, 10), 0xC9) << "no frame of its own";
    EXPECT_EQ(asking.ch(7, 15), 0xC9) << "the progress box shows around the texts";
    // The 50 characters from column 15 end in 0xBA, the double vertical line, at column 64: the
    // right edge of the progress box.
    EXPECT_EQ(asking.text(11, 15, 50), "exists in the location you have specified.  What \xBA");
    expect_installed(fonts[0]);
    EXPECT_EQ(last_message(run), "1 font files copied.");
    // Closing the progress box gives back what it covered, the texts' cells included.
    EXPECT_EQ(run.screens.back().text(8, 6, 68), std::string(68, '\xC4'));
}

TEST_F(CopyRunTest, BelowACurrentDirectoryTooDeepForDosPathsStillLandWhereTyped) {
    // Deeper than DOS's 64 characters: the current directory cannot be named, and the typed
    // paths go to DOS as they are, relative to it.
    std::filesystem::path deep =
        dir.path() / "a-directory-with-a-long-name" / "and-another-one-below-it" / "and-a-third";
    std::filesystem::create_directories(deep / "kiv");
    // A second "kiv" at the top makes a wrong base directory show up as a misplaced file instead
    // of a creation error.
    std::filesystem::create_directories(dir.path() / "kiv");
    std::filesystem::current_path(deep);
    // The archive needs its full path, because it is not in the directory the program now starts
    // from.
    std::string archive = (dir.path() / "FONTS.PAK").string();

    run_installer({archive}, steps({tag_rows({0}), install_to("kiv"), {key(k::Esc)}}));
    EXPECT_EQ(std::string(CurrentDir), "");
    // The typed path is upper-cased and given its backslash, but stays relative because there is
    // no current directory to put before it.
    EXPECT_EQ(std::string(DestinationDir), "KIV\\");
    EXPECT_EQ(read_host_file(deep / "kiv" / fonts[0].name), fonts[0].contents);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "kiv" / fonts[0].name));
    // The current directory belongs to the whole process, so it is moved back out of the deep one
    // before the test ends.
    std::filesystem::current_path(dir.path());
}

} // namespace
