// How DOS names reach host files: drives, separators, case, "." and "..", and the error
// answers for what is not there.
#include <gtest/gtest.h>

#include "dos_calls.h"
#include "support/test_machine.h"

using namespace dos_calls;

namespace {

class DosPaths : public ::testing::Test {
  protected:
    void SetUp() override {
        boot_headless();
        dir.write_file("fonts/new/a.fnt", "new a");
        dir.write_file("fonts/top.fnt", "top");
        dir.write_file("Mixed/Case.Txt", "mixed");
        dir.write_file("twins/ab.txt", "lower twin");
        dir.write_file("twins/AB.txt", "upper twin");
        dir.write_file("plain.txt", "plain");
    }
    TempDir dir{true}; // entered: it is C:'s current directory
};

struct PathCase {
    const char* name;    // "<D>" stands for the temporary directory's DOS path, "<d>" for it
                         // without the drive
    const char* reaches; // the content of the file opened, or "<error N>"
};

std::string expand(std::string text, const TempDir& dir) {
    for (auto [mark, with] : {std::pair<std::string, std::string>{"<D>", dir.dos_path()},
                              {"<d>", dir.dos_path().substr(2)}}) {
        for (size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, mark.size(), with);
    }
    return text;
}

TEST_F(DosPaths, NamesReachTheFilesDosWouldOpen) {
    const PathCase cases[] = {
        {"<D>\\FONTS\\NEW\\A.FNT", "new a"},   // upper case finds lower-case host names
        {"<D>/fonts/new/a.fnt", "new a"},      // "/" separates too
        {"<D>\\fonts/NEW\\a.FNT", "new a"},    // mixed
        {"c:<d>\\FONTS\\NEW\\A.FNT", "new a"}, // lower-case drive letter
        {"<d>\\FONTS\\TOP.FNT", "top"},        // absolute on the current drive
        {"FONTS\\NEW\\A.FNT", "new a"},        // relative to the current directory
        {"C:FONTS\\TOP.FNT", "top"},           // relative to drive C:'s directory
        {".\\fonts\\.\\new\\..\\new\\A.FNT", "new a"},
        {"FONTS\\NEW\\..\\..\\PLAIN.TXT", "plain"},
        {"MIXED\\CASE.TXT", "mixed"},
        {"Mixed\\Case.Txt", "mixed"},
        {"TWINS\\ab.txt", "lower twin"}, // an exact match wins
        {"TWINS\\AB.txt", "upper twin"},
        {"TWINS\\AB.TXT", "<error 5>"},     // two host names, neither exact: refused
        {"FONTS\\NEW\\B.FNT", "<error 2>"}, // no such file
        {"FONTS\\OLD\\A.FNT", "<error 3>"}, // no such directory
        {"PLAIN.TXT\\A.FNT", "<error 3>"},  // a file is no directory
        {"FONTS\\\\TOP.FNT", "<error 3>"},  // a doubled separator
        {"FONTS\\T*.FNT", "<error 3>"},     // wildcards only in searches
        {"C:\\..\\TMP", "<error 3>"},       // nothing above the root
        {"FONTS", "<error 5>"},             // a directory is not opened as a file
        {"FONTS\\", "<error 5>"},
        {"FONTS\\NEW\\..", "<error 5>"},
        {"NOPE\\", "<error 3>"},
        {"D:\\PLAIN.TXT", "<error 15>"}, // no other drives unless attached
        {"d:PLAIN.TXT", "<error 15>"},
        {"1:\\PLAIN.TXT", "<error 15>"},
        {"", "<error 3>"},
    };
    for (const PathCase& c : cases) {
        std::string name = expand(c.name, dir);
        EXPECT_EQ(dos_file_content(name), c.reaches) << name;
    }
}

TEST_F(DosPaths, AttachedDriveIsItsOwnTreeWithItsOwnCurrentDirectory) {
    TempDir other;
    other.write_file("kiv/fonts.pak", "archive");
    pc::machine().dos.attach_drive('e', other.path().string());
    EXPECT_EQ(dos_file_content("E:\\KIV\\FONTS.PAK"), "archive");
    EXPECT_EQ(dos_file_content("e:/kiv/fonts.pak"), "archive");
    EXPECT_EQ(dos_file_content("E:KIV\\FONTS.PAK"), "archive");         // its root is its directory
    EXPECT_EQ(dos_file_content("E:\\..\\KIV\\FONTS.PAK"), "<error 3>"); // no way out above it

    EXPECT_FALSE(carry(with_name(0x3B, 0, "E:\\KIV")));
    EXPECT_EQ(dos_file_content("E:FONTS.PAK"), "archive");
    EXPECT_EQ(dos_file_content("PLAIN.TXT"), "plain"); // C:'s directory did not move

    pc::machine().dos.detach_drive('E');
    EXPECT_EQ(dos_file_content("E:\\KIV\\FONTS.PAK"), "<error 15>");
}

// A link inside an attached drive is followed as far as the drive reaches, and no further.
TEST_F(DosPaths, LinksInsideADriveLeadNowhereOutsideIt) {
    TempDir outside;
    outside.write_file("secret.fnt", "outside");
    TempDir root;
    root.write_file("kiv/inside.fnt", "inside");
    std::filesystem::create_directories(root.path() / "kiv/sub");
    std::filesystem::create_directory_symlink(outside.path(), root.path() / "kiv/up");
    std::filesystem::create_directory_symlink("..", root.path() / "kiv/sub/back");
    std::filesystem::create_symlink(outside.path() / "secret.fnt", root.path() / "kiv/out.fnt");
    std::filesystem::create_symlink("inside.fnt", root.path() / "kiv/alias.fnt");
    pc::machine().dos.attach_drive('e', root.path().string());
    const PathCase cases[] = {
        {"E:\\KIV\\SUB\\BACK\\INSIDE.FNT", "inside"}, // a link that stays inside
        {"E:\\KIV\\ALIAS.FNT", "inside"},
        {"E:\\KIV\\UP\\SECRET.FNT", "<error 3>"}, // a directory link out: path not found
        {"E:\\KIV\\OUT.FNT", "<error 2>"},        // a file link out: file not found
    };
    for (const PathCase& c : cases) EXPECT_EQ(dos_file_content(c.name), c.reaches) << c.name;
    EXPECT_TRUE(carry(with_name(0x3B, 0, "E:\\KIV\\UP")));
    EXPECT_EQ(create_file("E:\\KIV\\UP\\A.FNT"), -3);
    EXPECT_FALSE(std::filesystem::exists(outside.path() / "A.FNT"));
    pc::machine().dos.detach_drive('E');
}

TEST_F(DosPaths, NameWithoutEndInMemoryIsRefused) {
    uint8_t* p = pc::machine().at(0xFFFF, 0);
    std::memset(p, 'A', 16); // runs to the end of memory without a NUL
    pc::Registers r;
    r.ax = 0x3D00;
    r.ds = 0xFFFF;
    r.dx = 0;
    r = int21(r);
    EXPECT_TRUE(carry(r));
    EXPECT_EQ(r.ax, 3);
}

} // namespace
