// Writing into disk images: FAT12, FAT16 and FAT32 volumes made by mkfs.fat, on a partition
// (sfdisk), in a logical partition, without a partition table, in a fixed VHD and in a
// dynamic one (qemu-img), filled by mtools. After the installer's kind of changes (a work file made
// with 5Bh, written, dated and moved into place, a replaced file, a directory made and removed, a
// file deleted) fsck.fat has nothing to report, mtools read back what was written, and the
// in-process check finds the volume sound. Also: a full disk, a full root, a growing subdirectory,
// read-only files, ,ro and the lock.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos_calls.h"
#include "pc/cleanup.h"
#include "pc/dos_errors.h"
#include "pc/drive_value.h"
#include "pc/fat_check.h"
#include "pc/fat_volume.h"
#include "pc/partitions.h"
#include "pc/sector_device.h"
#include "support/disk_tools.h"
#include "support/test_machine.h"

namespace {

using namespace dos_calls;
namespace dos_error = pc::dos_error;

int error_of(const pc::Registers& r) {
    return carry(r) ? r.ax : 0;
}

// What a shell command prints on standard output and error, and its status.
std::string output_of(const std::filesystem::path& directory, const std::string& command,
                      int& status) {
    std::string full = "cd '" + directory.string() + "' && export MTOOLS_SKIP_CHECK=1 TZ=UTC && (" +
                       command + ") 2>&1";
    FILE* pipe = popen(full.c_str(), "r");
    std::string text;
    char chunk[4096];
    size_t n;
    while (pipe && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
    status = pipe ? pclose(pipe) : -1;
    return text;
}

// Bytes that tell their place, different for each file.
std::string contents(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 13 + size_t(seed) * 7 + i / 509) & 0xFF);
    return bytes;
}

int write_all(int handle, const std::string& data) {
    size_t at = 0;
    while (at < data.size()) {
        size_t piece = std::min<size_t>(4096, data.size() - at);
        int written = write_file(handle, data.substr(at, piece));
        if (written < 0) return written;
        at += size_t(written);
        if (size_t(written) < piece) break;
    }
    return int(at);
}

struct Layout {
    const char* label;
    // Shell commands that make "disk.img" holding README.TXT, GONE.TXT and LOCKED.TXT (read
    // only), DOCS\NOTE.TXT and two files with long names; "$M" stands for the mtools image
    // argument.
    const char* make;
    const char* mtools; // the mtools image argument ("disk.img" or "disk.img@@1M")
    const char* option; // the --drive options
    const char* fsck;   // the command that checks the volume
};

const char* const Fill =
    " && mcopy -i $M readme.txt ::README.TXT && mcopy -i $M readme.txt ::GONE.TXT"
    " && mcopy -i $M readme.txt ::LOCKED.TXT && mattrib -i $M +r ::LOCKED.TXT"
    " && mmd -i $M ::DOCS && mcopy -i $M readme.txt ::DOCS/NOTE.TXT"
    " && mcopy -i $M readme.txt '::DOCS/a long name.txt' && mcopy -i $M readme.txt "
    "'::Another long name.txt' && mcopy -i $M readme.txt ::lower.txt";

const Layout Layouts[] = {
    {"FAT12 diskette", "mkfs.fat -C -F 12 disk.img 1440", "disk.img", "", "fsck.fat -n disk.img"},
    {"FAT16 on a partition",
     "truncate -s 40M disk.img && echo 'start=2048, type=6' | sfdisk -q disk.img && "
     "mkfs.fat --offset 2048 -F 16 disk.img 39936",
     "disk.img@@1M", "",
     "dd if=disk.img of=part.img bs=1M skip=1 status=none && fsck.fat -n part.img"},
    {"FAT32 without a partition table", "mkfs.fat -C -F 32 -s 1 disk.img 40960", "disk.img", "",
     "fsck.fat -n disk.img"},
    {"FAT32 in a logical partition, chosen by ,p5",
     "truncate -s 80M disk.img && printf 'start=2048,size=4096,type=6\\n"
     "start=8192,type=5\\nstart=10240,type=c\\n' | sfdisk -q disk.img && "
     "mkfs.fat --offset 2048 -F 12 disk.img 2048 && "
     "mkfs.fat --offset 10240 -F 32 -s 1 disk.img 76800",
     "disk.img@@5M", ",p5",
     "dd if=disk.img of=part.img bs=1M skip=5 status=none && fsck.fat -n part.img"},
    {"FAT16 in a fixed VHD",
     "truncate -s 20M disk.img && echo 'start=2048, type=e' | sfdisk -q disk.img && "
     "mkfs.fat --offset 2048 -F 16 disk.img 19456",
     "disk.img@@1M", "",
     "dd if=disk.img of=part.img bs=1M skip=1 count=19 status=none && fsck.fat -n part.img"},
    // Made raw, then turned into a dynamic VHD by qemu-img; checked and read back raw again,
    // from a copy, since qemu-img will not open a file that another program holds locked.
    {"FAT16 in a dynamic VHD",
     "truncate -s 20M raw.img && echo 'start=2048, type=e' | sfdisk -q raw.img && "
     "mkfs.fat --offset 2048 -F 16 raw.img 19456",
     "raw.img@@1M", "",
     "cp disk.img copy.vhd && qemu-img convert -f vpc -O raw copy.vhd raw.img && "
     "dd if=raw.img of=part.img bs=1M skip=1 count=19 status=none && fsck.fat -n part.img"},
};

class ImageWrites : public ::testing::TestWithParam<Layout> {
  protected:
    void SetUp() override {
        boot_headless();
        dir.write_file("readme.txt", "The old read-me.\r\n");
        std::string make = std::string(GetParam().make) + Fill;
        for (size_t at; (at = make.find("$M")) != std::string::npos;)
            make.replace(at, 2, GetParam().mtools);
        ASSERT_TRUE(run_disk_tools(dir.path(), make)) << make;
        if (std::string(GetParam().label).find("dynamic VHD") != std::string::npos) {
            ASSERT_TRUE(run_disk_tools(dir.path(), "qemu-img convert -f raw -O vpc -o "
                                                   "subformat=dynamic raw.img disk.img && "
                                                   "rm raw.img"));
        } else if (std::string(GetParam().label).find("VHD") != std::string::npos) {
            // A fixed VHD's footer: the cookie, and disk type 2 at byte 60.
            std::string footer(512, '\0');
            footer.replace(0, 8, "conectix");
            footer[63] = 2;
            std::FILE* f = std::fopen((dir.path() / "disk.img").c_str(), "ab");
            std::fwrite(footer.data(), 1, footer.size(), f);
            std::fclose(f);
        }
        image = (dir.path() / "disk.img").string();
    }

    // fsck.fat's report, without its first line (the version) and the summary line.
    std::string fsck_findings() {
        int status;
        std::string out = output_of(dir.path(), GetParam().fsck, status);
        std::string findings;
        size_t start = 0;
        while (start < out.size()) {
            size_t end = out.find('\n', start);
            if (end == std::string::npos) end = out.size();
            std::string line = out.substr(start, end - start);
            if (line.rfind("fsck.fat ", 0) != 0 && line.find(" files, ") == std::string::npos &&
                !line.empty())
                findings += line + "\n";
            start = end + 1;
        }
        if (status != 0) findings += "status " + std::to_string(status);
        return findings;
    }

    std::string mtype(const std::string& name) {
        int status;
        std::string out = output_of(
            dir.path(), std::string("mtype -i ") + GetParam().mtools + " ::" + name, status);
        return status == 0 ? out : "<mtype failed: " + out + ">";
    }

    TempDir dir;
    std::string image;
};

TEST_P(ImageWrites, TheInstallersChangesLeaveASoundVolume) {
    ASSERT_EQ(pc::machine().dos.map_drive('E', image + GetParam().option), "");
    const std::string fresh = contents(30000, 1), replacing = contents(9000, 2);

    // A new file: a work file created new, written, dated, closed and renamed into place.
    EXPECT_EQ(error_of(with_name(0x39, 0, "E:\\KIV")), 0);
    pc::Registers r = with_name(0x5B, 0, "E:\\KIV\\KIV$0000.TMP");
    ASSERT_FALSE(carry(r));
    int handle = r.ax;
    EXPECT_EQ(write_all(handle, fresh), int(fresh.size()));
    EXPECT_EQ(error_of(with_handle(0x57, 1, uint16_t(handle), 12 << 11 | 34 << 5 | 28,
                                   (1993 - 1980) << 9 | 3 << 5 | 9)),
              0);
    EXPECT_TRUE(close_file(handle));
    EXPECT_EQ(error_of(rename_call("E:\\KIV\\KIV$0000.TMP", "E:\\KIV\\NEW.FNT")), 0);

    // A replaced file: the work file takes the old name in one step.
    r = with_name(0x5B, 0, "E:\\KIV$0001.TMP");
    ASSERT_FALSE(carry(r));
    handle = r.ax;
    EXPECT_EQ(write_all(handle, replacing), int(replacing.size()));
    EXPECT_TRUE(close_file(handle));
    EXPECT_EQ(error_of(rename_call("E:\\KIV$0001.TMP", "E:\\DOCS\\NOTE.TXT")),
              dos_error::AccessDenied)
        << "56h/00h refuses an existing name";
    EXPECT_EQ(error_of(rename_call("E:\\KIV$0001.TMP", "E:\\LOCKED.TXT", 1)),
              dos_error::AccessDenied)
        << "a read-only file is not replaced";
    EXPECT_EQ(error_of(rename_call("E:\\KIV$0001.TMP", "E:\\README.TXT", 1)), 0);
    // A short name that mtools keeps in lower case (with no long name) stays so.
    r = with_name(0x5B, 0, "E:\\KIV$0002.TMP");
    ASSERT_FALSE(carry(r));
    EXPECT_TRUE(close_file(r.ax));
    EXPECT_EQ(error_of(rename_call("E:\\KIV$0002.TMP", "E:\\LOWER.TXT", 1)), 0);

    // 3Ch over a file, a delete, a directory made and removed, the read-only file kept.
    handle = create_file("E:\\DOCS\\NOTE.TXT");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(write_all(handle, "short"), 5);
    EXPECT_TRUE(close_file(handle));
    EXPECT_EQ(error_of(with_name(0x41, 0, "E:\\GONE.TXT")), 0);
    // Long names go with their entries, deleted or renamed.
    EXPECT_EQ(error_of(with_name(0x41, 0, "E:\\DOCS\\ALONGN~1.TXT")), 0);
    EXPECT_EQ(error_of(rename_call("E:\\ANOTHE~1.TXT", "E:\\SHORT.TXT")), 0);
    EXPECT_EQ(error_of(with_name(0x41, 0, "E:\\LOCKED.TXT")), dos_error::AccessDenied);
    EXPECT_EQ(create_file("E:\\LOCKED.TXT"), -dos_error::AccessDenied);
    EXPECT_EQ(error_of(with_name(0x39, 0, "E:\\EMPTY")), 0);
    EXPECT_EQ(error_of(with_name(0x3A, 0, "E:\\KIV")), dos_error::AccessDenied) << "not empty";
    EXPECT_EQ(error_of(with_name(0x3A, 0, "E:\\EMPTY")), 0);
    EXPECT_EQ(pc::machine().dos.open_files(), 0);

    EXPECT_EQ(dos_file_content("E:\\KIV\\NEW.FNT"), fresh);
    EXPECT_EQ(dos_file_content("E:\\README.TXT"), replacing);
    EXPECT_EQ(fsck_findings(), "");
    EXPECT_EQ(mtype("KIV/NEW.FNT"), fresh);
    EXPECT_EQ(mtype("README.TXT"), replacing);
    EXPECT_EQ(mtype("DOCS/NOTE.TXT"), "short");
    EXPECT_EQ(mtype("LOCKED.TXT"), "The old read-me.\r\n");
    int status;
    std::string listing =
        output_of(dir.path(), std::string("mdir -i ") + GetParam().mtools + " ::KIV", status);
    EXPECT_NE(listing.find("NEW      FNT     30000 1993-03-09  12:34"), std::string::npos)
        << listing;
    EXPECT_EQ(output_of(dir.path(), std::string("mdir -b -i ") + GetParam().mtools + " ::", status)
                  .find("KIV$"),
              std::string::npos)
        << "no work file is left";
    EXPECT_NE(output_of(dir.path(), std::string("mdir -b -i ") + GetParam().mtools + " ::", status)
                  .find("::/lower.txt"),
              std::string::npos)
        << "the lower-case short name stays lower case";
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImageWrites, ::testing::ValuesIn(Layouts),
                         [](const auto& info) { return "layout" + std::to_string(info.index); });

class ImageLimits : public ::testing::Test {
  protected:
    void SetUp() override { boot_headless(); }
    TempDir dir;
};

TEST_F(ImageLimits, AFullDiskAndAFullRootAreRefusedAndTheVolumeStaysSound) {
    ASSERT_TRUE(run_disk_tools(dir.path(), "mkfs.fat -C -F 12 -r 16 disk.img 160"));
    std::string image = (dir.path() / "disk.img").string();
    ASSERT_EQ(pc::machine().dos.map_drive('E', image), "");
    // The root holds 16 entries; the volume label takes none here (mkfs.fat without -n).
    int made = 0;
    for (; made < 40; ++made) {
        int handle = create_file("E:\\F" + std::to_string(made) + ".TXT");
        if (handle < 0) {
            EXPECT_EQ(handle, -dos_error::AccessDenied);
            break;
        }
        close_file(handle);
    }
    EXPECT_EQ(made, 16);
    // The disk fills: the write is short, with no error, and nothing else is harmed.
    int handle = create_file("E:\\F0.TXT");
    ASSERT_GE(handle, 0);
    std::string big = contents(200000, 3);
    int written = write_all(handle, big);
    EXPECT_GT(written, 100000);
    EXPECT_LT(written, 200000);
    EXPECT_TRUE(close_file(handle));
    EXPECT_EQ(dos_file_content("E:\\F0.TXT"), big.substr(0, size_t(written)));
    int status;
    std::string out = output_of(dir.path(), "fsck.fat -n disk.img", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(error_of(with_name(0x41, 0, "E:\\F0.TXT")), 0);
    out = output_of(dir.path(), "fsck.fat -n disk.img", status);
    EXPECT_EQ(status, 0) << out;
}

TEST_F(ImageLimits, ASubdirectoryGrowsAClusterAtATime) {
    ASSERT_TRUE(run_disk_tools(dir.path(), "mkfs.fat -C -F 16 -s 1 disk.img 20000"));
    ASSERT_EQ(pc::machine().dos.map_drive('E', (dir.path() / "disk.img").string()), "");
    ASSERT_EQ(error_of(with_name(0x39, 0, "E:\\SUB")), 0);
    // 16 entries a cluster of 512 bytes: 40 files need three clusters.
    for (int i = 0; i < 40; ++i) {
        int handle = create_file("E:\\SUB\\FILE" + std::to_string(i) + ".FNT");
        ASSERT_GE(handle, 0) << i;
        write_file(handle, "font " + std::to_string(i));
        close_file(handle);
    }
    EXPECT_EQ(dos_file_content("E:\\SUB\\FILE39.FNT"), "font 39");
    int status;
    std::string out =
        output_of(dir.path(), "fsck.fat -n disk.img && mdir -b -i disk.img ::SUB", status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("FILE39.FNT"), std::string::npos) << out;
}

TEST_F(ImageLimits, ReadOnlyImagesAndHeldImagesAnswerWriteProtected) {
    ASSERT_TRUE(run_disk_tools(dir.path(), "mkfs.fat -C -F 12 disk.img 1440"));
    std::string image = (dir.path() / "disk.img").string();
    std::string notice;
    ASSERT_EQ(pc::machine().dos.map_drive('E', image, &notice), "");
    EXPECT_EQ(notice, "");
    // A second mapping of the same image finds it held: read only, and said so.
    ASSERT_EQ(pc::machine().dos.map_drive('F', image, &notice), "");
    EXPECT_EQ(notice, "drive F: is read only: " + image + " is in use by another program");
    EXPECT_EQ(create_file("F:\\X.TXT"), -dos_error::WriteProtected);
    EXPECT_GE(create_file("E:\\X.TXT"), 0);
    // Marked read only, or a file the user may not write: read only without a word.
    ASSERT_EQ(pc::machine().dos.map_drive('G', image + ",ro", &notice), "");
    EXPECT_EQ(notice, "");
    EXPECT_EQ(error_of(with_name(0x39, 0, "G:\\D")), dos_error::WriteProtected);
    pc::machine().dos.detach_drive('E');
    pc::machine().dos.detach_drive('F');
    pc::machine().dos.detach_drive('G');
    ASSERT_EQ(chmod(image.c_str(), 0444), 0);
    ASSERT_EQ(pc::machine().dos.map_drive('E', image, &notice), "");
    EXPECT_EQ(notice, "");
    EXPECT_EQ(error_of(with_name(0x41, 0, "E:\\X.TXT")), dos_error::WriteProtected);
}

TEST_F(ImageLimits, AnEndingRemovesTheWorkFilesAndLeavesTheVolumeClean) {
    struct Volume {
        const char* format;
        bool dynamic_vhd; // made raw, then a dynamic VHD by qemu-img, and read back raw
    };
    for (const Volume volume :
         {Volume{"-F 12", false}, Volume{"-F 16", false}, Volume{"-F 32 -s 1", false},
          Volume{"-F 16", true}, Volume{"-F 32 -s 1", true}}) {
        const std::string format = volume.format;
        SCOPED_TRACE(format + (volume.dynamic_vhd ? " in a dynamic VHD" : ""));
        const char* size = format == "-F 12" ? " 1440" : format == "-F 16" ? " 20000" : " 40960";
        ASSERT_TRUE(run_disk_tools(
            dir.path(),
            "rm -f disk.img raw.img && mkfs.fat -C " + format + " raw.img" + size +
                " && mcopy -i raw.img /etc/hostname ::KEEP.TXT && " +
                (volume.dynamic_vhd ? "qemu-img convert -f raw -O vpc -o subformat=dynamic raw.img "
                                      "disk.img && rm raw.img"
                                    : "mv raw.img disk.img")));
        ASSERT_EQ(pc::machine().dos.map_drive('E', (dir.path() / "disk.img").string()), "");
        // One work file still being written, one closed and not yet renamed, one renamed.
        pc::Registers r = with_name(0x5B, 0, "E:\\KIV$0000.TMP");
        ASSERT_FALSE(carry(r));
        EXPECT_EQ(write_all(r.ax, contents(20000, 4)), 20000);
        r = with_name(0x5B, 0, "E:\\KIV$0001.TMP");
        ASSERT_FALSE(carry(r));
        EXPECT_EQ(write_all(r.ax, contents(30000, 5)), 30000);
        EXPECT_TRUE(close_file(r.ax));
        r = with_name(0x5B, 0, "E:\\KIV$0002.TMP");
        ASSERT_FALSE(carry(r));
        EXPECT_EQ(write_all(r.ax, "done"), 4);
        EXPECT_TRUE(close_file(r.ax));
        EXPECT_EQ(error_of(rename_call("E:\\KIV$0002.TMP", "E:\\DONE.TXT")), 0);
        EXPECT_EQ(pc::image_scratch_count(), 2u);
        // What a terminating signal's handler does.
        pc::remove_scratch_files();
        EXPECT_EQ(pc::image_scratch_count(), 0u);
        int status;
        std::string out = output_of(
            dir.path(),
            std::string(volume.dynamic_vhd ? "cp disk.img copy.vhd && qemu-img convert -f vpc -O "
                                             "raw copy.vhd raw.img && "
                                           : "cp disk.img raw.img && ") +
                "fsck.fat -n raw.img && mdir -b -i raw.img ::",
            status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_EQ(out.find("KIV$"), std::string::npos) << out;
        EXPECT_NE(out.find("DONE.TXT"), std::string::npos) << out;
        EXPECT_NE(out.find("KEEP.TXT"), std::string::npos) << out;
        EXPECT_EQ(out.find("Free cluster summary"), std::string::npos) << out;
        for (int h = 5; h < 20; ++h) close_file(h);
        pc::machine().dos.detach_drive('E');
    }
}

TEST_F(ImageLimits, MappingSaysWhyAnImageCannotBeTheDriveAndAHardDiskDoesNotTakeTheStart) {
    ASSERT_TRUE(run_disk_tools(dir.path(),
                               "mkfs.fat -C -F 12 floppy.img 1440 && truncate -s 8M linux.img && "
                               "echo 'start=2048, type=83' | sfdisk -q linux.img && "
                               "truncate -s 8M hdd.img && echo 'start=2048, type=6' | sfdisk -q "
                               "hdd.img && mkfs.fat --offset 2048 -F 16 -s 1 hdd.img 7168"));
    auto& dos = pc::machine().dos;
    const std::string at = dir.path().string() + "/";
    EXPECT_EQ(dos.map_drive('E', at + "floppy.img,p1"), "the image has no partition table");
    EXPECT_EQ(dos.map_drive('E', at + "linux.img"), "the image has no FAT partition");
    EXPECT_EQ(dos.map_drive('E', at + "linux.img,p1"),
              "partition 1 is not a FAT partition (type 83h)");
    EXPECT_EQ(dos.map_drive('E', at + "hdd.img,p2"), "the image has no partition 2");
    EXPECT_EQ(dos.map_drive('E', at + "hdd.img,p0"),
              "there is no partition 0: partitions count from 1");
    EXPECT_EQ(dos.map_drive('E', dir.path().string() + ",p1"), "a directory takes no partition");
    EXPECT_EQ(dos.map_drive('E', at + "none.img"), "No such file or directory");

    // A hard disk as C: leaves the run in the working directory, on the host root's letter.
    ASSERT_EQ(dos.map_drive('C', at + "hdd.img"), "");
    dos.start_in_working_directory();
    EXPECT_EQ(current_drive(), 3) << "D:, the host root";
    dos.detach_drive('C');
}

TEST_F(ImageLimits, RemoveDirectoryAnswersAsDosDoesOnHostAndImageDrives) {
    ASSERT_TRUE(run_disk_tools(dir.path(), "mkfs.fat -C -F 12 disk.img 1440 && mkdir -p host"));
    ASSERT_EQ(pc::machine().dos.map_drive('E', (dir.path() / "disk.img").string()), "");
    pc::machine().dos.attach_drive('H', (dir.path() / "host").string());
    for (const char* drive : {"E:", "H:"}) {
        SCOPED_TRACE(drive);
        std::string d = drive;
        ASSERT_EQ(error_of(with_name(0x39, 0, d + "\\FULL")), 0);
        ASSERT_EQ(error_of(with_name(0x39, 0, d + "\\EMPTY")), 0);
        int handle = create_file(d + "\\FULL\\F.TXT");
        ASSERT_GE(handle, 0);
        close_file(handle);
        EXPECT_EQ(error_of(with_name(0x3A, 0, d + "\\FULL")), dos_error::AccessDenied);
        EXPECT_EQ(error_of(with_name(0x3A, 0, d + "\\NONE")), dos_error::PathNotFound);
        EXPECT_EQ(error_of(with_name(0x3A, 0, d + "\\FULL\\F.TXT")), dos_error::PathNotFound);
        EXPECT_EQ(error_of(with_name(0x3B, 0, d + "\\EMPTY")), 0);
        EXPECT_EQ(error_of(with_name(0x3A, 0, d + "\\EMPTY")), dos_error::RemoveCurrentDirectory);
        EXPECT_EQ(error_of(with_name(0x3B, 0, d + "\\")), 0);
        EXPECT_EQ(error_of(with_name(0x3A, 0, d + "\\EMPTY")), 0);
        EXPECT_EQ(error_of(with_name(0x3B, 0, d + "\\EMPTY")), dos_error::PathNotFound);
    }
    int status;
    std::string out = output_of(dir.path(), "fsck.fat -n disk.img", status);
    EXPECT_EQ(status, 0) << out;
}

TEST_F(ImageLimits, AFileOpenedForWritingChangesInPlaceAndKeepsItsOldBytesUntilTheClose) {
    const std::string old = contents(5000, 6);
    dir.write_file("old.bin", old);
    ASSERT_TRUE(run_disk_tools(
        dir.path(),
        "mkfs.fat -C -F 16 -s 1 disk.img 20000 && mcopy -i disk.img old.bin ::OLD.BIN"));
    ASSERT_EQ(pc::machine().dos.map_drive('E', (dir.path() / "disk.img").string()), "");
    int handle = open_file("E:\\OLD.BIN", 2);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(seek_file(handle, 1000, 0), 1000);
    EXPECT_EQ(write_file(handle, "middle"), 6);
    EXPECT_EQ(seek_file(handle, 6000, 0), 6000); // past the end: the gap is the disk's
    EXPECT_EQ(write_file(handle, "end"), 3);
    // Until the close the disk's entry names the old chain, whole.
    int status;
    EXPECT_EQ(output_of(dir.path(), "mtype -i disk.img ::OLD.BIN", status), old);
    EXPECT_TRUE(close_file(handle));
    std::string now = output_of(dir.path(), "mtype -i disk.img ::OLD.BIN", status);
    ASSERT_EQ(now.size(), 6003u);
    EXPECT_EQ(now.substr(0, 1000), old.substr(0, 1000));
    EXPECT_EQ(now.substr(1000, 6), "middle");
    EXPECT_EQ(now.substr(1006, 5000 - 1006), old.substr(1006));
    EXPECT_EQ(now.substr(6000), "end");
    EXPECT_EQ(dos_file_content("E:\\OLD.BIN"), now);
    std::string out = output_of(dir.path(), "fsck.fat -n disk.img", status);
    EXPECT_EQ(status, 0) << out;
}

TEST(DriveValues, OptionsStandAtTheEndAndACommaEndsThem) {
    struct Case {
        const char* value;
        const char* path;
        bool read_only;
        int partition;
        bool error;
    };
    const Case cases[] = {
        {"hdd.img", "hdd.img", false, 0, false},
        {"hdd.img,ro", "hdd.img", true, 0, false},
        {"hdd.img,p2", "hdd.img", false, 2, false},
        {"hdd.img,p5,ro", "hdd.img", true, 5, false},
        {"hdd.img,ro,p12", "hdd.img", true, 12, false},
        {"my,disk.img", "my,disk.img", false, 0, false},
        {"disk,ro,", "disk,ro", false, 0, false},
        {"./disk,ro", "./disk", true, 0, false},
        {"hdd.img,p0", "", false, 0, true},
        {"hdd.img,ro,ro", "", false, 0, true},
        {",ro", "", false, 0, true},
    };
    for (const Case& c : cases) {
        pc::DriveValue value = pc::parse_drive_value(c.value);
        EXPECT_EQ(!value.error.empty(), c.error) << c.value;
        if (c.error) continue;
        EXPECT_EQ(value.path, c.path) << c.value;
        EXPECT_EQ(value.read_only, c.read_only) << c.value;
        EXPECT_EQ(value.partition, c.partition) << c.value;
    }
}

} // namespace
