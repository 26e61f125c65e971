/*
 * Turns an open disk image into a sector device and serves the reads and writes of dynamic VHDs.
 * The footer decides which device is built; for a dynamic disk the header is checked and the block
 * table loaded before the device is handed out. A request is range-checked, cut at block
 * boundaries by in_blocks, and each piece finds its place in the file through table_. One block's
 * bitmap is held at a time, and bitmap_ and bitmap_block_ must change together. Writing into an
 * unallocated block grows the file and moves the footer.
 */
#include "pc/vhd_sectors.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "pc/cleanup.h"
#include "pc/dos_errors.h"
#include "pc/partitions.h"

namespace pc {

namespace {

// The format's numbers are big-endian.
uint32_t big32(const uint8_t* p) {
    // The top bytes are widened to unsigned before shifting, since a plain int would run into its
    // sign bit from 0x80 up. Bytes 00 20 00 00 give 0x200000, which is 2 MiB.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint64_t big64(const uint8_t* p) {
    return uint64_t(big32(p)) << 32 | big32(p + 4);
}

void put_big32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (24 - 8 * i));
}

constexpr uint32_t FixedDisk = 2, DynamicDisk = 3, DifferencingDisk = 4;
constexpr uint32_t HeaderBytes = 1024;
// The largest block this reads: the format's own tools make 2 MiB (512 KiB for some).
constexpr uint32_t LargestBlock = 256u << 20;

} // namespace

std::string open_image_sectors(int fd, uint64_t file_bytes, const uint8_t* footer, bool writable,
                               std::shared_ptr<SectorDevice>& device) {
    // A file shorter than a footer plus one more sector is taken as raw, whatever its last bytes
    // say.
    if (file_bytes >= 1024 && std::memcmp(footer, "conectix", 8) == 0) {
        uint32_t type = big32(footer + 60);
        if (type == DynamicDisk)
            return DynamicVhdSectors::open(fd, file_bytes, footer, writable, device);
        if (type == DifferencingDisk) {
            // No device owns the descriptor yet, so a refusal has to close it here.
            close(fd);
            return "a differencing VHD is not read: it holds only the changes to another disk";
        }
        if (type != FixedDisk) {
            close(fd);
            return "a VHD of an unknown type (" + std::to_string(type) + ")";
        }
    }
    device = std::make_shared<FileSectors>(fd, disk_bytes_of(file_bytes, footer), writable);
    return "";
}

std::string DynamicVhdSectors::open(int fd, uint64_t file_bytes, const uint8_t* footer,
                                    bool writable, std::shared_ptr<SectorDevice>& device) {
    // The object owns fd from here on: each early return below closes it through the destructor,
    // and `device` is set only when every check has passed.
    std::shared_ptr<DynamicVhdSectors> vhd(new DynamicVhdSectors(fd, writable));
    std::memcpy(vhd->footer_, footer, SectorBytes);
    vhd->footer_at_ = file_bytes - SectorBytes;
    const std::string damaged = "the dynamic VHD's header is damaged";
    uint64_t header_at = big64(footer + 16);
    uint8_t header[HeaderBytes];
    // The offset is compared with the footer's before the subtraction, so that a huge value cannot
    // wrap around and pass as room enough.
    if (header_at % SectorBytes || header_at > vhd->footer_at_ ||
        vhd->footer_at_ - header_at < HeaderBytes ||
        !read_file_range(fd, header, HeaderBytes, header_at) ||
        std::memcmp(header, "cxsparse", 8) != 0)
        return damaged;
    uint64_t disk_bytes = big64(footer + 48);
    uint32_t entries = big32(header + 28), block_bytes = big32(header + 32);
    vhd->table_at_ = big64(header + 16);
    // A block size must be a power of two: 0x200000 & 0x1FFFFF is 0. The entries must cover the
    // whole disk, which keeps later lookups in table_ within bounds, and the table must end before
    // the footer. Dividing the room by 4 avoids a product that could overflow.
    if (disk_bytes % SectorBytes || block_bytes < SectorBytes || block_bytes > LargestBlock ||
        (block_bytes & (block_bytes - 1)) || uint64_t(entries) * block_bytes < disk_bytes ||
        vhd->table_at_ % SectorBytes || vhd->table_at_ > vhd->footer_at_ ||
        (vhd->footer_at_ - vhd->table_at_) / 4 < entries)
        return damaged;
    vhd->sectors_ = disk_bytes / SectorBytes;
    vhd->block_sectors_ = block_bytes / SectorBytes;
    // Bits are rounded up to bytes, then bytes to sectors. A 2 MiB block has 4096 sectors and a
    // bitmap of 512 bytes, one sector; a 512 KiB block needs 128 bytes and still takes a whole
    // sector.
    uint32_t bitmap_bytes = (vhd->block_sectors_ + 7) / 8;
    vhd->bitmap_sectors_ = (bitmap_bytes + SectorBytes - 1) / SectorBytes;
    vhd->bitmap_.resize(size_t(vhd->bitmap_sectors_) * SectorBytes);
    std::vector<uint8_t> table(size_t(entries) * 4);
    if (!read_file_range(fd, table.data(), table.size(), vhd->table_at_)) return damaged;
    vhd->table_.resize(entries);
    for (uint32_t k = 0; k < entries; ++k) vhd->table_[k] = big32(table.data() + 4 * k);
    device = std::move(vhd);
    return "";
}

// Hands out a pointer into table_, not a copy, so it holds only while this device lives. The
// entries are in host byte order, and the bitmap's size is given apart because the data starts
// behind it.
void DynamicVhdSectors::locate_blocks(ImageScratch& f) const {
    f.blocks = table_.data();
    f.block_count = table_.size();
    f.block_bytes = uint64_t(block_sectors_) * SectorBytes;
    f.bitmap_bytes = uint64_t(bitmap_sectors_) * SectorBytes;
}

DynamicVhdSectors::~DynamicVhdSectors() {
    // Done before the close, after which the same descriptor number may be given to another file.
    forget_image_scratch_of(fd_);
    close(fd_);
}

uint16_t DynamicVhdSectors::load_bitmap(uint64_t block) {
    if (bitmap_block_ == block) return 0;
    // A failed read may leave bitmap_ half overwritten, so it counts as no block's until the read
    // succeeds.
    bitmap_block_ = UINT64_MAX;
    if (!read_file_range(fd_, bitmap_.data(), bitmap_.size(),
                         uint64_t(table_[block]) * SectorBytes))
        return dos_error::ReadFault;
    bitmap_block_ = block;
    return 0;
}

uint16_t DynamicVhdSectors::read_in_block(uint64_t block, uint32_t from, uint32_t count,
                                          uint8_t* out) {
    if (table_[block] == Unallocated) {
        std::memset(out, 0, size_t(count) * SectorBytes);
        return 0;
    }
    if (uint16_t error = load_bitmap(block)) return error;
    // The table names the bitmap's sector and the data follows it: entry 100, a one-sector bitmap
    // and `from` 3 give sector 104, byte 53248.
    uint64_t data = (uint64_t(table_[block]) + bitmap_sectors_ + from) * SectorBytes;
    if (!read_file_range(fd_, out, size_t(count) * SectorBytes, data)) return dos_error::ReadFault;
    // A sector the block holds no data for reads as zeros, whatever the file has there.
    for (uint32_t k = 0; k < count; ++k)
        if (!present(from + k)) std::memset(out + size_t(k) * SectorBytes, 0, SectorBytes);
    return 0;
}

uint16_t DynamicVhdSectors::read(uint64_t first, uint32_t count, uint8_t* out) {
    // Compared by subtraction because first + count could wrap; the first test keeps the
    // difference from going below zero.
    if (first > sectors_ || count > sectors_ - first) return dos_error::SectorNotFound;
    // With blocks of 4096 sectors, 10 sectors from 4090 become 6 at the end of block 0 and 4 at
    // the start of block 1.
    return in_blocks(first, count, out,
                     [this](uint64_t block, uint32_t from, uint32_t here, uint8_t* bytes) {
                         return read_in_block(block, from, here, bytes);
                     });
}

uint16_t DynamicVhdSectors::append_block(uint64_t block, uint32_t from, uint32_t count,
                                         const uint8_t* in) {
    uint64_t at = footer_at_;
    uint64_t block_bytes = uint64_t(bitmap_sectors_ + block_sectors_) * SectorBytes;
    // A table entry is a 32-bit sector number. Checking the block's end as well as its start also
    // keeps the new entry from equalling Unallocated.
    if (at % SectorBytes || (at / SectorBytes + bitmap_sectors_ + block_sectors_) > UINT32_MAX)
        return dos_error::WriteFault;
    // The footer at the new end first: until the table names the block, the bytes before it
    // are nothing the disk holds. What is not written of the block stays a hole of the file,
    // which reads as zeros.
    if (!write_file_range(fd_, footer_, SectorBytes, at + block_bytes))
        return dos_error::WriteFault;
    // Moved at once: if a later step fails, the next append starts behind this space and the table
    // still does not name it.
    footer_at_ = at + block_bytes;
    // The bitmap (over the old footer: the new one is in place) marks every sector present.
    bitmap_block_ = UINT64_MAX;
    std::fill(bitmap_.begin(), bitmap_.end(), 0);
    std::fill(bitmap_.begin(), bitmap_.begin() + (block_sectors_ + 7) / 8, 0xFF);
    if (!write_file_range(fd_, bitmap_.data(), bitmap_.size(), at) ||
        !write_file_range(fd_, in, size_t(count) * SectorBytes,
                          at + (uint64_t(bitmap_sectors_) + from) * SectorBytes))
        return dos_error::WriteFault;
    // Then the table's entry, in one sector write.
    uint64_t entry_at = table_at_ + block * 4;
    // The entry's whole sector is read, changed and written back, so its neighbours survive. With
    // the table at 1536, block 200 has its entry at 2336: sector 2048, offset 288.
    uint64_t sector_at = entry_at / SectorBytes * SectorBytes;
    uint8_t sector[SectorBytes];
    if (!read_file_range(fd_, sector, SectorBytes, sector_at)) return dos_error::WriteFault;
    put_big32(sector + (entry_at - sector_at), uint32_t(at / SectorBytes));
    if (!write_file_range(fd_, sector, SectorBytes, sector_at)) return dos_error::WriteFault;
    // Memory follows only after the file's entry is written; until then the block still reads as
    // zeros.
    table_[block] = uint32_t(at / SectorBytes);
    bitmap_block_ = block;
    return 0;
}

uint16_t DynamicVhdSectors::write_in_block(uint64_t block, uint32_t from, uint32_t count,
                                           const uint8_t* in) {
    if (table_[block] == Unallocated) return append_block(block, from, count, in);
    if (load_bitmap(block)) return dos_error::WriteFault;
    uint64_t data = (uint64_t(table_[block]) + bitmap_sectors_ + from) * SectorBytes;
    if (!write_file_range(fd_, in, size_t(count) * SectorBytes, data)) return dos_error::WriteFault;
    // Sectors the block did not hold yet are marked present once their data is written.
    bool marked = false;
    for (uint32_t k = from; k < from + count; ++k) {
        if (present(k)) continue;
        // The highest bit stands for the first sector, as in present(): sector 10 is bit 0x20 of
        // byte 1.
        bitmap_[k / 8] |= uint8_t(0x80 >> (k % 8));
        marked = true;
    }
    if (marked && !write_file_range(fd_, bitmap_.data(), bitmap_.size(),
                                    uint64_t(table_[block]) * SectorBytes)) {
        // bitmap_ now has marks the file may lack, so the next use must load it again.
        bitmap_block_ = UINT64_MAX;
        return dos_error::WriteFault;
    }
    return 0;
}

uint16_t DynamicVhdSectors::write(uint64_t first, uint32_t count, const uint8_t* in) {
    if (!writable_) return dos_error::WriteProtected;
    if (first > sectors_ || count > sectors_ - first) return dos_error::SectorNotFound;
    // Pieces written before an error stay written.
    return in_blocks(first, count, in,
                     [this](uint64_t block, uint32_t from, uint32_t here, const uint8_t* bytes) {
                         return write_in_block(block, from, here, bytes);
                     });
}

} // namespace pc
