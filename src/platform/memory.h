// The program's view of PC memory: far pointers, the heap, and the transfer buffer through
// which data outside PC memory reaches DOS.
#pragma once
#include <cstddef>
#include <cstdint>

// A far pointer is an ordinary pointer into the PC's memory; these convert between it and
// a segment:offset pair.
uint8_t* far_pointer(uint16_t segment, uint16_t offset);
// The segment part of a far pointer (linear address / 16), or 0 for a pointer that does not
// lie in PC memory.
uint16_t pointer_segment(const void* pointer);

struct FarAddress {
    uint16_t segment, offset;
};
// Whether [pointer, pointer + length) lies in PC memory, and its segment:offset when it does
// (the offset kept below 16, so a block up to 64 KiB - 16 is reachable from it).
bool in_pc_memory(const void* pointer, size_t length);
FarAddress far_address(const void* pointer);

// The transfer buffer: 64 KiB of conventional memory for the thin operations' own use.
uint8_t* transfer_buffer();
constexpr size_t TransferBufferSize = 0x10000;

// A block of the program's heap in conventional memory, or null when there is no room.
void* heap_allocate(uint32_t bytes);
// Gives a block back; null does nothing.
void heap_release(void* block);
