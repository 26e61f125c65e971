// kivpak's error routine (report_error) and its messages: everything goes to standard
// error, in the installer's words, naming the file concerned and, for a damaged catalogue,
// where the damage lies.
#include <cstdio>

#include "archive/archive_layout.h"
#include "archive/catalogue_scan.h"
#include "archive/error_report.h"
#include "archive/installer_buffers.h"
#include "kivpak/kivpak.h"
#include "platform/file_services.h"
#include "platform/process.h"

Shown MessageArchive;
Shown MessageFile;

namespace {

// Whether the archive's first bytes are those of no packed font archive at all: not a
// member header (nor the end marker) of the family.
bool foreign_file() {
    uint8_t first[2] = {};
    if (dos_seek(uint16_t(ArchiveHandle), 0, SeekFromStart) == -1) return false;
    int32_t got = dos_read(uint16_t(ArchiveHandle), first, 2);
    return got <= 0 || first[0] != HeaderMarker;
}

Shown damaged_archive_message(int16_t number) {
    Shown at = ours(std::to_string(CatalogueFaultOffset));
    if (number == ErrorPackedIncorrectly)
        return MessageArchive + ": the member at offset " + at +
               " is packed by a method kivpak cannot unpack (Packed font file is packed "
               "incorrectly)";
    if (CatalogueFaultOffset == 0 && FontCount == 0 && foreign_file())
        return MessageArchive + ": not a packed font archive";
    return MessageArchive + ": damaged at offset " + at + " (Packed font file is corrupted)";
}

} // namespace

void report_error(int16_t number) {
    switch (number) {
    case 1:
        complain("Not enough memory to continue");
        exit_process(StatusFailure);
    case ErrorCorrupted:
    case ErrorPackedIncorrectly:
        // The catalogue scan does not return from these: the reader decides what to show
        // of the rows read before the damage.
        throw DamagedArchive{damaged_archive_message(number)};
    case ErrorCreating:
        complain("Error creating " + MessageFile + ".");
        return;
    case ErrorDataCorrupted:
        complain(MessageFile + ": Packed font file is corrupted.");
        return;
    case ErrorWriting:
        complain("Error writing to " + MessageFile + ".");
        return;
    default:
        exit_process(StatusFailure);
    }
}
