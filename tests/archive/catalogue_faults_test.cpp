// The catalogue scan's faults: every damaged archive ends the program with error 3 or 4 on
// the console, before anything of it is used, and the scan says where the damage lies.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "archive/catalogue_scan.h"
#include "archive/installer_buffers.h"
#include "support/archive_fixtures.h"
#include "support/case_names.h"

namespace {

// Builds archives as byte strings, writes them out as FONTS.PAK and runs the scan under
// exit_status_of, then compares the exit status, the console text and the globals
// CatalogueFaultOffset and FontCount with what the damage calls for. scan_archive boots and
// allocates afresh on each call, so one test can scan many archives in a row. The expected offsets
// are sums of piece sizes: 29 bytes for a member header, 2 for packed_a(), 2 for the end marker, 8
// for an extended record's header and 2 for the closing record.
const char Corrupted[] = "Packed font file is corrupted\n";
const char PackedIncorrectly[] = "Packed font file is packed incorrectly\n";

struct Outcome {
    // -1 when the scan returned normally, 1 when it ended the program.
    int status;
    std::string console;
};

// Scans the archive as the installer does and reports how the program ended.
Outcome scan_archive(const std::string& archive, ClosingRecord closing = ClosingRecord::Required) {
    pc::HeadlessPresenter& presenter = boot_headless();
    allocate_archive_state();
    TempDir dir;
    dir.write_file("FONTS.PAK", archive);
    // EXPECT and not ASSERT, because ASSERT_TRUE returns without a value and so does not compile
    // in a function that returns an Outcome.
    EXPECT_TRUE(open_archive_file(dir.dos_path("FONTS.PAK")));
    int status = exit_status_of([&] { scan_catalogue(closing); });
    return {status, presenter.console_output};
}

std::string fatal(const char* message) {
    return std::string("Reading font file information...\n") + message;
}

// Includes a record with no data, so the cuts also fall around an empty piece.
std::string sound_archive() {
    return member("ONE.FNT", packed_abab(), 0, 4) + member("TWO.FNT", packed_a(), 0, 1) +
           end_marker() + extended_record(1, 1, "Roman") + extended_record(2, 2, "") +
           closing_record();
}

TEST(CatalogueFaults, EveryTruncationIsCorrupted) {
    const std::string whole = sound_archive();
    ASSERT_EQ(scan_archive(whole).status, -1);
    // Stops one short of the full size, since the whole archive is sound. A cut between two pieces
    // is a fault too, as the closing record is required here.
    for (size_t length = 0; length < whole.size(); ++length) {
        Outcome outcome = scan_archive(whole.substr(0, length));
        EXPECT_EQ(outcome.status, 1) << "cut at " << length;
        EXPECT_EQ(outcome.console, fatal(Corrupted)) << "cut at " << length;
        // The damage is where the bytes run out; the members whose headers lie before it
        // are counted.
        EXPECT_EQ(CatalogueFaultOffset, length);
        // The second header starts where the first member ends, so the count goes from 0 to 1 at
        // length 29 and from 1 to 2 at second + 29. A member counts once its header is whole, even
        // when its packed data is cut.
        const size_t second = member("ONE.FNT", packed_abab(), 0, 4).size();
        EXPECT_EQ(FontCount, length >= second + 29 ? 2
                             : length >= 29        ? 1
                                                   : 0)
            << "cut at " << length;
    }
}

// Each member takes 31 bytes whatever its number, as the name field has a fixed width; members(2)
// plus the end marker is 64 bytes.
std::string members(int count) {
    std::string archive;
    for (int i = 0; i < count; ++i) archive += member("F" + std::to_string(i), packed_a(), 0, 1);
    return archive;
}

std::string named(const std::string& name) {
    return member(name, packed_a(), 0, 1) + end_marker() + closing_record();
}

// The odd method stands in the second member, whose header starts at 31, right after the 29 + 2
// bytes of OK.FNT.
std::string with_method(uint8_t method) {
    HeaderFields f;
    f.name = "ODD.FNT";
    f.method = method;
    f.compressed_size = 2;
    return member("OK.FNT", packed_a(), 0, 1) + member_header(f) + packed_a() +
           member("LATE.FNT", packed_a(), 0, 1) + end_marker() + closing_record();
}

// The file is 35 bytes long (29 + 2 + 2 + 2) whatever size the header claims, so a claim that is
// too large is reported at 35, the end of the file.
std::string with_compressed_size(uint32_t size) {
    HeaderFields f;
    f.name = "BIG.FNT";
    f.compressed_size = size;
    return member_header(f) + packed_a() + end_marker() + closing_record();
}

struct FaultCase {
    const char* what;
    std::string archive;
    const char* message;
    uint32_t offset; // where the damage is
};
// Shown by its name in test listings, not as a dump of its bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.what;
}

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, EndTheProgramWithTheirMessage) {
    const FaultCase& c = GetParam();
    Outcome outcome = scan_archive(c.archive);
    EXPECT_EQ(outcome.status, 1) << c.what;
    EXPECT_EQ(outcome.console, fatal(c.message)) << c.what;
    EXPECT_EQ(CatalogueFaultOffset, c.offset) << c.what;
}

// The hundredth member is refused at its own header, 99 * 31 = 3069. A record whose data runs out
// is reported at the end of the file: 33 + 8 + 3 = 44 for three bytes out of ten, 33 + 8 + 260 =
// 301 for the long one. An unfit name is reported at the start of its header, not at the name
// field. Packed sizes from 0x80000000 up would be negative as signed 32-bit numbers.
INSTANTIATE_TEST_SUITE_P(
    CatalogueScan, Faults,
    ::testing::Values(
        FaultCase{"empty file", "", Corrupted, 0},
        FaultCase{"first header marker wrong", "\x1B" + named("A.FNT").substr(1), Corrupted, 0},
        FaultCase{"second header marker wrong",
                  member("A", packed_a(), 0, 1) + "\x1B" + named("B").substr(1), Corrupted, 31},
        FaultCase{"record marker wrong",
                  members(1) + end_marker() + "\xFD\x01\x01\x00\x00\x00\x00\x00" + closing_record(),
                  Corrupted, 33},
        FaultCase{"a member header after the end marker",
                  members(1) + end_marker() + members(1) + end_marker() + closing_record(),
                  Corrupted, 33},
        FaultCase{"closing record marker wrong", members(1) + end_marker() + "\x1A\x00", Corrupted,
                  34},
        FaultCase{"end marker without closing record", members(2) + end_marker(), Corrupted, 64},
        FaultCase{"method 9 among method 10 members", with_method(9), PackedIncorrectly, 31},
        FaultCase{"method 8", with_method(8), PackedIncorrectly, 31},
        FaultCase{"method 11", with_method(11), PackedIncorrectly, 31},
        FaultCase{"method 9 as the only member", "\x1A\x09" + named("A").substr(2),
                  PackedIncorrectly, 0},
        FaultCase{"one hundred members", members(100) + end_marker() + closing_record(), Corrupted,
                  3069},
        FaultCase{"record data short", members(1) + end_marker() + extended_record(1, 1, "abc", 10),
                  Corrupted, 44},
        FaultCase{"record of more than 250 bytes short of its length",
                  members(1) + end_marker() + extended_record(1, 1, std::string(260, 'd'), 300),
                  Corrupted, 301},
        FaultCase{"record length near 4 GiB",
                  members(1) + end_marker() + extended_record(2, 1, "x", 0xFFFFFFFFll) +
                      closing_record(),
                  Corrupted, 44},
        FaultCase{"packed data running past the end", with_compressed_size(1000), Corrupted, 35},
        FaultCase{"packed data of more than 2 GiB past the end", with_compressed_size(0x80000000u),
                  Corrupted, 35},
        FaultCase{"packed data of nearly 4 GiB", with_compressed_size(0xFFFFFFF0u), Corrupted, 35},
        FaultCase{"name with a backslash", named("..\\EVIL.FNT"), Corrupted, 0},
        FaultCase{"name with a slash", named("../EVIL.FNT"), Corrupted, 0},
        FaultCase{"name with a drive", named("C:EVIL.FNT"), Corrupted, 0},
        FaultCase{"empty name", named(""), Corrupted, 0},
        FaultCase{"name a single dot", named("."), Corrupted, 0},
        FaultCase{"name two dots", named(".."), Corrupted, 0}),
    NamedByWhat());

TEST(CatalogueFaults, ClosingRecordOptionalStillNeedsEverythingElse) {
    // Only an archive that stops right after the end marker is let through; a record that
    // has begun must still be whole.
    EXPECT_EQ(scan_archive(members(1) + end_marker(), ClosingRecord::Optional).status, -1);
    // A single byte after the end marker already counts as a record that has begun.
    EXPECT_EQ(scan_archive(members(1) + end_marker() + "\xFE", ClosingRecord::Optional).status, 1);
    // One complete extended record is enough to make the closing record necessary again.
    EXPECT_EQ(scan_archive(members(1) + end_marker() + extended_record(1, 1, "Text"),
                           ClosingRecord::Optional)
                  .status,
              1);
    EXPECT_EQ(scan_archive(members(1), ClosingRecord::Optional).status, 1);
}

TEST(CatalogueFaults, PackedDataOfTwoGibibytesAndMoreIsSkippedForward) {
    // A sparse file: the member's packed data is a hole of 2 GiB + 16 bytes, behind it the
    // end marker and the closing record.
    pc::HeadlessPresenter& presenter = boot_headless();
    allocate_archive_state();
    TempDir dir;
    // As a signed 32-bit number this would be negative, and a relative seek by it would go
    // backwards.
    const uint32_t size = 0x80000010u;
    HeaderFields f;
    f.name = "HUGE.FNT";
    f.compressed_size = size;
    {
        std::ofstream out(dir.path() / "FONTS.PAK", std::ios::binary);
        out << member_header(f);
    }
    // Extending the file leaves zeros after the header without writing 2 GiB; the new length,
    // 0x8000002D, is where the end marker goes.
    std::filesystem::resize_file(dir.path() / "FONTS.PAK", 29ull + size);
    {
        // Append mode puts the tail after the hole; opening for plain output would empty the file.
        std::ofstream out(dir.path() / "FONTS.PAK", std::ios::binary | std::ios::app);
        out << end_marker() << extended_record(1, 1, "Far away") << closing_record();
    }
    ASSERT_TRUE(open_archive_file(dir.dos_path("FONTS.PAK")));
    EXPECT_EQ(exit_status_of([] { scan_catalogue(); }), -1) << presenter.console_output;
    ASSERT_EQ(FontCount, 1);
    EXPECT_EQ(MemberOffsetTable[1], 29u + size);
    EXPECT_EQ(std::string(font_row(0)), "  HUGE.FNT        Far away");
}

} // namespace
