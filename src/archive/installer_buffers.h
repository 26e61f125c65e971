// The installer's buffers and the archive state that goes with them, shared by the installer,
// kivpak and the archive code: the archive's handle, its catalogue, and the buffers.
// allocate_archive_buffers() takes the heap blocks once, in the order FontTable, PathBuffer,
// DecoderState, ReadBuffer, WriteBuffer, and they are never given back; everything here starts at
// zero or null.
#pragma once
#include <cstdint>

constexpr uint16_t FontTableBytes = 6500; // 100 FontRows of 65 bytes
constexpr uint16_t PathBufferBytes = 251; // 250 characters and the NUL
constexpr uint16_t ChunkBytes = 32700;    // size of ReadBuffer and of WriteBuffer
constexpr uint16_t MemberOffsetSlots = 100;

// DOS handle of the archive, opened for reading for the whole run.
extern int16_t ArchiveHandle;
// The archive name from the command line; the record data during the catalogue scan; the
// full path of each output file during a copy run.
extern char* PathBuffer;
// 100 FontRows of 65 bytes (see catalogue_scan.h for the row layout).
extern uint8_t* FontTable;
// Offset of each member's header in the archive; slot FontCount holds the end marker's.
extern uint32_t MemberOffsetTable[MemberOffsetSlots];
// Rows of FontTable filled by the catalogue scan.
extern uint16_t FontCount;
// The method-10 decoder's block, decoder_state_size() bytes.
extern uint8_t* DecoderState;
// Packed bytes read from the archive, and decoded bytes on their way to the output file.
extern uint8_t* ReadBuffer;
extern uint8_t* WriteBuffer;
// Sets every one of them back to its start (no handle, no blocks, no catalogue), as at the
// beginning of every run; the blocks themselves belong to the heap, which starts anew.
void reset_installer_buffers();

// Takes the five blocks from the emulated PC's heap, in the order above. False when the heap
// cannot give one; each program decides what that means (the installer ends with "Not enough
// memory to continue").
bool allocate_archive_buffers();
