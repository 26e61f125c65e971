// Find first and find next (4Eh, 4Fh) over host directories: patterns as DOS matches them,
// the directory attribute, "." and "..", the find record, and several searches at once.
#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

#include "dos_calls.h"
#include "support/test_machine.h"

using namespace dos_calls;
namespace fs = std::filesystem;

namespace {

// Drives the emulated INT 21h over a small host directory and compares names, error codes and raw
// record bytes with literal expectations. The fixture writes the files anew for each test; the
// helpers issue 4Eh once and 4Fh until carry is set, and read each answer out of the current
// transfer area. That area is the state the calls share: whichever one is set when 4Fh runs
// decides which search goes on. So a name must be copied out before the next call, and an area
// must be set before the call that is to use it.
constexpr uint16_t AllDirectories = 0x10;

class DosFind : public ::testing::Test {
  protected:
    void SetUp() override {
        boot_headless();
        // Only five of the files directly in kiv have an 8.3 form; the long name, the two dots,
        // the space and the leading dot have none. Each file holds five bytes, which the record
        // test reads back as the size.
        for (const char* name : {"kiv/font1.fnt", "kiv/FONT2.FNT", "kiv/readme", "kiv/a.b",
                                 "kiv/x.fnt", "kiv/LongFileName.txt", "kiv/two.dots.txt",
                                 "kiv/with space.txt", "kiv/.hidden", "kiv/sub/inner.fnt"})
            dir.write_file(name, "12345");
        fs::create_directory(dir.path() / "kiv/empty");
    }
    // Built before SetUp runs, so the directory is there when the machine boots.
    TempDir dir{true};
};

// Every name a search delivers, or "<error N>" when find first fails.
std::vector<std::string> search(const std::string& pattern, uint16_t attribute) {
    pc::Registers r = with_name(0x4E, 0, pattern, attribute);
    if (carry(r)) return {"<error " + std::to_string(r.ax) + ">"};
    std::vector<std::string> names;
    for (;;) {
        // The name starts at offset 30 of the record and ends with a zero. It is copied here
        // because the next 4Fh writes over the same record.
        names.push_back(reinterpret_cast<const char*>(find_record() + 30));
        pc::Registers next;
        next.ax = 0x4F00;
        next = int21(next);
        if (carry(next)) {
            // A search may end only with error 18, no more files. This is EXPECT because an ASSERT
            // cannot be used in a function that returns a value.
            EXPECT_EQ(next.ax, 18);
            return names;
        }
    }
}

using Names = std::vector<std::string>;

TEST_F(DosFind, PatternsMatchAsInDos) {
    struct Case {
        const char* pattern;
        uint16_t attribute;
        Names found;
    };
    const Names all_files = {"A.B", "FONT1.FNT", "FONT2.FNT", "README", "X.FNT"};
    // The lists are compared in order, so names must arrive sorted with the dot entries first.
    // Error 18 means the directory is there but nothing matches; 3 means the part before the
    // pattern is no directory, or the pattern is empty; 15 means the drive letter is unknown.
    const Case cases[] = {
        {"KIV\\*.*", 0, all_files},
        {"KIV\\????????.???", 0, all_files},
        {"KIV\\*.*",
         AllDirectories,
         {".", "..", "A.B", "EMPTY", "FONT1.FNT", "FONT2.FNT", "README", "SUB", "X.FNT"}},
        {"KIV\\*.FNT", 0, {"FONT1.FNT", "FONT2.FNT", "X.FNT"}},
        {"kiv/font?.fnt", 0, {"FONT1.FNT", "FONT2.FNT"}},
        {"KIV\\FONT1?.FNT", 0, {"FONT1.FNT"}}, // '?' also matches the blank after a name
        {"KIV\\*", 0, {"README"}},             // no extension asked, none given
        {"KIV\\*", AllDirectories, {".", "..", "EMPTY", "README", "SUB"}},
        {"KIV\\README", 0, {"README"}},
        {"KIV\\readme.*", 0, {"README"}},
        {"KIV\\FONT1.FNTX", 0, {"FONT1.FNT"}}, // cut to 8.3 as DOS cuts it
        {"KIV\\F*.F", 0, {"<error 18>"}},
        {"KIV\\SUB", 0, {"<error 18>"}}, // directories only when asked for
        {"KIV\\SUB", AllDirectories, {"SUB"}},
        {"KIV\\.", AllDirectories, {"."}},
        {"KIV\\*.TXT", 0, {"<error 18>"}}, // host names without an 8.3 form are left out
        {"KIV\\LONGFILENAME.TXT", 0, {"<error 18>"}},
        {"KIV\\EMPTY\\*.*", 0, {"<error 18>"}},
        {"KIV\\EMPTY\\*.*", AllDirectories, {".", ".."}},
        {"KIV\\*.*", 0x08, {"<error 18>"}}, // no volume label
        {"NOPE\\*.*", AllDirectories, {"<error 3>"}},
        {"KIV\\README\\*.*", AllDirectories, {"<error 3>"}}, // a file is no directory
        {"KIV\\", AllDirectories, {"<error 3>"}},
        {"Q:\\*.*", AllDirectories, {"<error 15>"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search(c.pattern, c.attribute), c.found)
            << c.pattern << " with attribute " << c.attribute;
}

TEST_F(DosFind, DriveRootHasNoDotEntries) {
    // The host's kiv becomes the root of E:, so the same directory that listed "." and ".." as KIV
    // must now list neither, while SUB below it still does.
    pc::machine().dos.attach_drive('E', (dir.path() / "kiv").string());
    EXPECT_EQ(search("E:\\*", AllDirectories), (Names{"EMPTY", "README", "SUB"}));
    EXPECT_EQ(search("E:\\SUB\\*.*", AllDirectories), (Names{".", "..", "INNER.FNT"}));
}

TEST_F(DosFind, RecordHoldsAttributeTimeDateSizeAndName) {
    // 2 January 2001, 03:04:06 local time.
    fs::path font = dir.path() / "kiv/font1.fnt";
    set_modification_time(font, local_time(2001, 1, 2, 3, 4, 6));
    // All three write bits go, so the file is read-only for everyone and its attribute becomes 20h
    // + 01h = 21h.
    fs::permissions(dir.path() / "kiv/x.fnt",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);

    auto word = [](const uint8_t* p) { return p[0] | p[1] << 8; };
    ASSERT_EQ(search("KIV\\FONT1.FNT", 0), Names{"FONT1.FNT"});
    // search has already run on to error 18 here, so these checks count on a failing 4Fh leaving
    // the last hit's fields in the record.
    const uint8_t* record = find_record();
    EXPECT_EQ(record[21], 0x20); // an ordinary file, archive bit as DOS sets it
    // Hours start at bit 11, minutes at bit 5, and seconds are stored halved: 03:04:06 gives 6144
    // + 128 + 3 = 1883h.
    EXPECT_EQ(word(record + 22), 3 << 11 | 4 << 5 | 3);
    // Years count from 1980: 21 << 9, month 1 << 5 and day 2 make 2A22h.
    EXPECT_EQ(word(record + 24), (2001 - 1980) << 9 | 1 << 5 | 2);
    EXPECT_EQ(word(record + 26) | word(record + 28) << 16, 5);
    // Ten bytes are compared, one more than the name has, so that the closing zero is checked too.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + 30), 10),
              std::string("FONT1.FNT\0", 10));

    search("KIV\\X.FNT", 0);
    EXPECT_EQ(find_record()[21], 0x21); // read-only
    search("KIV\\SUB", AllDirectories);
    EXPECT_EQ(find_record()[21], 0x10);
    EXPECT_EQ(word(find_record() + 26) | word(find_record() + 28) << 16, 0);
}

TEST_F(DosFind, EachTransferAreaGoesOnWithItsOwnSearch) {
    // The offset only tells where to read the name; the caller must have set the same transfer
    // area first.
    auto next_name = [](uint16_t offset) -> std::string {
        pc::Registers r;
        r.ax = 0x4F00;
        r = int21(r);
        if (carry(r)) return "<error " + std::to_string(r.ax) + ">";
        return text_at(BufferSegment, uint16_t(offset + 30));
    };
    set_transfer_area(0x100);
    pc::Registers r;
    r.ax = 0x2F00;
    r = int21(r);
    EXPECT_EQ(r.es, BufferSegment);
    EXPECT_EQ(r.bx, 0x100);
    ASSERT_FALSE(carry(with_name(0x4E, 0, "KIV\\*.FNT")));
    EXPECT_EQ(text_at(BufferSegment, 0x100 + 30), "FONT1.FNT");
    set_transfer_area(0x200);
    ASSERT_FALSE(carry(with_name(0x4E, 0, "KIV\\*", AllDirectories)));
    EXPECT_EQ(text_at(BufferSegment, 0x200 + 30), ".");

    set_transfer_area(0x100);
    EXPECT_EQ(next_name(0x100), "FONT2.FNT");
    set_transfer_area(0x200);
    EXPECT_EQ(next_name(0x200), "..");
    EXPECT_EQ(next_name(0x200), "EMPTY");
    set_transfer_area(0x100);
    EXPECT_EQ(next_name(0x100), "X.FNT");
    // Asked twice, because a search that has ended must go on answering 18 and not start again.
    EXPECT_EQ(next_name(0x100), "<error 18>");
    EXPECT_EQ(next_name(0x100), "<error 18>");

    set_transfer_area(0x300); // a record no search wrote
    std::memset(pc::machine().at(BufferSegment, 0x300), 0, 43);
    EXPECT_EQ(next_name(0x300), "<error 18>");
}

TEST_F(DosFind, FileRemovedAfterFindFirstIsPassedOver) {
    ASSERT_FALSE(carry(with_name(0x4E, 0, "KIV\\*.FNT")));
    // FONT1.FNT is already delivered and FONT2.FNT would be next, so its removal falls between the
    // two calls.
    fs::remove(dir.path() / "kiv/FONT2.FNT");
    pc::Registers r;
    r.ax = 0x4F00;
    r = int21(r);
    ASSERT_FALSE(carry(r));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(find_record() + 30)), "X.FNT");
}

} // namespace

namespace {

TEST_F(DosFind, OnlyTheNewestUnfinishedSearchesAreKept) {
    // Each search gets a transfer area of its own and is left unfinished.
    auto start_search = [](uint16_t area) {
        set_transfer_area(area);
        EXPECT_FALSE(carry(with_name(0x4E, 0, "KIV\\*.FNT")));
    };
    auto go_on = [](uint16_t area) {
        set_transfer_area(area);
        pc::Registers r;
        r.ax = 0x4F00;
        r = int21(r);
        return carry(r) ? "<error " + std::to_string(r.ax) + ">"
                        : text_at(BufferSegment, area + 30);
    };
    const uint16_t searches = uint16_t(pc::Dos::KeptSearches + 1);
    // The areas lie 64 bytes apart, more than the 43 bytes of a find record, so no search
    // overwrites its neighbour's.
    for (uint16_t i = 0; i < searches; ++i) start_search(uint16_t(i * 64));
    EXPECT_EQ(go_on(0), "<error 18>"); // the oldest was forgotten
    EXPECT_EQ(go_on(64), "FONT2.FNT"); // the others go on
    EXPECT_EQ(go_on((searches - 1) * 64), "FONT2.FNT");
}

} // namespace
