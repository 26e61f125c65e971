// Where the volume lies on a disk: the four primary slots, the logical partitions chained in
// an extended partition, a disk without a table, a fixed VHD's footer, and tables that are
// damaged (entries beyond the disk, a chain that goes back on itself).
#include <gtest/gtest.h>

#include <cstring>

#include "pc/partitions.h"
#include "pc/sector_device.h"

namespace {

using pc::Partition;

struct Disk {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(512 * 400);

    void sign(uint64_t sector) {
        bytes[sector * 512 + 510] = 0x55;
        bytes[sector * 512 + 511] = 0xAA;
    }
    void entry(uint64_t sector, int slot, uint8_t type, uint32_t first, uint32_t count) {
        uint8_t* e = bytes.data() + sector * 512 + 446 + slot * 16;
        e[4] = type;
        std::memcpy(e + 8, &first, 4);
        std::memcpy(e + 12, &count, 4);
        sign(sector);
    }
    std::vector<Partition> partitions() {
        pc::MemorySectors device(bytes, false);
        return pc::read_partitions(device);
    }
    std::string find(int wanted, uint64_t& first) {
        pc::MemorySectors device(bytes, false);
        uint64_t count;
        bool partitioned;
        return pc::find_volume(device, wanted, first, count, partitioned);
    }
};

std::string listed(const std::vector<Partition>& partitions) {
    std::string text;
    for (const Partition& p : partitions)
        text += std::to_string(p.number) + ":" + std::to_string(p.type) + "@" +
                std::to_string(p.first) + "+" + std::to_string(p.count) + " ";
    return text;
}

TEST(Partitions, PrimaryAndLogicalPartitionsAreNumberedAsLinuxNumbersThem) {
    Disk disk;
    disk.entry(0, 0, 0x83, 10, 20);   // not FAT
    disk.entry(0, 1, 0x0F, 100, 200); // the extended partition
    disk.entry(0, 2, 0x06, 40, 50);
    // Its chain: a FAT32 logical partition, then a FAT16 one, each 1 sector after its link.
    disk.entry(100, 0, 0x0C, 1, 30);
    disk.entry(100, 1, 0x05, 50, 40);
    disk.entry(150, 0, 0x0E, 1, 20);
    EXPECT_EQ(listed(disk.partitions()), "1:131@10+20 3:6@40+50 5:12@101+30 6:14@151+20 ");

    uint64_t first = 0;
    EXPECT_EQ(disk.find(0, first), "");
    EXPECT_EQ(first, 40u) << "the first FAT partition";
    EXPECT_EQ(disk.find(5, first), "");
    EXPECT_EQ(first, 101u);
    EXPECT_EQ(disk.find(6, first), "");
    EXPECT_EQ(first, 151u);
    EXPECT_EQ(disk.find(1, first), "partition 1 is not a FAT partition (type 83h)");
    EXPECT_EQ(disk.find(2, first), "the image has no partition 2") << "the extended one";
    EXPECT_EQ(disk.find(7, first), "the image has no partition 7");
}

TEST(Partitions, DamagedTablesAreTakenAsFarAsTheyAreSound) {
    Disk beyond;
    beyond.entry(0, 0, 0x06, 300, 500); // leaves the disk
    beyond.entry(0, 1, 0x0B, 20, 30);
    EXPECT_EQ(listed(beyond.partitions()), "2:11@20+30 ");

    Disk loop;
    loop.entry(0, 0, 0x05, 100, 200);
    loop.entry(100, 0, 0x06, 1, 10);
    loop.entry(100, 1, 0x05, 0, 200); // back to the first link
    EXPECT_EQ(listed(loop.partitions()), "5:6@101+10 ");

    Disk none;
    uint64_t first = 7;
    EXPECT_EQ(listed(none.partitions()), "") << "no signature";
    EXPECT_EQ(none.find(0, first), "");
    EXPECT_EQ(first, 0u) << "the whole disk";
    EXPECT_EQ(none.find(1, first), "the image has no partition table");

    Disk superfloppy; // a FAT boot sector is signed too, but is no table
    superfloppy.bytes[0] = 0xEB;
    superfloppy.bytes[11] = 0x00, superfloppy.bytes[12] = 0x02, superfloppy.bytes[13] = 1;
    superfloppy.entry(0, 0, 0x06, 1, 2); // what the boot code's bytes would say
    EXPECT_EQ(listed(superfloppy.partitions()), "");

    Disk empty;
    empty.entry(0, 0, 0x83, 10, 20);
    EXPECT_EQ(empty.find(0, first), "the image has no FAT partition");
}

TEST(Partitions, AFixedVhdEndsInItsFooter) {
    uint8_t footer[512] = {};
    std::memcpy(footer, "conectix", 8);
    footer[63] = 2;
    EXPECT_EQ(pc::disk_bytes_of(20 * 512, footer), 19u * 512);
    footer[63] = 3; // a dynamic VHD is no raw disk
    EXPECT_EQ(pc::disk_bytes_of(20 * 512, footer), 20u * 512);
    footer[0] = 'x';
    footer[63] = 2;
    EXPECT_EQ(pc::disk_bytes_of(20 * 512, footer), 20u * 512);
}

} // namespace
