// Which format a diskette image file is in, from its bytes.
#include <cstring>

#include "pc/diskette_formats.h"
#include "pc/little_endian.h"

namespace pc {

namespace {

// CFI has no signature: a file is CFI when it is a sequence of track records (a 16-bit
// length, then that many bytes of runs: a 16-bit count, with its top bit a repeated byte,
// else that many bytes as they are) that ends exactly at the file's end, and every track
// unpacks to the same whole number of sectors, the last one possibly fewer.
bool is_cfi(const std::vector<uint8_t>& file) {
    size_t at = 0;
    uint64_t track_bytes = 0;
    int tracks = 0;
    bool short_track = false;
    while (at < file.size()) {
        if (at + 2 > file.size() || short_track) return false;
        size_t length = word_at(file.data() + at);
        at += 2;
        size_t end = at + length;
        if (length == 0 || end > file.size()) return false;
        uint64_t unpacked = 0;
        while (at < end) {
            if (at + 2 > end) return false;
            uint32_t count = word_at(file.data() + at);
            at += 2;
            if (count & 0x8000) {
                if (at + 1 > end || (count & 0x7FFF) == 0) return false;
                unpacked += count & 0x7FFF;
                at += 1;
            } else {
                if (count == 0 || at + count > end) return false;
                unpacked += count;
                at += count;
            }
        }
        if (unpacked % 128 != 0) return false;
        if (tracks == 0) {
            track_bytes = unpacked;
        } else if (unpacked != track_bytes) {
            if (unpacked > track_bytes) return false;
            short_track = true; // only the last may be short
        }
        ++tracks;
    }
    return tracks > 0 && track_bytes >= 512;
}

struct Signature {
    const char* bytes;
    size_t length;
    DisketteFormat format;
};

// "TD" for plain TeleDisk files, "td" for those with advanced compression; the volume
// sequence that follows is 0 for the first (or only) volume.
const Signature Signatures[] = {
    {"IMD ", 4, DisketteFormat::ImageDisk}, {"TD\0", 3, DisketteFormat::TeleDisk},
    {"td\0", 3, DisketteFormat::TeleDisk},  {"CQ\x14", 3, DisketteFormat::CopyQm},
    {"LBS\x01", 4, DisketteFormat::Ldbs},
};

// The format whose signature the file begins with; Raw for none.
DisketteFormat signed_format(const uint8_t* start, size_t count) {
    for (const Signature& s : Signatures)
        if (count >= s.length && std::memcmp(start, s.bytes, s.length) == 0) return s.format;
    return DisketteFormat::Raw;
}

} // namespace

bool may_be_archived_diskette(const uint8_t* start, size_t count) {
    if (signed_format(start, count) != DisketteFormat::Raw) return true;
    // CFI: a track record's length, then its first run, which lies within the record.
    if (count < 5) return false;
    uint32_t length = uint32_t(start[0]) | uint32_t(start[1]) << 8;
    uint32_t run = uint32_t(start[2]) | uint32_t(start[3]) << 8;
    if (length < 3) return false;
    if (run & 0x8000) return (run & 0x7FFF) != 0;
    return run != 0 && run + 2 <= length;
}

DisketteFormat recognise_diskette_format(const std::vector<uint8_t>& file) {
    DisketteFormat format = signed_format(file.data(), file.size());
    if (format != DisketteFormat::Raw) return format;
    // A raw image begins with the boot sector's jump (or, before parameter blocks, with
    // code); CFI's first bytes are a length, which is checked only when the rest fits.
    if (is_cfi(file)) return DisketteFormat::Cfi;
    return DisketteFormat::Raw;
}

const char* diskette_format_name(DisketteFormat format) {
    switch (format) {
    case DisketteFormat::ImageDisk:
        return "ImageDisk";
    case DisketteFormat::TeleDisk:
        return "TeleDisk";
    case DisketteFormat::CopyQm:
        return "CopyQM";
    case DisketteFormat::Cfi:
        return "CFI";
    case DisketteFormat::Ldbs:
        return "LDBS";
    case DisketteFormat::Raw:
        break;
    }
    return "raw";
}

} // namespace pc
