// Opening the archive named on the command line, or the one arriving on standard input, and
// reading its catalogue.
#include <cstdio>
#include <cstdlib>

#include "archive/catalogue_scan.h"
#include "archive/error_report.h"
#include "archive/file_replacement.h"
#include "archive/installer_buffers.h"
#include "kivpak/kivpak.h"
#include "pc/dos_paths.h"
#include "platform/file_services.h"
#include "platform/process.h"

namespace {

[[noreturn]] void cannot_open(const Shown& why) {
    complain(MessageArchive + ": " + why);
    throw CannotOpen{};
}

// Whether DOS finds nothing at all under the host path, neither a file nor a directory.
bool nothing_at(const std::string& host_path) {
    std::optional<std::string> dos = dos_path_of(host_path);
    return dos && file_exists(dos->c_str()) == 0 && !is_dos_directory(*dos);
}

// Follows the records of an archive as its bytes arrive, so that the copy of standard input
// stops where no archive can go on: at a header without its marker, past the end marker's
// closing record, or at more members than an archive holds. The catalogue scan then reads
// the copy and says what is wrong as it says it for a file.
class RecordWatch {
  public:
    // Takes the next `count` bytes; false once nothing further can belong to an archive.
    bool take(const uint8_t* bytes, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i, ++offset_) {
            if (offset_ < next_) continue;
            if (held_ < sizeof record_) record_[held_++] = bytes[i];
            if (!decide()) return false;
        }
        return true;
    }

  private:
    enum class Part { Header, Record, Done } part_ = Part::Header;
    uint64_t offset_ = 0; // of the next byte taken
    uint64_t next_ = 0;   // where the next header or record starts
    uint8_t record_[MemberHeaderBytes];
    uint32_t held_ = 0; // bytes of it held so far
    uint16_t members_ = 0;

    void skip_to(uint64_t start, Part part) {
        next_ = start;
        part_ = part;
        held_ = 0;
    }

    // Whether the bytes held so far can still start what comes at next_.
    bool decide() {
        switch (part_) {
        case Part::Header:
            if (record_[0] != HeaderMarker) return false;
            if (held_ == 2 && record_[1] == MethodEndOfMembers) {
                skip_to(offset_ + 1, Part::Record);
                return true;
            }
            if (held_ < MemberHeaderBytes) return true;
            if (++members_ > MaxMembers) return false;
            skip_to(offset_ + 1 + read_le32(record_ + 15), Part::Header);
            return true;
        case Part::Record:
            if (record_[0] != RecordMarker) return false;
            if (held_ < RecordHeaderBytes) return true;
            if (record_[1] == RecordClosing) {
                part_ = Part::Done;
                return false;
            }
            skip_to(offset_ + 1 + read_le32(record_ + 4), Part::Record);
            return true;
        case Part::Done:
            break;
        }
        return false;
    }
};

// The most of standard input that is copied: an archive is a few hundred kilobytes, and a
// stream without end must not fill the disk.
constexpr uint32_t SpoolMaxBytes = 256u << 20;

// Copies standard input into a file that has no name (mode 600, gone with the process
// however it ends) and leaves the archive open on it. The copy stops as soon as the bytes
// cannot be an archive, and at SpoolMaxBytes.
void spool_standard_input() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string host_directory = tmpdir && *tmpdir ? tmpdir : "/tmp";
    int16_t handle = create_unnamed_spool(host_directory);
    if (handle < 0 && host_directory != "/tmp")
        handle = create_unnamed_spool(host_directory = "/tmp");
    if (handle < 0)
        cannot_open("no temporary file for standard input can be made in " +
                    from_host(host_directory));
    ArchiveHandle = handle;
    RecordWatch watch;
    uint32_t spooled = 0;
    for (;;) {
        int32_t got = dos_read(StandardInput, ReadBuffer, ChunkBytes);
        if (got < 0) cannot_open("standard input cannot be read");
        if (got == 0) break;
        if (spooled + uint32_t(got) > SpoolMaxBytes)
            cannot_open("longer than 256 MiB, the most kivpak reads from standard input (name "
                        "the archive's file instead)");
        if (dos_write(uint16_t(handle), ReadBuffer, uint16_t(got)) != got)
            cannot_open("the copy of standard input cannot be written (disk full?)");
        spooled += uint32_t(got);
        if (!watch.take(ReadBuffer, uint32_t(got))) break;
    }
    dos_seek(uint16_t(handle), 0, SeekFromStart);
}

} // namespace

bool is_standard_input(const std::string& archive) {
    return archive == "-" || archive == "/dev/stdin" || archive == "/dev/fd/0";
}

std::string archive_file_of(const std::string& archive) {
    if (is_standard_input(archive) || base_name_of(archive).find('.') != std::string::npos ||
        !nothing_at(archive))
        return archive;
    // DOS finds names whatever their case: the file is named as the host spells it.
    size_t slash = archive.rfind('/');
    std::string directory = slash == std::string::npos ? "" : archive.substr(0, slash + 1);
    for (const char* extension : {".PAK", ".pak"}) {
        if (nothing_at(archive + extension)) continue;
        pc::HostNameLookup found = pc::find_host_name(directory.empty() ? "." : directory,
                                                      base_name_of(archive) + extension);
        if (found.outcome == pc::HostNameLookup::Found) return directory + found.host_name;
        return archive + extension;
    }
    return archive;
}

void open_and_scan(const std::string& operand) {
    const std::string archive = archive_file_of(operand);
    if (is_standard_input(archive)) {
        MessageArchive = "standard input";
        spool_standard_input();
    } else {
        MessageArchive = from_host(archive);
        std::optional<std::string> dos = dos_path_of(archive);
        if (!dos)
            cannot_open("a path that DOS cannot name (\\, : or a character outside code page 437)");
        int16_t handle = dos_open(dos->c_str(), OpenReadOnly);
        if (handle < 0) {
            uint16_t error = last_dos_error();
            if (is_dos_directory(*dos)) cannot_open("is a directory");
            if (!dos_can_name(archive)) cannot_open(NameDosCannotOpen);
            if ((error == 2 || error == 3) && archive == operand &&
                base_name_of(archive).find('.') == std::string::npos)
                cannot_open("no such file, nor " + from_host(archive) + ".PAK or .pak");
            if (error == 2 || error == 3) cannot_open("no such file");
            cannot_open("cannot be read (not a readable ordinary file)");
        }
        ArchiveHandle = handle;
    }
    scan_catalogue(ClosingRecord::Optional);
}

void close_archive() {
    // The standard handles are never the archive's.
    if (ArchiveHandle <= 0) return;
    // Standard input's copy has no name: closing it is all.
    dos_close(uint16_t(ArchiveHandle));
    ArchiveHandle = 0;
}

std::string member_name(uint16_t index) {
    std::string name(font_row(index) + RowNameColumn, RowDescriptionColumn - RowNameColumn);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

bool read_member_header(uint16_t index, MemberHeader* header) {
    return dos_seek(uint16_t(ArchiveHandle), MemberOffsetTable[index], SeekFromStart) != -1 &&
           dos_read(uint16_t(ArchiveHandle), header, MemberHeaderBytes) == MemberHeaderBytes;
}

std::string date_time_text(const MemberHeader& h, char separator) {
    uint16_t date = date_of(h), time = time_of(h);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u%c%02u:%02u:%02u", 1980u + (date >> 9),
                  (date >> 5) & 15u, date & 31u, separator, time >> 11u, (time >> 5) & 63u,
                  (time & 31u) * 2u);
    return text;
}
