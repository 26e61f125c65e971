// Dynamic VHDs as sectors: files made by qemu-img, written here (into blocks the file holds
// and into blocks it does not hold yet), then read back by qemu-img as a raw disk; and the
// files that are no dynamic VHD this can use.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "pc/dos_errors.h"
#include "pc/sector_device.h"
#include "pc/vhd_sectors.h"
#include "support/disk_tools.h"
#include "support/test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Sector numbers times this give byte offsets into the raw disk images the tests compare with.
constexpr uint32_t Sector = pc::SectorDevice::SectorBytes;

// A file that cannot be opened gives an empty result, which open_vhd then reports as too short.
Bytes file_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), {});
}

// The disk in the VHD file at `path`, or why there is none.
std::string open_vhd(const std::filesystem::path& path, bool writable,
                     std::shared_ptr<pc::SectorDevice>& device) {
    // This helper closes the descriptor itself just when the file is too short; otherwise it hands
    // it on to open_image_sectors.
    int fd = open(path.c_str(), writable ? O_RDWR : O_RDONLY);
    if (fd < 0) return "cannot open";
    Bytes bytes = file_bytes(path);
    if (bytes.size() < Sector) {
        close(fd);
        return "too short";
    }
    // A VHD keeps its footer in the last sector, so that is what is passed. The pointer goes into
    // a local buffer and is good only until this call returns.
    return pc::open_image_sectors(fd, bytes.size(), bytes.data() + bytes.size() - Sector, writable,
                                  device);
}

// 512 * 7 is a multiple of 256, so without the i / Sector term all sectors would look alike and a
// misplaced one would go unnoticed. With seed 1, sector 0 begins with 31 and sector 1 with 32.
Bytes pattern(uint32_t sectors, int seed) {
    Bytes bytes(size_t(sectors) * Sector);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + size_t(seed) * 31 + i / Sector);
    return bytes;
}

TEST(DynamicVhd, WritesIntoHeldAndNewBlocksReadBackByQemuImg) {
    TempDir dir;
    // 8 MiB in blocks of 2 MiB (4,096 sectors); the first block holds data, the others none.
    ASSERT_TRUE(run_disk_tools(dir.path(), "head -c 1048576 /dev/urandom > start.raw && "
                                           "truncate -s 8M start.raw && qemu-img convert -f raw "
                                           "-O vpc -o subformat=dynamic start.raw disk.vhd"));
    // The model of the disk: each write below goes to the device and to this copy, and the two
    // must agree at the end.
    Bytes disk = file_bytes(dir.path() / "start.raw");
    const size_t made = file_bytes(dir.path() / "disk.vhd").size();
    std::shared_ptr<pc::SectorDevice> device;
    ASSERT_EQ(open_vhd(dir.path() / "disk.vhd", true, device), "");
    // An image's disk size may be rounded up from the raw size, so the comparisons cover just the
    // first disk.size() bytes.
    ASSERT_GE(device->sector_count(), disk.size() / Sector);

    struct Write {
        const char* what;
        uint64_t first;
        uint32_t count;
    };
    // The order matters, as the rows share one device. Sector 3 * 4096 + 10 adds block 3, which
    // the fourth row then writes into. The last row covers sectors 8191 to 12288: the end of block
    // 1, the whole of block 2 and the first sector of block 3.
    const Write writes[] = {
        {"inside the block the file holds", 100, 3},
        {"a block not yet held", 3 * 4096 + 10, 1},
        {"across the end of a held block into a new one", 4096 - 2, 5},
        {"into the block just added", 3 * 4096 + 11, 8},
        {"a run of whole blocks' worth", 2 * 4096 - 1, 4098},
    };
    int seed = 0;
    for (const Write& w : writes) {
        SCOPED_TRACE(w.what);
        // A new seed for each write keeps data left from an earlier one from passing as this
        // one's.
        Bytes data = pattern(w.count, ++seed);
        ASSERT_EQ(device->write(w.first, w.count, data.data()), 0);
        std::copy(data.begin(), data.end(), disk.begin() + long(w.first * Sector));
        Bytes back(data.size());
        ASSERT_EQ(device->read(w.first, w.count, back.data()), 0);
        EXPECT_TRUE(back == data);
    }
    // Reading the whole disk also shows damage outside the ranges written, which the read-back
    // after each write cannot.
    Bytes whole(disk.size());
    ASSERT_EQ(device->read(0, uint32_t(disk.size() / Sector), whole.data()), 0);
    EXPECT_TRUE(whole == disk) << "every sector as written, and zeros where none was";
    EXPECT_EQ(device->read(device->sector_count(), 1, whole.data()), pc::dos_error::SectorNotFound);
    // The device is let go before the file is measured and given to qemu-img, so that anything its
    // destructor does comes first.
    device.reset();
    EXPECT_GT(file_bytes(dir.path() / "disk.vhd").size(), made) << "blocks were added";

    // What qemu-img reads is what was written.
    ASSERT_TRUE(run_disk_tools(dir.path(), "qemu-img convert -f vpc -O raw disk.vhd back.raw"));
    Bytes back = file_bytes(dir.path() / "back.raw");
    ASSERT_GE(back.size(), disk.size());
    EXPECT_TRUE(Bytes(back.begin(), back.begin() + long(disk.size())) == disk);
    // And the file opens again as it was left.
    ASSERT_EQ(open_vhd(dir.path() / "disk.vhd", false, device), "");
    ASSERT_EQ(device->read(0, uint32_t(disk.size() / Sector), whole.data()), 0);
    EXPECT_TRUE(whole == disk);
    Bytes one(Sector);
    EXPECT_EQ(device->write(0, 1, one.data()), pc::dos_error::WriteProtected);
}

TEST(DynamicVhd, FilesThatAreNoDiskThisReadsAreRefusedWithWhy) {
    TempDir dir;
    // The eight x's overwrite the start of the dynamic header, which follows the footer's copy at
    // offset 512. Byte 63 of the footer is the low byte of the disk type: 7 is no known type, 4 is
    // differencing. The footer's checksum is not recomputed, so the type must be what gets
    // reported.
    ASSERT_TRUE(run_disk_tools(dir.path(),
                               "qemu-img create -q -f vpc -o subformat=dynamic base.vhd 4M && "
                               "cp base.vhd damaged.vhd && printf 'xxxxxxxx' | dd of=damaged.vhd "
                               "bs=1 seek=512 conv=notrunc status=none && "
                               "qemu-img create -q -f vpc -o subformat=dynamic unknown.vhd 4M && "
                               "size=$(stat -c %s unknown.vhd) && printf '\\007' | dd "
                               "of=unknown.vhd bs=1 seek=$((size - 512 + 63)) conv=notrunc "
                               "status=none && cp base.vhd differencing.vhd && printf '\\004' | "
                               "dd of=differencing.vhd bs=1 seek=$((size - 512 + 63)) "
                               "conv=notrunc status=none"));
    struct Case {
        const char* file;
        std::string why;
    };
    // The untouched base.vhd opens with an empty answer, which shows that the refusals come from
    // the changed bytes.
    const Case cases[] = {
        {"base.vhd", ""},
        {"damaged.vhd", "the dynamic VHD's header is damaged"},
        {"unknown.vhd", "a VHD of an unknown type (7)"},
        {"differencing.vhd",
         "a differencing VHD is not read: it holds only the changes to another disk"},
    };
    for (const Case& c : cases) {
        std::shared_ptr<pc::SectorDevice> device;
        EXPECT_EQ(open_vhd(dir.path() / c.file, false, device), c.why) << c.file;
    }
}

} // namespace
