// The catalogue scan: one pass over the archive that gives every member a FontRow, records
// where its header lies and counts the members. A damaged archive ends the program through
// report_error (3 or 4); the scan never returns a partial catalogue to its caller.
#pragma once
#include <cstdint>

// A FontRow: 65 bytes of FontTable holding one NUL-terminated text.
constexpr uint16_t FontRowBytes = 65;
constexpr uint16_t FontRowCount = 100;
constexpr uint16_t RowTagColumn = 1;          // TagOff or TagOn
constexpr uint16_t RowNameColumn = 2;         // name, blank-padded up to column 17
constexpr uint16_t RowDescriptionColumn = 18; // description, at most 46 characters
constexpr uint8_t TagOff = 32;
constexpr uint8_t TagOn = 16;

// Row i of FontTable (the member with file number i + 1).
char* font_row(uint16_t index);

// Whether the archive must end with the closing record (the installer's rule) or may also
// end right after the end marker when it has no records at all (kivpak reads such archives).
enum class ClosingRecord : uint8_t { Required, Optional };

// Writes "Reading font file information..." as a console line, then reads the archive
// through ArchiveHandle from its current position (offset 0) and fills FontTable,
// MemberOffsetTable and FontCount. Uses PathBuffer for the records' data.
void scan_catalogue(ClosingRecord closing = ClosingRecord::Required);

// Where the last scan found the archive damaged: the offset of the header or record that is
// wrong, or of the first byte missing when the archive ends too soon. The rows read before
// the damage stay filled and FontCount counts them, for a reader that shows what it could.
extern uint32_t CatalogueFaultOffset;

// Whether a member name may be used as a file name: not empty, not "." or "..", and free of
// the separators \ / and :.
bool is_plain_file_name(const char* name);
