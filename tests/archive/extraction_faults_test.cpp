// Members that cannot be unpacked: each is reported, leaves a file of its name exactly as it
// was, and leaves no temporary file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "extraction_test_support.h"
#include "support/case_names.h"

namespace {

// Differs from what the archives here unpack to, so a partly or wholly overwritten file shows up
// in the comparison.
const char OldContents[] = "the file that was there before";

// The message text is 30 characters, and 50 spaces fill it to the 80 of a whole line. Tests
// compare the entire line, so anything left over behind the text would fail them.
std::string corrupted_message() {
    std::string line = "Packed font file is corrupted.";
    line.resize(80, ' ');
    return line;
}

// A member whose packed bytes are replaced or cut, its header otherwise sound.
std::string damaged(const std::string& data, const std::string& packed) {
    // CRC and size are those of the undamaged data, so only the packed bytes can give the damage
    // away.
    return member("A.FNT", packed, crc_of_text(data), uint32_t(data.size())) + end_marker() +
           closing_record();
}

std::string packed_text_of(const std::string& data) {
    return text_of(pack_member(source("A.FNT", data)).packed);
}

// The archive is stored complete, as the bytes handed to load(), so a case may spoil the header as
// well as the packed data.
struct DamageCase {
    const char* what;
    std::string archive;
};
// Shown by its name in test listings, not as a dump of its bytes.
void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.what;
}

// Extraction is already a fixture, so only the parameter half of gtest's TestWithParam is added
// here.
class DamagedMembers : public Extraction, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedMembers, AreCorruptedAndLeaveTheOldFile) {
    const DamageCase& c = GetParam();
    load(c.archive);
    dir_.write_file("OUT/A.FNT", OldContents);
    EXPECT_EQ(extract(0, "A.FNT"), -1) << c.what;
    EXPECT_EQ(message_line(), corrupted_message()) << c.what;
    EXPECT_EQ(read_host_file(out() / "A.FNT"), OldContents) << c.what;
    // Comparing the whole listing also catches a temporary file left beside the old one.
    EXPECT_EQ(destination_names(), std::vector<std::string>{"A.FNT"}) << c.what;
}

const std::string Data = text_corpus(90000, 3) + noise(40000, 5);

// Works on its own copy. XOR with a nonzero value changes whatever byte is there (0x00 becomes
// 0x5A), but `at` must lie inside the string.
std::string flipped(std::string packed, size_t at) {
    packed[at] = char(packed[at] ^ 0x5A);
    return packed;
}

// Where the header is the thing at fault, one field is wrong and the rest agree. The CRC case
// flips the lowest bit and keeps the true size 4; the two size cases keep the true CRC and record
// 1234 or Data.size() - 1, so the size check alone must reject them. In the zero-byte case nine
// zero bits are a flag and the literal 0x00, which soon passes the recorded size of 1.
INSTANTIATE_TEST_SUITE_P(
    Extraction, DamagedMembers,
    ::testing::Values(
        DamageCase{"CRC field wrong",
                   member("A.FNT", packed_abab(), uint16_t(crc_of_text("abab") ^ 1), 4) +
                       end_marker() + closing_record()},
        DamageCase{"packed data cut short (the end value lost)",
                   damaged(Data, packed_text_of(Data).substr(0, packed_text_of(Data).size() / 2))},
        DamageCase{"a byte of the packed data changed early",
                   damaged(Data, flipped(packed_text_of(Data), 100))},
        DamageCase{"a byte of the packed data changed late",
                   damaged(Data, flipped(packed_text_of(Data), packed_text_of(Data).size() - 3))},
        DamageCase{"noise for packed data", damaged(Data, noise(40000, 99))},
        DamageCase{"all one bits: codes that name no entry",
                   damaged(Data, std::string(70000, '\xFF'))},
        DamageCase{"zero bytes: literals, never the end", damaged("x", std::string(5000, '\0'))},
        DamageCase{"unpacks far past its recorded size",
                   member("A.FNT", packed_text_of(Data), crc_of_text(Data), 1234) + end_marker() +
                       closing_record()},
        DamageCase{
            "unpacks one byte past its recorded size",
            member("A.FNT", packed_text_of(Data), crc_of_text(Data), uint32_t(Data.size() - 1)) +
                end_marker() + closing_record()},
        DamageCase{"compressed size 0 with a CRC that is not 0",
                   member("A.FNT", "", 0x4242, 10) + end_marker() + closing_record()}),
    NamedByWhat());

TEST_F(Extraction, ArchiveTruncatedAfterTheScanIsCorruptedAndLeavesNoFile) {
    std::string archive = archive_of({source("A.FNT", noise(80000)), source("B.FNT", "b")});
    load(archive);
    // The directory has to exist, or the failure would be "Error creating" instead of a corrupted
    // archive.
    make_out();
    // The diskette changed under the installer: the member's packed bytes are gone.
    std::filesystem::resize_file(dir_.path() / "FONTS.PAK", 29 + 40000);
    EXPECT_EQ(extract(0, "A.FNT"), -1);
    EXPECT_EQ(message_line(), corrupted_message());
    // Ten bytes is shorter than even the first member's 29-byte header, so the second member's
    // header lies wholly past the end.
    std::filesystem::resize_file(dir_.path() / "FONTS.PAK", 10);
    EXPECT_EQ(extract(1, "B.FNT"), -1); // the header itself is gone
    EXPECT_EQ(message_line(), corrupted_message());
    EXPECT_TRUE(destination_names().empty());
}

TEST_F(Extraction, FailedWriteIsAnErrorWritingAndLeavesTheOldFile) {
    std::string data = text_corpus(100000) + noise(100000);
    load(archive_of({source("A.FNT", data)}));
    dir_.write_file("OUT/A.FNT", OldContents);
    // A disk that fills up: the host refuses to let files grow beyond 64 KiB.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered, so the saved one can be put back without extra rights. The
    // 200000 bytes of data cross 65536 partway through the output.
    small.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    int16_t result = extract(0, "A.FNT");
    // The limit holds for the whole process, so it is lifted before the checks, whose own output
    // may go to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(message_line().substr(0, 17), "Error writing to ");
    EXPECT_EQ(read_host_file(out() / "A.FNT"), OldContents);
    EXPECT_EQ(destination_names(), std::vector<std::string>{"A.FNT"});
}

TEST_F(Extraction, ReadOnlyFileOfThatNameCannotBeReplaced) {
    load(archive_of({source("A.FNT", "new")}));
    dir_.write_file("OUT/A.FNT", OldContents);
    // This drops every write bit. A POSIX rename over the file needs write permission on the
    // directory alone, so the refusal has to come from the file's own mode.
    std::filesystem::permissions(out() / "A.FNT", std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::group_read);
    EXPECT_EQ(extract(0, "A.FNT"), -1);
    EXPECT_EQ(message_line().substr(0, 15), "Error creating ");
    EXPECT_NE(message_line().find(dir_.dos_path("OUT\\A.FNT") + "."), std::string::npos);
    EXPECT_EQ(read_host_file(out() / "A.FNT"), OldContents);
    EXPECT_EQ(destination_names(), std::vector<std::string>{"A.FNT"});
}

TEST_F(Extraction, DirectoryOfThatNameCannotBeReplaced) {
    load(archive_of({source("A.FNT", "new")}));
    // Writing a file below A.FNT makes A.FNT a directory that is not empty.
    dir_.write_file("OUT/A.FNT/INSIDE", OldContents);
    EXPECT_EQ(extract(0, "A.FNT"), -1);
    EXPECT_EQ(message_line().substr(0, 15), "Error creating ");
    EXPECT_EQ(read_host_file(out() / "A.FNT" / "INSIDE"), OldContents);
    EXPECT_EQ(destination_names(), std::vector<std::string>{"A.FNT"});
}

TEST_F(Extraction, MissingDestinationDirectoryIsAnErrorCreating) {
    // No make_out() here: OUT must be missing, and the failed extraction must not create it.
    load(archive_of({source("A.FNT", "new")}));
    EXPECT_EQ(extract(0, "A.FNT"), -1);
    EXPECT_EQ(message_line().substr(0, 15), "Error creating ");
    EXPECT_FALSE(std::filesystem::exists(out()));
}

// Without root (tests/e2e/replacement_as_user.sh makes a user for it): a directory the user
// cannot write still takes a new file nowhere, but a file in it that the user may write is
// checked in the host's temporary directory and then replaced in place.
TEST_F(Extraction, ReadOnlyDestinationDirectoryTakesNoNewFileButReplacesAWritableOne) {
    load(archive_of({source("A.FNT", "new"), source("B.FNT", "bee")}));
    dir_.write_file("OUT/A.FNT", OldContents);
    // Read and execute let files inside be listed and opened by name, but no entry can be added,
    // renamed or removed.
    std::filesystem::permissions(out(), std::filesystem::perms::owner_read |
                                            std::filesystem::perms::owner_exec);
    // Root passes this check whatever the mode says, and the refusal expected below would not
    // happen.
    if (access(out().c_str(), W_OK) == 0) GTEST_SKIP() << "running with rights over every file";
    EXPECT_EQ(extract(1, "B.FNT"), -1);
    EXPECT_EQ(message_line().substr(0, 15), "Error creating ");
    EXPECT_EQ(extract(0, "A.FNT"), 0);
    EXPECT_EQ(read_host_file(out() / "A.FNT"), "new");
}

} // namespace
