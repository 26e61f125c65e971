// The archive writer: its archives are laid out as the installer reads them, and read back
// through the real catalogue scan and extraction they give the files they were made of.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive_layout.h"
#include "archive/catalogue_scan.h"
#include "archive/installer_buffers.h"
#include "archive/member_extraction.h"
#include "pack/archive_writer.h"
#include "support/archive_fixtures.h"

namespace {

// Builds archives in memory from MemberSource values and checks them in two ways: byte by byte
// against the expected layout, and by reading them back. The read-back test writes the archive to
// a temporary directory, opens it, scans its catalogue and extracts each member to compare it with
// its source. The order matters there, because the scan works on the opened file and the
// extraction picks members by their place in the catalogue.
MemberSource source(const std::string& name, const std::string& data,
                    const std::string& description = "", uint16_t date = 0x5A21,
                    uint16_t time = 0x6000) {
    MemberSource s;
    s.name = name;
    s.date = date;
    s.time = time;
    s.data.assign(data.begin(), data.end());
    s.description = description;
    return s;
}

TEST(ArchiveWriter, LaysOutHeadersEndMarkerRecordsAndClosingRecord) {
    std::vector<uint8_t> bytes =
        write_archive({source("ROMAN.FNT", "abcabcabc", "Roman 10", 0x5B8F, 0x8A5D),
                       source("BOLD.FNT", ""), source("ITALIC.FNT", "x", "Italic")});
    const uint8_t* p = bytes.data();
    MemberHeader first;
    std::memcpy(&first, p, sizeof first);
    EXPECT_EQ(first.marker, 0x1A);
    EXPECT_EQ(first.method, 10);
    EXPECT_EQ(std::string(first.name), "ROMAN.FNT");
    EXPECT_EQ(date_of(first), 0x5B8F);
    EXPECT_EQ(time_of(first), 0x8A5D);
    EXPECT_EQ(crc_of(first), crc_of_text("abcabcabc"));
    EXPECT_EQ(unpacked_size_of(first), 9u);

    // Walk the members by their sizes to the end marker and the records behind it.
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(p[at], 0x1A);
        ASSERT_EQ(p[at + 1], 10);
        // A header takes 29 bytes, and the four at offset 15 give the length of the packed data
        // behind it, so the sum lands on the next member's marker.
        at += 29 + read_le32(p + at + 15);
    }
    std::string rest(bytes.begin() + long(at), bytes.end());
    // The second argument is the member's place counted from 1: ROMAN.FNT is 1 and ITALIC.FNT is
    // 3. BOLD.FNT has no description and so no record. Comparing the whole rest also shows that
    // nothing follows the closing record.
    EXPECT_EQ(rest, end_marker() + extended_record(1, 1, "Roman 10") +
                        extended_record(1, 3, "Italic") + closing_record());
}

TEST(ArchiveWriter, RefusesWhatTheInstallerCannotRead) {
    // The name has 8 + 1 + 4 = 13 characters, one more than the 12 of a full DOS name.
    EXPECT_THROW(write_archive({source("THIRTEEN.CHRS", "x")}), std::invalid_argument);
    std::vector<MemberSource> hundred(100, source("A", ""));
    EXPECT_THROW(write_archive(hundred), std::invalid_argument);
    // 99 is the largest count accepted. The members share one name, so a duplicate name is no
    // reason to refuse.
    std::vector<MemberSource> ninety_nine(99, source("A", ""));
    EXPECT_NO_THROW(write_archive(ninety_nine));
}

TEST(ArchiveWriter, ArchivesReadBackThroughTheCatalogueAndTheExtraction) {
    boot_headless();
    allocate_archive_state();
    TempDir dir;
    std::string big(70000, '\0');
    // The pattern repeats every 251 bytes and has no two equal neighbours, so it holds repeated
    // strings but no runs. At 70000 bytes the member's size does not fit in 16 bits.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 % 251);
    // The four sources bring a described member, an empty one, one above 64K and one with runs,
    // among them a run of 90h, the byte that the run stage escapes.
    std::vector<MemberSource> members = {
        source("ROMAN.FNT", "Roman font description\r\n", "Roman, 10 and 12 point"),
        source("EMPTY.FNT", ""), source("BIG.FNT", big, std::string(60, 'D')),
        source("RUNS.FNT", std::string(5000, '\x90') + std::string(5000, 'r'))};
    std::vector<uint8_t> bytes = write_archive(members);
    dir.write_file("FONTS.PAK", std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(open_archive_file(dir.dos_path("FONTS.PAK")));
    ASSERT_EQ(exit_status_of([] { scan_catalogue(); }), -1);

    ASSERT_EQ(FontCount, 4);
    EXPECT_EQ(std::string(font_row(0)), "  ROMAN.FNT       Roman, 10 and 12 point");
    EXPECT_EQ(std::string(font_row(1)), "  EMPTY.FNT       ");
    // The name column takes 18 characters and 46 of the 60 letters follow, which makes a row of
    // 64.
    EXPECT_EQ(std::string(font_row(2)), "  BIG.FNT         " + std::string(46, 'D'));
    for (uint16_t i = 0; i < 4; ++i) {
        std::string path = dir.dos_path(members[i].name);
        std::strcpy(PathBuffer, path.c_str());
        ASSERT_EQ(extract_member(i, PathBuffer, false), ExtractPlaced) << members[i].name;
        std::string expected(members[i].data.begin(), members[i].data.end());
        EXPECT_TRUE(dir.read_file(members[i].name) == expected) << members[i].name;
    }
}

} // namespace
