// The current drive and directory (0Eh, 19h, 3Bh, 47h): C: over the host's working
// directory, attached drives with their own, and DOS's 64-byte limit.
#include <gtest/gtest.h>

#include <filesystem>

#include "dos_calls.h"
#include "pc/dos_names.h"
#include "support/test_machine.h"

using namespace dos_calls;
using pc::upper_case;
namespace fs = std::filesystem;

namespace {

class DosDrives : public ::testing::Test {
  protected:
    void SetUp() override { boot_headless(); }
    TempDir dir{true};
};

void select_drive(uint8_t drive) {
    pc::Registers r;
    r.ax = 0x0E00;
    r.dx = drive;
    int21(r);
}

std::string change_directory(const std::string& path) {
    pc::Registers r = with_name(0x3B, 0, path);
    return carry(r) ? "<error " + std::to_string(r.ax) + ">" : "";
}

TEST_F(DosDrives, DriveCIsTheHostWithItsWorkingDirectory) {
    EXPECT_EQ(current_drive(), 2);
    // "/tmp/kivtest-xyz" reads as TMP\KIVTEST-XYZ: upper case, no leading backslash.
    std::string expected = dir.dos_path().substr(3);
    EXPECT_EQ(current_directory(0), expected);
    EXPECT_EQ(current_directory(3), expected);
    EXPECT_EQ(current_directory(1), "<error 15>"); // A: is not there
    EXPECT_EQ(current_directory(4), "<error 15>");
    EXPECT_EQ(current_directory(27), "<error 15>");
    select_drive(0); // selecting a drive that is not there changes nothing
    EXPECT_EQ(current_drive(), 2);
}

TEST_F(DosDrives, ChangingDirectoryResolvesAsDos) {
    fs::create_directories(dir.path() / "tmp/x");
    fs::create_directories(dir.path() / "Fonts/New");
    std::string base = dir.dos_path().substr(3);
    struct Case {
        std::string path;
        std::string then; // the current directory after it, or the error
    };
    const Case cases[] = {
        {"FONTS", base + "\\FONTS"},
        {"NEW", base + "\\FONTS\\NEW"},
        {"..\\..\\TMP\\X\\", base + "\\TMP\\X"},
        {"C:\\", ""},
        {dir.dos_path() + "\\TMP\\X\\", base + "\\TMP\\X"},
        {"c:" + dir.dos_path().substr(2) + "/tmp/x", base + "\\TMP\\X"},
        {"..", base + "\\TMP"},
        {".", base + "\\TMP"},
        {"C:", base + "\\TMP"},
        {"NOPE", "<error 3>"},
        {"..\\FONTS\\NEW\\GONE", "<error 3>"},
        {"E:\\", "<error 15>"},
    };
    for (const Case& c : cases) {
        std::string error = change_directory(c.path);
        EXPECT_EQ(error.empty() ? current_directory(0) : error, c.then) << c.path;
    }
    // C:'s directory is the process's working directory.
    EXPECT_EQ(fs::current_path(), dir.path() / "tmp");
}

TEST_F(DosDrives, AttachedDriveKeepsItsOwnDirectory) {
    TempDir other;
    fs::create_directories(other.path() / "kiv/fonts");
    pc::Dos& dos = pc::machine().dos;
    dos.attach_drive('E', other.path().string());
    EXPECT_EQ(current_directory(5), ""); // its root
    EXPECT_EQ(change_directory("E:KIV\\FONTS"), "");
    EXPECT_EQ(current_directory(5), "KIV\\FONTS");
    EXPECT_EQ(current_directory(0), dir.dos_path().substr(3)); // C: did not move

    select_drive(4);
    EXPECT_EQ(current_drive(), 4);
    EXPECT_EQ(current_directory(0), "KIV\\FONTS");
    EXPECT_EQ(change_directory("\\"), "");
    EXPECT_EQ(current_directory(0), "");
    EXPECT_EQ(fs::current_path(), dir.path());

    dos.detach_drive('E'); // the current drive goes: C: is current again
    EXPECT_EQ(current_drive(), 2);
}

TEST_F(DosDrives, DirectoryLongerThanDosCanShowIsRefusedUnwritten) {
    pc::machine().dos.attach_drive('F', dir.path().string());
    const std::string a(20, 'a'), b(20, 'b');
    struct Case {
        std::string last;
        bool shown;
    };
    // 20 + 1 + 20 + 1 + 21 = 63 characters fill DOS's 64 bytes with the NUL; one more does not.
    for (const Case& c : {Case{std::string(21, 'c'), true}, Case{std::string(22, 'c'), false}}) {
        fs::create_directories(dir.path() / a / b / c.last);
        ASSERT_EQ(change_directory("F:\\" + a + "\\" + b + "\\" + c.last), "");
        std::string shown = current_directory(6);
        if (c.shown) {
            EXPECT_EQ(shown, upper_case(a + "\\" + b + "\\" + c.last));
        } else {
            EXPECT_EQ(shown, "<error 15>");
            EXPECT_EQ(*pc::machine().at(BufferSegment, 0), 0x55); // nothing written
        }
    }
}

} // namespace
