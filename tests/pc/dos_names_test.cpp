// Names the host can hold: DOS refuses the names it does not allow, and the bytes 80h to FFh of
// a DOS name are code page 437 characters that the host spells in UTF-8, both ways.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "dos_calls.h"
#include "pc/dos_names.h"
#include "platform/file_services.h"
#include "support/test_machine.h"

using namespace dos_calls;
namespace fs = std::filesystem;

namespace {

class DosNames : public ::testing::Test {
  protected:
    void SetUp() override { boot_headless(); }
    void TearDown() override { pc::remove_machine(); }
    TempDir dir{true};
};

std::vector<std::string> host_names(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// 56h from SOURCE.TMP to `name`; 0 or the DOS error.
int rename_to(const std::string& name) {
    pc::Registers r = rename_call("SOURCE.TMP", name);
    return carry(r) ? r.ax : 0;
}

TEST_F(DosNames, NamesDosDoesNotAllowAreNeverMadeOnTheHost) {
    dir.write_file("SOURCE.TMP", "source");
    std::vector<std::string> refused = {
        "A?.FNT",    "*.*",       "A\"B.FNT",  "A+B.FNT", "A,B.FNT",
        "A;B.FNT",   "A<B.FNT",   "A=B.FNT",   "A>B",     "A[B].FNT",
        "A|B.FNT",   " LEAD.FNT", ".FNT",      "...",     "A\x1B]0;X\x07.FNT",
        "NEW\nLINE", "A\x7F.FNT", "A\x01.FNT",
    };
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        EXPECT_EQ(create_file(name), -3);
        EXPECT_EQ(with_name(0x5B, 0, name).ax, 3);
        EXPECT_EQ(rename_to(name), 3);
        EXPECT_EQ(dos_file_content(name), "<error 3>");
    }
    EXPECT_EQ(host_names(dir.path()), std::vector<std::string>{"SOURCE.TMP"});
    // What DOS allows, blanks and dots after the first character included.
    for (const char* name : {"A B.FNT", "A.B", "KIV$0000.TMP", "{~!}.#@"}) {
        int handle = create_file(name);
        EXPECT_GE(handle, 0) << name;
        close_file(handle);
    }
    EXPECT_EQ(host_names(dir.path()).size(), 5u);
}

// A name longer than 8.3 is made, found and replaced as DOS cuts it; a second dot is an
// invalid name. Both programs write their members through these calls, so they agree.
TEST_F(DosNames, NamesAreCutTo8Point3AsDosCutsThem) {
    struct Case {
        const char* written;
        const char* made; // the host name, or "" for error 3
    };
    const Case cases[] = {
        {"ABCDEFGHIJKL", "ABCDEFGH"},
        {"ABCDEFGHI.FNT", "ABCDEFGH.FNT"},
        {"FONT.FNTX", "FONT.FNT"},
        {"NAME.", "NAME"},
        {"LONGNAMEXY.ABCD", "LONGNAME.ABC"},
        {"A.B.C", ""},
        {"NAME..", ""},
        {"PLAIN.FNT", "PLAIN.FNT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        TempDir place(true);
        int handle = create_file(c.written);
        if (*c.made == '\0') {
            EXPECT_EQ(handle, -3);
            EXPECT_EQ(with_name(0x5B, 0, c.written).ax, 3);
            EXPECT_TRUE(host_names(place.path()).empty());
            continue;
        }
        ASSERT_GE(handle, 0);
        close_file(handle);
        EXPECT_EQ(host_names(place.path()), std::vector<std::string>{c.made});
        // The long form reaches the file made, as DOS would find it.
        EXPECT_EQ(dos_file_content(c.written), "");
    }
}

TEST_F(DosNames, HostFilesDosWouldNotNameAreNotReachedEither) {
    dir.write_file("x=y", "equals");
    dir.write_file(".profile", "dot");
    dir.write_file("c++/inside.fnt", "inside");
    dir.write_file("ok/inside.fnt", "reachable");
    for (const char* name : {"X=Y", ".PROFILE", "C++\\INSIDE.FNT", "X?Y", "*.*", "OK\x01"})
        EXPECT_EQ(dos_file_content(name), "<error 3>") << name;
    EXPECT_EQ(dos_file_content("OK\\INSIDE.FNT"), "reachable");
}

TEST_F(DosNames, CodePageCharactersAreUtf8OnTheHostBothWays) {
    int handle = create_file("CAF\x82.FNT"); // 82h is é
    ASSERT_GE(handle, 0);
    close_file(handle);
    EXPECT_EQ(host_names(dir.path()), std::vector<std::string>{"CAFé.FNT"});

    dir.write_file("café/ÿ½.fnt", "in café");
    // Lower-case host names are found by DOS's upper-case A to Z; other letters keep their case.
    EXPECT_EQ(dos_file_content("CAF\x82\\\x98\xAB.FNT"), "in café");
    EXPECT_EQ(dos_file_content("CAF\x90\\\x98\xAB.FNT"), "<error 3>") << "É is not é";

    // The current directory and find show the code page's bytes.
    ASSERT_EQ(chdir("café"), 0);
    char buffer[80];
    std::string current = get_current_dir('-', buffer);
    EXPECT_EQ(current.substr(current.size() - 4), "caf\x82");
    DirEntry entry;
    ASSERT_EQ(find_files(0, "*.*", &entry, 1), 1);
    EXPECT_STREQ(entry.name, "\x98\xAB.FNT");
}

TEST_F(DosNames, HostNamesWithoutADosFormAreNeitherShownNorReached) {
    dir.write_file("bad\xff.fnt", "invalid UTF-8");
    dir.write_file("euro\u20AC.fnt", "no such character in the code page");
    dir.write_file("ok.fnt", "fine");
    DirEntry entries[4];
    ASSERT_EQ(find_files(0, "*.*", entries, 4), 1);
    EXPECT_STREQ(entries[0].name, "OK.FNT");
    EXPECT_EQ(dos_file_content("BAD\xFF.FNT"), "<error 2>") << "FFh is the no-break space";
}

TEST(DosNameRules, ValidNamesAndTheMappingAgree) {
    EXPECT_TRUE(pc::valid_dos_name("FONT.FNT"));
    EXPECT_TRUE(pc::valid_dos_name("\x80\xFF"));
    EXPECT_FALSE(pc::valid_dos_name(""));
    // Every byte from 80h up maps to one UTF-8 character and back to itself.
    for (int byte = 0x80; byte < 0x100; ++byte) {
        std::string dos(1, char(byte));
        std::string host = pc::host_name_of(dos);
        EXPECT_NE(host, dos) << byte;
        EXPECT_EQ(pc::dos_name_of_host(host), dos) << byte;
    }
    EXPECT_EQ(pc::dos_name_of_host("\xC3"), std::nullopt) << "a cut sequence";
    EXPECT_EQ(pc::dos_name_of_host("\xC0\xAF"), std::nullopt) << "an overlong '/'";
    EXPECT_EQ(pc::dos_name_of_host("\xED\xA0\x80"), std::nullopt) << "a surrogate";
    EXPECT_EQ(pc::dos_name_of_host("a\tb"), std::nullopt) << "a control character";
    EXPECT_EQ(pc::dos_name_of_host("β"), std::nullopt) << "no look-alikes in names";
}

} // namespace
