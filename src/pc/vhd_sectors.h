// Virtual hard disks in the VHD format, as the emulators of other machines keep them. A VHD
// ends in a 512-byte footer ("conectix") that gives the disk's size and type:
// - fixed (type 2): the raw disk, then the footer;
// - dynamic (type 3): a copy of the footer, a header ("cxsparse"), a table of blocks (BAT) and
//   the blocks written so far, each a bitmap of its sectors and their data, then the footer.
//   A block never written reads as zeros; writing into one appends it to the file.
// Differencing disks (type 4), which need their parent's file, are not read.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/sector_device.h"

namespace pc {

struct ImageScratch;

// The disk in an image file of `file_bytes` whose last 512 bytes are `footer`, on the open
// descriptor `fd` (which the device takes and closes): a raw image or a fixed VHD as
// FileSectors, a dynamic VHD as DynamicVhdSectors. The empty text, or why the file cannot be a
// disk (the descriptor is then closed).
std::string open_image_sectors(int fd, uint64_t file_bytes, const uint8_t* footer, bool writable,
                               std::shared_ptr<SectorDevice>& device);

class DynamicVhdSectors : public SectorDevice {
  public:
    // Reads the header and the table of blocks; the empty text or why the file is no
    // dynamic VHD that can be read. Takes `fd` either way.
    static std::string open(int fd, uint64_t file_bytes, const uint8_t* footer, bool writable,
                            std::shared_ptr<SectorDevice>& device);
    ~DynamicVhdSectors() override;
    DynamicVhdSectors(const DynamicVhdSectors&) = delete;
    DynamicVhdSectors& operator=(const DynamicVhdSectors&) = delete;

    uint64_t sector_count() const override { return sectors_; }
    bool writable() const override { return writable_; }
    uint16_t read(uint64_t first, uint32_t count, uint8_t* out) override;
    // A write into a block the file does not hold yet appends the block in an order that a
    // kill cannot damage: the footer at the file's new end first, then the block (its bitmap
    // marking every sector present, its data a hole of the file but for what is written),
    // and only then the table entry that names it, in one sector write.
    uint16_t write(uint64_t first, uint32_t count, const uint8_t* in) override;
    int fd() const { return fd_; }
    // Where an ending finds the disk's bytes in the file (pc/cleanup.h): the table itself,
    // which keeps its place and changes only while endings are held.
    void locate_blocks(ImageScratch& f) const;

  private:
    DynamicVhdSectors(int fd, bool writable) : fd_(fd), writable_(writable) {}
    static constexpr uint32_t Unallocated = 0xFFFFFFFF;
    // The sectors first..first + count - 1 piece by piece, a piece to a block: each given to
    // `piece` (block, first sector in it, sectors, their bytes); 0 or the first error.
    template <typename Bytes, typename Piece>
    uint16_t in_blocks(uint64_t first, uint32_t count, Bytes* bytes, Piece piece) {
        while (count > 0) {
            uint32_t from = uint32_t(first % block_sectors_);
            uint32_t here = count < block_sectors_ - from ? count : block_sectors_ - from;
            if (uint16_t error = piece(first / block_sectors_, from, here, bytes)) return error;
            first += here;
            count -= here;
            bytes += size_t(here) * SectorBytes;
        }
        return 0;
    }
    // The sectors of block `block` from `from` (`count` of them, within the block).
    uint16_t read_in_block(uint64_t block, uint32_t from, uint32_t count, uint8_t* out);
    uint16_t write_in_block(uint64_t block, uint32_t from, uint32_t count, const uint8_t* in);
    uint16_t append_block(uint64_t block, uint32_t from, uint32_t count, const uint8_t* in);
    // Loads the bitmap of an allocated block into bitmap_ (kept for the last block asked).
    uint16_t load_bitmap(uint64_t block);
    bool present(uint32_t sector) const { return bitmap_[sector / 8] & (0x80 >> (sector % 8)); }

    int fd_;
    bool writable_;
    uint64_t sectors_ = 0;
    uint32_t block_sectors_ = 0;  // data sectors in a block
    uint32_t bitmap_sectors_ = 0; // the sectors of a block's bitmap, before its data
    uint64_t table_at_ = 0;       // the table's offset in the file, in bytes
    std::vector<uint32_t> table_; // each block's first sector in the file (its bitmap's), or
                                  // Unallocated
    uint64_t footer_at_ = 0;      // where the trailing footer is, in bytes
    uint8_t footer_[SectorBytes] = {};
    std::vector<uint8_t> bitmap_;
    uint64_t bitmap_block_ = UINT64_MAX;
};

} // namespace pc
