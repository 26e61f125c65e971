// Diskette images as read-only FAT volumes: images of every standard size made by mkfs.fat
// and filled by mtools, the oldest kind without a parameter block, and damaged ones (a chain
// that loops, breaks off or leaves the disk, an image cut short, no layout at all).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>

#include "pc/dos_errors.h"
#include "pc/fat_volume.h"
#include "support/disk_tools.h"
#include "support/test_machine.h"

namespace {

using pc::FatEntry;
using pc::FatVolume;
namespace dos_error = pc::dos_error;

// A file large enough for several clusters of every format, with bytes that tell their place.
std::string archive_bytes() {
    std::string bytes;
    for (int i = 0; i < 9000; ++i) bytes += char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

std::vector<uint8_t> bytes_of(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

class FatVolumes : public ::testing::Test {
  protected:
    void run(const std::string& command) {
        ASSERT_TRUE(run_disk_tools(dir.path(), command)) << command;
    }

    // A formatted image holding README.TXT and FONTS\LFONTS.PAK, a long-named file, a file
    // deleted again and the volume label: everything a real diskette carries.
    // `format` is mkfs.fat's options, ending in the size in KB.
    std::vector<uint8_t> diskette(const std::string& format) {
        size_t last = format.rfind(' ');
        std::string options = last == std::string::npos ? "" : format.substr(0, last);
        std::string kilobytes = format.substr(last == std::string::npos ? 0 : last + 1);
        dir.write_file("readme.txt", "Read me first.\r\n");
        dir.write_file("lfonts.pak", archive_bytes());
        run("rm -f d.img && touch -d '1991-06-14 12:34:56' readme.txt && mkfs.fat -C "
            "--invariant -n FONTDISK " +
            options + " d.img " + kilobytes +
            " && mmd -i d.img ::FONTS && mcopy -m -i d.img readme.txt " +
            "::README.TXT && mcopy -i d.img readme.txt '::a long name.txt' && " +
            "mcopy -i d.img lfonts.pak ::FONTS/LFONTS.PAK && mcopy -i d.img readme.txt ::GONE && " +
            "mdel -i d.img ::GONE");
        return bytes_of(dir.read_file("d.img"));
    }

    TempDir dir;
};

std::string names_of(const std::vector<FatEntry>& entries) {
    std::string names;
    for (const FatEntry& e : entries) names += (names.empty() ? "" : " ") + e.name;
    return names;
}

const FatEntry* find(const std::vector<FatEntry>& entries, const std::string& name) {
    for (const FatEntry& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

// The file's whole content, or "<error N>".
std::string read_all(FatVolume& image, const FatEntry& entry) {
    pc::FatFile file = image.open(entry);
    std::string out(entry.size, '\0');
    uint16_t error = image.read(file, 0, reinterpret_cast<uint8_t*>(out.data()), entry.size);
    return error ? "<error " + std::to_string(error) + ">" : out;
}

// The archive inside FONTS, found the way a DOS path is walked.
std::optional<FatEntry> archive_entry(FatVolume& image) {
    std::vector<FatEntry> root, fonts;
    if (image.list(nullptr, root) || !find(root, "FONTS")) return std::nullopt;
    if (image.list(find(root, "FONTS"), fonts) || !find(fonts, "LFONTS.PAK")) return std::nullopt;
    return *find(fonts, "LFONTS.PAK");
}

TEST_F(FatVolumes, EveryStandardSizeReadsWithItsDirectoriesNamesAndDates) {
    struct Case {
        const char* label;
        std::string options; // mkfs.fat's, ending in the size in KB
        bool fat16;
    };
    const std::string old_style = "-a -F 12 -f 2 -R 1 ";
    const Case cases[] = {
        {"160 KB", old_style + "-M 0xFE -s 1 -r 64 -g 1/8 160", false},
        {"180 KB", old_style + "-M 0xFC -s 1 -r 64 -g 1/9 180", false},
        {"320 KB", old_style + "-M 0xFF -s 2 -r 112 -g 2/8 320", false},
        {"360 KB", "360", false},
        {"720 KB", "720", false},
        {"1.2 MB", "1200", false},
        {"1.44 MB", "1440", false},
        {"2.88 MB", "2880", false},
        {"FAT16 by its cluster count", "-F 16 -s 1 2880", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FatVolume image(diskette(c.options));
        ASSERT_EQ(image.status(), 0);
        EXPECT_EQ(image.fat16(), c.fat16);
        std::vector<FatEntry> root;
        ASSERT_EQ(image.list(nullptr, root), 0);
        // No volume label, no long-name parts, no deleted file; the long name's short form.
        EXPECT_EQ(names_of(root), "FONTS README.TXT ALONGN~1.TXT");
        const FatEntry* readme = find(root, "README.TXT");
        ASSERT_TRUE(readme);
        EXPECT_EQ(readme->attribute & 0x18, 0);
        EXPECT_EQ(readme->date, (1991 - 1980) << 9 | 6 << 5 | 14);
        EXPECT_EQ(readme->time, 12 << 11 | 34 << 5 | 56 / 2);
        EXPECT_EQ(read_all(image, *readme), "Read me first.\r\n");
        EXPECT_TRUE(find(root, "FONTS")->directory());

        std::vector<FatEntry> fonts;
        ASSERT_EQ(image.list(find(root, "FONTS"), fonts), 0);
        EXPECT_EQ(names_of(fonts), ". .. LFONTS.PAK");
        EXPECT_TRUE(fonts[0].directory() && fonts[1].directory());
        auto archive = archive_entry(image);
        ASSERT_TRUE(archive);
        EXPECT_EQ(archive->size, archive_bytes().size());
        EXPECT_TRUE(read_all(image, *archive) == archive_bytes());
        // ".." of a directory in the root leads back to the root.
        std::vector<FatEntry> parent;
        ASSERT_EQ(image.list(&fonts[1], parent), 0);
        EXPECT_EQ(names_of(parent), names_of(root));

        // Reads at any place, across cluster boundaries.
        pc::FatFile file = image.open(*archive);
        uint8_t piece[700];
        ASSERT_EQ(image.read(file, 1001, piece, sizeof piece), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(piece), sizeof piece),
                  archive_bytes().substr(1001, sizeof piece));
    }
}

// Zeroes the boot sector's parameter block, as the diskettes of the first DOS had none.
void without_parameter_block(std::vector<uint8_t>& image) {
    std::fill(image.begin() + 11, image.begin() + 62, 0);
}

TEST_F(FatVolumes, AnImageWithoutParameterBlockIsKnownBySizeAndMediaByte) {
    const std::string old_style = "-a -F 12 -f 2 -R 1 ";
    for (std::string options :
         {old_style + "-M 0xFE -s 1 -r 64 -g 1/8 160", old_style + "-M 0xFD -s 2 -r 112 -g 2/9 360",
          std::string("1440")}) {
        SCOPED_TRACE(options);
        std::vector<uint8_t> bytes = diskette(options);
        without_parameter_block(bytes);
        FatVolume image(bytes);
        ASSERT_EQ(image.status(), 0);
        auto archive = archive_entry(image);
        ASSERT_TRUE(archive);
        EXPECT_TRUE(read_all(image, *archive) == archive_bytes());

        // The size alone is not enough: the media byte must be the one of that format.
        bytes[512] = 0xF8;
        EXPECT_EQ(FatVolume(bytes).status(), dos_error::UnknownMedia);
    }
}

TEST_F(FatVolumes, DamagedImagesAnswerDiskErrors) {
    const std::vector<uint8_t> good = diskette("1440");
    FatVolume sound(good);
    auto sound_archive = archive_entry(sound);
    ASSERT_TRUE(sound_archive);
    const uint16_t first = sound_archive->first_cluster; // 1.44 MB: one sector a cluster
    // Where the FONTS directory starts, and where its entry in the root sits.
    std::vector<FatEntry> root;
    ASSERT_EQ(sound.list(nullptr, root), 0);
    const uint16_t fonts_cluster = find(root, "FONTS")->first_cluster;
    const size_t data_start = 512 * (1 + 2 * 9 + 14);

    struct Case {
        const char* label;
        std::function<void(std::vector<uint8_t>&)> damage;
        uint16_t status;  // of the image
        uint16_t listing; // of FONTS
        uint16_t reading; // of FONTS\LFONTS.PAK
    };
    const Case cases[] = {
        {"the chain loops back", [&](auto& b) { set_fat12(b.data(), first + 5, first + 1); }, 0, 0,
         dos_error::ReadFault},
        {"the chain ends early", [&](auto& b) { set_fat12(b.data(), first + 5, 0xFFF); }, 0, 0,
         dos_error::ReadFault},
        {"the chain runs into a free cluster", [&](auto& b) { set_fat12(b.data(), first + 5, 0); },
         0, 0, dos_error::ReadFault},
        {"the chain meets a bad cluster", [&](auto& b) { set_fat12(b.data(), first + 5, 0xFF7); },
         0, 0, dos_error::ReadFault},
        {"the chain leaves the disk", [&](auto& b) { set_fat12(b.data(), first + 5, 0xF00); }, 0, 0,
         dos_error::SectorNotFound},
        {"a directory that loops on itself",
         [&](auto& b) { set_fat12(b.data(), fonts_cluster, fonts_cluster); }, 0,
         dos_error::ReadFault, 0},
        {"cut short in the file", [&](auto& b) { b.resize(data_start + (first - 2 + 4) * 512); }, 0,
         0, dos_error::SectorNotFound},
        {"cut short in the FAT", [&](auto& b) { b.resize(1024); }, 0, dos_error::SectorNotFound, 0},
        {"a parameter block of nonsense and no standard size",
         [&](auto& b) {
             without_parameter_block(b);
             b.resize(b.size() - 512);
         },
         dos_error::UnknownMedia, dos_error::UnknownMedia, 0},
        {"no bytes at all", [&](auto& b) { b.clear(); }, dos_error::UnknownMedia,
         dos_error::UnknownMedia, 0},
        {"more clusters than FAT16 can count",
         [&](auto& b) {
             b[13] = 1;
             b[19] = b[20] = 0;
             b[32] = 0xFF, b[33] = 0xFF, b[34] = 0x01; // 131,071 sectors
             b[512] = 0xF8;                            // and not known by its size either
         },
         dos_error::UnknownMedia, dos_error::UnknownMedia, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        FatVolume image(bytes);
        EXPECT_EQ(image.status(), c.status);
        std::vector<FatEntry> top, fonts;
        uint16_t listed = image.list(nullptr, top);
        if (listed == 0 && find(top, "FONTS")) listed = image.list(find(top, "FONTS"), fonts);
        EXPECT_EQ(listed, c.listing);
        if (c.listing == 0) {
            const FatEntry* archive = find(fonts, "LFONTS.PAK");
            ASSERT_TRUE(archive);
            EXPECT_EQ(read_all(image, *archive), "<error " + std::to_string(c.reading) + ">");
            // What lies before the damage still reads.
            pc::FatFile file = image.open(*archive);
            uint8_t head[512];
            EXPECT_EQ(image.read(file, 0, head, sizeof head), 0);
        }
    }
}

} // namespace
