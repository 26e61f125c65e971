// Unpacking one member of the archive into a file. The member is written under a temporary
// name in the destination directory and replaces a file of the final name only once its
// CRC matched, so a member that fails leaves an existing file as it was and nothing else.
#pragma once
#include <cstdint>

#include "archive/archive_layout.h"

// What to do with a file that took the final name while the member was being unpacked
// (the name was free when the caller looked): the run goes on as if the file had been
// there from the start.
enum class AppearedAnswer : uint8_t {
    Replace, // the user consents: the new file replaces it
    Keep,    // it stays; the member is not written
    Stop,    // it stays, and the run stops
};
using AppearedQuestion = AppearedAnswer (*)(uint16_t index);

// What extract_member did.
constexpr int16_t ExtractPlaced = 0;  // the file is in place with a matching CRC
constexpr int16_t ExtractFailed = -1; // reported: error 7, 8 or 9
constexpr int16_t ExtractKept = 1;    // a file appeared under the name and was kept
constexpr int16_t ExtractStopped = 2; // the same, and the question's answer stops the run

// Unpacks the member of row `index` (its header at MemberOffsetTable[index]) into the file
// `path` (the copy run passes PathBuffer, which report_error shows). Gives the file the
// header's date and time. With `replace` (the caller found a file of that name and the user
// consented) the finished file replaces it in one step (56h/01h); otherwise it takes the name
// only if the name is still free (56h/00h), and when a file has taken it meanwhile, `ask`
// decides (no question: the file is kept). Error 7 means the file cannot be created or
// replaced, 8 that the member's data is damaged, unpacks past its recorded size, or cannot
// be read, 9 that a write failed.
int16_t extract_member(uint16_t index, const char* path, bool replace,
                       AppearedQuestion ask = nullptr);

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
int16_t extract_member_with(uint16_t index, const char* path, bool replace, AppearedQuestion ask,
                            MemberUnpacker unpack, void* context);
