// The find record DOS leaves in the disk transfer area for find first and find next (4Eh,
// 4Fh): 43 bytes, the first 21 reserved for DOS's own use in continuing the search.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pc {

constexpr uint32_t FindRecordSize = 43;
constexpr size_t RecordDrive = 0;    // reserved part: the drive, 1 for A
constexpr size_t RecordTemplate = 1; // reserved part: the 11-character template
constexpr size_t RecordSearchAttribute = 12;
constexpr size_t RecordSearchId = 13; // reserved part: which search find next goes on with
constexpr size_t RecordAttribute = 21;
constexpr size_t RecordTime = 22; // DOS time, little-endian
constexpr size_t RecordDate = 24; // DOS date, little-endian
constexpr size_t RecordSize = 26; // unsigned 32-bit, little-endian
constexpr size_t RecordName = 30; // 8.3 form, NUL-terminated
constexpr size_t RecordNameSize = 13;

} // namespace pc
