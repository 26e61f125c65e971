// Packing one member straight from a file into an archive file, piece by piece, so that
// packing takes the same memory whatever the size of the file.
#pragma once
#include <cstdint>
#include <string>

enum class StreamResult { Sound, ReadFailed, WriteFailed, TooLarge };

// Packs the file open at source (read to its end) as a member named name, with the DOS date
// and time given, into the archive open at archive, from its current position on: the
// header, the packed data as it comes, then the header once more with the sizes and the CRC
// filled in. The archive's position is left after the packed data. On a failure the archive
// holds a partial member and should be thrown away.
StreamResult stream_member(uint16_t archive, uint16_t source, const std::string& name,
                           uint16_t date, uint16_t time);
