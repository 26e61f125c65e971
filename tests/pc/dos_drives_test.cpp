// The current drive and directory (0Eh, 19h, 3Bh, 47h): C: over the host's working
// directory, attached drives with their own, and DOS's 64-byte limit. A directory mapped
// read only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "dos_calls.h"
#include "pc/dos_errors.h"
#include "pc/dos_names.h"
#include "support/test_machine.h"

using namespace dos_calls;
using pc::upper_case;
namespace fs = std::filesystem;

namespace {

// Checks how the emulated DOS keeps a current drive, and a current directory for each drive, by
// making INT 21h calls and then asking the DOS and the host's file system what came of them. SetUp
// boots a fresh machine for each test once the temporary directory is the working directory, which
// is what C: stands on. Drive numbers come in two kinds: select_drive and current_drive count from
// 0 for A:, while current_directory counts from 1 and takes 0 for the current drive. Errors come
// back as text such as "<error 15>", so one comparison serves for a path or a failure.
class DosDrives : public ::testing::Test {
  protected:
    void SetUp() override { boot_headless(); }
    TempDir dir{true};
};

// The returned registers are dropped, so a refused selection shows only when current_drive is
// asked afterwards.
void select_drive(uint8_t drive) {
    pc::Registers r;
    r.ax = 0x0E00;
    r.dx = drive;
    int21(r);
}

// Empty means the change was made, not that the root is current: where it led has to be asked with
// current_directory.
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
    // 26 would be Z:, so 27 lies past the last drive letter.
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
    // The order matters: a case starts where the one before it ended. From FONTS\NEW,
    // "..\..\TMP\X\" climbs two levels to the base and goes down again; ".." then leads from TMP\X
    // to TMP. The refused changes at the end must leave TMP current, which the check of the
    // working directory after the loop relies on.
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
    // A path with a drive letter moves that drive's directory without selecting the drive: C: is
    // still current here.
    EXPECT_EQ(change_directory("E:KIV\\FONTS"), "");
    EXPECT_EQ(current_directory(5), "KIV\\FONTS");
    EXPECT_EQ(current_directory(0), dir.dos_path().substr(3)); // C: did not move

    select_drive(4);
    EXPECT_EQ(current_drive(), 4);
    EXPECT_EQ(current_directory(0), "KIV\\FONTS");
    // Without a letter the path belongs to the current drive, now E:, so the process's working
    // directory must stay where it was.
    EXPECT_EQ(change_directory("\\"), "");
    EXPECT_EQ(current_directory(0), "");
    EXPECT_EQ(fs::current_path(), dir.path());

    dos.detach_drive('E'); // the current drive goes: C: is current again
    EXPECT_EQ(current_drive(), 2);
}

// A directory mapped ",ro": every change answers "write protected" and leaves the directory as
// it was; reading, searching and moving about go on.
TEST_F(DosDrives, ReadOnlyDirectoryDriveAnswersWriteProtectedAndChangesNothing) {
    TempDir other;
    fs::create_directories(other.path() / "fonts/old");
    std::ofstream(other.path() / "fonts/a.fnt") << "a font";
    const auto stamp = fs::last_write_time(other.path() / "fonts/a.fnt");
    pc::Dos& dos = pc::machine().dos;
    ASSERT_EQ(dos.map_drive('E', other.path().string() + ",ro"), "");
    // Opened before the changes because the date call needs a valid handle; with a bad one it
    // could fail for that reason instead of the write protection.
    const int reading = open_file("E:\\FONTS\\A.FNT", 0);
    ASSERT_GE(reading, 0);
    struct Change {
        const char* what;
        pc::Registers r;
    };
    // The calls run while this array is filled, from top to bottom, so all of them have been made
    // before the first answer is checked. The date call passes 21h, which is 1 << 5 | 1 with year
    // 0: 1 January 1980, different from the file's own stamp.
    const Change changes[] = {
        {"3Ch create", with_name(0x3C, 0, "E:\\FONTS\\NEW.FNT")},
        {"3Ch over a file", with_name(0x3C, 0, "E:\\FONTS\\A.FNT")},
        {"5Bh create new", with_name(0x5B, 0, "E:\\FONTS\\NEW.FNT")},
        {"5Ah temporary", with_name(0x5A, 0, "E:\\FONTS\\")},
        {"3Dh for writing", with_name(0x3D, 1, "E:\\FONTS\\A.FNT")},
        {"3Dh for both", with_name(0x3D, 2, "E:\\FONTS\\A.FNT")},
        {"41h delete", with_name(0x41, 0, "E:\\FONTS\\A.FNT")},
        {"56h rename", rename_call("E:\\FONTS\\A.FNT", "E:\\FONTS\\B.FNT")},
        {"56h/01h replace", rename_call("E:\\FONTS\\A.FNT", "E:\\FONTS\\B.FNT", 1)},
        {"39h make directory", with_name(0x39, 0, "E:\\NEW")},
        {"3Ah remove directory", with_name(0x3A, 0, "E:\\FONTS\\OLD")},
        {"57h/01h date", with_handle(0x57, 1, uint16_t(reading), 0, 0x21)},
    };
    for (const Change& c : changes) {
        EXPECT_TRUE(carry(c.r)) << c.what;
        EXPECT_EQ(c.r.ax, pc::dos_error::WriteProtected) << c.what;
    }
    std::string data;
    EXPECT_EQ(read_file(reading, 100, &data), 6);
    EXPECT_EQ(data, "a font");
    EXPECT_TRUE(close_file(reading));
    EXPECT_EQ(change_directory("E:\\FONTS\\OLD"), "");
    // Counting on the host also finds what no answer would tell, such as a temporary file left by
    // a call that reported failure.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::recursive_directory_iterator(other.path()))
        ++entries;
    EXPECT_EQ(entries, 3) << "fonts, fonts/old and fonts/a.fnt, nothing more";
    EXPECT_EQ(dos_file_content("E:\\FONTS\\A.FNT"), "a font");
    EXPECT_EQ(fs::last_write_time(other.path() / "fonts/a.fnt"), stamp);
    dos.detach_drive('E');
}

TEST_F(DosDrives, DirectoryLongerThanDosCanShowIsRefusedUnwritten) {
    // F: has its root at the temporary directory itself, so the length of the path shown depends
    // only on the three names made below, not on where the host keeps temporary files.
    pc::machine().dos.attach_drive('F', dir.path().string());
    const std::string a(20, 'a'), b(20, 'b');
    struct Case {
        std::string last;
        bool shown;
    };
    // 20 + 1 + 20 + 1 + 21 = 63 characters fill DOS's 64 bytes with the NUL; one more does not.
    for (const Case& c : {Case{std::string(21, 'c'), true}, Case{std::string(22, 'c'), false}}) {
        fs::create_directories(dir.path() / a / b / c.last);
        // Changing into the directory succeeds for both lengths; only asking for its name fails
        // when the name is too long.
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
