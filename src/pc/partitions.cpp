#include "pc/partitions.h"
#include "pc/little_endian.h"

#include <cstdio>
#include <cstring>

namespace pc {

namespace {

constexpr uint32_t TableOffset = 446;
constexpr int MaxLogical = 128;

bool extended(uint8_t type) {
    return type == 0x05 || type == 0x0F || type == 0x85;
}

bool signed_sector(const uint8_t* sector) {
    return sector[510] == 0x55 && sector[511] == 0xAA;
}

// A boot sector of a FAT volume rather than a partition table: a jump, and a parameter block
// whose bytes per sector are sound.
bool looks_like_boot_sector(const uint8_t* sector) {
    uint32_t bytes = uint32_t(sector[11]) | uint32_t(sector[12]) << 8;
    bool jump = sector[0] == 0xEB || sector[0] == 0xE9;
    return jump && bytes >= 512 && bytes <= 4096 && (bytes & (bytes - 1)) == 0 && sector[13] != 0;
}

} // namespace

bool Partition::fat() const {
    switch (type) {
    case 0x01: // FAT12
    case 0x04: // FAT16 below 32 MB
    case 0x06: // FAT16
    case 0x0B: // FAT32
    case 0x0C: // FAT32, addressed by LBA
    case 0x0E: // FAT16, addressed by LBA
        return true;
    default:
        return false;
    }
}

std::vector<Partition> read_partitions(SectorDevice& device) {
    std::vector<Partition> found;
    uint8_t mbr[SectorDevice::SectorBytes];
    if (device.read(0, 1, mbr) || !signed_sector(mbr) || looks_like_boot_sector(mbr)) return found;
    uint64_t disk = device.sector_count();
    uint64_t extended_first = 0, extended_count = 0;
    for (int slot = 0; slot < 4; ++slot) {
        const uint8_t* e = mbr + TableOffset + slot * 16;
        if (e[0] != 0x00 && e[0] != 0x80) return {}; // no table: a boot flag is 0 or 80h
        uint8_t type = e[4];
        uint64_t first = long_at(e + 8), count = long_at(e + 12);
        if (type == 0 || count == 0) continue;
        if (first == 0 || first > disk || count > disk - first) continue;
        if (extended(type)) {
            if (extended_count == 0) extended_first = first, extended_count = count;
            continue;
        }
        found.push_back({slot + 1, type, first, count});
    }
    // The logical partitions: each link's table holds the partition (relative to the link)
    // and the next link (relative to the extended partition's start).
    uint64_t link = extended_first;
    for (int number = 5; extended_count != 0 && number < 5 + MaxLogical; ++number) {
        uint8_t ebr[SectorDevice::SectorBytes];
        if (device.read(link, 1, ebr) || !signed_sector(ebr)) break;
        const uint8_t* e = ebr + TableOffset;
        uint64_t first = link + long_at(e + 8), count = long_at(e + 12);
        if (e[4] != 0 && count != 0 && long_at(e + 8) != 0 && first < disk && count <= disk - first)
            found.push_back({number, e[4], first, count});
        const uint8_t* next = e + 16;
        uint64_t offset = long_at(next + 8);
        if (!extended(next[4]) || offset == 0 || offset >= extended_count) break;
        uint64_t following = extended_first + offset;
        if (following <= link) break; // a chain that goes back would loop
        link = following;
    }
    return found;
}

std::string find_volume(SectorDevice& device, int wanted, uint64_t& first, uint64_t& count,
                        bool& partitioned) {
    std::vector<Partition> partitions = read_partitions(device);
    partitioned = !partitions.empty();
    if (partitions.empty()) {
        if (wanted != 0) return "the image has no partition table";
        first = 0;
        count = device.sector_count();
        return "";
    }
    for (const Partition& p : partitions) {
        if (wanted != 0 && p.number != wanted) continue;
        if (!p.fat()) {
            if (wanted == 0) continue;
            char text[64];
            std::snprintf(text, sizeof text, "partition %d is not a FAT partition (type %02Xh)",
                          p.number, p.type);
            return text;
        }
        first = p.first;
        count = p.count;
        return "";
    }
    if (wanted == 0) return "the image has no FAT partition";
    return "the image has no partition " + std::to_string(wanted);
}

uint64_t disk_bytes_of(uint64_t file_bytes, const uint8_t* footer) {
    if (file_bytes < 1024 || std::memcmp(footer, "conectix", 8) != 0) return file_bytes;
    uint32_t type = uint32_t(footer[60]) << 24 | uint32_t(footer[61]) << 16 |
                    uint32_t(footer[62]) << 8 | footer[63];
    return type == 2 ? file_bytes - 512 : file_bytes;
}

} // namespace pc
