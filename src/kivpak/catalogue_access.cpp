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

// The DOS name of standard input's spooled copy while it is open; empty otherwise.
std::string SpoolName;

[[noreturn]] void cannot_open(const Shown& why) {
    complain(MessageArchive + ": " + why);
    throw CannotOpen{};
}

// Whether DOS finds nothing at all under the host path, neither a file nor a directory.
bool nothing_at(const std::string& host_path) {
    std::optional<std::string> dos = dos_path_of(host_path);
    return dos && file_exists(dos->c_str()) == 0 && !is_dos_directory(*dos);
}

// Copies standard input into a fresh temporary file and leaves the archive open on it. The
// file is one the machine removes should the run end abnormally; close_archive removes it
// otherwise, also when the copy fails half-way.
void spool_standard_input() {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string host_directory = tmpdir && *tmpdir ? tmpdir : "/tmp";
    std::optional<std::string> directory = dos_path_of(host_directory);
    if (!directory) directory = dos_path_of(host_directory = "/tmp");
    char name[TemporaryNameBytes];
    int16_t handle = create_temporary_beside((*directory + "\\ARCHIVE").c_str(), name);
    if (handle < 0)
        cannot_open("no temporary file for standard input can be made in " +
                    from_host(host_directory));
    SpoolName = name;
    ArchiveHandle = handle;
    for (;;) {
        int32_t got = dos_read(StandardInput, ReadBuffer, ChunkBytes);
        if (got < 0) cannot_open("standard input cannot be read");
        if (got == 0) break;
        if (dos_write(uint16_t(handle), ReadBuffer, uint16_t(got)) != got)
            cannot_open("the copy of standard input cannot be written (disk full?)");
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
    dos_close(uint16_t(ArchiveHandle));
    ArchiveHandle = 0;
    if (!SpoolName.empty()) dos_delete(SpoolName.c_str());
    SpoolName.clear();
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
