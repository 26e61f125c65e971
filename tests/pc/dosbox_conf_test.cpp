// DOSBox configurations as drives: a table of [autoexec] sections and the drives and notes
// each gives.
#include <gtest/gtest.h>

#include "pc/dosbox_conf.h"
#include "support/case_names.h"

namespace {

// Feeds configuration texts to pc::read_dosbox_conf and compares the drives and notes it returns
// with what is expected. The table test flattens each drive into a string such as "C=/dos,ro", so
// the whole list is compared at once and in order, while notes are compared only as far as the row
// spells them out. A separate test supplies a lookup for other users' homes, which the table test
// leaves null.
struct ConfCase {
    const char* what;
    const char* text;
    // "C=/path" or "C=/path,ro" for each drive, in order.
    std::vector<std::string> drives;
    // The start of each note, in order.
    std::vector<std::string> notes;
};

const ConfCase Cases[] = {
    {"plain mount and imgmount",
     "[autoexec]\nmount c /home/ann/dos\nimgmount a /home/ann/fonts.img -t floppy\n",
     {"C=/home/ann/dos", "A=/home/ann/fonts.img"},
     {}},
    {"only the autoexec section counts",
     "[sdl]\nmount d /nowhere\n[autoexec]\nmount c /dos\n[serial]\nmount e /later\n",
     {"C=/dos"},
     {}},
    {"section and command in any case, @ and .com, drive with colon",
     "[AutoExec]\n@MOUNT C: /dos\nz:\\imgmount.com B /b.img\nMount.Com d /d\n",
     {"C=/dos", "B=/b.img", "D=/d"},
     {}},
    {"quoted paths keep their blanks",
     "[autoexec]\nmount c \"/home/ann/my dos\"\nimgmount a \"/x y/disk one.imd\" -t floppy\n",
     {"C=/home/ann/my dos", "A=/x y/disk one.imd"},
     {}},
    {"relative paths from the start directory, ~ as home",
     "[autoexec]\nmount c dos\nmount d .\nmount e ~\nimgmount a ~/disks/fonts.img\nimgmount b "
     "../b.img\n",
     {"C=/start/here/dos", "D=/start/here", "E=/home/ann", "A=/home/ann/disks/fonts.img",
      "B=/start/here/../b.img"},
     {}},
    {"-ro on both commands, -t floppy and hdd, other options passed over",
     "[autoexec]\nmount c /dos -ro -freesize 100\nmount a /floppy -t floppy\nimgmount d /hdd.img "
     "-t hdd -size 512,63,16,142 -ro\nimgmount e /e.img -fs fat\n",
     {"C=/dos,ro", "A=/floppy", "D=/hdd.img,ro", "E=/e.img"},
     {}},
    {"an image on a drive mounted before",
     "[autoexec]\nmount c /home/ann/dos\nimgmount a c:\\disks\\fonts.img -t floppy\nimgmount b "
     "q:\\x.img\n",
     {"C=/home/ann/dos", "A=/home/ann/dos/disks/fonts.img"},
     {"line 4: imgmount b q:\\x.img: drive Q: is no directory mounted"}},
    {"CD-ROM images and drives refused",
     "[autoexec]\nimgmount d /game.iso -t iso\nimgmount e /game.cue -t cdrom\nmount f /cd -t "
     "cdrom\nimgmount g /x.img -fs iso\n",
     {},
     {"line 2: imgmount d /game.iso -t iso: CD-ROM",
      "line 3: imgmount e /game.cue -t cdrom: CD-ROM", "line 4: mount f /cd -t cdrom: CD-ROM",
      "line 5: imgmount g /x.img -fs iso: CD-ROM"}},
    {"lines that cannot be mapped are named",
     "[autoexec]\nimgmount 2 /hdd.img -t hdd -fs none\nmount c\nmount 7 /x\nmount c /a b\nmount e "
     "~bob/dos\nimgmount f /f.img -t weird\nmount g /g -t overlay\n",
     {},
     {"line 2: imgmount 2", "line 3: mount c: no path", "line 4: mount 7 /x: '7' is not",
      "line 5: mount c /a b: more than one path", "line 6: mount e ~bob/dos: no such user",
      "line 7: imgmount f /f.img -t weird: -t weird", "line 8: mount g /g -t overlay: overlay"}},
    {"a letter mounted twice keeps the first, unless unmounted between",
     "[autoexec]\nmount c /one\nmount c /two\nmount -u c\nmount c /three\n",
     {"C=/three"},
     {"line 3: mount c /two: drive C: is mounted already (line 2)"}},
    {"several images to swap: the first is mapped",
     "[autoexec]\nimgmount a /d1.img /d2.img -t floppy\n",
     {"A=/d1.img"},
     {"line 2: imgmount a /d1.img /d2.img -t floppy: only the first"}},
    {"comments, other commands and CRLF lines",
     "# mount x /no\n[autoexec]\r\n# mount y /no\r\nrem mount z /no\r\necho mounting\r\nmount c "
     "/dos\r\nc:\r\ncd \\kiv\r\n",
     {"C=/dos"},
     {}},
};

class DosboxConf : public ::testing::TestWithParam<ConfCase> {};

TEST_P(DosboxConf, GivesItsDrivesAndNamesWhatItCannotMap) {
    const ConfCase& c = GetParam();
    // With a null lookup no other user's home can be found, so the row with ~bob/dos expects a "no
    // such user" note instead of a drive.
    pc::ConfReading reading = pc::read_dosbox_conf(c.text, {"/home/ann", "/start/here", nullptr});
    std::vector<std::string> drives;
    for (const pc::ConfDrive& d : reading.drives)
        drives.push_back(std::string(1, d.letter) + "=" + d.path + (d.read_only ? ",ro" : ""));
    EXPECT_EQ(drives, c.drives);
    // Stops here on a mismatch, since the loop below indexes both lists by the expected count.
    ASSERT_EQ(reading.notes.size(), c.notes.size()) << ::testing::PrintToString(reading.notes);
    for (size_t i = 0; i < c.notes.size(); ++i)
        EXPECT_EQ(reading.notes[i].substr(0, c.notes[i].size()), c.notes[i]);
}

// The last argument names each row's test. gtest wants such names unique and without blanks, so
// the descriptions in the table cannot serve as they stand.
INSTANTIATE_TEST_SUITE_P(Lines, DosboxConf, ::testing::ValuesIn(Cases), NamedByWhat());

// ~user is the user's home, as the system's password database has it.
TEST(DosboxConfHomes, AnotherUsersHomeIsLookedUp) {
    // The lookup answers an unknown user by returning the path unchanged, and the reader then
    // gives a note in place of a drive. For ~bob/dos, substr(4) leaves "/dos" and the result is
    // /home/bob/dos; ~nobody/x comes back as it was.
    pc::ConfPlaces places{"/home/ann", "/start/here", [](const std::string& path) {
                              return path.rfind("~bob", 0) == 0 ? "/home/bob" + path.substr(4)
                                                                : path;
                          }};
    pc::ConfReading reading =
        pc::read_dosbox_conf("[autoexec]\nmount c ~bob/dos\nmount d ~nobody/x\n", places);
    // The size checks are ASSERTs because element 0 is read right after each.
    ASSERT_EQ(reading.drives.size(), 1u);
    EXPECT_EQ(reading.drives[0].path, "/home/bob/dos");
    ASSERT_EQ(reading.notes.size(), 1u);
    EXPECT_EQ(reading.notes[0], "line 3: mount d ~nobody/x: no such user's home directory");
}

} // namespace
