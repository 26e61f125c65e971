// kivfont's command line: every option, the unknown ones, "--", the ~ forms of a --drive
// path and the --drive values that cannot be used, each with its outcome and message. The
// paths are checked by the drive layer's own check, on real files. (The exit statuses,
// 0 and 2, are the program's; tests/e2e/command_line.sh runs the real program for them.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "app/program_options.h"
#include "pc/drive_paths.h"
#include "support/disk_tools.h"
#include "support/test_machine.h"

namespace {

// Feeds command lines to read_program_options and compares the outcome, flattened to two flags and
// three strings, with tables of expected results. The helper read builds an argv, calls the reader
// and joins the drives and the remaining words; expect_reads does this for each row of a table.
// Without a path check the drives need not exist, while one test passes the drive layer's real
// check and works on files it makes. Tests that set HOME, which belongs to the whole process, put
// it back before they end.
struct Read {
    bool help = false, version = false;
    std::string drives; // "A=/x.img B=dir"
    std::string rest;   // the installer's words after word 0, blank-separated
    std::string error;
};

// The words are taken by value because word 0 is inserted and argv needs writable characters. An
// empty check, the default, lets the tables name paths such as /tmp/fonts.img that are not there.
Read read(std::vector<std::string> words, const DrivePathCheck& check = {}) {
    words.insert(words.begin(), "kivfont");
    std::vector<char*> argv;
    // Word 0 is already in place and the loop goes by reference, so the pointers lead into the
    // strings of this vector. Inserting later, or looping over copies, would leave them dangling.
    for (std::string& word : words) argv.push_back(word.data());
    // argv ends in a null pointer as main's does, and the count passed below leaves it out: for
    // the single word -b the array has three entries and the count is 2.
    argv.push_back(nullptr);
    ProgramOptions options = read_program_options(int(argv.size()) - 1, argv.data(), check);
    Read result{options.help, options.version, "", "", options.error};
    for (const DriveMapping& d : options.drives)
        result.drives +=
            (result.drives.empty() ? "" : " ") + std::string(1, d.letter) + "=" + d.path;
    // Word 0 must come through unchanged, since the installer is given these words as its own
    // command line. The loop below starts at 1 to leave it out of rest.
    EXPECT_EQ(std::string(options.installer_words.at(0)), "kivfont");
    for (size_t i = 1; i < options.installer_words.size(); ++i)
        result.rest += (result.rest.empty() ? "" : " ") + std::string(options.installer_words[i]);
    return result;
}

// The inner braces fill Read in the order help, version, drives, rest, error. An empty pair
// expects both flags false and all three strings empty.
struct Case {
    std::vector<std::string> words;
    Read expected;
};

void expect_reads(const std::vector<Case>& cases, const DrivePathCheck& check = {}) {
    for (const Case& c : cases) {
        std::string label;
        // The words joined together name the failing row, as all rows share the same EXPECT lines.
        for (const std::string& w : c.words) label += w + " ";
        Read got = read(c.words, check);
        EXPECT_EQ(got.help, c.expected.help) << label;
        EXPECT_EQ(got.version, c.expected.version) << label;
        EXPECT_EQ(got.drives, c.expected.drives) << label;
        EXPECT_EQ(got.rest, c.expected.rest) << label;
        EXPECT_EQ(got.error, c.expected.error) << label;
    }
}

// One text answers four mistakes in the table: no value at all, a value without an equals sign, a
// digit for the letter, and an empty path.
const char DriveWants[] = "--drive wants X:=PATH, a drive letter and a directory or disk image";

TEST(ProgramOptions, OptionsAreReadAsOtherProgramsReadThem) {
    // Two things recur in these rows. -b and -B come out as a single -b ahead of the names, so
    // "fonts -B" gives "-b fonts". Reading goes on after a mistake and the first error is the one
    // kept: -help sets help at h, fails at e, and the error still names -e although l and p
    // follow. A drive value is split at its first equals sign, so C:=a=b maps C to a=b.
    expect_reads({
        {{}, {}},
        {{"--help"}, {true, false, "", "", ""}},
        {{"-h"}, {true, false, "", "", ""}},
        {{"-V"}, {false, true, "", "", ""}},
        {{"-b", "fonts", "--version"}, {false, true, "", "-b fonts", ""}},
        {{"fonts", "-B"}, {false, false, "", "-b fonts", ""}},
        {{"-bb", "-b"}, {false, false, "", "-b", ""}},
        {{"-hV"}, {true, true, "", "", ""}},
        {{"--drive", "a:=/tmp/fonts.img", "a:\\fonts\\lfonts"},
         {false, false, "A=/tmp/fonts.img", "a:\\fonts\\lfonts", ""}},
        {{"--drive=C:=/home/ann/dos", "--drive", "d=/mnt", "-B"},
         {false, false, "C=/home/ann/dos D=/mnt", "-b", ""}},
        {{"--dri", "C:=a=b"}, {false, false, "C=a=b", "", ""}}, // an unambiguous abbreviation
        {{"one", "two"}, {false, false, "", "one two", ""}},    // the installer takes the last
        // After "--" every word is an archive name; one that reads as -b is named from here.
        {{"--", "-h", "--drive"}, {false, false, "", "-h --drive", ""}},
        {{"-b", "--", "-b"}, {false, false, "", "-b .\\-b", ""}},
        {{"--", "-B"}, {false, false, "", ".\\-B", ""}},
        {{"-"}, {false, false, "", "-", ""}},
        // Unknown options are errors, not archive names.
        {{"--drvie", "a:=x.img"}, {false, false, "", "a:=x.img", "unknown option '--drvie'"}},
        {{"--drvie=a:=x.img"}, {false, false, "", "", "unknown option '--drvie'"}},
        {{"-x"}, {false, false, "", "", "unknown option '-x'"}},
        {{"--drive=a:=x.img", "-xb"}, {false, false, "A=x.img", "-b", "unknown option '-x'"}},
        {{"-help"}, {true, false, "", "", "unknown option '-e'"}},
        {{"--helpme"}, {false, false, "", "", "unknown option '--helpme'"}},
        {{"--help=yes"}, {false, false, "", "", "--help takes no value"}},
        {{"--vers=1", "-h"}, {true, false, "", "", "--vers takes no value"}},
        {{"--drive"}, {false, false, "", "", DriveWants}},
        {{"--drive", "fonts"}, {false, false, "", "", DriveWants}},
        {{"--drive", "1:=/x"}, {false, false, "", "", DriveWants}},
        {{"--drive", "C:="}, {false, false, "", "", DriveWants}},
        {{"--drive", "a:=x.img", "--drive", "A=y"},
         {false, false, "A=x.img A=y", "", "drive A: is given twice"}},
    });
}

TEST(ProgramOptions, DrivePathsAreExpandedAndCheckedWhileTheOptionsAreRead) {
    TempDir top;
    const std::string dir = top.path().string();
    std::filesystem::create_directories(top.path() / "dos");
    top.write_file("notes.txt", "not a diskette");
    // A real 360 KB FAT image is needed because the check looks at the contents. The ASSERT stands
    // before HOME is changed, so leaving the test here does not leave a changed environment
    // behind.
    ASSERT_TRUE(run_disk_tools(top.path(), "mkfs.fat -C fonts.img 360"));
    top.write_file("unreadable.img", "");
    std::filesystem::permissions(top.path() / "unreadable.img", std::filesystem::perms::none);
    // File permissions do not keep root from reading, so the case of the unreadable image is added
    // for other users only.
    bool root = geteuid() == 0;

    const char* saved_home = std::getenv("HOME");
    // The value is copied at once, since setenv may invalidate the pointer getenv returned. The
    // null check on that pointer still tells an unset HOME from an empty one.
    std::string home_before = saved_home ? saved_home : "";
    setenv("HOME", dir.c_str(), 1);
    // An error quotes the path as it was typed and adds the expanded form in brackets only where
    // the two differ: ~/missing gets both, x/~ and the unknown user get one. A path that is
    // refused stays in the list of drives all the same. The ~root row relies on root's home being
    // /root on the host. /dev/null exists but is not a regular file, hence its different message.
    std::vector<Case> cases = {
        {{"--drive", "C:=" + dir + "/dos"}, {false, false, "C=" + dir + "/dos", "", ""}},
        {{"--drive", "a:=" + dir + "/fonts.img"},
         {false, false, "A=" + dir + "/fonts.img", "", ""}},
        // ~ and ~user as the shell expands them, here where the shell does not.
        {{"--drive", "C:=~/dos"}, {false, false, "C=" + dir + "/dos", "", ""}},
        {{"--drive=C:=~"}, {false, false, "C=" + dir, "", ""}},
        {{"--drive", "C:=~root"}, {false, false, "C=/root", "", ""}},
        {{"--drive", "C:=x/~"},
         {false, false, "C=x/~", "", "--drive C:=x/~: No such file or directory"}},
        {{"--drive", "C:=~/missing"},
         {false, false, "C=" + dir + "/missing", "",
          "--drive C:=~/missing (" + dir + "/missing): No such file or directory"}},
        {{"--drive", "C:=~no-such-user-here/dos"},
         {false, false, "C=~no-such-user-here/dos", "",
          "--drive C:=~no-such-user-here/dos: No such file or directory"}},
        // Neither a directory nor an image it can read: refused at once.
        {{"--drive", "a:=" + dir + "/notes.txt"},
         {false, false, "A=" + dir + "/notes.txt", "",
          "--drive A:=" + dir + "/notes.txt: neither a directory nor a FAT disk image"}},
        {{"--drive", "a:=/dev/null"},
         {false, false, "A=/dev/null", "",
          "--drive A:=/dev/null: neither a directory nor a disk image file"}},
    };
    if (!root)
        cases.push_back({{"--drive", "a:=" + dir + "/unreadable.img"},
                         {false, false, "A=" + dir + "/unreadable.img", "",
                          "--drive A:=" + dir + "/unreadable.img: Permission denied"}});
    // The EXPECT checks inside do not leave the test when they fail, so HOME is put back below in
    // either case.
    expect_reads(cases, pc::check_drive_path);
    if (saved_home)
        setenv("HOME", home_before.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST(ProgramOptions, TildeIsExpandedOnlyWhereTheShellWouldExpandIt) {
    const char* saved_home = std::getenv("HOME");
    std::string home_before = saved_home ? saved_home : "";
    setenv("HOME", "/home/ann", 1);
    EXPECT_EQ(pc::expand_tilde("~"), "/home/ann");
    EXPECT_EQ(pc::expand_tilde("~/dos/kiv"), "/home/ann/dos/kiv");
    EXPECT_EQ(pc::expand_tilde("~root/x"), "/root/x");
    // Only a leading ~ counts; within a path it is an ordinary character of a name.
    EXPECT_EQ(pc::expand_tilde("a/~/b"), "a/~/b");
    // A user that cannot be found leaves the text as typed, as a shell does, and the later check
    // then reports a missing path.
    EXPECT_EQ(pc::expand_tilde("~no-such-user-here"), "~no-such-user-here");
    // With HOME at the root, joining must not double the slash: the result is /dos and not //dos.
    setenv("HOME", "/", 1);
    EXPECT_EQ(pc::expand_tilde("~/dos"), "/dos");
    // For an unset HOME this stores an empty value for a moment and the next line removes it.
    setenv("HOME", home_before.c_str(), 1);
    if (!saved_home) unsetenv("HOME");
}

} // namespace

namespace {

// --dosbox-conf takes its file in either form, once or again (the last counts); without a
// value it is a usage error; it leaves the archive names alone.
TEST(ProgramOptions, DosboxConfTakesItsFile) {
    // Read has no field for the configuration file, so this test keeps its own table and builds
    // its argv itself.
    struct ConfCase {
        std::vector<std::string> words;
        std::string conf, rest, error;
    };
    // The option without a value and the one with an empty value after = end in the same error,
    // and conf stays empty for both. In the third row the name before the option is still passed
    // on.
    const ConfCase cases[] = {
        {{"--dosbox-conf", "dosbox.conf", "fonts"}, "dosbox.conf", "fonts", ""},
        {{"--dosbox-conf=a.conf", "--dosbox-conf", "b.conf"}, "b.conf", "", ""},
        {{"fonts", "--dosbox-conf"},
         "",
         "fonts",
         "--dosbox-conf wants the DOSBox configuration file"},
        {{"--dosbox-conf="}, "", "", "--dosbox-conf wants the DOSBox configuration file"},
    };
    // Each case is copied because word 0 is inserted into it and the table is const.
    for (ConfCase c : cases) {
        c.words.insert(c.words.begin(), "kivfont");
        std::vector<char*> argv;
        for (std::string& word : c.words) argv.push_back(word.data());
        argv.push_back(nullptr);
        ProgramOptions options = read_program_options(int(argv.size()) - 1, argv.data(), {});
        std::string rest;
        for (size_t i = 1; i < options.installer_words.size(); ++i)
            rest += (rest.empty() ? "" : " ") + std::string(options.installer_words[i]);
        // After the insertion words[1] is the first word of the case, which exists for each row
        // and labels a failure.
        EXPECT_EQ(options.dosbox_conf, c.conf) << c.words[1];
        EXPECT_EQ(rest, c.rest) << c.words[1];
        EXPECT_EQ(options.error, c.error) << c.words[1];
    }
}

} // namespace
