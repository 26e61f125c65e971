/*
 * Checks guest segment:offset pairs against the end of memory before handing out names or
 * pointers, and reports results through the carry flag and AX.
 */
#include "pc/dos_memory.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

std::optional<std::string> read_dos_name(const Machine& m, uint16_t segment, uint16_t offset) {
    uint32_t start = linear(segment, offset);
    if (start >= MemorySize) return std::nullopt;
    uint32_t limit = std::min<uint32_t>(LongestDosName, MemorySize - start);
    const char* text = reinterpret_cast<const char*>(m.memory() + start);
    for (uint32_t i = 0; i < limit; ++i)
        if (text[i] == '\0') return std::string(text, i);
    return std::nullopt;
}

uint8_t* memory_range(Machine& m, uint16_t segment, uint16_t offset, uint32_t length) {
    uint32_t start = linear(segment, offset);
    // Comparing length with the room left avoids a sum that could wrap; an empty range starting
    // exactly at MemorySize passes.
    if (start > MemorySize || length > MemorySize - start) return nullptr;
    return m.memory() + start;
}

void succeed(Registers& r) {
    r.flags &= ~CarryFlag;
}

void fail(Registers& r, uint16_t error) {
    r.ax = error;
    r.flags |= CarryFlag;
}

} // namespace pc
