// A disk as numbered sectors of 512 bytes, read and written whole. It knows nothing of what
// the sectors hold: partitions (pc/partitions.h) and the FAT volume (pc/fat_volume.h) stand
// on it.
//
// Two kinds: FileSectors, a raw image file read and written in place, and MemorySectors,
// sectors held in memory (a test's image, or a diskette format converted on reading). Any
// other source of sectors derives from SectorDevice and answers the four calls below.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pc {

class SectorDevice {
  public:
    static constexpr uint32_t SectorBytes = 512;

    virtual ~SectorDevice() = default;
    // Whole sectors the device holds; a piece of a sector at the end of a file is not one.
    virtual uint64_t sector_count() const = 0;
    // Whether write() may be called.
    virtual bool writable() const = 0;
    // `count` sectors from `first` into `out` (count * SectorBytes bytes). 0, or the DOS
    // error: 27 (sector not found) for sectors beyond the end, 30 (read fault) when the host
    // fails.
    virtual uint16_t read(uint64_t first, uint32_t count, uint8_t* out) = 0;
    // The same for writing. Writes reach the device in the order they are asked, each as one
    // host write, before the call returns: what a later read or another program sees after a
    // kill is every write that returned. 19 on a device that is not writable, 29 (write
    // fault) when the host fails.
    virtual uint16_t write(uint64_t first, uint32_t count, const uint8_t* in) = 0;
};

// The whole range read from (written to) the file at `offset`, or false: a host error, or a
// file that has become shorter.
bool read_file_range(int fd, uint8_t* out, size_t bytes, uint64_t offset);
bool write_file_range(int fd, const uint8_t* in, size_t bytes, uint64_t offset);

class MemorySectors : public SectorDevice {
  public:
    MemorySectors(std::vector<uint8_t> bytes, bool writable);
    uint64_t sector_count() const override { return bytes_.size() / SectorBytes; }
    bool writable() const override { return writable_; }
    uint16_t read(uint64_t first, uint32_t count, uint8_t* out) override;
    uint16_t write(uint64_t first, uint32_t count, const uint8_t* in) override;
    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
    bool writable_;
};

// An image file read with pread and written with pwrite through a small cache of sectors
// (CacheSectors of them, direct-mapped). The cache is written through: a write goes to the
// file at once, so the file is never behind what the volume wrote, and a large read goes
// around the cache. The file is never held whole in memory.
class FileSectors : public SectorDevice {
  public:
    static constexpr uint32_t CacheSectors = 512; // 256 KiB

    // Takes the open descriptor (closed on destruction); the device is `bytes` long from the
    // start of the file (a VHD's footer is left out this way).
    FileSectors(int fd, uint64_t bytes, bool writable);
    ~FileSectors() override;
    FileSectors(const FileSectors&) = delete;
    FileSectors& operator=(const FileSectors&) = delete;

    uint64_t sector_count() const override { return sectors_; }
    bool writable() const override { return writable_; }
    uint16_t read(uint64_t first, uint32_t count, uint8_t* out) override;
    uint16_t write(uint64_t first, uint32_t count, const uint8_t* in) override;
    int fd() const { return fd_; }

  private:
    struct Slot {
        uint64_t sector = UINT64_MAX;
        std::array<uint8_t, SectorBytes> bytes;
    };
    int fd_;
    uint64_t sectors_;
    bool writable_;
    std::vector<Slot> cache_;
};

} // namespace pc
