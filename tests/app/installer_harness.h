// Running the whole installer on a headless PC: archives built from font files, keys given
// step by step with the screen kept as it stood at each step, and whole-screen frames
// compared with the ones kept under tests/app/frames/.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/screen.h"
#include "support/test_machine.h"

// One font file of an archive.
struct FontFile {
    std::string name;
    std::string contents;
    std::string description; // none when empty
    uint16_t date = 0x1EB1;  // 1995-05-17
    uint16_t time = 0x53CA;  // 10:30:20
    int32_t crc = -1;        // the header's CRC when not -1 (a damaged member), else the true one
};

// The archive of the files, each packed by method 10, with a description record for each
// file that has a description.
std::string build_archive(const std::vector<FontFile>& fonts);
// Files FONT01.FNT, FONT02.FNT, ... with contents of their own and descriptions
// "Sample font 1", ...
std::vector<FontFile> sample_fonts(int count);
// The FontRow text of a file as the list shows it: two blanks, the name padded to 16, and the
// description.
std::string row_of(const FontFile& font, bool tagged = false);

// The keys the program finds in the keyboard buffer together when it next waits for one.
using KeyStep = std::vector<uint16_t>;

struct InstallerRun {
    int status = -1;
    bool keys_ran_out = false;
    std::string console;
    // screens[i]: the screen as it stood when the program waited for step i.
    std::vector<Screen> screens;
    Screen final_screen;
    int presents = 0;
    uint16_t cursor_shape = 0; // start line << 8 | end line, as the BIOS keeps it
    int open_files = 0;        // DOS handles left open
};

// Builders for key steps.
KeyStep key(uint16_t bios_word);
// One step per character.
std::vector<KeyStep> typed(const std::string& text);
// All the keys in the buffer at once: type-ahead.
KeyStep together(std::initializer_list<uint16_t> bios_words);
std::vector<KeyStep> steps(std::initializer_list<std::vector<KeyStep>> parts);

// Boots a fresh headless PC and runs kivfont_main with the words (word 0, the program's
// name, is added) and the key steps. The working directory is whatever the test set.
// on_present runs whenever the machine brings the screen up to date (every keyboard poll),
// for a look at screens that wait for no key, such as the copy run's progress.
InstallerRun run_installer(const std::vector<std::string>& words, const std::vector<KeyStep>& keys,
                           const TestMachineOptions& options = {},
                           std::function<void()> on_present = {});
// The run ended as the installer ends: every cell a blank of attribute 07h, the cursor shown
// at the top left.
void expect_blank_final_screen(const InstallerRun& run);
// The BIOS cursor shape of a freshly booted machine.
uint16_t cursor_shape_now();

// Compares the screen, text and attributes, with tests/app/frames/<name>.txt, and what an
// 80 x 24 terminal shows of it with <name>.80x24.txt. With KIV_UPDATE_FRAMES=1 in the
// environment the files are written instead.
void expect_frame(const Screen& screen, const std::string& name);

// Seconds since the epoch of a host file's modification time, and of a DOS date and time
// read as local time (as the extraction records them).
long long modification_seconds(const std::filesystem::path& path);
long long local_seconds(uint16_t dos_date, uint16_t dos_time);

// The heap the start-up takes: the five blocks rounded to paragraphs.
uint32_t startup_heap_bytes();
// A window's heap block rounded to paragraphs.
uint32_t window_heap_bytes(int height, int width);

// A test that runs in a fresh host directory, entered as the working directory.
class InstallerTest : public ::testing::Test {
  protected:
    void write_archive(const std::vector<FontFile>& fonts, const std::string& name = "FONTS.PAK") {
        dir.write_file(name, build_archive(fonts));
    }
    TempDir dir{true};
};
