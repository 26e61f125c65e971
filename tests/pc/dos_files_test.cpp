// Files by handle through INT 21h: create, open, read, write, seek, close, the date and time,
// delete and rename, over real files in a temporary directory.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

#include "dos_calls.h"
#include "support/test_machine.h"

using namespace dos_calls;
namespace fs = std::filesystem;

namespace {

// Exercises the handle calls of INT 21h on real files: a test makes the calls as a DOS program
// would, then looks at the temporary directory from the host's side to see what they did. SetUp
// boots a fresh machine for each test, so handles start with the standard ones taken and the next
// free one is 5. Names are given in upper case while many host files are in lower case, which
// makes the lookup without regard to case part of most tests. Failures come back as negative DOS
// error codes, and many case tables build on what their earlier rows left behind.
class DosFiles : public ::testing::Test {
  protected:
    void SetUp() override { presenter = &boot_headless(); }
    // Takes the write permission from owner, group and others alike. A host running the tests as
    // root would still open such a file for writing, so the refusals expected of it have to come
    // from the DOS looking at the permissions.
    void make_read_only(const std::string& relative) {
        fs::permissions(dir.path() / relative,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    TempDir dir{true};
    pc::HeadlessPresenter* presenter = nullptr;
};

TEST_F(DosFiles, CreatedFileIsWrittenSoughtAndReadBack) {
    int handle = create_file("NEW.TXT");
    ASSERT_GE(handle, pc::Dos::StandardHandles);
    EXPECT_EQ(write_file(handle, "hello world"), 11);
    EXPECT_TRUE(fs::exists(dir.path() / "NEW.TXT")); // the name as the program wrote it

    struct SeekCase {
        int32_t distance;
        uint8_t method;
        int64_t position; // or -(DOS error)
    };
    // The rows share one handle and so one position; methods 0, 1 and 2 count from the start, the
    // position and the end. From 8, {-5, 2} gives 11 - 5 = 6 and {-3, 1} gives 3; {-4, 1} would be
    // -1 and answers error 25, and the next row finds 3 still. The last row goes from 100 back to
    // 11.
    const SeekCase seeks[] = {
        {0, 1, 11},                                           // where the write left it
        {0, 0, 0},     {6, 0, 6},     {2, 1, 8},  {-5, 2, 6}, // back from the end
        {-3, 1, 3},    {-4, 1, -25},              // before the start: refused, the position stays
        {0, 1, 3},     {-12, 2, -25}, {0, 3, -1}, // no such method
        {100, 0, 100},                            // past the end is fine
        {-89, 1, 11},
    };
    for (const SeekCase& s : seeks)
        EXPECT_EQ(seek_file(handle, s.distance, s.method), s.position)
            << s.distance << " by method " << int(s.method);

    std::string data;
    EXPECT_EQ(seek_file(handle, 6, 0), 6);
    // Asking for 100 bytes with 5 left is no error: the count returned is what tells the program
    // it was short.
    EXPECT_EQ(read_file(handle, 100, &data), 5);
    EXPECT_EQ(data, "world");
    EXPECT_EQ(read_file(handle, 100), 0); // at the end
    EXPECT_EQ(seek_file(handle, 1000, 0), 1000);
    EXPECT_EQ(read_file(handle, 100), 0); // past the end
    EXPECT_TRUE(close_file(handle));
    EXPECT_EQ(dir.read_file("NEW.TXT"), "hello world"); // seeking alone grows nothing
    EXPECT_EQ(pc::machine().dos.open_files(), 0);
}

TEST_F(DosFiles, WritingPastTheEndLeavesAGapOfZeros) {
    int handle = create_file("GAP.BIN");
    EXPECT_EQ(seek_file(handle, 4, 0), 4);
    EXPECT_EQ(write_file(handle, "x"), 1);
    close_file(handle);
    // The length is given because the text begins with NULs; without it the string would end at
    // the first one and be empty.
    EXPECT_EQ(dir.read_file("GAP.BIN"), std::string("\0\0\0\0x", 5));
}

TEST_F(DosFiles, CreateCutsAnExistingFileAndKeepsItsHostName) {
    dir.write_file("font.fnt", "old contents");
    int handle = create_file("FONT.FNT");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(write_file(handle, "new"), 3);
    close_file(handle);
    // Writing three bytes over the old text without cutting it first would leave "new contents".
    EXPECT_EQ(dir.read_file("font.fnt"), "new");
    EXPECT_FALSE(fs::exists(dir.path() / "FONT.FNT"));
}

TEST_F(DosFiles, CreateRefusals) {
    dir.write_file("locked.fnt", "keep");
    make_read_only("locked.fnt");
    fs::create_directory(dir.path() / "sub");
    struct Case {
        const char* name;
        uint16_t attribute;
        int error;
    };
    // Error 5 is access denied, 3 path not found, 15 invalid drive. A wildcard in the name counts
    // as a bad path, not as a missing file.
    const Case cases[] = {
        {"LOCKED.FNT", 0, 5},                     // read-only, also for root
        {"SUB", 0, 5},                            // a directory
        {"SUB\\", 0, 5},      {"LABEL", 0x08, 5}, // no volume labels or directories through 3Ch
        {"NEWDIR", 0x10, 5},  {"NOPE\\X.FNT", 0, 3}, {"X*.FNT", 0, 3}, {"Q:\\X.FNT", 0, 15},
    };
    for (const Case& c : cases) EXPECT_EQ(create_file(c.name, c.attribute), -c.error) << c.name;
    // A refused create must fail before it cuts the file, and the checks below see that it made no
    // directory and kept no handle.
    EXPECT_EQ(dir.read_file("locked.fnt"), "keep");
    EXPECT_FALSE(fs::exists(dir.path() / "NEWDIR"));
    EXPECT_EQ(pc::machine().dos.open_files(), 0);
}

TEST_F(DosFiles, ReadOnlyFileOpensForReadingOnly) {
    dir.write_file("locked.fnt", "keep");
    make_read_only("locked.fnt");
    EXPECT_EQ(open_file("LOCKED.FNT", 1), -5);
    EXPECT_EQ(open_file("LOCKED.FNT", 2), -5);
    int handle = open_file("LOCKED.FNT", 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(write_file(handle, "x"), -5); // a handle opened for reading does not write
    close_file(handle);
    EXPECT_EQ(dir.read_file("locked.fnt"), "keep");
}

TEST_F(DosFiles, FileCreatedReadOnlyIsWrittenThroughItsHandleOnly) {
    // Attribute 1 is read only. It binds later opens and creates, not the handle this call
    // returns, or a program could never fill the file it has just made.
    int handle = create_file("RO.FNT", 0x01);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(write_file(handle, "data"), 4);
    close_file(handle);
    EXPECT_EQ(dir.read_file("RO.FNT"), "data");
    EXPECT_EQ(open_file("RO.FNT", 2), -5);
    EXPECT_EQ(create_file("RO.FNT"), -5);
}

TEST_F(DosFiles, AccessModesAndHandles) {
    dir.write_file("data.txt", "abc");
    int write_only = open_file("DATA.TXT", 1);
    ASSERT_GE(write_only, 0);
    EXPECT_EQ(read_file(write_only, 3), -5);
    EXPECT_EQ(write_file(write_only, "xy"), 2);
    EXPECT_TRUE(close_file(write_only));
    // The refused read did not move the position, so "xy" went over the first two bytes and the
    // third stayed.
    EXPECT_EQ(dir.read_file("data.txt"), "xyc"); // opening does not cut the file

    EXPECT_EQ(open_file("DATA.TXT", 3), -12);      // no such access code
    EXPECT_EQ(open_file("DATA.TXT", 0x40 | 2), 5); // sharing bits are ignored: first free handle
    EXPECT_TRUE(close_file(5));

    EXPECT_FALSE(close_file(5)); // closed already
    // close_file tells only success or failure, so the call is made again directly to see the
    // code: 6, invalid handle.
    EXPECT_EQ(with_handle(0x3E, 0, 5).ax, 6);
    // 19 is a slot of the table with nothing open in it, 200 lies beyond the table; both get the
    // same answer.
    EXPECT_EQ(read_file(19, 1), -6);
    EXPECT_EQ(read_file(200, 1), -6);
    EXPECT_EQ(write_file(12, "x"), -6);
    EXPECT_EQ(seek_file(7, 0, 0), -6);
    EXPECT_EQ(with_handle(0x57, 1, 9).ax, 6);
}

TEST_F(DosFiles, HandleTableRunsOutAfterFifteenFiles) {
    dir.write_file("data.txt", "abc");
    std::vector<int> handles;
    for (int i = 0; i < pc::Dos::HandleCount - pc::Dos::StandardHandles; ++i) {
        handles.push_back(open_file("DATA.TXT", 0));
        // A new file takes the lowest free handle, so they come in sequence from 5.
        ASSERT_EQ(handles.back(), pc::Dos::StandardHandles + i);
    }
    EXPECT_EQ(open_file("DATA.TXT", 0), -4);
    EXPECT_EQ(create_file("OTHER.TXT"), -4);
    // Running out of handles has to be noticed before the host's file is made, or a failed create
    // would leave an empty file behind.
    EXPECT_FALSE(fs::exists(dir.path() / "OTHER.TXT"));
    close_file(handles[3]);
    EXPECT_EQ(open_file("DATA.TXT", 0), handles[3]); // the freed slot is taken again
}

TEST_F(DosFiles, WriteOfNothingLeavesTheFileAlone) {
    int handle = create_file("SIX.TXT");
    write_file(handle, "abcdef");
    seek_file(handle, 2, 0);
    EXPECT_EQ(write_file(handle, ""), 0);
    // The position stays at 2 as well. A write of nothing that cut the file there would leave only
    // "ab".
    EXPECT_EQ(seek_file(handle, 0, 1), 2);
    close_file(handle);
    EXPECT_EQ(dir.read_file("SIX.TXT"), "abcdef");
}

TEST_F(DosFiles, WriteBeyondTheFileSizeLimitIsShortAndTheMachineLivesOn) {
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again afterwards without special
    // rights. Going past it normally raises SIGXFSZ, which ends a process that does not handle or
    // ignore it.
    small.rlim_cur = 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int handle = create_file("BIG.BIN");
    int first = write_file(handle, std::string(4000, 'x'));
    int second = write_file(handle, std::string(10, 'y'));
    // Restored before anything is checked, so the limit covers just the two writes and a failed
    // check cannot leave it in force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(first, 1000); // no carry: the count tells the program
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(close_file(handle));
    EXPECT_EQ(fs::file_size(dir.path() / "BIG.BIN"), 1000u);
}

TEST_F(DosFiles, DateAndTimeSetOnAHandleStickThroughLaterWritesAndClose) {
    // 15 March 1994, 13:45:30, as the DOS fields hold it.
    const uint16_t time = 13 << 11 | 45 << 5 | 30 / 2;
    // The fields hold years since 1980, month and day: 14 << 9 | 3 << 5 | 15 = 1C6Fh. The time
    // keeps seconds halved, so only even seconds such as 30 come back exactly.
    const uint16_t date = (1994 - 1980) << 9 | 3 << 5 | 15;
    const std::time_t expected = local_time(1994, 3, 15, 13, 45, 30);

    int handle = create_file("DATED.FNT");
    write_file(handle, "first part");
    EXPECT_FALSE(carry(with_handle(0x57, 1, uint16_t(handle), time, date)));
    struct stat info;
    ASSERT_EQ(stat((dir.path() / "DATED.FNT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, expected); // at once
    // On the host a write moves the modification time to now, so the date the program set has to
    // outlast this one.
    write_file(handle, ", second part");
    pc::Registers read_back = with_handle(0x57, 0, uint16_t(handle));
    EXPECT_EQ(read_back.cx, time);
    EXPECT_EQ(read_back.dx, date);
    close_file(handle);
    ASSERT_EQ(stat((dir.path() / "DATED.FNT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, expected); // and after the close
    EXPECT_EQ(dir.read_file("DATED.FNT"), "first part, second part");

    // The file is opened again so that the handle is valid and error 1, invalid function, can only
    // be about subfunction 2.
    EXPECT_EQ(with_handle(0x57, 2, uint16_t(open_file("DATED.FNT", 0))).ax, 1);
}

TEST_F(DosFiles, DateOfZeroIsTheFirstDayOfDos) {
    int handle = create_file("ZERO.FNT");
    // Zero fields mean month 0 and day 0, which no calendar has; both are taken as 1.
    with_handle(0x57, 1, uint16_t(handle), 0, 0);
    close_file(handle);
    struct stat info;
    ASSERT_EQ(stat((dir.path() / "ZERO.FNT").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, local_time(1980, 1, 1));
}

TEST_F(DosFiles, Delete) {
    dir.write_file("gone.txt", "x");
    dir.write_file("locked.txt", "x");
    make_read_only("locked.txt");
    fs::create_directory(dir.path() / "sub");
    struct Case {
        const char* name;
        int error; // 0 for deleted
    };
    // Run in order: the second GONE.TXT finds the file already deleted and answers 2. The wildcard
    // is refused with 3 although locked.txt would match it.
    const Case cases[] = {
        {"GONE.TXT", 0}, {"GONE.TXT", 2},    {"LOCKED.TXT", 5},
        {"SUB", 5},      {"NOPE\\X.TXT", 3}, {"*.TXT", 3},
    };
    for (const Case& c : cases) {
        pc::Registers r = with_name(0x41, 0, c.name);
        EXPECT_EQ(carry(r) ? r.ax : 0, c.error) << c.name;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "gone.txt"));
    EXPECT_TRUE(fs::exists(dir.path() / "locked.txt"));
    EXPECT_TRUE(fs::exists(dir.path() / "sub"));
}

TEST_F(DosFiles, MakeDirectory) {
    dir.write_file("taken.txt", "x");
    struct Case {
        const char* name;
        int error; // 0 for made
    };
    // Run in order: "new" collides with the NEW just made, whatever its case, and DEEPER needs NEW
    // as its parent. Climbing above the root is an error, not a stop at the root.
    const Case cases[] = {
        {"NEW", 0},         {"new", 5},     {"TAKEN.TXT", 5},
        {"NEW\\DEEPER", 0}, {"NOPE\\X", 3}, {"..\\..\\..\\..\\..\\..\\..\\..\\X", 3},
    };
    for (const Case& c : cases) {
        pc::Registers r = with_name(0x39, 0, c.name);
        EXPECT_EQ(carry(r) ? r.ax : 0, c.error) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "NEW" / "DEEPER"));
    EXPECT_FALSE(fs::exists(dir.path() / "NOPE"));
}

TEST_F(DosFiles, Rename) {
    dir.write_file("a.tmp", "a");
    dir.write_file("b.fnt", "b");
    dir.write_file("sub/keep.txt", "k");
    TempDir other;
    pc::machine().dos.attach_drive('E', other.path().string());
    struct Case {
        const char* from;
        const char* to;
        int error;
    };
    // A.TMP must survive the refused rows for the later ones to work: it moves into SUB, comes out
    // again as C.FNT, and only then is SUB renamed, so DIR2 holds just keep.txt. The row with E:
    // answers 17, not the same device.
    const Case cases[] = {
        {"A.TMP", "B.FNT", 5}, // DOS replaces no file
        {"A.TMP", "b.FNT", 5}, // nor one that differs only in case
        {"MISSING", "C.FNT", 2},        {"A.TMP", "NOPE\\C.FNT", 3},
        {"A.TMP", "E:\\C.FNT", 17},     {"A.TMP", "C*.FNT", 3},
        {"A.TMP", "SUB\\MOVED.FNT", 0},                     // within a drive a file may move
        {"SUB\\MOVED.FNT", "C.FNT", 0}, {"SUB", "DIR2", 0}, // directories rename too
    };
    for (const Case& c : cases) {
        pc::Registers r = rename_call(c.from, c.to);
        EXPECT_EQ(carry(r) ? r.ax : 0, c.error) << c.from << " -> " << c.to;
    }
    EXPECT_EQ(dir.read_file("C.FNT"), "a");
    EXPECT_EQ(dir.read_file("b.fnt"), "b");
    EXPECT_EQ(dir.read_file("DIR2/keep.txt"), "k");
    EXPECT_FALSE(fs::exists(dir.path() / "a.tmp"));
}

TEST_F(DosFiles, StandardHandlesAreTheDevices) {
    // The programs' console lines go through the platform; what is written to the standard
    // handles is taken and shown nowhere.
    EXPECT_EQ(write_file(1, "Hello\r\n"), 7);
    EXPECT_EQ(write_file(2, "World\r\n"), 7);
    EXPECT_EQ(presenter->console_output, "");
    EXPECT_EQ(read_file(0, 10), 0);
    // A device has no position: the answer is 0 whatever distance is asked.
    EXPECT_EQ(seek_file(1, 10, 0), 0);
    EXPECT_TRUE(close_file(4)); // a program may give a standard handle back
    dir.write_file("data.txt", "abc");
    // The slot given back is the lowest free one, so the file gets 4 and not the usual 5.
    EXPECT_EQ(open_file("DATA.TXT", 0), 4);
}

TEST_F(DosFiles, OnlyRegularFilesOpen) {
    // Opening a pipe on the host normally waits for the other end, so a DOS that opened it plainly
    // would hang here instead of failing.
    ASSERT_EQ(mkfifo((dir.path() / "pipe").c_str(), 0666), 0);
    EXPECT_EQ(open_file("PIPE", 0), -5); // at once, without waiting for a writer
    EXPECT_EQ(create_file("PIPE"), -5);
}

TEST_F(DosFiles, BufferPastTheEndOfMemoryIsRefused) {
    dir.write_file("data.txt", "abc");
    int handle = open_file("DATA.TXT", 0);
    // The registers are set by hand because read_file always reads into BufferSegment. FFFF:0000
    // is address FFFF0h, 16 bytes below 1 MB, so 100 bytes would run 84 past it. The file's three
    // bytes would fit: the refusal goes by the count asked for, not by what the file holds.
    pc::Registers r;
    r.ax = 0x3F00;
    r.bx = uint16_t(handle);
    r.cx = 100;
    r.ds = 0xFFFF;
    r.dx = 0x0000;
    r = int21(r);
    EXPECT_TRUE(carry(r));
    EXPECT_EQ(r.ax, 5);
}

} // namespace
