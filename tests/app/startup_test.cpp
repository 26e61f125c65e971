// Start-up: the command line, finding the archive, the current directory, the fatal errors
// before the screen is taken over, and the end of the run.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "app/copy_run.h"
#include "app/font_selection.h"
#include "app/messages.h"
#include "app/startup.h"
#include "archive/installer_buffers.h"
#include "installer_harness.h"
#include "pc/scan_codes.h"
#include "platform/file_services.h"
#include "screen/input_field.h"
#include "screen/list_box.h"
#include "support/archive_fixtures.h"

namespace {

// Checks start-up at two depths. The helper archive_opened runs just the command line and the
// archive search on a fresh machine and reports which file was opened, while other tests run the
// whole installer for its console text, exit status and final screen. The files carry different
// contents so that the first bytes tell them apart. The last test guards the shared state of the
// modules, which outlives a run within one process: it compares a snapshot taken at the first
// screen update of two equal runs with a very different run between them.
class StartupTest : public InstallerTest {
  protected:
    // Runs the command line and the archive search on a fresh machine; answers the first
    // bytes of the archive opened, or "exit N" when the search ended the run.
    std::string archive_opened(std::vector<std::string> words) {
        boot_headless();
        allocate_archive_state();
        std::vector<std::string> storage = {"kivfont"};
        storage.insert(storage.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& word : storage) argv.push_back(word.data());
        // This variable outlives the boot of a new machine, so a -b from an earlier row would
        // otherwise still count in the next one.
        BiosOutput = 0;
        // The value is -1 when the search comes back normally, with the archive open in
        // ArchiveHandle. Any other value is the status the program ended with, and nothing is read
        // then.
        int status = exit_status_of([&] {
            parse_command_line(int(argv.size()), argv.data());
            open_archive();
        });
        if (status != -1) return "exit " + std::to_string(status);
        // The zeroed array is read one byte short of its size, so what is returned always ends in
        // a null.
        char head[16] = {};
        dos_read(uint16_t(ArchiveHandle), head, sizeof head - 1);
        dos_close(uint16_t(ArchiveHandle));
        return head;
    }
};

TEST_F(StartupTest, TheCommandLineNamesTheArchiveAndChoosesBiosOutput) {
    // The contents are the names in lower case, so the answer of archive_opened says directly
    // which file was taken.
    dir.write_file("FONTS.PAK", "fonts");
    dir.write_file("LFONTS.PAK", "lfonts");
    dir.write_file("OTHER.PAK", "other");
    dir.write_file("X.PAK2", "x-pak2");
    dir.write_file("sub/NESTED.PAK", "nested");
    struct Case {
        std::vector<std::string> words;
        const char* opened;
        const char* path_buffer; // as the archive search left it
        uint8_t bios_output;
    };
    // The path buffer shows how a name is treated: made upper case, given .PAK when it has no
    // extension, and kept as it is when it has one, so "other" becomes OTHER.PAK and "x.pak2"
    // becomes X.PAK2. Without a name the buffer stays empty even though an archive is opened. A
    // lone -b counts wherever it stands, but -bb does not match and becomes the name -BB.PAK.
    const Case cases[] = {
        {{}, "fonts", "", 0},
        {{"fonts"}, "fonts", "FONTS.PAK", 0},
        {{"other"}, "other", "OTHER.PAK", 0},
        {{"Other.pak"}, "other", "OTHER.PAK", 0},
        {{"x.pak2"}, "x-pak2", "X.PAK2", 0},
        {{"a:\\fonts.pak"}, "exit 1", "A:\\FONTS.PAK", 0},
        {{"sub\\nested"}, "nested", "SUB\\NESTED.PAK", 0},
        {{"sub/nested"}, "nested", "SUB/NESTED.PAK", 0},
        {{"lfonts", "other"}, "other", "OTHER.PAK", 0},
        {{"-b", "other"}, "other", "OTHER.PAK", 1},
        {{"other", "-B"}, "other", "OTHER.PAK", 1},
        {{"-b", "-b"}, "fonts", "", 1},
        // Only the last name is tried, and there is no falling back to the default names.
        {{"other", "missing"}, "exit 1", "MISSING.PAK", 0},
        {{"missing"}, "exit 1", "MISSING.PAK", 0},
        // A word that begins with a minus sign is a name too.
        {{"-x"}, "exit 1", "-X.PAK", 0},
        {{"-bb"}, "exit 1", "-BB.PAK", 0},
    };
    for (const Case& c : cases) {
        std::string label;
        for (auto& w : c.words) label += w + " ";
        EXPECT_EQ(archive_opened(c.words), c.opened) << label;
        // The buffer is checked for the failing rows too; it then holds the name that was tried.
        EXPECT_STREQ(PathBuffer, c.path_buffer) << label;
        EXPECT_EQ(BiosOutput, c.bios_output) << label;
    }
}

TEST_F(StartupTest, WithoutANameLfontsIsTheFallBack) {
    dir.write_file("LFONTS.PAK", "lfonts");
    EXPECT_EQ(archive_opened({}), "lfonts");
    // With both default names absent the search must end the run, which also shows that the first
    // answer came from this file.
    std::filesystem::remove(dir.path() / "LFONTS.PAK");
    EXPECT_EQ(archive_opened({}), "exit 1");
}

TEST_F(StartupTest, NoArchiveFoundSaysOnStandardErrorWhatWasLookedForAndWhere) {
    // DOS and host form of the same directory both appear in the hint, the DOS one with its
    // closing backslash.
    const std::string here = dir.dos_path() + "\\ (host directory " + dir.path().string() + ")";
    std::filesystem::create_directories(dir.path() / "sub2");
    struct Case {
        std::vector<std::string> words;
        std::string hint;
    };
    // The rows differ in what is said of the directory: its host path when it exists, otherwise
    // that there is no such directory or no such drive. The name is given without the directory
    // the user typed, in upper case and with .PAK added.
    const Case cases[] = {
        {{}, "looked for FONTS.PAK and LFONTS.PAK in " + here},
        {{"missing"}, "looked for MISSING.PAK in " + here},
        {{dir.dos_path() + "\\x.pak"}, "looked for X.PAK in " + here},
        {{"nowhere/x"},
         "looked for X.PAK in " + dir.dos_path() + "\\NOWHERE\\ (no such directory)"},
        // A directory that exists is named as existing, also when the archive's name is what
        // DOS refuses (".PAK" alone).
        {{"sub2\\"},
         "looked for .PAK in " + dir.dos_path() + "\\SUB2\\ (host directory " +
             dir.path().string() + "/sub2)"},
        {{"sub2/x"},
         "looked for X.PAK in " + dir.dos_path() + "\\SUB2\\ (host directory " +
             dir.path().string() + "/sub2)"},
        {{"\\nowhere\\x"}, "looked for X.PAK in C:\\NOWHERE\\ (no such directory)"},
        {{"q:\\fonts"}, "looked for FONTS.PAK in Q:\\ (no such drive)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(archive_opened(c.words), "exit 1");
        // Fetched anew for each case, since archive_opened boots another machine and the presenter
        // belongs to that one. The cast relies on the boot being a headless one.
        auto& presenter = static_cast<pc::HeadlessPresenter&>(pc::machine().presenter());
        // The console line stays as it is; the hint follows on standard error.
        EXPECT_EQ(presenter.console_output, "Cannot find packed font file\n");
        EXPECT_EQ(presenter.error_output, "kivfont: " + c.hint + "\n");
    }
}

TEST_F(StartupTest, AWordLongerThanThePathBufferIsCutToFit) {
    // The lengths go from just around the limit to far beyond it. In each case the name must fit
    // with its closing null and still end in .PAK, so the cut has to leave room for the four
    // characters that are added.
    for (size_t length : {249u, 250u, 251u, 400u, 5000u}) {
        std::string word(length, 'q');
        EXPECT_EQ(archive_opened({word}), "exit 1") << length;
        EXPECT_LE(std::strlen(PathBuffer), size_t(PathBufferBytes - 1)) << length;
        EXPECT_EQ(std::string(PathBuffer).substr(std::strlen(PathBuffer) - 4), ".PAK");
    }
    std::string named(300, 'n');
    named += ".PAK";
    archive_opened({named});
    // A name of 304 characters with an extension of its own is cut too, and fills the buffer up to
    // the place of the closing null.
    EXPECT_EQ(std::strlen(PathBuffer), size_t(PathBufferBytes - 1));
}

TEST_F(StartupTest, FatalErrorsAreConsoleLinesAfterTheBannerAndTheScreenIsNeverTouched) {
    std::vector<FontFile> fonts = sample_fonts(2);
    std::string sound = build_archive(fonts);
    std::string method9 = build_archive(fonts);
    // The second byte of an archive member's header is its packing method. Changing 10 to 9 leaves
    // the archive well formed but asks for a method the installer does not unpack.
    method9[1] = 9;
    const std::string banner = std::string(BannerLine) + "\n";
    const std::string reading = "Reading font file information...\n";
    struct Case {
        const char* label;
        std::string archive; // empty: no archive at all
        std::string console_after_banner;
        uint32_t heap_bytes;
    };
    // The console text also fixes the order of the steps: a shortage of memory and a missing
    // archive are reported before the line about reading, the two faults inside an archive after
    // it. The two-byte archive is given with its length because a plain literal would end at its
    // null. The heap of the last row is one paragraph of 16 bytes too small.
    const Case cases[] = {
        {"no archive", "", "Cannot find packed font file\n", pc::HeapMaxBytes},
        {"damaged archive", std::string("\x1A\x00", 2), reading + "Packed font file is corrupted\n",
         pc::HeapMaxBytes},
        {"another method", method9, reading + "Packed font file is packed incorrectly\n",
         pc::HeapMaxBytes},
        {"too little memory", sound, "Not enough memory to continue\n", startup_heap_bytes() - 16},
    };
    for (const Case& c : cases) {
        // Without this the archive of the row before would still be found, and a row that wants
        // none could not be tested wherever it stands in the table.
        std::filesystem::remove(dir.path() / "FONTS.PAK");
        if (!c.archive.empty()) dir.write_file("FONTS.PAK", c.archive);
        // No key steps are given because these runs must end before they first wait for a key.
        InstallerRun run = run_installer({}, {}, {c.heap_bytes, 3});
        EXPECT_EQ(run.status, 1) << c.label;
        EXPECT_EQ(run.console, banner + c.console_after_banner) << c.label;
        EXPECT_EQ(run.presents, 0) << c.label << ": the screen was taken over";
    }
}

TEST_F(StartupTest, TheStartUpBlocksFitAHeapOfExactlyTheirSize) {
    write_archive(sample_fonts(1));
    // This is the other side of the limit tried above: 16 bytes less ends with status 1, the exact
    // sum reaches the introduction and leaves it by Esc with 0.
    InstallerRun run = run_installer({}, {key(pc::key::Esc)}, {startup_heap_bytes(), 3});
    EXPECT_EQ(run.status, 0);
}

TEST_F(StartupTest, CurrentDirIsUpperCaseAndEndsInOneBackslash) {
    write_archive(sample_fonts(1));
    // An absolute path, because the working directory moves away from the archive below and a bare
    // name would be looked for in the wrong place.
    std::string archive = dir.path().string() + "/FONTS.PAK";

    run_installer({}, {key(pc::key::Esc)});
    EXPECT_EQ(std::string(CurrentDir), dir.dos_path() + "\\");

    std::filesystem::create_directory(dir.path() / "lower case");
    std::filesystem::current_path(dir.path() / "lower case");
    run_installer({archive}, {key(pc::key::Esc)});
    EXPECT_EQ(std::string(CurrentDir), dir.dos_path() + "\\LOWER CASE\\");

    // The root already ends in its backslash, so this is the case where adding one without looking
    // would give two.
    std::filesystem::current_path("/");
    run_installer({archive}, {key(pc::key::Esc)});
    EXPECT_EQ(std::string(CurrentDir), "C:\\");
    // Goes back to the fixture's directory, from which the test set out.
    std::filesystem::current_path(dir.path());
}

TEST_F(StartupTest, EscOnTheSelectionScreenEndsWithStatusZeroAndABlankScreen) {
    write_archive(sample_fonts(3));
    // Enter leaves the introduction and Esc is then the key the selection screen receives.
    InstallerRun run = run_installer({}, {key(pc::key::Enter), key(pc::key::Esc)});
    EXPECT_EQ(run.status, 0);
    expect_blank_final_screen(run);
    EXPECT_EQ(run.open_files, 0);
}

// The shared state of every module as the installer first brings the screen up to date.
struct StartState {
    uint8_t bios_output, fast_select, skip_file;
    uint16_t tagged, copied, font_count;
    // A copy of the text, not a pointer, since the destination changes while the run goes on and
    // the snapshot is compared long afterwards.
    std::string destination;
    int16_t list_cursor, list_top;
    uint8_t field_upper_case, field_masked;
    // The defaulted comparison covers each member, so a field added here takes part without
    // further code. It has to be added to start_state and describe by hand.
    bool operator==(const StartState&) const = default;
};

// Prints the ten numbers first and the destination last in quotes, which is not quite the order of
// the members. The casts give the list a single type to loop over.
std::string describe(const StartState& s) {
    std::string text;
    for (int value : {int(s.bios_output), int(s.fast_select), int(s.skip_file), int(s.tagged),
                      int(s.copied), int(s.font_count), int(s.list_cursor), int(s.list_top),
                      int(s.field_upper_case), int(s.field_masked)})
        text += std::to_string(value) + " ";
    return text + "\"" + s.destination + "\"";
}

StartState start_state() {
    // The values are matched to the members by position, so this order must follow the declaration
    // of StartState. The list and the input field must already be in place when this is called, as
    // both pointers are followed.
    return {BiosOutput,
            FastSelect,
            SkipFile,
            TaggedCount,
            CopiedCount,
            FontCount,
            DestinationDir,
            ActiveList->cursor_row,
            ActiveList->top_row,
            ActiveInputConfig->upper_case,
            ActiveInputConfig->masked};
}

TEST_F(StartupTest, ASecondRunInTheSameProcessStartsAsTheFirst) {
    write_archive(sample_fonts(5));
    std::filesystem::create_directory(dir.path() / "kiv");
    std::filesystem::create_directory(dir.path() / "other");
    namespace k = pc::key;
    // Tag two rows, install them to kiv, leave.
    const std::vector<KeyStep> keys = steps({{key(k::Enter), key(k::Space), key(k::Down),
                                              key(k::Space), key(k::F10), key(k::CtrlBackspace)},
                                             typed("kiv"),
                                             {key(k::Enter), key(k::Esc)}});
    auto run = [&](const std::vector<std::string>& words, const std::vector<KeyStep>& run_keys,
                   std::optional<StartState>* state) {
        // The callback runs at each screen update, but the empty optional lets just the first one
        // be recorded. A null pointer, as the middle run passes, records nothing.
        return run_installer(words, run_keys, {}, [state] {
            if (state && !*state) *state = start_state();
        });
    };
    std::optional<StartState> first_state, second_state;
    InstallerRun first = run({}, keys, &first_state);
    // The installed files are removed so that the last run finds an empty directory as the first
    // did. Otherwise it would be asked about overwriting, and its steps and screens would no
    // longer match.
    std::filesystem::remove_all(dir.path() / "kiv");
    std::filesystem::create_directory(dir.path() / "kiv");

    // A run that leaves something behind in every module: BIOS output, fast select on, the
    // bar moved down, rows tagged, a destination taken and a run stopped at an overwrite.
    dir.write_file("other/FONT04.FNT", "old");
    // Two Downs take the bar to the third row, and with fast select on the two Spaces reach the
    // fourth font as well. Its file already stands in other, so the copying stops there to ask,
    // and the Esc after the Enter answers.
    run({"-b"},
        steps({{key(k::Enter), together({uint16_t(pc::bios_word_for_alt('f'))}), key(k::Down),
                key(k::Down), key(k::Space), key(k::Space), key(k::F10), key(k::CtrlBackspace)},
               typed("other"),
               {key(k::Enter), key(k::Esc), key(k::End), key(k::Esc)}}),
        nullptr);

    InstallerRun second = run({}, keys, &second_state);
    // Both snapshots must exist before they are dereferenced below. A run that ended without a
    // screen update would leave its optional empty.
    ASSERT_TRUE(first_state && second_state);
    EXPECT_TRUE(*first_state == *second_state) << describe(*first_state) << "\n"
                                               << describe(*second_state);
    // Equal counts are required first, since the loop indexes both lists by the length of one.
    ASSERT_EQ(first.screens.size(), second.screens.size());
    for (size_t i = 0; i < first.screens.size(); ++i)
        EXPECT_TRUE(first.screens[i].cells == second.screens[i].cells) << "at step " << i;
    EXPECT_TRUE(first.final_screen.cells == second.final_screen.cells);
    EXPECT_EQ(first.status, second.status);
    // Equal screens alone would not show that the second run did any work, so a file it installed
    // is compared with the font that went into the archive.
    EXPECT_EQ(read_host_file(dir.path() / "kiv/FONT01.FNT"), sample_fonts(5)[0].contents);
}

} // namespace
