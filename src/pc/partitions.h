// Where the FAT volume lies on a disk: the partitions of a master boot record (the four
// primary slots, and the logical partitions chained in an extended partition), or the whole
// disk for an image without a partition table (a "superfloppy"); and the fixed VHD, a raw
// disk followed by a 512-byte footer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/sector_device.h"

namespace pc {

struct Partition {
    int number;     // 1 to 4 the primary slots, 5 and up the logical partitions in chain order
    uint8_t type;   // the table's type byte
    uint64_t first; // sectors from the start of the disk
    uint64_t count;
    bool fat() const;
};

// The partitions the disk's table holds, in their numbers' order; empty for a disk without a
// partition table. A table whose entries leave the disk, overlap the table or loop is taken
// as far as it is sound; the extended chain is followed at most 128 links.
std::vector<Partition> read_partitions(SectorDevice& device);

// Where the volume is: partition `wanted` (0: the first FAT partition), or the whole disk
// when it has no partition table and `wanted` is 0. The empty text, or why there is none.
std::string find_volume(SectorDevice& device, int wanted, uint64_t& first, uint64_t& count,
                        bool& partitioned);

// The size of the raw disk inside an image file of `file_bytes` whose last 512 bytes are
// `footer`: file_bytes - 512 for a fixed VHD ("conectix", disk type 2), file_bytes otherwise.
uint64_t disk_bytes_of(uint64_t file_bytes, const uint8_t* footer);

} // namespace pc
