#pragma once
// The rules that the method-10 decoder and the packer share: the dictionary's size, the
// history that chooses the reading mode, the ages of entries, the code widths and the run
// stage's escape byte. Both sides must follow them value by value, so they live here once.

#include <cstdint>

// Dictionary entries are numbered 1 to 7,935; once all are defined, new ones replace old.
inline constexpr unsigned LastEntry = 7935;
// The longest string: a chain of every entry and the literal that ends it.
inline constexpr unsigned LongestString = LastEntry + 1;
// The widest code, in bits: 7,935 + 256 fits 13 bits in plain mode.
inline constexpr unsigned WidestCode = 13;
// Values remembered for the choice of reading mode, and the codes among them from which the
// plain mode holds.
inline constexpr unsigned HistorySlots = 500;
inline constexpr unsigned PlainModeCodes = 375;
// The run stage: an escape byte is followed by a count; a count of 0 stands for the byte itself.
inline constexpr uint8_t EscapeByte = 0x90;
// A count repeats the last byte at most 254 more times: one byte of a string gives at most
// 255 bytes out.
inline constexpr unsigned LongestRun = 255;
// Ages for replacement: a newly defined entry, and every entry on the chain of a value just
// expanded.
inline constexpr uint8_t FreshAge = 2;
inline constexpr uint8_t UsedAge = 4;

// The entry number at which the code width grows: in plain mode literals take the 256
// lowest numbers of the code space.
inline constexpr unsigned limit_for(unsigned code_width, unsigned flagged_mode) {
    unsigned limit = 1u << code_width;
    return static_cast<uint16_t>(flagged_mode ? limit : limit - 256);
}
