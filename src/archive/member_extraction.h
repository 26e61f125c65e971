// Unpacking one member of the archive into a file. The member is written under a temporary
// name in the destination directory and replaces a file of the final name only once its
// CRC matched, so a member that fails leaves an existing file as it was and nothing else.
#pragma once
#include <cstdint>

#include "archive/archive_layout.h"

// Unpacks the member of row `index` (its header at MemberOffsetTable[index]) into the file
// `path` (the copy run passes PathBuffer, which report_error shows). Gives the file the
// header's date and time. 0 when the file is in place with a matching CRC; -1 after
// reporting error 7 (the file cannot be created or replaced), 8 (the member's data is
// damaged, unpacks past its recorded size, or cannot be read) or 9 (a write failed).
int16_t extract_member(uint16_t index, const char* path);

// What unpacking a member's data found, for callers that check without writing a file.
enum class UnpackResult : uint8_t {
    Sound,       // decoded; crc equals the header's
    CrcMismatch, // decoded; crc differs from the header's
    ReadFailed,  // the header or the packed data could not be read in full
    TooLong,     // the data unpacks past the header's Unpacked size; stopped there
    WriteFailed, // a write to output_handle delivered fewer bytes than asked
};

// The one unpacking loop: reads the header of row `index` into `header`, feeds the packed
// bytes through the decoder in chunks of ChunkBytes (ReadBuffer, WriteBuffer, DecoderState),
// writes each load to output_handle unless it is negative, and runs the CRC over it into
// `crc`. Stops with TooLong, before writing it, at the first load that would take the output
// past the header's Unpacked size. Reports nothing and allocates nothing.
UnpackResult unpack_member(uint16_t index, int16_t output_handle, MemberHeader* header,
                           uint16_t* crc);

// What writes a member's bytes to output_handle and gives its header, as unpack_member does.
using MemberUnpacker = UnpackResult (*)(void* context, uint16_t index, int16_t output_handle,
                                        MemberHeader* header, uint16_t* crc);
// extract_member with the member's bytes from `unpack` (kivpak's parallel extraction hands
// over members unpacked ahead).
int16_t extract_member_with(uint16_t index, const char* path, MemberUnpacker unpack, void* context);
