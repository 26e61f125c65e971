// The PC keyboard's BIOS words (scan code << 8 | character) for what a terminal sends: the
// navigation and function keys with Shift, Ctrl and Alt, the terminfo capabilities that name
// those keys, the escape sequences that terminals send for them beyond their terminfo
// entries, and typed characters. 0 means the input has no PC key.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace pc {

// The keys that a PC gives different words with Shift, Ctrl and Alt.
enum class PcKey : uint8_t {
    Home,
    Up,
    PgUp,
    Left,
    Centre,
    Right,
    End,
    Down,
    PgDn,
    Ins,
    Del, // Centre: keypad 5
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

// Modifier bits, numbered as terminals number them in escape sequences (the parameter
// there is 1 + the bits).
namespace modifier {
constexpr int Shift = 1, Alt = 2, Ctrl = 4;
}

// The word for a key with modifiers held, as the BIOS chooses it: Alt before Ctrl before
// Shift. Shift with a navigation key gives the plain key's word, as on a PC (Shift with a
// function key has words of its own). 0 where the PC has none (Alt with the keypad's 5).
uint16_t bios_word_for_key(PcKey key, int modifiers);

// The word for a terminfo key capability ("kcuu1", "kf13", "kLFT5"), or 0.
uint16_t bios_word_for_capability(std::string_view name);

// Every key capability that has a word, for reading a terminal's entry.
struct KeyCapability {
    const char* name;
    uint16_t bios_word;
};
std::span<const KeyCapability> key_capabilities();

// Key sequences that terminals send but whose terminfo entries (screen, tmux, linux) leave
// out, and that are no standard cursor, editing or function key sequence with a modifier
// parameter (those are read by their form): the Linux console's F1 to F5 and the numeric
// keypad in application mode.
struct KeySequence {
    const char* sequence;
    uint16_t bios_word;
};
std::span<const KeySequence> common_key_sequences();

// The word for a typed character (a Unicode code point; bytes 0 to 127 are ASCII and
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
