// The file formats a diskette image comes in, and raw sectors from the archived ones.
//
// A raw image is the diskette's sectors one after another and is read by our own reader
// (fat_image.h). The archiving formats (ImageDisk, TeleDisk, CopyQM, CFI, LDBS) describe the
// tracks as they were read from the disk, compressed and with their own headers; libdsk
// reads them. libdsk is a third party's parser of files that may be damaged or hostile, so
// it never runs in the program's own process: a child process with limits on its memory,
// its CPU time and the files it may write turns the image into raw sectors and sends them
// back through a pipe. Whatever the file holds, the program gets sectors or a DOS error.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

enum class DisketteFormat { Raw, ImageDisk, TeleDisk, CopyQm, Cfi, Ldbs };

// The format, by the file's content alone: the archiving formats' signatures, and for CFI,
// which has none, track records that take up the file exactly. A file that is none of them
// is raw (and a raw image without a FAT layout answers "unknown media type").
DisketteFormat recognise_diskette_format(const std::vector<uint8_t>& file);

// The format's name in messages ("ImageDisk").
const char* diskette_format_name(DisketteFormat format);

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

// The child's own work, run in the calling process: writes the sector records to `out`.
// For the fuzz target, which runs libdsk without a child to find what would end one.
// Returns 0 when the layout was found.
int write_raw_sector_records(const std::vector<uint8_t>& file, DisketteFormat format, size_t limit,
                             int out);

} // namespace pc
