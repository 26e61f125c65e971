// Unpacking members into files: the real archive, every way the chunks can fall, dates,
// and replacing an existing file.
#include <gtest/gtest.h>

#include "archive/decoder.h"
#include "extraction_test_support.h"
#include "support/case_names.h"
#include "support/fixtures.h"

namespace {

TEST_F(Extraction, RealArchiveUnpacksToItsExpectedBytesWithItsDateAndTime) {
    REQUIRE_FIXTURES();
    std::string archive = read_host_file(fixture("real/license_crushed.pak"));
    load(archive);
    make_out();
    ASSERT_EQ(extract(0, "LICENSE"), 0) << message_line();
    EXPECT_EQ(read_host_file(out() / "LICENSE"), read_host_file(fixture("real/LICENSE.expected")));
    const uint8_t* header = reinterpret_cast<const uint8_t*>(archive.data());
    auto [date, time] = dos_stamp_of(out() / "LICENSE");
    EXPECT_EQ(date, read_le16(header + 19));
    EXPECT_EQ(time, read_le16(header + 21));
    EXPECT_EQ(destination_names(), std::vector<std::string>{"LICENSE"});
}

struct SizeCase {
    const char* what;
    std::string data;
};
// Shown by its name in test listings, not as a dump of its bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.what;
}

class MemberSizes : public Extraction, public ::testing::WithParamInterface<SizeCase> {};

// Each member of the table is unpacked on its own and must come out byte for byte; the
// packed and unpacked sizes show which chunking the case exercises.
TEST_P(MemberSizes, UnpackExactly) {
    const SizeCase& c = GetParam();
    MemberSource s = source("MEMBER.FNT", c.data, 0x5B8F, 0x8A5D); // 2025-12-15 17:18:58
    PackedMember packed = pack_member(s);
    load(archive_of({source("FIRST.FNT", "before"), s, source("LAST.FNT", "after")}));
    make_out();
    ASSERT_EQ(extract(1, "MEMBER.FNT"), 0) << c.what << ": " << message_line();
    EXPECT_TRUE(read_host_file(out() / "MEMBER.FNT") == c.data) << c.what;
    EXPECT_EQ(dos_stamp_of(out() / "MEMBER.FNT"),
              std::make_pair(uint16_t(0x5B8F), uint16_t(0x8A5D)));
    RecordProperty("packed_bytes", int(packed.packed.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Extraction, MemberSizes,
    ::testing::Values(
        // packed and unpacked both within one chunk: one read, one decoder call, one write
        SizeCase{"small text", text_corpus(5000)}, SizeCase{"empty member", ""},
        // a few packed bytes that unpack to far more than one output load: the decoder is
        // called again on the rest of the same chunk
        SizeCase{"long run", std::string(200000, 'x')},
        SizeCase{"text several loads long", text_corpus(150000)},
        // more than one chunk of packed bytes: several reads, last input on the last only
        SizeCase{"noise over two chunks", noise(50000)},
        // 65,536 packed bytes and more: counted in all 32 bits
        SizeCase{"noise beyond 64 KiB packed", noise(140000)},
        SizeCase{"exactly one chunk of noise", noise(32700)}),
    NamedByWhat());

TEST_F(Extraction, PackedSizesReachTheChunkingTheyAreMeantFor) {
    // Guards the table above: if the packer's output changes size, the cases must still
    // reach their chunking.
    EXPECT_LT(pack_member(source("A", std::string(200000, 'x'))).packed.size(), 32700u);
    EXPECT_GT(pack_member(source("A", noise(50000))).packed.size(), 32700u);
    EXPECT_GE(pack_member(source("A", noise(140000))).packed.size(), 65536u);
    EXPECT_GT(pack_member(source("A", text_corpus(150000))).packed.size(), 0u);
}

TEST_F(Extraction, EveryMemberOfAnArchiveInTurn) {
    std::vector<MemberSource> members;
    for (int i = 0; i < 12; ++i)
        members.push_back(source("F" + std::to_string(i) + ".FNT", text_corpus(300 * i, i)));
    load(archive_of(members));
    make_out();
    for (uint16_t i = 0; i < 12; ++i) {
        ASSERT_EQ(extract(i, members[i].name), 0) << i;
        EXPECT_EQ(read_host_file(out() / members[i].name), text_of(members[i].data));
    }
}

TEST_F(Extraction, SoundMemberReplacesAnExistingFile) {
    load(archive_of({source("A.FNT", "new contents")}));
    dir_.write_file("OUT/A.FNT", "old contents that were longer");
    ASSERT_EQ(extract(0, "A.FNT"), 0) << message_line();
    EXPECT_EQ(read_host_file(out() / "A.FNT"), "new contents");
    EXPECT_EQ(destination_names(), std::vector<std::string>{"A.FNT"});
}

// The old file is replaced in place, not deleted and written anew: it keeps its host name's
// spelling and its permission bits.
TEST_F(Extraction, AReplacedFileKeepsItsSpellingAndPermissionBits) {
    load(archive_of({source("A.FNT", "new contents")}));
    dir_.write_file("OUT/a.Fnt", "old contents");
    std::filesystem::permissions(out() / "a.Fnt", std::filesystem::perms(0640));
    ASSERT_EQ(extract(0, "A.FNT"), 0) << message_line();
    EXPECT_EQ(destination_names(), std::vector<std::string>{"a.Fnt"});
    EXPECT_EQ(read_host_file(out() / "a.Fnt"), "new contents");
    struct stat info;
    ASSERT_EQ(stat((out() / "a.Fnt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The name was free when the caller looked (replace false), and a file has it by the time
// the member is unpacked: only the question's answer can replace it.
TEST_F(Extraction, AFileThatAppearedIsReplacedOnlyWithConsent) {
    struct Case {
        const char* what;
        AppearedQuestion ask;
        int16_t outcome;
        const char* contents;
    };
    const Case cases[] = {
        {"no question: kept", nullptr, ExtractKept, "appeared meanwhile"},
        {"kept", [](uint16_t) { return AppearedAnswer::Keep; }, ExtractKept, "appeared meanwhile"},
        {"stop", [](uint16_t) { return AppearedAnswer::Stop; }, ExtractStopped,
         "appeared meanwhile"},
        {"replaced", [](uint16_t) { return AppearedAnswer::Replace; }, ExtractPlaced, "member"},
    };
    load(archive_of({source("A.FNT", "member")}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.write_file("OUT/a.fnt", "appeared meanwhile");
        std::strcpy(PathBuffer, dir_.dos_path("OUT\\A.FNT").c_str());
        EXPECT_EQ(extract_member(0, PathBuffer, false, c.ask), c.outcome) << message_line();
        EXPECT_EQ(read_host_file(out() / "a.fnt"), c.contents);
        EXPECT_EQ(destination_names(), std::vector<std::string>{"a.fnt"});
    }
}

TEST_F(Extraction, AFileOfTheTemporaryNameIsLeftAlone) {
    load(archive_of({source("A.FNT", "member")}));
    dir_.write_file("OUT/KIV$0000.TMP", "somebody's file");
    std::filesystem::create_directories(out() / "KIV$0001.TMP");
    ASSERT_EQ(extract(0, "A.FNT"), 0) << message_line();
    EXPECT_EQ(read_host_file(out() / "KIV$0000.TMP"), "somebody's file");
    EXPECT_EQ(read_host_file(out() / "A.FNT"), "member");
    EXPECT_EQ(destination_names(),
              (std::vector<std::string>{"A.FNT", "KIV$0000.TMP", "KIV$0001.TMP"}));
}

TEST_F(Extraction, MemberNamedLikeATemporaryFile) {
    load(archive_of({source("KIV$0000.TMP", "odd but allowed")}));
    make_out();
    ASSERT_EQ(extract(0, "KIV$0000.TMP"), 0) << message_line();
    EXPECT_EQ(read_host_file(out() / "KIV$0000.TMP"), "odd but allowed");
    EXPECT_EQ(destination_names(), std::vector<std::string>{"KIV$0000.TMP"});
}

TEST_F(Extraction, CompressedSizeZeroEndsAndTheCrcDecides) {
    // No packed byte is ever handed over; the data is empty and its CRC is 0.
    HeaderFields f;
    f.name = "EMPTY.FNT";
    HeaderFields wrong = f;
    wrong.name = "WRONG.FNT";
    wrong.crc = 0x1234;
    load(member_header(f) + member_header(wrong) + end_marker() + closing_record());
    make_out();
    EXPECT_EQ(extract(0, "EMPTY.FNT"), 0) << message_line();
    EXPECT_EQ(read_host_file(out() / "EMPTY.FNT"), "");
    EXPECT_EQ(extract(1, "WRONG.FNT"), -1);
    EXPECT_EQ(destination_names(), std::vector<std::string>{"EMPTY.FNT"});
}

TEST_F(Extraction, UnpackWithoutAnOutputFileChecksTheCrc) {
    load(archive_of({source("A.FNT", text_corpus(70000))}));
    MemberHeader header;
    uint16_t crc = 1;
    EXPECT_EQ(unpack_member(0, -1, &header, &crc), UnpackResult::Sound);
    EXPECT_EQ(crc, crc_of_text(text_corpus(70000)));
    EXPECT_EQ(crc, crc_of(header));
}

} // namespace
