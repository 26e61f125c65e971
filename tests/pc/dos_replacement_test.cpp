// Replacing a file safely through INT 21h: 5Bh creates only a name nobody has, never through a
// link, and 56h with AL = 01h moves a file onto an existing one in one host rename, keeping
// the old name's spelling and permission bits. Real files in a temporary directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "dos_calls.h"
#include "pc/cleanup.h"
#include "support/test_machine.h"

using namespace dos_calls;
namespace fs = std::filesystem;

namespace {

// Runs the two calls against real files in an entered temporary directory, so bare names such as
// NEW.TMP resolve there, and checks the outcome from the host side through dir and
// std::filesystem. The helpers turn register answers into ints: create_new gives a handle or a
// negative error, rename_with and replace give 0 or a positive error. The tests look at the names
// that should change and also at those that must stay as they were. The machine is booted before
// each test and removed after it.
class DosReplacement : public ::testing::Test {
  protected:
    void SetUp() override { boot_headless(); }
    void TearDown() override { pc::remove_machine(); }
    // Constructed before SetUp and destroyed after TearDown, so the directory outlives the machine
    // that has files open in it.
    TempDir dir{true};
};

// 5Bh: the handle, or -(DOS error).
int create_new(const std::string& name) {
    // Carry set means AX holds the error, so a taken name comes back as -80; a handle is never
    // negative, and the sign alone tells the two apart.
    pc::Registers r = with_name(0x5B, 0, name);
    return carry(r) ? -int(r.ax) : r.ax;
}

// 56h with AL as given; 0, or the DOS error.
int rename_with(uint8_t al, const std::string& from, const std::string& to) {
    // The argument order changes here: rename_call takes AL last.
    pc::Registers r = rename_call(from, to, al);
    return carry(r) ? r.ax : 0;
}

int replace(const std::string& from, const std::string& to) {
    return rename_with(0x01, from, to);
}

// lstat does not follow a link, and the mask drops the file type: 0100640 becomes 0640. A path
// that cannot be examined gives 0, which fails the comparison with 0640.
mode_t mode_of(const fs::path& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(DosReplacement, CreateNewTakesOnlyANameNobodyHas) {
    dir.write_file("taken.tmp", "someone's");
    // Neither twin is spelled A.TMP exactly, yet either one is enough to make that name taken.
    dir.write_file("twins/a.tmp", "lower");
    dir.write_file("twins/A.Tmp", "mixed");
    fs::create_directory(dir.path() / "DIR.TMP");
    TempDir outside;
    // The target does not exist, so a create that followed the link would make "planted" in
    // outside, which the is_empty check would notice.
    fs::create_symlink(outside.path() / "planted", dir.path() / "LINK.TMP"); // dangling
    struct Case {
        const char* name;
        int error;
    };
    const Case cases[] = {
        {"TAKEN.TMP", 80},    // in any case
        {"taken.tmp", 80},    //
        {"TWINS\\A.TMP", 80}, // two names DOS would both find
        {"DIR.TMP", 80},      // a directory
        {"LINK.TMP", 80},     // a link is a name too, and is never followed
        {"NOPE\\NEW.TMP", 3}, // no such directory
        {"NEW?.TMP", 3},      // no wildcards
    };
    for (const Case& c : cases) EXPECT_EQ(create_new(c.name), -c.error) << c.name;
    EXPECT_EQ(create_file("LINK.TMP"), -5) << "nor does 3Ch follow a link";
    EXPECT_TRUE(fs::is_empty(outside.path())) << "nothing was written through the link";
    EXPECT_EQ(dir.read_file("taken.tmp"), "someone's");

    int handle = create_new("NEW.TMP");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(write_file(handle, "fresh"), 5);
    EXPECT_TRUE(close_file(handle));
    EXPECT_EQ(dir.read_file("NEW.TMP"), "fresh");
    EXPECT_EQ(create_new("NEW.TMP"), -80) << "and once made, the name is taken";
}

TEST_F(DosReplacement, ReplaceKeepsTheOldNamesSpellingAndPermissionBits) {
    dir.write_file("font.fnt", "old");
    // The two files get different modes, so 0640 at the end can only have come from the replaced
    // file. Setting them outright keeps the umask out of the result.
    fs::permissions(dir.path() / "font.fnt", fs::perms(0640));
    dir.write_file("NEW.TMP", "new");
    fs::permissions(dir.path() / "NEW.TMP", fs::perms(0666));
    ASSERT_EQ(replace("NEW.TMP", "FONT.FNT"), 0);
    EXPECT_EQ(dir.read_file("font.fnt"), "new");
    EXPECT_FALSE(fs::exists(dir.path() / "FONT.FNT"));
    EXPECT_FALSE(fs::exists(dir.path() / "NEW.TMP"));
    EXPECT_EQ(mode_of(dir.path() / "font.fnt"), 0640u);
}

TEST_F(DosReplacement, ReplaceBetweenCaseTwinsTakesTheExactOneOnly) {
    dir.write_file("A.FNT", "upper");
    dir.write_file("a.fnt", "lower");
    dir.write_file("NEW.TMP", "new");
    ASSERT_EQ(replace("NEW.TMP", "A.FNT"), 0);
    EXPECT_EQ(dir.read_file("A.FNT"), "new");
    EXPECT_EQ(dir.read_file("a.fnt"), "lower");
    dir.write_file("NEW.TMP", "newer");
    EXPECT_EQ(replace("NEW.TMP", "A.fnt"), 5) << "neither twin is exact: DOS cannot tell";
    EXPECT_EQ(dir.read_file("NEW.TMP"), "newer");
    // Both twins and NEW.TMP: the refused call neither added an "A.fnt" nor used up its source.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

TEST_F(DosReplacement, ReplaceRefusesWhatDosWouldNotReplaceAndLeavesBothFiles) {
    dir.write_file("NEW.TMP", "new");
    dir.write_file("locked.fnt", "locked");
    // A host rename asks for write permission on the directory, not on the file replaced, so the
    // host alone would let this one go; error 5 has to come from the DOS side.
    fs::permissions(dir.path() / "locked.fnt", fs::perms(0444));
    dir.write_file("dir.fnt/inside", "inside");
    TempDir other;
    pc::machine().dos.attach_drive('E', other.path().string());
    struct Case {
        const char* from;
        const char* to;
        int error;
    };
    // The rows share their files and run in order, so each refusal must leave NEW.TMP in place for
    // the next row.
    const Case cases[] = {
        {"NEW.TMP", "LOCKED.FNT", 5}, // read-only
        {"NEW.TMP", "DIR.FNT", 5},    // a directory
        {"DIR.FNT", "X.FNT", 5},      // only a file moves onto a file
        {"MISSING", "X.FNT", 2},      //
        {"NEW.TMP", "E:\\X.FNT", 17}, // another drive
        {"NEW.TMP", "X*.FNT", 3},     //
    };
    for (const Case& c : cases)
        EXPECT_EQ(replace(c.from, c.to), c.error) << c.from << " -> " << c.to;
    EXPECT_EQ(dir.read_file("NEW.TMP"), "new");
    EXPECT_EQ(dir.read_file("locked.fnt"), "locked");
    EXPECT_EQ(dir.read_file("dir.fnt/inside"), "inside");
    // Comes last because it succeeds and uses up NEW.TMP.
    EXPECT_EQ(replace("NEW.TMP", "FRESH.FNT"), 0) << "a name that is free is simply taken";
    EXPECT_EQ(dir.read_file("FRESH.FNT"), "new");
}

TEST_F(DosReplacement, ReplaceTakesTheNameOfALinkWithoutTouchingWhatItPointsAt) {
    TempDir outside;
    outside.write_file("target", "elsewhere");
    fs::create_symlink(outside.path() / "target", dir.path() / "LINKED.FNT");
    // If the rename wrote through this link, "nothing" would appear in outside.
    fs::create_symlink(outside.path() / "nothing", dir.path() / "DANGLING.FNT");
    dir.write_file("ONE.TMP", "one");
    dir.write_file("TWO.TMP", "two");
    ASSERT_EQ(replace("ONE.TMP", "LINKED.FNT"), 0);
    ASSERT_EQ(replace("TWO.TMP", "DANGLING.FNT"), 0);
    EXPECT_FALSE(fs::is_symlink(dir.path() / "LINKED.FNT"));
    EXPECT_EQ(dir.read_file("LINKED.FNT"), "one");
    EXPECT_EQ(dir.read_file("DANGLING.FNT"), "two");
    EXPECT_EQ(outside.read_file("target"), "elsewhere");
    EXPECT_FALSE(fs::exists(outside.path() / "nothing"));
}

TEST_F(DosReplacement, AWorkFileStaysHalfWrittenUntilItIsRenamedOrDeleted) {
    size_t before = pc::scratch_file_count();
    int kept = create_new("KEPT.TMP");
    int dropped = create_new("DROPPED.TMP");
    int left = create_new("LEFT.TMP");
    for (int handle : {kept, dropped, left}) {
        ASSERT_GE(handle, 0);
        ASSERT_TRUE(close_file(handle));
    }
    // Unlike a file made with 3Ch, one made with 5Bh still counts after its close; a rename or a
    // delete takes it off the count. Of the three here, KEPT goes by the first and DROPPED by the
    // second, which leaves LEFT for shutdown to remove.
    EXPECT_EQ(pc::scratch_file_count(), before + 3) << "closed, still not in place";
    ASSERT_EQ(replace("KEPT.TMP", "KEPT.FNT"), 0);
    ASSERT_FALSE(carry(with_name(0x41, 0, "DROPPED.TMP")));
    EXPECT_EQ(pc::scratch_file_count(), before + 1);
    pc::machine().shutdown(); // the end of the run
    EXPECT_TRUE(fs::exists(dir.path() / "KEPT.FNT"));
    EXPECT_FALSE(fs::exists(dir.path() / "LEFT.TMP"));
    EXPECT_EQ(pc::scratch_file_count(), 0u);
}

TEST_F(DosReplacement, PlainRenameStillReplacesNothing) {
    dir.write_file("A.TMP", "a");
    dir.write_file("b.fnt", "b");
    // B.FNT differs from the host's b.fnt only in case and still counts as existing, so the two
    // never end up side by side.
    EXPECT_EQ(rename_with(0x00, "A.TMP", "B.FNT"), 5);
    EXPECT_EQ(dir.read_file("b.fnt"), "b");
}

} // namespace
