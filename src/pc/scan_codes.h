// The BIOS words (scan code << 8 | character) that a US-layout PC keyboard gives.
#pragma once
#include <cstdint>

namespace pc {

// The word for a typed character 1 to 127 (letters, digits, punctuation, Enter, Esc, Tab,
// Backspace, control letters); characters 128 to 255 come with scan code 0, as the
// keyboard's Alt+keypad entry gives them.
uint16_t bios_word_for_char(uint8_t character);
// Alt with a letter or digit: character 0 and the key's scan code (Alt-F is 2100h).
uint16_t bios_word_for_alt(char letter);

namespace key {
constexpr uint16_t Enter = 0x1C0D, Esc = 0x011B, Space = 0x3920, Backspace = 0x0E08,
                   CtrlBackspace = 0x0E7F, Tab = 0x0F09;
constexpr uint16_t F1 = 0x3B00, F2 = 0x3C00, F3 = 0x3D00, F4 = 0x3E00, F5 = 0x3F00, F6 = 0x4000,
                   F7 = 0x4100, F8 = 0x4200, F9 = 0x4300, F10 = 0x4400, F11 = 0x8500, F12 = 0x8600;
constexpr uint16_t Home = 0x4700, Up = 0x4800, PgUp = 0x4900, Left = 0x4B00, Right = 0x4D00,
                   End = 0x4F00, Down = 0x5000, PgDn = 0x5100, Ins = 0x5200, Del = 0x5300;
constexpr uint16_t CtrlLeft = 0x7300, CtrlRight = 0x7400, CtrlEnd = 0x7500;
constexpr uint16_t CtrlBreak = 0x0000;
constexpr uint16_t AltF = 0x2100;
} // namespace key

} // namespace pc
