// A diskette image as a read-only FAT12 or FAT16 volume.
//
// The image is held in memory (a diskette is at most 2.88 MB) and never written. Its layout
// comes from the boot sector's parameter block; an image from before parameter blocks is
// recognised by its size and the media byte at the start of its FAT, as DOS 1 recognised
// its diskettes. The volume answers in DOS error codes: whatever an image holds, a read ends
// with data or an error, never outside the image and never in an endless chain.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// One directory entry as the disk holds it.
struct FatEntry {
    std::string name;  // "NAME.EXT", "NAME", "." or ".."
    uint8_t attribute; // DOS attribute bits: 01h read-only, 02h hidden, 04h system, 10h directory
    uint16_t time;     // DOS time and date, as stored
    uint16_t date;
    uint32_t size;          // 0 for directories
    uint16_t first_cluster; // 0 for an empty file, and for ".." when the parent is the root

    bool directory() const { return (attribute & 0x10) != 0; }
};

// An open file: the clusters that hold its bytes, as far as the chain can be followed.
struct FatFile {
    FatEntry entry;
    std::vector<uint16_t> clusters;
    // 0 when the chain covers the whole size; otherwise the DOS error a read past the
    // clusters found answers (the chain loops, ends early or leaves the disk).
    uint16_t broken = 0;
};

class FatImage {
  public:
    // The largest file taken as an image: far beyond any diskette, small enough to hold.
    static constexpr size_t MaxImageBytes = 32u << 20;

    explicit FatImage(std::vector<uint8_t> bytes);
    // An image whose sectors `unreadable` (numbered in units of `unit_bytes` from the start)
    // held no sound data where it came from: a read that touches one is a read fault (30).
    FatImage(std::vector<uint8_t> bytes, const std::vector<uint32_t>& unreadable,
             uint32_t unit_bytes);

    // 0 when the image has a FAT layout; "unknown media type" (26) when it has none, and
    // then every other operation answers that too.
    uint16_t status() const { return status_; }
    bool fat16() const { return fat16_; }
    uint32_t cluster_count() const { return clusters_; }

    // The entries of the root (directory == nullptr) or of a subdirectory, in the order on
    // the disk; long-name parts, deleted entries, the volume label and entries whose name
    // DOS could not hold are left out. 0 or a DOS error.
    uint16_t list(const FatEntry* directory, std::vector<FatEntry>& entries) const;

    FatFile open(const FatEntry& file) const;
    // Reads `count` bytes of the file from `offset` into `out` (the caller keeps offset +
    // count within the file's size). 0 or a DOS error, with nothing promised in `out`.
    uint16_t read(const FatFile& file, uint32_t offset, uint8_t* out, uint32_t count) const;

  private:
    bool take_parameter_block();
    // 0 when the bytes from `at` are there and sound; otherwise the DOS error.
    uint16_t check_range(uint64_t at, uint64_t count) const;
    bool take_standard_format();
    // The chain from `first`, at most `wanted` clusters; 0, or why it stops short.
    uint16_t follow(uint16_t first, size_t wanted, std::vector<uint16_t>& chain,
                    bool ends_anywhere) const;
    uint16_t next_cluster(uint16_t cluster, uint16_t& next) const;
    uint16_t list_region(uint64_t offset, uint64_t bytes, std::vector<FatEntry>& entries,
                         bool& ended) const;

    std::vector<uint8_t> bytes_;
    std::vector<bool> unreadable_;
    uint32_t unit_bytes_ = 512;
    uint16_t status_ = 0;
    bool fat16_ = false;
    uint32_t sector_bytes_ = 512;
    uint32_t cluster_sectors_ = 1;
    // Byte offsets and sizes as the parameter block says them, which may lie far beyond
    // the image: every access is checked against its end.
    uint64_t fat_start_ = 0;  // the first FAT
    uint64_t fat_bytes_ = 0;  // one FAT's size
    uint64_t root_start_ = 0; // the root directory
    uint32_t root_entries_ = 0;
    uint64_t data_start_ = 0; // cluster 2
    uint32_t clusters_ = 0;   // data clusters: numbers 2 to clusters_ + 1
};

} // namespace pc
