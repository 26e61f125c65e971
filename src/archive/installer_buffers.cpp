/*
 * Defines the globals through which the archive code shares one open archive, its catalogue and
 * its working buffers. A run resets them first and then allocates, since the reset drops the
 * pointers without freeing anything.
 */
#include "archive/installer_buffers.h"

#include <cstring>

#include "archive/decoder.h"
#include "platform/memory.h"

int16_t ArchiveHandle = 0;
char* PathBuffer = nullptr;
uint8_t* FontTable = nullptr;
uint32_t MemberOffsetTable[MemberOffsetSlots] = {};
uint16_t FontCount = 0;
uint8_t* DecoderState = nullptr;
uint8_t* ReadBuffer = nullptr;
uint8_t* WriteBuffer = nullptr;

void reset_installer_buffers() {
    ArchiveHandle = 0;
    PathBuffer = nullptr;
    FontTable = nullptr;
    std::memset(MemberOffsetTable, 0, sizeof MemberOffsetTable);
    FontCount = 0;
    DecoderState = nullptr;
    ReadBuffer = nullptr;
    WriteBuffer = nullptr;
}

bool allocate_archive_buffers() {
    // The chain stops at the first null, so after a failure the blocks already taken stay set.
    return (FontTable = static_cast<uint8_t*>(heap_allocate(FontTableBytes))) &&
           (PathBuffer = static_cast<char*>(heap_allocate(PathBufferBytes))) &&
           (DecoderState = static_cast<uint8_t*>(heap_allocate(decoder_state_size()))) &&
           (ReadBuffer = static_cast<uint8_t*>(heap_allocate(ChunkBytes))) &&
           (WriteBuffer = static_cast<uint8_t*>(heap_allocate(ChunkBytes)));
}
