// The file formats a diskette image comes in, and raw sectors from the archived ones.
//
// A raw image is the diskette's sectors one after another and is read by our own reader
// (fat_volume.h). The archiving formats (ImageDisk, TeleDisk, CopyQM, CFI, LDBS) describe the
// tracks as they were read from the disk, compressed and with their own headers; libdsk
// reads them. libdsk is a third party's parser of files that may be damaged or hostile, so
// it never runs in the program's own process: a child process with limits on its memory,
// its CPU time and the files it may write turns the image into raw sectors and sends them
// back through a pipe. Whatever the file holds, the program gets sectors or a DOS error.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/sector_device.h"

namespace pc {

enum class DisketteFormat { Raw, ImageDisk, TeleDisk, CopyQm, Cfi, Ldbs };

// The format, by the file's content alone: the archiving formats' signatures, and for CFI,
// which has none, track records that take up the file exactly. A file that is none of them
// is raw (and a raw image without a FAT layout answers "unknown media type").
DisketteFormat recognise_diskette_format(const std::vector<uint8_t>& file);

// The format's name in messages ("ImageDisk").
const char* diskette_format_name(DisketteFormat format);

// The largest file taken as an archived diskette, and the most sectors one may give: far
// beyond any diskette, small enough to hold in memory.
constexpr size_t MaxArchivedBytes = 32u << 20;

// Whether the first bytes of a file (up to a sector's worth) may begin an archived diskette:
// a signature, or what a CFI file's first track record would be. Only then is the whole file
// read to be recognised.
bool may_be_archived_diskette(const uint8_t* start, size_t count);

// An archived image as raw sectors, as far as they could be had.
struct RawSectors {
    std::vector<uint8_t> bytes;
    // Sectors (of sector_bytes, from 0) that the image holds no sound data for: a read of
    // them answers a disk error.
    std::vector<uint32_t> unreadable;
    uint32_t sector_bytes = 512;
    // Empty when the disk's layout was found; otherwise why not (then bytes is empty).
    std::string failure;
};

// Converts the file's bytes (in an archiving format) in a child process: at most
// `limit` bytes of sectors; the child is ended when it runs longer than a few seconds.
RawSectors convert_to_raw_sectors(const std::vector<uint8_t>& file, DisketteFormat format,
                                  size_t limit);

// The converted sectors as a read-only device: a sector the file held no sound data for
// answers "read fault" (30), one beyond what it held "sector not found" (27).
class ArchivedSectors : public SectorDevice {
  public:
    explicit ArchivedSectors(RawSectors raw);
    uint64_t sector_count() const override { return bytes_.size() / SectorBytes; }
    bool writable() const override { return false; }
    uint16_t read(uint64_t first, uint32_t count, uint8_t* out) override;
    uint16_t write(uint64_t, uint32_t, const uint8_t*) override;

  private:
    std::vector<uint8_t> bytes_;
    std::vector<bool> unreadable_; // per device sector
};

// The device of an archived diskette in the file: nothing (and an empty text) when the file
// is not one, so that it is read as a raw image; otherwise the device. The text says why the
// file cannot be a drive: it cannot be read, or libdsk finds no disk in it ("the ImageDisk
// file holds no disk that can be read").
std::string read_archived_diskette(const std::string& path, std::shared_ptr<SectorDevice>& device,
                                   DisketteFormat& format);

// The child's own work, which the fuzz target also runs in its own process to find what
// would end a child: opens the image file `image_name` with libdsk and writes the sector
// records to `out`. 0 when the disk's layout was found.
int write_raw_sector_records(const std::string& image_name, DisketteFormat format, size_t limit,
                             int out);

} // namespace pc
