// The one software-interrupt call through which the installer reaches DOS and the BIOS.
#pragma once
#include <cstdint>

// The register words handed to and from call_interrupt, in this order.
struct RegisterBlock {
    uint16_t ax, bx, cx, dx;
    uint16_t cs, ss, ds, es;
    uint16_t si, di;
    uint16_t flags; // bit 0 carry, set by DOS on failure; bit 6 zero
};
static_assert(sizeof(RegisterBlock) == 22, "a RegisterBlock is eleven 16-bit words");

constexpr uint16_t CarryBit = 0x0001;
constexpr uint16_t ZeroBit = 0x0040;

inline uint8_t low_byte(uint16_t word) {
    return uint8_t(word & 0xFF);
}
inline uint8_t high_byte(uint16_t word) {
    return uint8_t(word >> 8);
}
inline uint16_t make_word(uint8_t high, uint8_t low) {
    return uint16_t(high << 8 | low);
}

// Loads AX, BX, CX, DX, SI and DI from `in` (and DS and ES when segment_flag is not 0), issues
// interrupt `number`, stores every register and the flags into `out` (which may be `in`),
// and returns AX. Without the segment flag DS and ES are the program's own segment.
uint16_t call_interrupt(uint8_t number, const RegisterBlock* in, RegisterBlock* out,
                        uint8_t segment_flag);
