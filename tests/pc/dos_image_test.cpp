// INT 21h on a diskette image drive (--drive A:=fonts.img): reading, seeking, dates, find
// first/next with the disk's attributes, directories; every change refused as write
// protected with the image left as it was; damaged images answering disk errors; and where
// the run starts among the user's drives.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "dos_calls.h"
#include "pc/dos_names.h"
#include "platform/file_services.h"
#include "support/disk_tools.h"
#include "support/test_machine.h"

using namespace dos_calls;
namespace fs = std::filesystem;

namespace {

// Runs emulated DOS calls against FAT images built with mkfs.fat and mtools, and compares the
// answers with the bytes and dates put into them. The fixture builds a fresh diskette for each
// test and maps it to A:, and the helpers turn register results into names or error numbers. The
// tests of the user's drives work without the fixture: they boot, map the drives and only then
// call start_in_working_directory, because the starting place depends on the mappings. They also
// change the working directory or the environment, which belong to the whole process, and put them
// back at the end.
std::string archive_bytes() {
    std::string bytes;
    // i * 13 alone repeats every 256 bytes, which would make all 512-byte sectors alike. i / 97
    // grows by 5 or 6 from one sector to the next, so data from a wrong sector shows up.
    for (int i = 0; i < 6000; ++i) bytes += char((i * 13 + i / 97) & 0xFF);
    return bytes;
}

// "NAME attribute" of every entry a search delivers, or "<error N>".
std::vector<std::string> search(const std::string& pattern, uint16_t attribute) {
    pc::Registers r = with_name(0x4E, 0, pattern, attribute);
    if (carry(r)) return {"<error " + std::to_string(r.ax) + ">"};
    std::vector<std::string> found;
    for (;;) {
        // Room for a blank, two hex digits and the closing zero.
        char attribute_text[8];
        std::snprintf(attribute_text, sizeof attribute_text, " %02X", find_record()[21]);
        found.push_back(reinterpret_cast<const char*>(find_record() + 30) +
                        std::string(attribute_text));
        pc::Registers next;
        next.ax = 0x4F00;
        // Any carry ends the list, and what was found up to then is the answer.
        if (carry(next = int21(next))) return found;
    }
}

// AX holds an error code only when carry is set; otherwise it may be a handle or a count, so
// success is turned into 0.
int error_of(const pc::Registers& r) {
    return carry(r) ? r.ax : 0;
}

class DosImage : public ::testing::Test {
  protected:
    void SetUp() override {
        boot_headless();
        dir.write_file("lfonts.pak", archive_bytes());
        dir.write_file("readme.txt", "Read me.\r\n");
        // The order matters: touch dates the host file before mcopy -m carries that date over, and
        // the attributes are set once the files are there. FONTS, README, SECRET and KEEP are made
        // in the order the find test expects them back. The && chain stops at the first command
        // that fails.
        ASSERT_TRUE(run_disk_tools(dir.path(),
                                   "touch -d '1991-06-14 12:34:56' lfonts.pak && "
                                   "mkfs.fat -C --invariant -n FONTDISK fonts.img 1440 && "
                                   "mmd -i fonts.img ::FONTS && "
                                   "mcopy -m -i fonts.img lfonts.pak ::FONTS/LFONTS.PAK && "
                                   "mcopy -i fonts.img readme.txt ::README.TXT && "
                                   "mcopy -i fonts.img readme.txt ::SECRET.TXT && "
                                   "mcopy -i fonts.img readme.txt ::KEEP.TXT && "
                                   "mattrib -i fonts.img +h ::SECRET.TXT && "
                                   "mattrib -i fonts.img +r ::KEEP.TXT"));
        image = (dir.path() / "fonts.img").string();
        // map_drive answers with an empty string on success and with a message otherwise.
        ASSERT_EQ(pc::machine().dos.map_drive('A', image), "");
    }
    TempDir dir{true};
    std::string image;
};

TEST_F(DosImage, ReadsAsTheDisketteItIs) {
    EXPECT_EQ(dos_file_content("A:\\FONTS\\LFONTS.PAK"), archive_bytes());
    EXPECT_EQ(dos_file_content("a:/fonts/lfonts.pak"), archive_bytes()) << "any case, any slash";
    EXPECT_EQ(dos_file_content("A:\\README.TXT"), "Read me.\r\n");
    // Error 2 means the directory is there but the file is not; 3 means a part on the way is
    // missing or is a file itself.
    EXPECT_EQ(dos_file_content("A:\\FONTS\\MISSING.PAK"), "<error 2>");
    EXPECT_EQ(dos_file_content("A:\\NOWHERE\\LFONTS.PAK"), "<error 3>");
    EXPECT_EQ(dos_file_content("A:\\README.TXT\\X"), "<error 3>");
    EXPECT_EQ(dos_file_content("A:\\FONTS"), "<error 5>") << "a directory opens as no file";

    int handle = open_file("A:\\FONTS\\LFONTS.PAK", 0);
    ASSERT_GE(handle, 0);
    const int64_t size = int64_t(archive_bytes().size());
    // The last argument is the origin: 0 the start, 1 the current position, 2 the end. Ten back
    // from the end of 6000 bytes is 5990, so the read of 100 that follows gets only 10.
    EXPECT_EQ(seek_file(handle, -10, 2), size - 10);
    std::string tail;
    EXPECT_EQ(read_file(handle, 100, &tail), 10);
    EXPECT_EQ(tail, archive_bytes().substr(size_t(size - 10)));
    // Moving by 0 from the current position asks where the file stands: at its end, after the
    // short read.
    EXPECT_EQ(seek_file(handle, 0, 1), size);
    EXPECT_EQ(seek_file(handle, 1000, 0), 1000);
    // Bytes 1000 to 1599 touch three sectors, so the read has to cross two sector boundaries and
    // start in the middle of one.
    EXPECT_EQ(read_file(handle, 600, &tail), 600);
    EXPECT_EQ(tail, archive_bytes().substr(1000, 600));
    EXPECT_EQ(seek_file(handle, int32_t(size) + 50, 0), size + 50) << "past the end is allowed";
    // Reading past the end is no error: it answers 0 bytes and leaves the position at 6050.
    EXPECT_EQ(read_file(handle, 100), 0);
    // From 6050, a move by -6051 would end at -1, one byte before the start, and is refused with
    // error 25.
    EXPECT_EQ(seek_file(handle, -int32_t(size) - 51, 1), -25) << "before the start";
    pc::Registers stamp = with_handle(0x57, 0, uint16_t(handle));
    // 12:34:56 packs to 24576 + 1088 + 28 = 645Ch, the seconds halved to fit five bits.
    EXPECT_EQ(stamp.cx, 12 << 11 | 34 << 5 | 56 / 2);
    EXPECT_EQ(stamp.dx, (1991 - 1980) << 9 | 6 << 5 | 14);
    EXPECT_EQ(pc::machine().dos.open_files(), 1);
    EXPECT_TRUE(close_file(handle));
    EXPECT_EQ(pc::machine().dos.open_files(), 0);

    // Directories: the drive keeps its own, and 47h shows it.
    EXPECT_EQ(error_of(with_name(0x3B, 0, "A:FONTS")), 0);
    // 47h counts A: as 1 and takes 0 for the current drive, while 0Eh below counts A: as 0.
    EXPECT_EQ(current_directory(1), "FONTS");
    pc::Registers select;
    select.ax = 0x0E00;
    select.dx = 0;
    int21(select);
    EXPECT_EQ(current_drive(), 0);
    // With A: selected and FONTS its directory, a bare name must resolve inside FONTS, and ".."
    // must lead to the root.
    EXPECT_EQ(dos_file_content("lfonts.pak"), archive_bytes());
    EXPECT_EQ(dos_file_content("..\\README.TXT"), "Read me.\r\n");
    EXPECT_EQ(error_of(with_name(0x3B, 0, "\\README.TXT")), 3) << "a file is no directory";
    EXPECT_EQ(error_of(with_name(0x3B, 0, "..")), 0);
    EXPECT_EQ(current_directory(0), "");
    EXPECT_EQ(error_of(with_name(0x3B, 0, "..")), 3) << "nothing above the root";
}

TEST_F(DosImage, FindShowsTheDisksEntriesWithTheirAttributes) {
    using Found = std::vector<std::string>;
    // In the order on the disk; hidden entries and directories only when asked for; no
    // volume label ever.
    EXPECT_EQ(search("A:\\*.*", 0), (Found{"README.TXT 20", "KEEP.TXT 21"}));
    EXPECT_EQ(search("A:\\*.*", 0x10), (Found{"FONTS 10", "README.TXT 20", "KEEP.TXT 21"}));
    // 16h asks for directories (10h), system (04h) and hidden (02h) entries together. KEEP.TXT
    // needs no asking: read-only files are found with attribute 0 as well.
    EXPECT_EQ(search("A:\\*.*", 0x16),
              (Found{"FONTS 10", "README.TXT 20", "SECRET.TXT 22", "KEEP.TXT 21"}));
    EXPECT_EQ(search("A:\\*.*", 0x08), (Found{"<error 18>"}));
    EXPECT_EQ(search("A:\\FONTS\\*.*", 0x10), (Found{". 10", ".. 10", "LFONTS.PAK 20"}));
    EXPECT_EQ(search("A:\\FONTS\\L?ONTS.*", 0), (Found{"LFONTS.PAK 20"}));
    EXPECT_EQ(search("A:\\FONTS\\*.FNT", 0), (Found{"<error 18>"}));
    EXPECT_EQ(search("A:\\NOWHERE\\*.*", 0), (Found{"<error 3>"}));

    // Only find first is called, so the record read below is that of the first hit.
    with_name(0x4E, 0, "A:\\FONTS\\LFONTS.PAK", 0);
    const uint8_t* record = find_record();
    EXPECT_EQ(record[0], 1) << "drive A:";
    EXPECT_EQ(record[22] | record[23] << 8, 12 << 11 | 34 << 5 | 56 / 2);
    EXPECT_EQ(record[24] | record[25] << 8, (1991 - 1980) << 9 | 6 << 5 | 14);
    // Three of the four size bytes are joined, which is enough for 6000 = 1770h.
    EXPECT_EQ(uint32_t(record[26] | record[27] << 8 | record[28] << 16), archive_bytes().size());
}

TEST_F(DosImage, EveryChangeOnAReadOnlyDriveIsWriteProtectedAndTheImageStaysAsItWas) {
    // Maps the same image to A: again, this time with the read-only option, in place of the
    // fixture's writable mapping.
    ASSERT_EQ(pc::machine().dos.map_drive('A', image + ",ro"), "");
    const std::string before = read_host_file(image);
    dir.write_file("host.txt", "host");
    struct Case {
        const char* label;
        // The file helpers answer errors as negative numbers, so the cases flip the sign to get
        // the plain DOS code.
        std::function<int()> call; // the DOS error
        int error;
    };
    auto rename_to = [](const std::string& from, const std::string& to, uint8_t al = 0) {
        return error_of(rename_call(from, to, al));
    };
    // The expected codes show what is looked at before write protection: a missing directory
    // answers 3, a missing file 2 and a target on another drive 17, and only a change that could
    // otherwise go ahead gets 19.
    const Case cases[] = {
        {"create a new file", [] { return -create_file("A:\\NEW.FNT"); }, 19},
        {"create over a file", [] { return -create_file("A:\\README.TXT"); }, 19},
        {"create in a missing directory", [] { return -create_file("A:\\NOWHERE\\X"); }, 3},
        {"create a new file exclusively",
         [] { return error_of(with_name(0x5B, 0, "A:\\NEW.FNT")); }, 19},
        {"open for writing", [] { return -open_file("A:\\README.TXT", 1); }, 19},
        {"open for both", [] { return -open_file("A:\\README.TXT", 2); }, 19},
        {"delete", [] { return error_of(with_name(0x41, 0, "A:\\README.TXT")); }, 19},
        {"delete a missing file", [] { return error_of(with_name(0x41, 0, "A:\\NONE")); }, 2},
        {"rename", [&] { return rename_to("A:\\README.TXT", "A:\\OTHER.TXT"); }, 19},
        {"rename to another drive", [&] { return rename_to("A:\\README.TXT", "C:X"); }, 17},
        {"replace a file", [&] { return rename_to("A:\\README.TXT", "A:\\KEEP.TXT", 1); }, 19},
        {"set a date",
         [] {
             int handle = open_file("A:\\README.TXT", 0);
             // Opening for reading is allowed, so the refusal must come from 57h itself. As a
             // packed date, 2021h is 1 January 1996.
             int error = error_of(with_handle(0x57, 1, uint16_t(handle), 0, 0x2021));
             // The handle is closed before returning, since the count of open files is checked
             // after all cases.
             close_file(handle);
             return error;
         },
         19},
        {"write through a reading handle",
         [] {
             int handle = open_file("A:\\README.TXT", 0);
             // Here the answer is 5, access denied, not 19: the handle was opened for reading
             // only, and that decides first.
             int written = write_file(handle, "x");
             close_file(handle);
             return -written;
         },
         5},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.error) << c.label;
    EXPECT_EQ(pc::machine().dos.open_files(), 0);
    // Compared inside EXPECT_TRUE so that a failure does not print two whole disk images.
    EXPECT_TRUE(read_host_file(image) == before) << "the image was changed";
}

TEST_F(DosImage, ADamagedImageAnswersDiskErrors) {
    // A file without a FAT layout is refused as a drive; attached anyway, it answers
    // "unknown media type" to everything.
    dir.write_file("noise.img", std::string(5000, 'x'));
    EXPECT_EQ(pc::machine().dos.map_drive('B', (dir.path() / "noise.img").string()),
              "neither a directory nor a FAT disk image");
    // attach_image takes a volume directly, so the bytes map_drive has just refused still get a
    // drive letter.
    pc::machine().dos.attach_image(
        'B', std::make_shared<pc::FatVolume>(std::vector<uint8_t>(5000, 'x')), "noise.img");
    EXPECT_EQ(dos_file_content("B:\\FONTS.PAK"), "<error 26>");
    EXPECT_EQ(search("B:\\*.*", 0x10), (std::vector<std::string>{"<error 26>"}));
    EXPECT_EQ(error_of(with_name(0x3B, 0, "B:\\")), 26);

    // Cut short inside the archive: the part before the cut reads, the rest is not there.
    std::string cut = read_host_file(image);
    // One boot sector, two FATs of 9 and a root of 14 sectors come first. With six more clusters
    // the image ends after 19968 bytes, leaving 2560 bytes of the archive.
    cut.resize(512 * (1 + 2 * 9 + 14) + 6 * 512); // the FONTS directory and 5 clusters of it
    dir.write_file("cut.img", cut);
    // The cut image is still accepted as a drive, because its boot sector, FATs and root directory
    // are whole.
    ASSERT_EQ(pc::machine().dos.map_drive('D', (dir.path() / "cut.img").string()), "");
    int handle = open_file("D:\\FONTS\\LFONTS.PAK", 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(read_file(handle, 512), 512);
    // From position 512 there are 5488 bytes to the file's end but only 2048 before the cut. The
    // read answers error 27 and not a short count.
    EXPECT_EQ(read_file(handle, 6000), -27);
    close_file(handle);
}

TEST(UserDrives, TheRunStartsWhereTheDrivesSay) {
    TempDir top, outside;
    fs::create_directories(top.path() / "dos/kiv/fonts");
    fs::create_directories(top.path() / "cd");
    ASSERT_TRUE(run_disk_tools(top.path(), "mkfs.fat -C disk.img 360"));
    const std::string dos = (top.path() / "dos").string(), cd = (top.path() / "cd").string(),
                      disk = (top.path() / "disk.img").string();
    // A host directory as 47h shows it below the host root.
    auto dos_form = [](const fs::path& path) {
        // The leading slash is dropped because 47h gives a directory without its first backslash:
        // /tmp/a becomes TMP\A.
        std::string text = pc::upper_case(path.string().substr(1));
        for (char& c : text) c = c == '/' ? '\\' : c;
        return text;
    };
    struct Case {
        const char* label;
        std::vector<std::pair<char, std::string>> drives;
        fs::path cwd;
        // Counted from 0 for A:, so 2 is C: and 4 is E:.
        uint8_t drive;         // where the run starts
        std::string directory; // and its directory there
        char host_root;        // the letter the host's root is on
    };
    // The cases fix three rules. A diskette image takes the start even when a mapped directory
    // holds the working directory. Otherwise the deepest mapping that holds it wins, and the host
    // root is the fallback. The host root itself sits on the first letter from C: on that no
    // mapping takes.
    const Case cases[] = {
        {"no drives: C: is the host",
         {},
         top.path() / "dos/kiv",
         2,
         dos_form(top.path() / "dos/kiv"),
         'C'},
        {"in a mapped directory", {{'D', dos}}, top.path() / "dos/kiv", 3, "KIV", 'C'},
        {"the closest mapping wins",
         {{'D', dos}, {'E', dos + "/kiv"}},
         top.path() / "dos/kiv/fonts",
         4,
         "FONTS",
         'C'},
        {"C: mapped and holding the working directory",
         {{'C', dos}},
         top.path() / "dos/kiv",
         2,
         "KIV",
         'D'},
        {"C: mapped elsewhere: the host root moves to D:",
         {{'C', dos}},
         outside.path(),
         3,
         dos_form(outside.path()),
         'D'},
        {"C: and D: mapped: the host root on E:",
         {{'C', dos}, {'D', cd}},
         outside.path(),
         4,
         dos_form(outside.path()),
         'E'},
        {"a diskette image: its root",
         {{'D', dos}, {'B', disk}},
         top.path() / "dos/kiv",
         1,
         "",
         'C'},
        {"a diskette image with C: mapped: the host root still on D:",
         {{'A', disk}, {'C', dos}},
         outside.path(),
         0,
         "",
         'D'},
    };
    // The working directory belongs to the whole process, so it is kept here and put back after
    // the loop, before the temporary directories go away.
    const fs::path previous = fs::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::current_path(c.cwd);
        // Each case boots anew, so that drives mapped by the case before do not count: the host
        // root could not be back on C: otherwise.
        boot_headless();
        for (const auto& [letter, path] : c.drives)
            ASSERT_EQ(pc::machine().dos.map_drive(letter, path), "");
        // Must come after the mappings, since they decide the drive and the directory it picks.
        pc::machine().dos.start_in_working_directory();
        EXPECT_EQ(current_drive(), c.drive);
        EXPECT_EQ(current_directory(0), c.directory);
        // The host root is reachable on its letter.
        std::string root_file = std::string(1, c.host_root) + ":" + top.path().string() + "/dos";
        // This changes the current directory, so it runs only after the starting place has been
        // checked.
        EXPECT_EQ(error_of(with_name(0x3B, 0, root_file)), 0) << root_file;
    }
    fs::current_path(previous);

    boot_headless();
    EXPECT_NE(pc::machine().dos.map_drive('D', (top.path() / "none").string()), "");
    // /dev/null exists but is neither a directory nor an ordinary file, and gets a message other
    // than the one for a file without a FAT layout.
    EXPECT_EQ(pc::machine().dos.map_drive('D', "/dev/null"),
              "neither a directory nor a disk image file");
}

// 60h names a path in full; a leading ~ is the home directory, on the drive that holds it
// most closely, and the host's temporary directory of 5Ah is found the same way.
TEST(UserDrives, HomeAndTemporaryDirectoriesAreNamedOnTheDriveThatHoldsThem) {
    TempDir top;
    fs::create_directories(top.path() / "dos/home/kiv");
    fs::create_directories(top.path() / "dos/tmp");
    const std::string dos = (top.path() / "dos").string();
    const char* saved_home = std::getenv("HOME");
    const char* saved_tmp = std::getenv("TMPDIR");
    // The values are copied before setenv runs, since it may make the pointers from getenv stale.
    // Further down the pointers only tell whether a variable was set at all.
    std::string home_before = saved_home ? saved_home : "", tmp_before = saved_tmp ? saved_tmp : "";
    setenv("HOME", (top.path() / "dos/home").c_str(), 1);
    setenv("TMPDIR", (top.path() / "dos/tmp").c_str(), 1);
    boot_headless();
    ASSERT_EQ(pc::machine().dos.map_drive('D', dos), "");
    pc::machine().dos.start_in_working_directory();
    char out[TemporaryPathBytes];
    // Both C:, with the host root, and D: hold the home directory; D: is closer, so the name must
    // start there.
    ASSERT_NE(dos_true_name("~/kiv", out), nullptr);
    EXPECT_STREQ(out, "D:\\HOME\\KIV");
    ASSERT_NE(dos_true_name("~", out), nullptr);
    EXPECT_STREQ(out, "D:\\HOME\\");
    // x.fnt does not exist: naming a path in full does not need the file, and mixed slashes and
    // lower case are put into DOS form.
    ASSERT_NE(dos_true_name("d:\\home/kiv\\x.fnt", out), nullptr);
    EXPECT_STREQ(out, "D:\\HOME\\KIV\\X.FNT");
    EXPECT_EQ(dos_true_name("q:\\x", out), nullptr);

    char name[TemporaryPathBytes] = "";
    int16_t handle = dos_create_temporary(name, 0);
    ASSERT_GE(handle, 0);
    // Only the first ten characters are fixed, the directory and KIV; the rest is chosen by the
    // call.
    EXPECT_EQ(std::string(name).substr(0, 10), "D:\\TMP\\KIV") << name;
    dos_close(uint16_t(handle));
    EXPECT_EQ(fs::status(top.path() / "dos/tmp" / pc::upper_case(std::string(name).substr(7)))
                      .permissions() &
                  fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Deletes by the DOS name that was handed back, which shows that this name leads to the file
    // just created.
    EXPECT_EQ(dos_delete(name), 0);

    if (saved_home)
        setenv("HOME", home_before.c_str(), 1);
    else
        unsetenv("HOME");
    if (saved_tmp)
        setenv("TMPDIR", tmp_before.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

} // namespace
