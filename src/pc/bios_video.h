// BIOS video (INT 10h) on page 0 over the text buffer in PC memory.
#pragma once
#include <cstdint>

namespace pc {

class Machine;
struct Registers;

class BiosVideo {
  public:
    void interrupt(Machine& machine, Registers& r);
    // Sets the text mode (3 colour at B800h, 7 monochrome at B000h) and blanks the buffer in
    // attribute 7, as a mode set does.
    void set_mode(Machine& machine, uint8_t mode);
    uint8_t mode(const Machine& machine) const;
    uint16_t text_segment(const Machine& machine) const;

    // Cursor on page 0 as the BIOS data area keeps it.
    int cursor_row(const Machine& machine) const;
    int cursor_column(const Machine& machine) const;
    uint8_t cursor_start(const Machine& machine) const; // bit 5 set: cursor off
    uint8_t cursor_end(const Machine& machine) const;
    bool cursor_visible(const Machine& machine) const { return !(cursor_start(machine) & 0x20); }

    uint64_t calls = 0; // INT 10h calls, for tests
};

} // namespace pc
