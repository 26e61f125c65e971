// The host's character set, as the locale's character type names it (nl_langinfo(CODESET)),
// and text on its way between it and code page 437: the one place where both programs decide
// what a terminal that is not UTF-8 shows. The program sets LC_CTYPE first.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

enum class HostCharset {
    Utf8,
    Ascii, // the C and POSIX locales
    Other, // an 8-bit set such as ISO-8859-1 or ISO-8859-15, reached through iconv
};
HostCharset host_charset();
inline bool host_is_utf8() {
    return host_charset() == HostCharset::Utf8;
}

// What a terminal in the locale's character set shows for a code page 437 byte, one cell
// wide: in UTF-8 the glyph itself; elsewhere the character set's own character for it, then
// the terminal's line-drawing set (by VT100 letter) for box drawing, arrows and blocks, then
// a one-character transliteration (iconv's //TRANSLIT), then a plain ASCII look-alike.
struct TerminalGlyph {
    char line_drawing; // a VT100 line-drawing letter, or 0 when `text` holds the character
    std::string text;  // the character's bytes in the locale's character set
};
TerminalGlyph terminal_glyph(uint8_t cp437);

// Code page 437 text for a stream (a pipe, a terminal's lines): each byte as terminal_glyph
// gives it, the line-drawing letters as their ASCII look-alikes. Never a control byte.
std::string host_text_of_cp437(std::string_view cp437);

// Host text in the locale's character set read as UTF-8; nothing when it is malformed there.
std::optional<std::string> utf8_of_host(std::string_view host_text);
// UTF-8 text written in the locale's character set, each character that set lacks by its
// one-character transliteration or '?'.
std::string host_of_utf8(std::string_view utf8);

} // namespace pc
