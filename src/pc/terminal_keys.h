// Terminal input decoded into the BIOS words (scan code << 8 | character) that a PC keyboard
// gives. The terminal library splits input into named keys (its key names: "KEY_UP",
// "KEY_F(1)", or terminfo capability names such as "kLFT5") and typed characters; these
// functions give each its BIOS word. 0 means the input has no PC key.
#pragma once
#include <cstdint>
#include <span>

namespace pc {

// The BIOS word for a named key, or 0.
uint16_t bios_word_for_key_name(const char* name);

// Key sequences that many terminals send but whose terminfo entries (screen, tmux, linux)
// leave out: xterm's modified cursor keys, rxvt's and the Linux console's variants.
struct KeySequence {
    const char* sequence;
    uint16_t bios_word;
};
std::span<const KeySequence> common_key_sequences();

// The BIOS word for a typed character (a Unicode code point; bytes 0 to 127 are ASCII and
// control characters). `terminal_backspace` is what the terminal's Backspace key sends
// (terminfo kbs: 08h or 7Fh): that byte is Backspace, the other of the two Ctrl-Backspace.
// Non-ASCII characters give their code page 437 byte with scan code 0. With
// `eight_bit_meta` (a terminal in a plain-ASCII locale), a byte with the high bit set is
// Alt with the byte's low seven bits.
uint16_t bios_word_for_typed(char32_t character, uint8_t terminal_backspace,
                             bool eight_bit_meta = false);

// Alt with a typed letter or digit (sent as Esc and the character): character 0 and the
// key's scan code (Alt-F 2100h); 0 for any other character.
uint16_t bios_word_for_alt_typed(char32_t character);

} // namespace pc
