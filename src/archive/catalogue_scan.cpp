#include "archive/catalogue_scan.h"

#include <cstring>

#include "archive/archive_layout.h"
#include "archive/error_report.h"
#include "archive/installer_buffers.h"
#include "platform/console.h"
#include "platform/file_services.h"
#include "platform/process.h"

namespace {

uint32_t archive_position();

// Errors 3 and 4 end the program; should an error routine ever come back, the scan still
// must not go on with a catalogue it has found damaged.
[[noreturn]] void archive_is_damaged(int16_t number, uint32_t offset) {
    CatalogueFaultOffset = offset;
    report_error(number);
    exit_process(1);
}

// The archive ends before `offset`: the damage lies where its bytes run out.
[[noreturn]] void archive_ends_before(uint32_t offset) {
    int32_t end = dos_seek(uint16_t(ArchiveHandle), 0, SeekFromEnd);
    archive_is_damaged(ErrorCorrupted, end >= 0 && uint32_t(end) < offset ? uint32_t(end) : offset);
}

// Reads exactly `count` bytes of the archive, else the archive is damaged.
void read_exactly(void* buffer, uint16_t count) {
    uint32_t start = archive_position();
    int32_t got = dos_read(uint16_t(ArchiveHandle), buffer, count);
    if (got != count) archive_ends_before(start + uint32_t(got > 0 ? got : 0));
}

uint32_t archive_position() {
    int32_t position = dos_seek(uint16_t(ArchiveHandle), 0, SeekFromCurrent);
    if (position == -1) archive_is_damaged(ErrorCorrupted, 0);
    return uint32_t(position);
}

// Moves the archive position forward by an unsigned 32-bit distance. DOS reads the distance
// of a relative move as signed, so a distance of 2 GiB or more is made an absolute move. A
// move past the end of the file is allowed; the next read there delivers nothing.
void skip_forward(uint32_t distance) {
    int32_t moved;
    if (distance < 0x80000000u) {
        moved = dos_seek(uint16_t(ArchiveHandle), distance, SeekFromCurrent);
    } else {
        uint64_t target = uint64_t(archive_position()) + distance;
        if (target >= 0xFFFFFFFFu) archive_ends_before(0xFFFFFFFFu);
        moved = dos_seek(uint16_t(ArchiveHandle), uint32_t(target), SeekFromStart);
    }
    if (moved == -1) archive_ends_before(0xFFFFFFFFu);
}

// Reads past `distance` bytes of record data that must all be present in the archive.
void skip_present_bytes(uint32_t distance) {
    if (distance == 0) return;
    uint32_t here = archive_position();
    int32_t end = dos_seek(uint16_t(ArchiveHandle), 0, SeekFromEnd);
    if (end == -1 || uint32_t(end) < here || uint32_t(end) - here < distance)
        archive_ends_before(here + distance);
    if (dos_seek(uint16_t(ArchiveHandle), here + distance, SeekFromStart) == -1)
        archive_ends_before(here + distance);
}

// The name field up to its NUL, at most 12 characters when the field has none.
size_t member_name_length(const MemberHeader& header) {
    size_t length = 0;
    while (length < MemberNameMaxChars && header.name[length] != '\0') ++length;
    return length;
}

void fill_row(uint16_t index, const MemberHeader& header) {
    char* row = font_row(index);
    std::memset(row, 0, FontRowBytes);
    std::memset(row, ' ', RowDescriptionColumn);
    std::memcpy(row + RowNameColumn, header.name, member_name_length(header));
}

void read_members() {
    FontCount = 0;
    for (;;) {
        const uint32_t at = archive_position();
        MemberOffsetTable[FontCount] = at;
        MemberHeader header{};
        read_exactly(&header, 2);
        if (header.marker != HeaderMarker) archive_is_damaged(ErrorCorrupted, at);
        if (header.method == MethodEndOfMembers) return;
        if (header.method != MethodCrunched) archive_is_damaged(ErrorPackedIncorrectly, at);
        // The last slot of the offset table belongs to the end marker.
        if (FontCount == MaxMembers) archive_is_damaged(ErrorCorrupted, at);
        read_exactly(reinterpret_cast<uint8_t*>(&header) + 2, MemberHeaderBytes - 2);

        // A name that is not a plain file name would let the archive write outside the
        // destination directory.
        char name[MemberNameMaxChars + 1] = {};
        std::memcpy(name, header.name, member_name_length(header));
        if (!is_plain_file_name(name)) archive_is_damaged(ErrorCorrupted, at);

        fill_row(FontCount, header);
        ++FontCount;
        skip_forward(compressed_size_of(header));
    }
}

void set_description(uint16_t file_number, uint16_t data_length) {
    char* text = PathBuffer;
    text[data_length] = '\0';
    text[DescriptionMaxChars] = '\0';
    // A later description of the same member replaces the earlier one.
    char* row = font_row(uint16_t(file_number - 1));
    row[RowDescriptionColumn] = '\0';
    std::strcat(row, text);
}

void read_records(ClosingRecord closing) {
    for (bool first = true;; first = false) {
        ExtendedRecord record{};
        const uint32_t at = archive_position();
        int32_t got = dos_read(uint16_t(ArchiveHandle), &record, 2);
        if (got == 0 && first && closing == ClosingRecord::Optional) return;
        if (got != 2) archive_ends_before(at + uint32_t(got > 0 ? got : 0));
        if (record.marker != RecordMarker) archive_is_damaged(ErrorCorrupted, at);
        if (record.type == RecordClosing) return;
        read_exactly(reinterpret_cast<uint8_t*>(&record) + 2, RecordHeaderBytes - 2);

        uint32_t length = read_le32(record.length);
        uint16_t kept = length > RecordDataMaxBytes ? RecordDataMaxBytes : uint16_t(length);
        read_exactly(PathBuffer, kept);
        skip_present_bytes(length - kept);

        uint16_t file_number = read_le16(record.file_number);
        if (record.type == RecordDescription && file_number >= 1 && file_number <= FontCount)
            set_description(file_number, kept);
    }
}

} // namespace

uint32_t CatalogueFaultOffset = 0;

char* font_row(uint16_t index) {
    return reinterpret_cast<char*>(FontTable) + size_t(index) * FontRowBytes;
}

bool is_plain_file_name(const char* name) {
    if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    return std::strpbrk(name, "\\/:") == nullptr;
}

void scan_catalogue(ClosingRecord closing) {
    console_line("Reading font file information...");
    read_members();
    read_records(closing);
}
