// Code page 437, the character set of the PC's text screen: each byte's glyph as a Unicode
// character, the byte of a typed Unicode character, and a plain stand-in for terminals that
// cannot show Unicode.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// The Unicode character that shows the glyph of `byte`, control range included (01h is
// U+263A, 10h U+25BA, 7Fh U+2302). 00h shows as a space; FFh is the no-break space.
char32_t cp437_to_unicode(uint8_t byte);

// The code page 437 byte of a Unicode character, or -1 when the code page has none. Letters
// that look alike in the code page's Greek row are accepted too (U+03B2 gives E1h).
int unicode_to_cp437(char32_t character);

// The code page 437 byte of exactly this character, from 80h up: the form a file name's
// character takes in DOS. No look-alikes, so that two host names never meet in one DOS name.
int unicode_to_cp437_strictly(char32_t character);

// UTF-8: one character appended; the next character of a text (advancing `at`), or nothing
// for a malformed sequence (a stray continuation byte, a cut sequence, an overlong form, a
// surrogate, a character beyond U+10FFFF).
void append_utf8(std::string& out, char32_t character);
std::optional<char32_t> next_utf8(std::string_view text, size_t& at);

// What a terminal without Unicode shows instead: either one of the terminal's line-drawing
// characters, named by its VT100 letter ('q' horizontal line, 'l' upper-left corner, ...),
// or a printable ASCII character.
struct PlainGlyph {
    bool line_drawing;
    char character;
};
PlainGlyph cp437_plain_glyph(uint8_t byte);

} // namespace pc
