/*
 * Builds archives for the tests as byte strings and prepares the program's archive globals.
 * Members, extended records and the two closing markers come back as separate strings that a test
 * can join in the order it wants, with numbers stored low byte first. allocate_archive_state has
 * to run before open_archive_file, because it sets ArchiveHandle back to 0.
 */
#include "support/archive_fixtures.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "archive/archive_layout.h"
#include "archive/crc16.h"
#include "archive/installer_buffers.h"
#include "platform/file_services.h"

namespace {

std::string le16(uint16_t value) {
    return std::string{char(value & 0xFF), char(value >> 8)};
}

std::string le32(uint32_t value) {
    return le16(uint16_t(value)) + le16(uint16_t(value >> 16));
}

} // namespace

void allocate_archive_state() {
    if (!allocate_archive_buffers())
        throw std::runtime_error("the test heap is too small for the archive buffers");
    // Clears what an earlier test may have left. This has to wait until the allocation above has
    // succeeded.
    std::memset(FontTable, 0, FontTableBytes);
    std::memset(MemberOffsetTable, 0, sizeof MemberOffsetTable);
    PathBuffer[0] = '\0';
    FontCount = 0;
    ArchiveHandle = 0;
}

bool open_archive_file(const std::string& dos_name) {
    int16_t handle = dos_open(dos_name.c_str(), OpenReadOnly);
    if (handle < 0) return false;
    ArchiveHandle = handle;
    return true;
}

// The name field has a fixed width: a longer name is cut, a shorter one is padded with NULs, and
// one that fills it has no terminator.
std::string member_header(const HeaderFields& f) {
    std::string name = f.name.substr(0, MemberNameBytes);
    name.resize(MemberNameBytes, '\0');
    return std::string{char(HeaderMarker), char(f.method)} + name + le32(f.compressed_size) +
           le16(f.date) + le16(f.time) + le16(f.crc) + le32(f.unpacked_size);
}

// Only the compressed size is worked out from the data. The CRC and unpacked size are stored as
// given, so a test can make them disagree with it.
std::string member(const std::string& name, const std::string& packed, uint16_t crc,
                   uint32_t unpacked_size, uint16_t date, uint16_t time) {
    HeaderFields f;
    f.name = name;
    f.compressed_size = uint32_t(packed.size());
    f.date = date;
    f.time = time;
    f.crc = crc;
    f.unpacked_size = unpacked_size;
    return member_header(f) + packed;
}

std::string end_marker() {
    return std::string{char(HeaderMarker), char(MethodEndOfMembers)};
}

// A negative declared_length stands for the real size of data; any other value is stored even if
// it does not match.
std::string extended_record(uint8_t type, uint16_t file_number, const std::string& data,
                            int64_t declared_length) {
    uint32_t length = declared_length < 0 ? uint32_t(data.size()) : uint32_t(declared_length);
    return std::string{char(RecordMarker), char(type)} + le16(file_number) + le32(length) + data;
}

std::string closing_record() {
    return std::string{char(RecordMarker), char(RecordClosing)};
}

std::string packed_a() {
    return "\xC2\x02";
}
std::string packed_abab() {
    return "\xC2\x88\x1D";
}
std::string packed_empty() {
    return "\x01";
}

uint16_t crc_of_text(const std::string& bytes) {
    uint16_t crc = 0;
    for (size_t at = 0; at < bytes.size(); at += 0xFFFF) {
        // crc16_update takes a 16-bit count, so 70000 bytes go in as 65535 and then 4465, with the
        // CRC carried from one call to the next.
        size_t n = std::min<size_t>(0xFFFF, bytes.size() - at);
        crc = crc16_update(reinterpret_cast<const uint8_t*>(bytes.data()) + at, uint16_t(n), crc);
    }
    return crc;
}
