// The destination path prompt: its window, completing the typed text from the current
// directory, testing it, and the invalid-path window.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "app/destination_prompt.h"
#include "app/messages.h"
#include "app/startup.h"
#include "installer_harness.h"
#include "pc/scan_codes.h"
#include "platform/memory.h"
#include "screen/input_field.h"
#include "screen/screen_cells.h"

namespace {

namespace k = pc::key;

// The tests call prompt_destination directly through prompt(). Each call boots a new machine,
// while DestinationDir lives outside it and carries over from one call to the next, which several
// tests rely on.
class DestinationPromptTest : public InstallerTest {
  protected:
    // The two directories are valid destinations, while plain.txt exists but has to be refused
    // because it is a file.
    void SetUp() override {
        std::filesystem::create_directory(dir.path() / "fonts");
        std::filesystem::create_directory(dir.path() / "kiv");
        dir.write_file("plain.txt", "not a directory");
        // The trailing backslash lets the cases append a name directly. The same string becomes
        // CurrentDir, from which relative input is completed.
        current = dir.dos_path() + "\\";
    }
    // Runs the prompt on a fresh machine with the keys; the screens are kept as the prompt
    // waited for each key.
    int16_t prompt(const std::vector<uint16_t>& keys, uint32_t heap_bytes = pc::HeapMaxBytes) {
        // The heap size is a parameter so that a test can leave the prompt too little memory for
        // its window.
        pc::HeadlessPresenter& presenter = boot_headless({heap_bytes, 3});
        // The prompt is called without running the installer's own start, so the globals it needs
        // are set by hand: colour text memory at B800:0000, the input settings and the current
        // directory.
        VideoMemory = far_pointer(0xB800, 0);
        *ActiveInputConfig = InitialInputConfig;
        std::strcpy(CurrentDir, current.c_str());
        screens.clear();
        // One screen is taken per key wait, so screens[i] shows the state before key i is read and
        // screens.back() lacks the effect of the last key.
        presenter.before_key = [&](const pc::Machine&) { screens.push_back(Screen::current()); };
        for (uint16_t word : keys) presenter.push_key(word);
        int16_t result = prompt_destination();
        // A prompt that returns too early leaves keys in the script and fails here, even when its
        // result happens to be the expected one.
        EXPECT_TRUE(presenter.script.empty()) << "keys left unread";
        // No key wait follows the return, so the callback can't catch this screen and it is taken
        // separately.
        after = Screen::current();
        return result;
    }
    // Clears the field, types the text and presses Enter.
    static std::vector<uint16_t> entering(const std::string& text) {
        // The field opens with the default path in it. Without this key the typed text would be
        // added to that path.
        std::vector<uint16_t> keys = {k::CtrlBackspace};
        for (char c : text) keys.push_back(pc::bios_word_for_char(uint8_t(c)));
        keys.push_back(k::Enter);
        return keys;
    }
    // Takes the keys by value, so the caller's list stays as it was, and appends what has to be
    // pressed after the entry.
    static std::vector<uint16_t> steps_of(std::vector<uint16_t> keys,
                                          std::initializer_list<uint16_t> more) {
        keys.insert(keys.end(), more);
        return keys;
    }
    static std::string upper(std::string text) {
        for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }
    // Compares all 41 cells of the message on row 17 from column 21, so a change of wording in the
    // program has to be repeated here character for character.
    static bool shows_invalid_path(const Screen& s) {
        return s.text(17, 21, 41) == "This is not a vaild path.  Press any key.";
    }
    std::string current;
    std::vector<Screen> screens;
    Screen after{};
};

TEST_F(DestinationPromptTest, TheWindowShowsTheTextsTheLabelAndTheDefaultPath) {
    ASSERT_EQ(prompt({k::Esc}), -1);
    const Screen& s = screens[0];
    expect_frame(s, "path_prompt");
    // The frame holds the whole window; the cursor is not part of it.
    EXPECT_EQ(s.cursor_row, 15);
    EXPECT_EQ(s.cursor_column, 35) << "the cursor stands behind the default text";
    EXPECT_FALSE(s.cursor_hidden);
    // Esc closes the window and gives back what it covered.
    for (int row = 7; row <= 17; ++row)
        EXPECT_EQ(after.text(row, 8, 64), std::string(64, ' ')) << row;
}

TEST_F(DestinationPromptTest, TheTypedTextIsCompletedFromTheCurrentDirectory) {
    // The current directory is split into its drive, such as C:, and the rest from the root on, so
    // that cases can type a rooted path without a drive.
    const std::string drive = current.substr(0, 2);
    const std::string below_root = current.substr(2); // "\TMP\KIVTEST-...\"
    // The host path with backslashes but its own letter case. Typing it shows that the case of the
    // input does not matter, since the destination is expected in capitals.
    const std::string lower_dir = [&] {
        std::string text = dir.path().string();
        for (char& c : text) c = c == '/' ? '\\' : c;
        return text;
    }();
    struct Case {
        std::string typed;
        std::string destination; // empty: an invalid path
    };
    // Valid input ends up with a drive, in capitals and with exactly one closing backslash,
    // whether or not one was typed. A bare c: means the root of that drive, and a dot is kept as a
    // directory name.
    const Case cases[] = {
        {"fonts", current + "FONTS\\"},
        {"fonts\\", current + "FONTS\\"},
        {"FoNtS", current + "FONTS\\"},
        {"   fonts  ", current + "FONTS\\"},
        {"kiv", current + "KIV\\"},
        {"c:" + lower_dir + "\\kiv", current + "KIV\\"},
        {"c:" + lower_dir + "\\kiv\\", current + "KIV\\"},
        {lower_dir + "\\fonts", current + "FONTS\\"},
        {below_root + "fonts", current + "FONTS\\"},
        {"\\", drive + "\\"},
        {"c:\\", "C:\\"},
        {"c:", "C:\\"},
        {".", current + ".\\"},
        {"plain.txt", ""},
        {"missing", ""},
        {"fonts\\missing", ""},
        {"e:\\fonts", ""},
        {"e:", ""},
        {"q:kiv", ""},
        // The host's own separator works within a path, at its end, and at its start, where
        // it roots the path on the current drive as a backslash does; the destination, and
        // every message built from it, shows DOS's own.
        {"c:" + dir.path().string() + "/fonts", current + "FONTS\\"},
        {"c:" + dir.path().string() + "/fonts/", current + "FONTS\\"},
        {dir.path().string() + "/fonts", current + "FONTS\\"},
        {"c:" + lower_dir + "/fonts", current + "FONTS\\"},
        {"/", drive + "\\"},
    };
    for (const Case& c : cases) {
        // A marker no case expects as its destination: finding it afterwards proves that an
        // invalid path left DestinationDir alone.
        std::strcpy(DestinationDir, "C:\\BEFORE\\");
        std::vector<uint16_t> keys = entering(c.typed);
        // An invalid path takes two more keys: Space closes the message window and Esc leaves the
        // prompt, which is open again by then.
        if (c.destination.empty()) keys.insert(keys.end(), {k::Space, k::Esc});
        int16_t result = prompt(keys);
        if (c.destination.empty()) {
            EXPECT_EQ(result, -1) << c.typed;
            EXPECT_STREQ(DestinationDir, "C:\\BEFORE\\") << c.typed;
            // Guards the index below, as size() - 2 is unsigned and would wrap around with fewer
            // than two screens.
            ASSERT_GE(screens.size(), 2u);
            // The last screen waits for Esc, the one before it for Space with the message still
            // open. For e: the six keys give screens 0 to 5, and the message is on screen 4.
            EXPECT_TRUE(shows_invalid_path(screens[screens.size() - 2])) << c.typed;
        } else {
            EXPECT_EQ(result, 0) << c.typed;
            EXPECT_EQ(std::string(DestinationDir), c.destination) << c.typed;
            for (const Screen& s : screens) EXPECT_FALSE(shows_invalid_path(s)) << c.typed;
        }
    }
}

TEST_F(DestinationPromptTest, ALeadingTildeIsTheHomeDirectoryOnTheDriveThatHoldsIt) {
    std::filesystem::create_directories(dir.path() / "home/kiv");
    // The value is copied before setenv, which may invalidate the pointer from getenv. Afterwards
    // the pointer serves only to tell whether HOME was set at all.
    const char* saved = std::getenv("HOME");
    std::string before = saved ? saved : "";
    // This changes the environment of the whole test process. The checks up to the restore are
    // EXPECTs, which carry on after a failure, so that a failed case does not skip it.
    setenv("HOME", (dir.path() / "home").c_str(), 1);
    struct Case {
        std::string typed;
        std::string destination; // empty: an invalid path
    };
    // The tilde stands for the home directory only when it is alone or followed by a separator of
    // either kind. In ~kiv it is an ordinary character of a relative name.
    const Case cases[] = {
        {"~/kiv", current + "HOME\\KIV\\"},
        {"~\\kiv\\", current + "HOME\\KIV\\"},
        {"~", current + "HOME\\"},
        {"~/", current + "HOME\\"},
        {"~/missing", ""},
        {"~kiv", ""}, // no home of a user: a relative name, which is not there
    };
    for (const Case& c : cases) {
        std::strcpy(DestinationDir, "C:\\BEFORE\\");
        std::vector<uint16_t> keys = entering(c.typed);
        if (c.destination.empty()) keys.insert(keys.end(), {k::Space, k::Esc});
        int16_t result = prompt(keys);
        EXPECT_EQ(result, c.destination.empty() ? -1 : 0) << c.typed;
        EXPECT_EQ(std::string(DestinationDir),
                  c.destination.empty() ? "C:\\BEFORE\\" : c.destination)
            << c.typed;
    }
    // The field keeps the text as typed after an invalid attempt.
    prompt(steps_of(entering("~/missing"), {k::Space, k::Esc}));
    // The last screen waits for Esc with the message closed. The field has to show the tilde, not
    // the home path it was expanded to for the test.
    EXPECT_EQ(screens.back().text(15, 28, 9), "~/missing");
    // HOME is removed again if it was not set before, because an empty value is not the same as
    // none.
    if (saved)
        setenv("HOME", before.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST_F(DestinationPromptTest, APathThatWouldNotFitTheFullPathBufferIsInvalid) {
    // The composed path and "\*.*" may take 81 characters.
    size_t room = 81 - 4 - current.size();
    // With a current directory of 20 characters the room is 57: 20 + 57 + 4 for the search pattern
    // makes exactly 81. One more d makes 82.
    std::string fits(room, 'd');
    std::string too_long(room + 1, 'd');
    // Both directories exist, so the length alone can make the second one invalid.
    std::filesystem::create_directory(dir.path() / fits);
    std::filesystem::create_directory(dir.path() / too_long);

    ASSERT_EQ(prompt(entering(fits)), 0);
    EXPECT_EQ(std::string(DestinationDir), current + std::string(room, 'D') + "\\");
    // The 81 characters less the 4 of the pattern leave 77, and the closing backslash makes 78.
    EXPECT_EQ(std::strlen(DestinationDir), 78u);

    EXPECT_EQ(prompt(steps_of(entering(too_long), {k::Space, k::Esc})), -1);
    EXPECT_TRUE(shows_invalid_path(screens[screens.size() - 2]));
    // A drive path typed to the field's limit of 80 characters.
    EXPECT_EQ(prompt(steps_of(entering("c:\\" + std::string(77, 'x')), {k::Space, k::Esc})), -1);
    // The 80 typed characters and the 4 of the pattern make 84, again over 81, and the attempt has
    // to end in the ordinary message.
    EXPECT_TRUE(shows_invalid_path(screens[screens.size() - 2]));
}

TEST_F(DestinationPromptTest, AfterAnInvalidPathTheFieldShowsTheTrimmedText) {
    std::strcpy(DestinationDir, "C:\\OLD\\");
    ASSERT_EQ(prompt(steps_of(entering("  missing  "), {k::Space, k::Esc})), -1);
    const Screen& invalid = screens[screens.size() - 2];
    EXPECT_TRUE(shows_invalid_path(invalid));
    const Screen& again = screens.back();
    EXPECT_FALSE(shows_invalid_path(again)) << "the invalid-path window is closed";
    // The visible field is 37 cells wide: 7 for the trimmed name and 30 blanks. The cursor follows
    // the name at 28 + 7 = 35, so the typed blanks are gone from the text too.
    EXPECT_EQ(again.text(15, 28, 37), "missing" + std::string(30, ' '));
    EXPECT_EQ(again.cursor_column, 35);
    EXPECT_STREQ(DestinationDir, "C:\\OLD\\") << "Esc after an invalid path keeps the old one";
}

TEST_F(DestinationPromptTest, AnEmptyInputIsIgnoredWithoutAMessage) {
    // Enter is pressed twice, first on three blanks and then again. Neither may open a window, or
    // the Esc that follows would close that window instead of the prompt.
    ASSERT_EQ(prompt(steps_of(entering("   "), {k::Enter, k::Esc})), -1);
    for (const Screen& s : screens) EXPECT_FALSE(shows_invalid_path(s));
    EXPECT_EQ(screens.back().text(15, 28, 37), std::string(37, ' '));
}

TEST_F(DestinationPromptTest, EachPromptStartsFromTheDefaultPath) {
    // The accepted path stays in DestinationDir, yet the next prompt has to offer the default text
    // rather than this path.
    ASSERT_EQ(prompt(entering("fonts")), 0);
    ASSERT_EQ(prompt({k::Esc}), -1);
    EXPECT_EQ(screens[0].text(15, 28, 37), "c:\\kiv\\" + std::string(30, ' '));
    EXPECT_EQ(std::string(DestinationDir), current + "FONTS\\") << "a cancel keeps the last path";
}

TEST_F(DestinationPromptTest, WithoutRoomForTheWindowThePromptReportsAndGivesUp) {
    // With a heap of 0 bytes the window can't save what it covers. The script is empty, so the
    // prompt also has to return without waiting for a key.
    ASSERT_EQ(prompt({}, 0), -1);
    EXPECT_EQ(after.text(23, 0, 29), "No enough memory to continue.");
    EXPECT_EQ(after.attr(23, 0), 0x0F);
    EXPECT_EQ(after.text(9, 34, 10), std::string(10, ' ')) << "nothing of the prompt is drawn";
}

} // namespace
