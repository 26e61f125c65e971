// Escape decoding: the characters a terminal sends (typed characters, and the escape
// sequences of its cursor, editing and function keys) turned into the PC keyboard's BIOS
// words, one key at a time. The characters come from a source given by the caller, so
// that every sequence can be decoded without a terminal.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pc {

constexpr int32_t NoInput = -1;

// The next character the terminal sent, as a Unicode code point in every locale: the
// terminal library reads the typed bytes by the locale's character set, the one
// host_charset() names (ISO-8859-15's BDh arrives as oe, not as one half), and hands over
// nothing for a byte the set lacks (any byte beyond ASCII in the C locale). Waits up to
// wait_ms for it (0: only what has already come); NoInput when none came in time.
using InputSource = std::function<int32_t(int wait_ms)>;

struct BoundSequence {
    std::string sequence; // begins with Esc
    uint16_t bios_word;
};

struct KeyDecoding {
    // Sequences known beyond the standard forms: the terminal's own key capabilities first,
    // then the common ones. The first binding of a sequence counts.
    std::vector<BoundSequence> sequences;
    uint8_t backspace = 0x7F; // what the terminal's Backspace sends (terminfo kbs)
    bool eight_bit_meta = false;
    // How long an Esc waits for the rest of a sequence; a lone Esc is the Esc key.
    int esc_delay_ms = 35;
};

// The terminal's key capabilities that are escape sequences, then the common sequences.
KeyDecoding key_decoding_for(const std::function<std::string(const char* capability)>& lookup);

// A mouse report of the terminal (SGR's Esc [ < b ; x ; y M or m, or the older Esc [ M b x y).
struct MouseReport {
    bool present = false;
    int button = 0;           // as reported: 0 left, 1 middle, 2 right, 64 and 65 the wheel,
                              // plus 32 for a motion, 4, 8, 16 for Shift, Alt, Ctrl
    int line = 0, column = 0; // 0-based terminal position
    bool release = false;
};

struct DecodedKey {
    uint16_t word = 0;        // 0: no PC key (an unknown sequence, a character without one)
    int32_t unread = NoInput; // read after the key: the first character of the next one
    MouseReport mouse{};      // a mouse report, which is no key
};

// Decodes the key that begins with `first`, reading the rest of its sequence from `next`.
// Esc and a letter or digit is Alt with that key; Esc and any other character is Esc,
// then that character. The standard cursor, editing and function key sequences (CSI and
// SS3 forms, with xterm's modifier parameter and rxvt's Shift and Ctrl forms) are read by
// their form; other sequences by `decoding`. A sequence that is still unknown, or cut off,
// gives no key: it is dropped, never typed. A mouse report gives no key but the report.
DecodedKey decode_key(int32_t first, const InputSource& next, const KeyDecoding& decoding);

} // namespace pc
