// Where things live in the emulated PC's 1 MiB real-mode address space.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint32_t MemorySize = 0x100000;
constexpr uint32_t linear(uint16_t segment, uint16_t offset) {
    return (uint32_t(segment) << 4) + offset;
}

// BIOS data area: video mode, columns, cursor positions and shape, as the BIOS keeps them.
constexpr uint32_t BdaVideoMode = 0x449;
constexpr uint32_t BdaColumns = 0x44A;
constexpr uint32_t BdaCursorPos = 0x450;   // 8 pages of (column, row)
constexpr uint32_t BdaCursorShape = 0x460; // end line, then start line
constexpr uint32_t BdaActivePage = 0x462;

// The transfer buffer through which the thin operations pass data that lies outside
// PC memory (the program's static strings), as DOS extenders do: 64 KiB (TransferBufferSize).
constexpr uint16_t TransferSegment = 0x0100;

// The program's own segment: its PSP, with the default disk transfer area at 80h.
constexpr uint16_t ProgramSegment = 0x1100;

// Conventional memory from here to A000h is the program's heap.
constexpr uint16_t HeapFirstSegment = 0x1200;
constexpr uint16_t HeapEndSegment = 0xA000;
constexpr uint32_t HeapMaxBytes = (uint32_t(HeapEndSegment) - HeapFirstSegment) << 4;

constexpr uint16_t MonoTextSegment = 0xB000;
constexpr uint16_t ColourTextSegment = 0xB800;
constexpr int TextRows = 25;
constexpr int TextColumns = 80;

} // namespace pc
