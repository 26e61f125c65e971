// Archived diskette images (ImageDisk, TeleDisk, CopyQM, CFI, LDBS) as drives: each made by
// dsktrans from a raw image that mkfs.fat and mcopy made, known by its content whatever its
// name, read as the raw image reads, refused as write protected, and answering disk errors
// when damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "dos_calls.h"
#include "pc/diskette_formats.h"
#include "support/case_names.h"
#include "support/disk_tools.h"
#include "support/test_machine.h"

using namespace dos_calls;
using pc::DisketteFormat;

namespace {

std::string archive_bytes() {
    std::string bytes;
    for (int i = 0; i < 20000; ++i) bytes += char((i * 29 + i / 251) & 0xFF);
    return bytes;
}

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct FormatCase {
    const char* what;
    const char* output_type; // dsktrans -otype
    DisketteFormat format;
    const char* diskette; // dsktrans -format, and the raw image's size for mkfs.fat
    int kilobytes;
};

const FormatCase Formats[] = {
    {"imd 1440", "imd", DisketteFormat::ImageDisk, "ibm1440", 1440},
    {"imd 360", "imd", DisketteFormat::ImageDisk, "ibm360", 360},
    {"teledisk 1440", "tele", DisketteFormat::TeleDisk, "ibm1440", 1440},
    {"teledisk 720", "tele", DisketteFormat::TeleDisk, "ibm720", 720},
    {"copyqm 1440", "qm", DisketteFormat::CopyQm, "ibm1440", 1440},
    {"copyqm 1200", "qm", DisketteFormat::CopyQm, "ibm1200", 1200},
    {"cfi 1440", "cfi", DisketteFormat::Cfi, "ibm1440", 1440},
    {"cfi 360", "cfi", DisketteFormat::Cfi, "ibm360", 360},
    {"ldbs 1440", "ldbs", DisketteFormat::Ldbs, "ibm1440", 1440},
};

class ArchivedDiskettes : public ::testing::TestWithParam<FormatCase> {
  protected:
    void SetUp() override {
        boot_headless();
        const FormatCase& c = GetParam();
        dir.write_file("lfonts.pak", archive_bytes());
        // Named .img whatever the format: the content tells it.
        ASSERT_TRUE(run_disk_tools(
            dir.path(), "mkfs.fat -C --invariant raw.img " + std::to_string(c.kilobytes) +
                            " >/dev/null && mmd -i raw.img ::FONTS && "
                            "mcopy -i raw.img lfonts.pak ::FONTS/LFONTS.PAK && "
                            "dsktrans -itype raw -format " +
                            c.diskette + " -otype " + c.output_type +
                            " raw.img fonts.img >/dev/null 2>&1"));
        image = dir.path() / "fonts.img";
    }
    TempDir dir{true};
    std::filesystem::path image;
};

TEST_P(ArchivedDiskettes, ReadAsTheRawImageAndRefuseWrites) {
    std::vector<uint8_t> before = file_bytes(image);
    EXPECT_EQ(pc::recognise_diskette_format(before), GetParam().format);
    ASSERT_EQ(pc::machine().dos.map_drive('A', image.string()), "");
    EXPECT_EQ(dos_file_content("A:\\FONTS\\LFONTS.PAK"), archive_bytes());
    EXPECT_EQ(open_file("A:\\FONTS\\LFONTS.PAK", 2), -19) << "write protected";
    EXPECT_EQ(create_file("A:\\NEW.FNT"), -19);
    EXPECT_EQ(file_bytes(image), before) << "the image file is never written";
}

bool disk_error(const std::string& content) {
    return content == "<error 26>" || content == "<error 27>" || content == "<error 30>" ||
           content == "<error 2>" || content == "<error 3>";
}

// Cut short, or no more than its header: the file is refused as a drive when libdsk finds
// no disk in it, and otherwise reading the archive answers a disk error. With its middle
// overwritten, a read gives bytes (some formats hold no check of their sectors, as a raw image
// holds none; the archive's CRC finds them) or a disk error; it ends, and the program goes on.
TEST_P(ArchivedDiskettes, DamageAnswersDiskErrors) {
    std::vector<uint8_t> sound = file_bytes(image);
    std::vector<uint8_t> cut(sound.begin(), sound.begin() + long(sound.size() / 3));
    std::vector<uint8_t> header_only(sound.begin(),
                                     sound.begin() + long(std::min<size_t>(sound.size(), 40)));
    std::vector<uint8_t> noisy = sound;
    for (size_t at = noisy.size() / 4; at < noisy.size() * 3 / 4; at += 7) noisy[at] ^= 0x5A;
    struct Damage {
        const char* what;
        std::vector<uint8_t> bytes;
        bool error_sure;
    };
    for (const Damage& damage :
         {Damage{"cut to a third", cut, true}, Damage{"the header alone", header_only, true},
          Damage{"overwritten in the middle", noisy, false}}) {
        write_bytes(image, damage.bytes);
        boot_headless();
        // A file in which libdsk finds no disk is refused as a drive, saying so.
        std::string why = pc::machine().dos.map_drive('A', image.string());
        if (!why.empty()) {
            EXPECT_TRUE(why == std::string("the ") + pc::diskette_format_name(GetParam().format) +
                                   " file holds no disk that can be read" ||
                        why == "neither a directory nor a FAT disk image")
                << damage.what << ": " << why;
            continue;
        }
        std::string content = dos_file_content("A:\\FONTS\\LFONTS.PAK");
        // Overwritten, even the directory may say another size: only the ending is sure.
        if (damage.error_sure) {
            EXPECT_TRUE(disk_error(content)) << damage.what << ": " << content.substr(0, 40);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ArchivedDiskettes, ::testing::ValuesIn(Formats), NamedByWhat());

TEST(DisketteFormats, KnownByContentNotByName) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        DisketteFormat format;
    };
    auto text = [](std::string s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    std::vector<uint8_t> raw(368640, 0);
    raw[0] = 0xEB, raw[1] = 0x3C, raw[2] = 0x90;
    // One CFI track: 9 sectors as a run of 4608 zeros, then a short last track.
    std::vector<uint8_t> cfi = {3, 0, 0x00, 0x92, 0x00, 3, 0, 0x00, 0x82, 0xE5};
    const Case cases[] = {
        {"imd", text("IMD 1.18: 01/01/1990\r\n\x1a"), DisketteFormat::ImageDisk},
        {"teledisk", text(std::string("TD\0\x15", 4)), DisketteFormat::TeleDisk},
        {"teledisk_advanced", text(std::string("td\0\x15", 4)), DisketteFormat::TeleDisk},
        {"copyqm", text("CQ\x14\0"), DisketteFormat::CopyQm},
        {"ldbs",
         text("LBS\x01"
              "DSK\x02"),
         DisketteFormat::Ldbs},
        {"cfi", cfi, DisketteFormat::Cfi},
        {"raw", raw, DisketteFormat::Raw},
        {"empty", {}, DisketteFormat::Raw},
        {"cfi_longer_last_track", {3, 0, 0x00, 0x82, 0, 3, 0, 0x00, 0x92, 0}, DisketteFormat::Raw},
        {"cfi_past_the_end", {9, 0, 0x00, 0x82, 0}, DisketteFormat::Raw},
        {"signature_not_at_start", text(" IMD 1.18"), DisketteFormat::Raw},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::recognise_diskette_format(c.bytes), c.format) << c.what;
}

// A raw image named .imd is still raw; a file that begins as ImageDisk and holds nothing
// libdsk can read is refused, named by its format.
TEST(DisketteFormats, TheNameDecidesNothing) {
    boot_headless();
    TempDir dir{true};
    dir.write_file("readme.txt", "Read me.\r\n");
    ASSERT_TRUE(run_disk_tools(dir.path(), "mkfs.fat -C --invariant disk.imd 720 >/dev/null && "
                                           "mcopy -i disk.imd readme.txt ::README.TXT"));
    ASSERT_EQ(pc::machine().dos.map_drive('A', (dir.path() / "disk.imd").string()), "");
    EXPECT_EQ(dos_file_content("A:\\README.TXT"), "Read me.\r\n");
    dir.write_file("nothing.imd", "IMD but nothing after it");
    EXPECT_EQ(pc::machine().dos.map_drive('B', (dir.path() / "nothing.imd").string()),
              "the ImageDisk file holds no disk that can be read");
}

// Files on which libdsk itself crashes (found by fuzzing it in one process: a division by
// zero on an ImageDisk file, a write past a buffer on a TeleDisk file, a null pointer on a
// CopyQM file): only the child that converts them ends; the file is refused as a drive with
// a message, and the machine goes on.
TEST(DisketteFormats, FilesThatCrashLibdskAreRefusedAndTheProgramGoesOn) {
    const std::filesystem::path crashes =
        std::filesystem::path(KIV_SOURCE_DIR) / "tests" / "pc" / "diskette_crashes";
    const std::pair<const char*, DisketteFormat> files[] = {
        {"imd-divides-by-zero.imd", DisketteFormat::ImageDisk},
        {"teledisk-writes-past-its-buffer.td0", DisketteFormat::TeleDisk},
        {"copyqm-follows-a-null-pointer.cqm", DisketteFormat::CopyQm},
    };
    for (const auto& [name, format] : files) {
        SCOPED_TRACE(name);
        boot_headless();
        std::string path = (crashes / name).string();
        EXPECT_EQ(pc::recognise_diskette_format(file_bytes(path)), format);
        EXPECT_EQ(pc::machine().dos.map_drive('A', path),
                  std::string("the ") + pc::diskette_format_name(format) +
                      " file holds no disk that can be read");
        EXPECT_EQ(dos_file_content("A:\\FONTS.PAK"), "<error 15>") << "no drive A:";
    }
}

// An ImageDisk file whose data sectors (all after the boot sector, the FATs and the root
// directory) are recorded as read with a data error: the directory still lists, the file's
// read answers "read fault".
TEST(DisketteFormats, SectorsTheFileMarksBadAnswerReadFaults) {
    boot_headless();
    TempDir dir{true};
    dir.write_file("lfonts.pak", archive_bytes());
    ASSERT_TRUE(run_disk_tools(dir.path(), "mkfs.fat -C --invariant raw.img 1440 >/dev/null && "
                                           "mcopy -i raw.img lfonts.pak ::LFONTS.PAK && "
                                           "dsktrans -itype raw -format ibm1440 -otype imd raw.img "
                                           "fonts.imd >/dev/null 2>&1"));
    std::vector<uint8_t> imd = file_bytes(dir.path() / "fonts.imd");
    // The comment ends with 1Ah; then each track: mode, cylinder, head, sectors, size code,
    // the sector numbers (and the cylinder and head maps the head byte's top bits announce),
    // then a record per sector: its type, then the data (types 1, 3, 5, 7 a whole sector,
    // 2, 4, 6, 8 one byte that fills it, 0 none).
    size_t at = std::find(imd.begin(), imd.end(), 0x1A) - imd.begin() + 1;
    int sector_number = 0;
    constexpr int FirstDataSector = 1 + 2 * 9 + 14;
    while (at + 5 <= imd.size()) {
        uint8_t head = imd[at + 2], sectors = imd[at + 3];
        size_t bytes = size_t(128) << imd[at + 4];
        at += 5 + sectors + ((head & 0x80) ? sectors : 0) + ((head & 0x40) ? sectors : 0);
        for (int s = 0; s < sectors && at < imd.size(); ++s, ++sector_number) {
            uint8_t& type = imd[at];
            ASSERT_TRUE(type >= 1 && type <= 8) << "at " << at;
            bool whole = (type & 1) != 0;
            // 1 (data) becomes 5 (data read with an error), 2 (filled) becomes 6.
            if (sector_number >= FirstDataSector && type <= 2) type = uint8_t(type + 4);
            at += 1 + (whole ? bytes : 1);
        }
    }
    write_bytes(dir.path() / "fonts.imd", imd);
    ASSERT_EQ(pc::machine().dos.map_drive('A', (dir.path() / "fonts.imd").string()), "");
    int handle = open_file("A:\\LFONTS.PAK", 0);
    ASSERT_GE(handle, 0) << "the directory still reads";
    EXPECT_EQ(read_file(handle, 4096), -30);
    close_file(handle);
}

// A disk from before parameter blocks (its boot sector holds none), archived: its layout is
// the standard PC format whose sectors the file holds, and the volume knows it by its size
// and media byte, as a raw image of it is known.
TEST(DisketteFormats, ADiskWithoutParameterBlockTakesItsStandardLayout) {
    boot_headless();
    TempDir dir{true};
    dir.write_file("readme.txt", "Read me.\r\n");
    ASSERT_TRUE(run_disk_tools(dir.path(),
                               "mkfs.fat -C --invariant raw.img 360 >/dev/null && "
                               "mcopy -i raw.img readme.txt ::README.TXT && "
                               // The parameter block gone, as DOS 1 wrote none.
                               "dd if=/dev/zero of=raw.img bs=1 seek=11 count=51 conv=notrunc "
                               "status=none && "
                               "dsktrans -itype raw -format ibm360 -otype imd raw.img old.imd "
                               ">/dev/null 2>&1"));
    ASSERT_EQ(pc::machine().dos.map_drive('A', (dir.path() / "old.imd").string()), "");
    EXPECT_EQ(dos_file_content("A:\\README.TXT"), "Read me.\r\n");
}

} // namespace
