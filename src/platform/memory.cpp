/*
 * Converts between segment:offset pairs and ordinary pointers into the machine's memory, and wraps
 * its heap.
 */
#include "platform/memory.h"

#include "pc/machine.h"

uint8_t* far_pointer(uint16_t segment, uint16_t offset) {
    return pc::machine().at(segment, offset);
}

uint16_t pointer_segment(const void* pointer) {
    pc::Machine& m = pc::machine();
    if (!m.contains(pointer)) return 0;
    return uint16_t(m.linear_of(pointer) >> 4);
}

bool in_pc_memory(const void* pointer, size_t length) {
    // The length is compared before the cast, since a larger size_t would be cut to 32 bits and
    // could pass.
    return length <= pc::MemorySize && pc::machine().contains(pointer, uint32_t(length));
}

FarAddress far_address(const void* pointer) {
    uint32_t linear = pc::machine().linear_of(pointer);
    // Linear address 12345h becomes 1234h:0005h.
    return {uint16_t(linear >> 4), uint16_t(linear & 15)};
}

uint8_t* transfer_buffer() {
    return pc::machine().at(pc::TransferSegment, 0);
}

void* heap_allocate(uint32_t bytes) {
    pc::Machine& m = pc::machine();
    uint16_t segment = m.heap.allocate(bytes);
    // A block starts at offset 0 of its segment, so heap_release can recover the segment from the
    // pointer.
    return segment ? m.at(segment, 0) : nullptr;
}

void heap_release(void* block) {
    if (!block) return;
    pc::Machine& m = pc::machine();
    if (m.contains(block)) m.heap.release(uint16_t(m.linear_of(block) >> 4));
}
