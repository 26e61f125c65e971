/*
 * Reads and writes 512-byte sectors in a memory buffer or through a file descriptor, reporting
 * failures as DOS error codes. Both devices check the range before they touch data. The file
 * device moves its data through two helpers that complete partial transfers; reads of up to four
 * sectors go through a cache in which a sector has just one possible slot, its number modulo
 * CacheSectors, and writes reach the file before the cache.
 */
#include "pc/sector_device.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "pc/cleanup.h"
#include "pc/dos_errors.h"

namespace pc {

bool read_file_range(int fd, uint8_t* out, size_t bytes, uint64_t offset) {
    while (bytes > 0) {
        ssize_t n = pread(fd, out, bytes, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the end of the file; retrying there would loop forever. On failure, out may
        // already be partly filled.
        if (n <= 0) return false;
        out += n;
        bytes -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

bool write_file_range(int fd, const uint8_t* in, size_t bytes, uint64_t offset) {
    while (bytes > 0) {
        ssize_t n = pwrite(fd, in, bytes, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        in += n;
        bytes -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

MemorySectors::MemorySectors(std::vector<uint8_t> bytes, bool writable)
    : bytes_(std::move(bytes)), writable_(writable) {}

uint16_t MemorySectors::read(uint64_t first, uint32_t count, uint8_t* out) {
    // Subtracting instead of adding first and count keeps the test from wrapping. With 10 sectors,
    // first 8 and count 3 fail, as 3 > 2.
    if (first > sector_count() || count > sector_count() - first) return dos_error::SectorNotFound;
    std::memcpy(out, bytes_.data() + first * SectorBytes, size_t(count) * SectorBytes);
    return 0;
}

uint16_t MemorySectors::write(uint64_t first, uint32_t count, const uint8_t* in) {
    if (!writable_) return dos_error::WriteProtected;
    if (first > sector_count() || count > sector_count() - first) return dos_error::SectorNotFound;
    std::memcpy(bytes_.data() + first * SectorBytes, in, size_t(count) * SectorBytes);
    return 0;
}

// The division drops an incomplete last sector: 1300 bytes give 2 sectors.
FileSectors::FileSectors(int fd, uint64_t bytes, bool writable)
    : fd_(fd), sectors_(bytes / SectorBytes), writable_(writable), cache_(CacheSectors) {}

FileSectors::~FileSectors() {
    // Done before close, while the number still belongs to this file; afterwards the system may
    // reuse it.
    forget_image_scratch_of(fd_);
    close(fd_);
}

uint16_t FileSectors::read(uint64_t first, uint32_t count, uint8_t* out) {
    if (first > sectors_ || count > sectors_ - first) return dos_error::SectorNotFound;
    // Runs of several sectors are file data, read once: they would only push the FAT and
    // the directories out of the cache.
    if (count > 4) {
        return read_file_range(fd_, out, size_t(count) * SectorBytes, first * SectorBytes)
                   ? 0
                   : dos_error::ReadFault;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t sector = first + i;
        Slot& slot = cache_[sector % CacheSectors];
        if (slot.sector != sector) {
            // The slot is emptied first because a failed read can leave its bytes half replaced
            // under the old sector number.
            slot.sector = UINT64_MAX;
            if (!read_file_range(fd_, slot.bytes.data(), SectorBytes, sector * SectorBytes))
                return dos_error::ReadFault;
            slot.sector = sector;
        }
        std::memcpy(out + size_t(i) * SectorBytes, slot.bytes.data(), SectorBytes);
    }
    return 0;
}

uint16_t FileSectors::write(uint64_t first, uint32_t count, const uint8_t* in) {
    if (!writable_) return dos_error::WriteProtected;
    if (first > sectors_ || count > sectors_ - first) return dos_error::SectorNotFound;
    bool written = write_file_range(fd_, in, size_t(count) * SectorBytes, first * SectorBytes);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t sector = first + i;
        Slot& slot = cache_[sector % CacheSectors];
        // A long write refreshes just the slots that already hold its sectors, so later short
        // reads don't return old data. A short write also claims slots: writing sector 517 evicts
        // sector 5.
        if (slot.sector == sector || count <= 4) {
            // After a failed write the file's sector is unknown: it is read again.
            slot.sector = written ? sector : UINT64_MAX;
            if (written) std::memcpy(slot.bytes.data(), in + size_t(i) * SectorBytes, SectorBytes);
        }
    }
    return written ? 0 : dos_error::WriteFault;
}

} // namespace pc
