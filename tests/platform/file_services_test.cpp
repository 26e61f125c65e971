// The thin DOS operations over the emulated PC: every operation with its names and buffers
// both outside and inside PC memory, their error answers, and the directory checks the
// installer makes.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/file_services.h"
#include "platform/interrupt.h"
#include "platform/memory.h"
#include "support/test_machine.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh emulated PC and a temporary directory that is also the current one, so
// bare names such as "OTHER.FNT" reach the files made there. The directory is a member and so
// exists before SetUp boots the machine.
class FileServices : public ::testing::Test {
  protected:
    void SetUp() override { boot_headless(); }
    // Takes away the three write bits and leaves the read bits, so a test can still check the
    // contents afterwards.
    void make_read_only(const std::string& relative) {
        fs::permissions(dir.path() / relative,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    TempDir dir{true};
};

// A text in PC memory (a heap block), as the installer's PathBuffer is.
char* in_pc_memory_copy(const std::string& text) {
    // The extra byte holds the terminating zero, which marks the end of a DOS name.
    char* block = static_cast<char*>(heap_allocate(uint32_t(text.size() + 1)));
    std::memcpy(block, text.c_str(), text.size() + 1);
    return block;
}

// The size is stored as four bytes, lowest first, and put together by shifts so that the host's
// byte order does not matter: 0x34, 0x12, 0, 0 gives 0x1234.
uint32_t size_of(const DirEntry& e) {
    return uint32_t(e.size[0]) | uint32_t(e.size[1]) << 8 | uint32_t(e.size[2]) << 16 |
           uint32_t(e.size[3]) << 24;
}

// The same steps run twice, since DOS calls take segment addresses: data outside PC memory has
// none, while data inside can be addressed directly. The results must not differ.
TEST_F(FileServices, FileOperationsWithDataOutsideAndInsidePcMemory) {
    for (bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "inside PC memory" : "outside PC memory");
        std::string name_text = dir.dos_path("OUT.BIN");
        const char* name = inside ? in_pc_memory_copy(name_text) : name_text.c_str();
        const std::string payload = "0123456789abcdef";
        std::vector<char> outside(64, '#');
        char* buffer = inside ? static_cast<char*>(heap_allocate(64)) : outside.data();
        std::memcpy(buffer, payload.data(), payload.size());

        int16_t handle = dos_create(name, 0);
        // DOS keeps handles 0 to 4 for the standard devices, so the first file opened gets 5 or
        // more.
        ASSERT_GE(handle, 5);
        EXPECT_EQ(dos_write(uint16_t(handle), buffer, uint16_t(payload.size())), 16);
        // A DOS write of no bytes sets the file's length to the current position. That is 16 here,
        // already the end, so the contents stay.
        EXPECT_EQ(dos_write(uint16_t(handle), buffer, 0), 0);
        EXPECT_EQ(dos_seek(uint16_t(handle), 0, SeekFromCurrent), 16);
        EXPECT_EQ(dos_seek(uint16_t(handle), 0, SeekFromCurrent), 16); // no move by looking
        EXPECT_EQ(dos_seek(uint16_t(handle), 10, SeekFromStart), 10);
        // Clearing the buffer makes sure that the "abcdef" below comes from the read and not from
        // the payload copied in earlier.
        std::memset(buffer, 0, 64);
        // From position 10 of 16 there are 6 bytes left, so asking for 64 gives 6. The next read,
        // at the end, gives 0, which is not an error.
        EXPECT_EQ(dos_read(uint16_t(handle), buffer, 64), 6);
        EXPECT_EQ(std::string(buffer, 6), "abcdef");
        EXPECT_EQ(dos_read(uint16_t(handle), buffer, 64), 0);
        // The offset is passed unsigned but counts as signed: -4 from the end of 16 bytes is
        // position 12.
        EXPECT_EQ(dos_seek(uint16_t(handle), uint32_t(-4), SeekFromEnd), 12);
        // Seeking beyond the end is allowed and does not lengthen the file, as the comparison with
        // the payload after closing shows.
        EXPECT_EQ(dos_seek(uint16_t(handle), 70000, SeekFromStart), 70000); // beyond 16 bits
        EXPECT_EQ(dos_read(uint16_t(handle), buffer, 64), 0);
        EXPECT_EQ(dos_close(uint16_t(handle)), 0);
        EXPECT_EQ(dir.read_file("OUT.BIN"), payload);

        handle = dos_open(name, OpenReadOnly);
        ASSERT_GE(handle, 5);
        EXPECT_EQ(dos_read(uint16_t(handle), buffer, 4), 4);
        EXPECT_EQ(std::string(buffer, 4), "0123");
        EXPECT_EQ(dos_close(uint16_t(handle)), 0);
        EXPECT_EQ(buffer[4], 'e'); // only what came was copied: the earlier read is still there
        EXPECT_EQ(pc::machine().dos.open_files(), 0);
    }
}

// Each failing call must answer -1 and leave its reason for last_dos_error: 2 file not found, 3
// path not found, 5 access denied, 6 invalid handle, 15 invalid drive.
TEST_F(FileServices, FailuresAnswerMinusOneAndTheDosError) {
    dir.write_file("locked.fnt", "keep");
    make_read_only("locked.fnt");
    dir.write_file("other.fnt", "other");
    char buffer[8];
    std::string missing_dir = dir.dos_path("NOPE\\X.FNT");
    struct Case {
        const char* what;
        // A common 32-bit result lets operations of different widths share the table; -1 stays -1
        // when widened.
        std::function<int32_t()> call;
        uint16_t error;
    };
    const Case cases[] = {
        {"open missing", [] { return dos_open("MISSING.FNT", OpenReadOnly); }, 2},
        {"open in missing directory", [&] { return dos_open(missing_dir.c_str(), OpenReadOnly); },
         3},
        {"open on drive D", [] { return dos_open("D:\\X.FNT", OpenReadOnly); }, 15},
        {"open read-only for writing", [] { return dos_open("LOCKED.FNT", OpenReadWrite); }, 5},
        {"create over read-only", [] { return dos_create("LOCKED.FNT", 0); }, 5},
        {"create in missing directory", [&] { return dos_create(missing_dir.c_str(), 0); }, 3},
        {"close unopened", [] { return dos_close(9); }, 6},
        {"read unopened", [&] { return dos_read(9, buffer, 8); }, 6},
        {"write unopened", [&] { return dos_write(9, buffer, 8); }, 6},
        {"seek unopened", [] { return dos_seek(9, 0, SeekFromStart); }, 6},
        {"delete missing", [] { return dos_delete("MISSING.FNT"); }, 2},
        {"delete read-only", [] { return dos_delete("LOCKED.FNT"); }, 5},
        {"rename onto existing", [] { return dos_rename("OTHER.FNT", "LOCKED.FNT"); }, 5},
        {"rename missing", [] { return dos_rename("MISSING.FNT", "NEW.FNT"); }, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), -1) << c.what;
        // The error is read straight after its call, before the next row's failure replaces it.
        EXPECT_EQ(last_dos_error(), c.error) << c.what;
    }
    // The refused create and rename must have left both files as they were.
    EXPECT_EQ(dir.read_file("locked.fnt"), "keep");
    EXPECT_EQ(dir.read_file("other.fnt"), "other");
}

TEST_F(FileServices, DeleteAndRename) {
    dir.write_file("member.tmp", "unpacked");
    EXPECT_EQ(dos_rename("MEMBER.TMP", "MEMBER.FNT"), 0);
    EXPECT_EQ(dir.read_file("MEMBER.FNT"), "unpacked");
    // DOS names ignore case, so the lower-case name must find the file that the rename made in
    // upper case.
    EXPECT_EQ(dos_delete("member.fnt"), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "MEMBER.FNT"));
    EXPECT_FALSE(fs::exists(dir.path() / "member.tmp"));
}

// The answer has three values: 1 for a file that opens, 0 for file not found, and -1 for another
// failure, such as a bad path or drive.
TEST_F(FileServices, FileExists) {
    dir.write_file("there.fnt", "x");
    fs::create_directory(dir.path() / "sub");
    std::string missing_dir = dir.dos_path("NOPE\\THERE.FNT");
    struct Case {
        std::string name;
        int16_t answer;
    };
    const Case cases[] = {
        {"THERE.FNT", 1},      {dir.dos_path("THERE.FNT"), 1},
        {"GONE.FNT", 0},       {missing_dir, -1}, // path not found: callers take it as "there"
        {"SUB", -1},                              // a directory cannot be opened
        {"D:\\THERE.FNT", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(file_exists(c.name.c_str()), c.answer) << c.name;
    EXPECT_EQ(pc::machine().dos.open_files(), 0); // what it opened it closed
}

TEST_F(FileServices, FindFilesAnswersForTheDirectoriesAUserTypes) {
    dir.write_file("fonts/roman.fnt", "1234567");
    dir.write_file("tmp/x/a.fnt", "a");
    fs::create_directory(dir.path() / "empty");
    std::string d = dir.dos_path(); // upper case, as the installer makes every path
    struct Case {
        std::string pattern;
        uint16_t attribute;
        int16_t answer;
    };
    // Attribute 16 lets directories match too. That is why the empty directory answers 1 with it,
    // through its "." entry, and 0 without it. A missing directory is a failure, -1, so the two
    // can be told apart.
    const Case cases[] = {
        {d + "\\FONTS\\*.*", 16, 1}, // an upper-cased path finds the lower-case directory
        {"c" + d.substr(1) + "/tmp/x\\*.*", 16, 1},
        {"FONTS\\*.*", 16, 1}, // relative to the current directory
        {"\\*.*", 16, 1},      // the root of the current drive
        {"C:\\*.*", 16, 1},
        {d + "\\EMPTY\\*.*", 16, 1}, // "." at least
        {d + "\\EMPTY\\*.*", 0, 0},  // no match is no failure
        {d + "\\FONTS\\*.TXT", 0, 0},
        {d + "\\NOPE\\*.*", 16, -1}, // path not found
        {d + "\\FONTS\\ROMAN.FNT\\*.*", 16, -1},
        {"E:\\*.*", 16, -1}, // no such drive
    };
    for (const Case& c : cases) {
        DirEntry entry;
        // With room for one entry the answer is at most 1, however many names match.
        EXPECT_EQ(find_files(c.attribute, c.pattern.c_str(), &entry, 1), c.answer) << c.pattern;
    }
}

TEST_F(FileServices, FindFilesFillsEntriesUpToMax) {
    dir.write_file("fonts/a.fnt", "1");
    dir.write_file("fonts/b.fnt", "22");
    dir.write_file("fonts/c.fnt", "333");
    fs::create_directory(dir.path() / "fonts/sub");
    fs::path b = dir.path() / "fonts/b.fnt";
    // DOS stores seconds in units of two, so the even 44 comes back exactly, as 22.
    set_modification_time(b, local_time(1995, 12, 24, 18, 30, 44));

    DirEntry entries[8];
    // The filler byte shows which entries were written: after three matches, entries[3] must still
    // hold it.
    std::memset(entries, 0xEE, sizeof entries);
    EXPECT_EQ(find_files(0, "FONTS\\*.FNT", entries, 8), 3);
    EXPECT_STREQ(entries[0].name, "A.FNT");
    EXPECT_STREQ(entries[1].name, "B.FNT");
    EXPECT_STREQ(entries[2].name, "C.FNT");
    EXPECT_EQ(entries[3].attribute, 0xEE); // nothing beyond what was found
    const DirEntry& e = entries[1];
    EXPECT_EQ(e.attribute, 0x20);
    EXPECT_EQ(e.hours, 18);
    EXPECT_EQ(e.minutes, 30);
    EXPECT_EQ(e.seconds_halved, 22);
    EXPECT_EQ(e.month, 12);
    EXPECT_EQ(e.day, 24);
    EXPECT_EQ(e.year_since_1900, 95);
    EXPECT_EQ(size_of(e), 2u);

    EXPECT_EQ(find_files(16, "FONTS\\*.*", entries, 2), 2); // max caps the list
    EXPECT_STREQ(entries[0].name, ".");
    EXPECT_EQ(entries[0].attribute, 0x10);
    EXPECT_STREQ(entries[1].name, "..");
    // The six are ".", "..", the three fonts and SUB, so SUB is at index 5.
    EXPECT_EQ(find_files(16, "FONTS\\*.*", entries, 8), 6);
    EXPECT_STREQ(entries[5].name, "SUB");

    // The first entry is filled whatever max says.
    EXPECT_EQ(find_files(0, "FONTS\\*.FNT", entries, 0), 1);
    EXPECT_STREQ(entries[0].name, "A.FNT");
}

// Asking for a next match after the list is full would move the DOS search on. The test takes the
// next match itself and looks at which name comes.
TEST_F(FileServices, FindFilesWithMaxOneAsksForNoNextMatch) {
    dir.write_file("fonts/a.fnt", "1");
    dir.write_file("fonts/b.fnt", "2");
    dir.write_file("fonts/c.fnt", "3");
    DirEntry entry;
    ASSERT_EQ(find_files(0, "FONTS\\*.FNT", &entry, 1), 1);
    // The search goes on where find_files left it: with the second match.
    RegisterBlock r{};
    // Function 4Fh continues the search from the state kept in the disk transfer area. Had
    // find_files already taken a second match, this would give C.FNT.
    r.ax = 0x4F00;
    call_interrupt(0x21, &r, &r, 0);
    ASSERT_FALSE(r.flags & CarryBit);
    // Function 2Fh returns the transfer area's address in ES:BX; the name found starts at byte 30
    // of it.
    r.ax = 0x2F00;
    call_interrupt(0x21, &r, &r, 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(far_pointer(r.es, r.bx) + 30), "B.FNT");
}

TEST_F(FileServices, GetCurrentDirInLowerCaseWithDriveAndBackslash) {
    fs::create_directory(dir.path() / "Sub");
    std::string expected = "c" + dir.dos_path().substr(1);
    // tolower is undefined for negative values, hence the cast through unsigned char.
    for (char& c : expected) c = char(std::tolower(static_cast<unsigned char>(c)));
    char outside[80];
    EXPECT_STREQ(get_current_dir('-', outside), expected.c_str());
    char* inside = static_cast<char*>(heap_allocate(80));
    // On success the caller's own buffer is returned, so the result can be used in an expression.
    EXPECT_EQ(get_current_dir('c', inside), inside);
    EXPECT_STREQ(inside, expected.c_str());
    EXPECT_STREQ(get_current_dir('C', outside), expected.c_str());

    TempDir b_root, e_root;
    fs::create_directories(b_root.path() / "Fonts/New");
    pc::machine().dos.attach_drive('B', b_root.path().string());
    pc::machine().dos.attach_drive('E', e_root.path().string());
    EXPECT_STREQ(get_current_dir('b', outside), "b:\\");
    RegisterBlock r{};
    char path[] = "B:\\FONTS\\NEW";
    // Function 3Bh takes its path at DS:DX, and a segment and offset can only name a place in PC
    // memory, so the path is copied there first.
    FarAddress address = far_address(in_pc_memory_copy(path));
    r.ax = 0x3B00;
    r.ds = address.segment;
    r.dx = address.offset;
    call_interrupt(0x21, &r, &r, 1);
    // Each drive keeps its own current directory: B: has moved although it is not the current
    // drive.
    EXPECT_STREQ(get_current_dir('b', outside), "b:\\fonts\\new");

    r = RegisterBlock{};
    r.ax = 0x0E00;
    // Function 0Eh counts drives from A = 0, so 4 is E.
    r.dx = 4; // E: becomes the current drive
    call_interrupt(0x21, &r, &r, 0);
    EXPECT_STREQ(get_current_dir('-', outside), "e:\\");

    // A failure gives back a separate empty string and leaves the caller's buffer alone. D: has no
    // directory attached, and '@' is the character just before 'A'.
    std::strcpy(outside, "untouched");
    EXPECT_STREQ(get_current_dir('d', outside), "");
    EXPECT_STREQ(get_current_dir('@', outside), "");
    EXPECT_STREQ(outside, "untouched");
    EXPECT_EQ(last_dos_error(), 15);
}

} // namespace
