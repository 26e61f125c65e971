/*
 * Builds archives of made-up fonts, runs the whole installer on a headless machine with scripted
 * keys, and checks what it showed. A run goes from the key steps through kivfont_main to an
 * InstallerRun, which holds the screen before each key and the state at the end. Screens can be
 * compared with text frames kept in the source tree, which the same code rewrites on request. The
 * helpers at the end turn DOS dates into host times and work out heap sizes for tests that limit
 * memory.
 */
#include "installer_harness.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "app/startup.h"
#include "archive/crc16.h"
#include "pack/encoder.h"
#include "pc/machine.h"
#include "pc/memory_map.h"
#include "pc/scan_codes.h"
#include "support/archive_fixtures.h"

// The order matters: all members, the end marker, then the descriptions as extended records, and
// the closing record last.
std::string build_archive(const std::vector<FontFile>& fonts) {
    std::string archive;
    for (const FontFile& font : fonts) {
        auto bytes = reinterpret_cast<const uint8_t*>(font.contents.data());
        std::vector<uint8_t> packed = pack_method10(bytes, font.contents.size());
        // A crc of zero or more is stored as given, whether or not it fits the contents. A
        // negative one asks for the real checksum.
        uint16_t crc = font.crc >= 0 ? uint16_t(font.crc) : crc_of_text(font.contents);
        archive += member(font.name, std::string(packed.begin(), packed.end()), crc,
                          uint32_t(font.contents.size()), font.date, font.time);
    }
    archive += end_marker();
    // Records refer to members by a number counted from 1. A font without a description gets no
    // record but keeps its number, so of three fonts with an empty second one, records 1 and 3 are
    // written.
    for (size_t i = 0; i < fonts.size(); ++i)
        if (!fonts[i].description.empty())
            archive += extended_record(1, uint16_t(i + 1), fonts[i].description);
    archive += closing_record();
    return archive;
}

std::vector<FontFile> sample_fonts(int count) {
    std::vector<FontFile> fonts;
    for (int i = 1; i <= count; ++i) {
        char name[24];
        // The number is kept to two digits, so names repeat from the 101st font on.
        std::snprintf(name, sizeof name, "FONT%02d.FNT", i % 100);
        FontFile font;
        font.name = name;
        std::ostringstream contents;
        // The contents depend on the number alone, so runs are repeatable, and each font is a line
        // longer than the one before.
        contents << "; font description " << i << "\r\n";
        for (int line = 0; line < 20 + i; ++line)
            contents << "W " << line << ": " << (line * 7 + i) % 31 << "\r\n";
        font.contents = contents.str();
        font.description = "Sample font " + std::to_string(i);
        // The remainders keep each field in its range, and days stop at 28 so that the date exists
        // in any month. Font 1 gets 2 February 1991.
        font.date = uint16_t(((1990 + i % 20 - 1980) << 9) | ((i % 12 + 1) << 5) | (i % 28 + 1));
        // The lowest five bits count two-second steps, hence the limit of 30. Font 1 gets 1:07 and
        // 3 steps, which is 1:07:06.
        font.time = uint16_t(((i % 24) << 11) | ((i * 7 % 60) << 5) | (i * 3 % 30));
        fonts.push_back(font);
    }
    return fonts;
}

// Mark and name fill 18 cells, so descriptions start in the same column, and a description is cut
// after 46 characters.
std::string row_of(const FontFile& font, bool tagged) {
    std::string row = std::string(" ") + (tagged ? '\x10' : ' ') + font.name;
    row.resize(18, ' ');
    return row + font.description.substr(0, 46);
}

void expect_blank_final_screen(const InstallerRun& run) {
    // A cell holds the attribute in its high byte and the character in its low byte, so 0x0720 is
    // a blank in light grey on black.
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column)
            ASSERT_EQ(run.final_screen.cells[row][column], 0x0720) << row << "," << column;
    EXPECT_EQ(run.final_screen.cursor_row, 0);
    EXPECT_EQ(run.final_screen.cursor_column, 0);
    EXPECT_FALSE(run.final_screen.cursor_hidden);
}

uint16_t cursor_shape_now() {
    const uint8_t* memory = pc::machine().memory();
    // The BIOS data area stores the word with its low byte first.
    return uint16_t(memory[pc::BdaCursorShape + 1] << 8 | memory[pc::BdaCursorShape]);
}

namespace {

// The headless presenter with a look at every screen update.
class WatchingPresenter : public pc::HeadlessPresenter {
  public:
    void present(const pc::Machine& machine) override {
        // The base class goes first, so a watcher sees its records already up to date for this
        // screen.
        pc::HeadlessPresenter::present(machine);
        // Tests without a watcher leave the function empty, and calling an empty std::function
        // would throw.
        if (on_present) on_present();
    }
    std::function<void()> on_present;
};

WatchingPresenter& boot_watching(const TestMachineOptions& options) {
    auto presenter = std::make_unique<WatchingPresenter>();
    // The reference is taken before ownership moves away. The object itself stays where it is, so
    // the reference remains good while its new owner keeps it.
    WatchingPresenter& result = *presenter;
    boot_headless(options, std::move(presenter));
    return result;
}

} // namespace

KeyStep key(uint16_t bios_word) {
    return {bios_word};
}

std::vector<KeyStep> typed(const std::string& text) {
    std::vector<KeyStep> result;
    for (char c : text) result.push_back({pc::bios_word_for_char(uint8_t(c))});
    return result;
}

// The words form a single step, which the program finds in the keyboard buffer at once. The list
// must not be empty, as run_installer takes the last word of each step.
KeyStep together(std::initializer_list<uint16_t> bios_words) {
    return KeyStep(bios_words);
}

std::vector<KeyStep> steps(std::initializer_list<std::vector<KeyStep>> parts) {
    std::vector<KeyStep> result;
    for (const auto& part : parts) result.insert(result.end(), part.begin(), part.end());
    return result;
}

InstallerRun run_installer(const std::vector<std::string>& words, const std::vector<KeyStep>& keys,
                           const TestMachineOptions& options, std::function<void()> on_present) {
    InstallerRun run;
    WatchingPresenter& presenter = boot_watching(options);
    // Set after booting, so screen updates made by the boot itself don't reach the watcher.
    presenter.on_present = std::move(on_present);
    // The presenter hands over the last key of each step itself; the others are put in the
    // buffer just before it, so the program finds them all at once.
    for (const KeyStep& step : keys) presenter.push_key(step.back());
    size_t next_step = 0;
    // Called once per step, because one key per step is in the script. For a step of three words
    // it pushes the first two and the presenter then delivers the third; a step of one word pushes
    // nothing here.
    presenter.before_key = [&](const pc::Machine&) {
        run.screens.push_back(Screen::current());
        const KeyStep& step = keys[next_step++];
        for (size_t i = 0; i + 1 < step.size(); ++i) pc::machine().keyboard.push(step[i]);
    };

    // The strings own the text that argv points into, so storage must be complete before the
    // pointers are taken: growing it later could move them.
    std::vector<std::string> storage = {"kivfont"};
    storage.insert(storage.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& word : storage) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Running out of keys leaves kivfont_main by an exception. It is noted rather than passed on,
    // so the last screen and the open files are still recorded for the failure message.
    try {
        run.status = kivfont_main(int(storage.size()), argv.data());
    } catch (const pc::NoMoreKeys&) {
        run.keys_ran_out = true;
    }
    run.final_screen = Screen::current();
    run.console = presenter.console_output;
    run.presents = presenter.presents;
    run.cursor_shape = cursor_shape_now();
    run.open_files = pc::machine().dos.open_files();
    if (run.keys_ran_out)
        ADD_FAILURE() << "the installer waited for a key after the script ended; the screen:\n"
                      << run.final_screen.frame();
    else if (!presenter.script.empty())
        ADD_FAILURE() << presenter.script.size() << " scripted keys were never read";
    return run;
}

namespace {

void expect_kept(const std::string& actual, const std::string& file) {
    std::string path = std::string(KIV_SOURCE_DIR) + "/tests/app/frames/" + file;
    const char* update = std::getenv("KIV_UPDATE_FRAMES");
    // In update mode the screen is written as the new kept frame and nothing is compared, so such
    // a run proves nothing about the screen.
    if (update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    // ASSERT leaves only this function, so expect_frame still goes on to its second file.
    ASSERT_TRUE(in) << "no kept frame " << path << "; the screen:\n" << actual;
    std::ostringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(expected.str(), actual) << "the screen differs from " << path;
}

} // namespace

// Each name stands for two files: selection is compared with selection.txt and, as the 24-line
// terminal view, with selection.80x24.txt.
void expect_frame(const Screen& screen, const std::string& name) {
    expect_kept(screen.frame(), name + ".txt");
    expect_kept(screen.terminal_frame(24), name + ".80x24.txt");
}

long long modification_seconds(const std::filesystem::path& path) {
    // A file that can't be examined gives -1 instead of a failure, so the caller has to tell that
    // apart from a time.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return -1;
    return (long long)info.st_mtime;
}

// Unpacks the fields that sample_fonts packs: years count from 1980 and seconds are doubled.
// 0x1642 and 0x08E3 give 2 February 1991, 1:07:06 local time.
long long local_seconds(uint16_t dos_date, uint16_t dos_time) {
    return (long long)local_time((dos_date >> 9) + 1980, (dos_date >> 5) & 15, dos_date & 31,
                                 dos_time >> 11, (dos_time >> 5) & 63, (dos_time & 31) * 2);
}

uint32_t startup_heap_bytes() {
    // Each block is rounded up by itself to whole 16-byte paragraphs, which rounding the total
    // would not match. 251 becomes 256 and 6500 becomes 6512; the sum is 112400.
    auto paragraphs = [](uint32_t bytes) { return (bytes + 15) / 16 * 16; };
    return paragraphs(6500) + paragraphs(251) + paragraphs(40214) + 2 * paragraphs(32700);
}

uint32_t window_heap_bytes(int height, int width) {
    // Two bytes per cell and 4 more, rounded up to 16. A window of 11 by 64 needs 1412 bytes and
    // so takes 1424.
    return (uint32_t(height * width * 2 + 4) + 15) / 16 * 16;
}
