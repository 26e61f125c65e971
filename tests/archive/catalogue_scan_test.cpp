// The catalogue scan over sound archives: rows, offsets, count and descriptions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/catalogue_scan.h"
#include "archive/installer_buffers.h"
#include "support/archive_fixtures.h"
#include "support/case_names.h"
#include "support/fixtures.h"

namespace {

// Scans archives directly, without exit_status_of, and checks the rows, MemberOffsetTable,
// FontCount and console text that the scan leaves behind. SetUp boots and allocates before each
// test, so that nothing carries over from the one before; scan() then writes the archive, opens it
// and runs the scan, after which the test reads the results. The derived Descriptions fixture
// reuses this for a two-member archive, with a table of record arrangements placed between the end
// marker and the closing record.
class CatalogueScan : public ::testing::Test {
  protected:
    void SetUp() override {
        presenter_ = &boot_headless();
        allocate_archive_state();
    }

    // Writes the archive into the temporary directory, opens it and scans it.
    void scan(const std::string& archive, ClosingRecord closing = ClosingRecord::Required) {
        dir_.write_file("FONTS.PAK", archive);
        // A failed ASSERT returns from scan() alone; the calling test goes on with whatever the
        // globals hold.
        ASSERT_TRUE(open_archive_file(dir_.dos_path("FONTS.PAK")));
        scan_catalogue(closing);
    }

    std::string row(uint16_t index) const { return font_row(index); }

    TempDir dir_;
    pc::HeadlessPresenter* presenter_ = nullptr;
};

TEST_F(CatalogueScan, SmallestArchiveHasNoRowsAndWritesTheCatalogueLine) {
    scan(end_marker() + closing_record());
    EXPECT_EQ(FontCount, 0);
    // With no members the end marker is at offset 0, and its offset takes slot 0.
    EXPECT_EQ(MemberOffsetTable[0], 0u);
    EXPECT_EQ(presenter_->console_output, "Reading font file information...\n");
}

TEST_F(CatalogueScan, RowsOffsetsAndCountFollowTheMembers) {
    std::string first = member("ABCDEFGH.FNT", packed_abab(), 0, 4);
    std::string second = member("X", packed_a(), 0, 1);
    std::string third = member("MID.PS", "", 0, 0);
    scan(first + second + third + end_marker() + closing_record());

    ASSERT_EQ(FontCount, 3);
    // Two leading columns, twelve for the name padded with blanks, and four more make 18; a
    // description would start there.
    EXPECT_EQ(row(0), "  ABCDEFGH.FNT    ");
    EXPECT_EQ(row(1), "  X               ");
    EXPECT_EQ(row(2), "  MID.PS          ");
    EXPECT_EQ(row(0)[RowTagColumn], char(TagOff));
    EXPECT_EQ(MemberOffsetTable[0], 0u);
    EXPECT_EQ(MemberOffsetTable[1], first.size());
    EXPECT_EQ(MemberOffsetTable[2], first.size() + second.size());
    // The end marker's offset goes into the slot after the last member's.
    EXPECT_EQ(MemberOffsetTable[3], first.size() + second.size() + third.size());
}

TEST_F(CatalogueScan, NameFieldWithoutNulGivesItsFirstTwelveCharacters) {
    // Thirteen characters, one more than the row shows, so the M is dropped.
    scan(member("ABCDEFGHIJKLM", packed_a(), 0, 1) + end_marker() + closing_record());
    ASSERT_EQ(FontCount, 1);
    EXPECT_EQ(row(0), "  ABCDEFGHIJKL    ");
}

TEST_F(CatalogueScan, NameFieldBytesAfterTheNulCarryNothing) {
    HeaderFields f;
    // The explicit length of 12 keeps the NUL and what follows it; without it the string would
    // stop at AB.
    f.name = std::string("AB\0GARBAGE!!", 12);
    f.compressed_size = 2;
    scan(member_header(f) + packed_a() + end_marker() + closing_record());
    EXPECT_EQ(row(0), "  AB              ");
}

TEST_F(CatalogueScan, BytesAfterTheClosingRecordAreIgnored) {
    // The bytes behind the closing record look like a member header with method 9, which would end
    // the program if the scan read on.
    scan(member("A.FNT", packed_a(), 0, 1) + end_marker() + closing_record() +
         "\x1A\x09 anything at all");
    EXPECT_EQ(FontCount, 1);
}

TEST_F(CatalogueScan, NinetyNineMembersFit) {
    std::string archive;
    for (int i = 0; i < 99; ++i) archive += member("F" + std::to_string(i), packed_a(), 0, 1);
    scan(archive + end_marker() + closing_record());
    EXPECT_EQ(FontCount, 99);
    EXPECT_EQ(row(98), "  F98             ");
    // 99 members of 31 bytes put the end marker at 3069. Its offset goes into slot 99, so the
    // table needs 100 slots.
    EXPECT_EQ(MemberOffsetTable[99], archive.size());
}

TEST_F(CatalogueScan, RealArchiveFromTheWild) {
    REQUIRE_FIXTURES();
    dir_.write_file("FONTS.PAK", read_host_file(fixture("real/license_crushed.pak")));
    ASSERT_TRUE(open_archive_file(dir_.dos_path("FONTS.PAK")));
    scan_catalogue();
    ASSERT_EQ(FontCount, 1);
    EXPECT_EQ(row(0), "  LICENSE         ");
    EXPECT_EQ(MemberOffsetTable[0], 0u);
    // 29 header bytes and 5261 packed bytes put the end marker at 5290.
    EXPECT_EQ(MemberOffsetTable[1], 29u + 5261u);
}

TEST_F(CatalogueScan, ArchiveEndingAfterTheEndMarkerIsReadWhenTheClosingRecordIsOptional) {
    scan(member("A.FNT", packed_a(), 0, 1) + end_marker(), ClosingRecord::Optional);
    EXPECT_EQ(FontCount, 1);
    EXPECT_EQ(row(0), "  A.FNT           ");
}

// Descriptions: what each arrangement of extended records leaves in the rows.
struct DescriptionCase {
    const char* what;
    std::string records;
    // Needs both entries, as the test indexes 0 and 1 without checking the size.
    std::vector<std::string> expected; // the description part of rows 0 and 1
};
// Shown by its name in test listings, not as a dump of its bytes.
void PrintTo(const DescriptionCase& c, std::ostream* os) {
    *os << c.what;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one from CatalogueScan.
class Descriptions : public CatalogueScan, public ::testing::WithParamInterface<DescriptionCase> {};

TEST_P(Descriptions, LeaveTheRowsAsExpected) {
    const DescriptionCase& c = GetParam();
    scan(member("ONE.FNT", packed_a(), 0, 1) + member("TWO.FNT", packed_a(), 0, 1) + end_marker() +
         c.records + closing_record());
    ASSERT_EQ(FontCount, 2);
    for (uint16_t i = 0; i < 2; ++i) {
        std::string text = row(i);
        // substr throws when the start lies beyond the end, so a row that is too short must stop
        // the test here.
        ASSERT_GE(text.size(), RowDescriptionColumn) << c.what;
        EXPECT_EQ(text.substr(RowDescriptionColumn), c.expected[i]) << c.what << ", row " << i;
        // 18 columns before the description and at most 46 characters of it make 64.
        EXPECT_LE(text.size(), 64u) << c.what;
    }
}

// 26 + 26 + 8 characters; the first 46 run from A to Z and from a to t.
const std::string Sixty = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz01234567";

// File numbers in records count from 1, so file 2 fills row 1, and with two members the numbers 0,
// 3 and 65535 match nothing. The long description has 60 + 300 = 360 bytes, of which 46 are kept;
// the rest must be passed over for the next record to be found. The 70000-byte record is longer
// than 16 bits can count, and it is filled with the byte that starts a member header.
INSTANTIATE_TEST_SUITE_P(
    CatalogueScan, Descriptions,
    ::testing::Values(
        DescriptionCase{"none", "", {"", ""}},
        DescriptionCase{"one each, out of order",
                        extended_record(1, 2, "Second") + extended_record(1, 1, "First"),
                        {"First", "Second"}},
        DescriptionCase{"length 0", extended_record(1, 1, ""), {"", ""}},
        DescriptionCase{
            "sixty characters keep 46", extended_record(1, 1, Sixty), {Sixty.substr(0, 46), ""}},
        DescriptionCase{"a NUL inside ends the text",
                        extended_record(1, 1, std::string("Roman\0Bold", 10)),
                        {"Roman", ""}},
        DescriptionCase{"before and after records of other types",
                        extended_record(1, 1, "Early") + extended_record(2, 1, "other") +
                            extended_record(7, 2, "x") + extended_record(1, 2, "Late"),
                        {"Early", "Late"}},
        DescriptionCase{
            "file number 0 belongs to no member", extended_record(1, 0, "Nobody"), {"", ""}},
        DescriptionCase{
            "type 2 is read past", extended_record(2, 1, "Not a description"), {"", ""}},
        DescriptionCase{"file number above the member count is ignored",
                        extended_record(1, 3, "Ghost") + extended_record(1, 65535, "Ghost"),
                        {"", ""}},
        DescriptionCase{"a second description replaces the first",
                        extended_record(1, 1, "Old text that is longer") +
                            extended_record(1, 1, "New"),
                        {"New", ""}},
        DescriptionCase{"more than 250 data bytes: the first 250, cut to 46, the rest read past",
                        extended_record(1, 1, Sixty + std::string(300, 'z')) +
                            extended_record(1, 2, "After"),
                        {Sixty.substr(0, 46), "After"}},
        DescriptionCase{"a long record of another type is read past",
                        extended_record(5, 1, std::string(70000, '\x1A')) +
                            extended_record(1, 1, "Kept"),
                        {"Kept", ""}}),
    NamedByWhat());

} // namespace
