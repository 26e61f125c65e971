#include "pc/cp437.h"

namespace pc {

namespace {

// Bytes 00h to 1Fh and 7Fh to FFh; 20h to 7Eh are ASCII.
constexpr char16_t LowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
// Indexed by byte - 7Fh, so 80h is entry 1 and FFh entry 128.
constexpr char16_t HighGlyphs[129] = {
    0x2302,                                                         // 7Fh
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, //
};

// Characters that people type for a glyph of the code page although Unicode gives the
// glyph another number.
struct Alias {
    // Looked up only after the glyph tables, so an alias cannot replace a character the code page
    // has.
    char32_t character;
    uint8_t byte;
};
constexpr Alias Aliases[] = {
    {0x03B2, 0xE1}, // Greek beta for the sharp s
    {0x03BC, 0xE6}, // Greek mu for the micro sign
    {0x2126, 0xEA}, // ohm sign for omega
    {0x2205, 0xED}, // empty set for phi
    {0x2208, 0xEE}, // element of for epsilon
};

// Stand-ins without Unicode: the box-drawing, block, arrow and a few symbol glyphs become the
// terminal's own line-drawing characters (by VT100 letter), the rest a look-alike letter.
struct PlainEntry {
    // Tested first: ascii counts only where this is 0.
    char line_drawing; // VT100 line-drawing letter, or 0
    char ascii;
};
constexpr PlainEntry PlainLow[32] = {
    {0, ' '}, {0, 'o'}, {0, 'o'}, {0, '*'}, {'`', 0}, {0, '*'}, {0, '*'}, {'~', 0},
    {0, '#'}, {0, 'o'}, {0, '#'}, {0, '*'}, {0, '*'}, {0, '*'}, {0, '*'}, {0, '*'},
    {'+', 0}, {',', 0}, {0, '|'}, {0, '!'}, {0, 'P'}, {0, 'S'}, {0, '-'}, {0, '|'},
    {'-', 0}, {'.', 0}, {'+', 0}, {',', 0}, {0, 'L'}, {0, '-'}, {'-', 0}, {'.', 0},
};
// Double and mixed frames share the letters of single ones: C4h (entry 69) and CDh (entry 78) both
// give 'q', the horizontal line.
constexpr PlainEntry PlainHigh[129] = {
    {0, '^'}, // 7Fh
    {0, 'C'}, {0, 'u'}, {0, 'e'}, {0, 'a'}, {0, 'a'}, {0, 'a'}, {0, 'a'}, {0, 'c'}, {0, 'e'},
    {0, 'e'}, {0, 'e'}, {0, 'i'}, {0, 'i'}, {0, 'i'}, {0, 'A'}, {0, 'A'}, {0, 'E'}, {0, 'a'},
    {0, 'A'}, {0, 'o'}, {0, 'o'}, {0, 'o'}, {0, 'u'}, {0, 'u'}, {0, 'y'}, {0, 'O'}, {0, 'U'},
    {0, 'c'}, {'}', 0}, {0, 'Y'}, {0, 'P'}, {0, 'f'}, {0, 'a'}, {0, 'i'}, {0, 'o'}, {0, 'u'},
    {0, 'n'}, {0, 'N'}, {0, 'a'}, {0, 'o'}, {0, '?'}, {0, '-'}, {0, '-'}, {0, '%'}, {0, '%'},
    {0, '!'}, {0, '<'}, {0, '>'}, {'a', 0}, {'a', 0}, {'a', 0}, {'x', 0}, {'u', 0}, {'u', 0},
    {'u', 0}, {'k', 0}, {'k', 0}, {'u', 0}, {'x', 0}, {'k', 0}, {'j', 0}, {'j', 0}, {'j', 0},
    {'k', 0}, {'m', 0}, {'v', 0}, {'w', 0}, {'t', 0}, {'q', 0}, {'n', 0}, {'t', 0}, {'t', 0},
    {'m', 0}, {'l', 0}, {'v', 0}, {'w', 0}, {'t', 0}, {'q', 0}, {'n', 0}, {'v', 0}, {'v', 0},
    {'w', 0}, {'w', 0}, {'m', 0}, {'m', 0}, {'l', 0}, {'l', 0}, {'n', 0}, {'n', 0}, {'j', 0},
    {'l', 0}, {'0', 0}, {'0', 0}, {'0', 0}, {'0', 0}, {'0', 0}, {0, 'a'}, {0, 'B'}, {0, 'G'},
    {'{', 0}, {0, 'S'}, {0, 's'}, {0, 'u'}, {0, 't'}, {0, 'F'}, {0, 'O'}, {0, 'O'}, {0, 'd'},
    {0, '8'}, {0, 'o'}, {0, 'e'}, {0, 'n'}, {0, '='}, {'g', 0}, {'z', 0}, {'y', 0}, {0, '|'},
    {0, '|'}, {0, '/'}, {0, '~'}, {'f', 0}, {0, '.'}, {0, '.'}, {0, 'v'}, {0, 'n'}, {0, '2'},
    {'0', 0}, {0, ' '},
};

} // namespace

// Every byte has a glyph, control codes included; 00h shows as a space.
char32_t cp437_to_unicode(uint8_t byte) {
    if (byte < 0x20) return LowGlyphs[byte];
    if (byte < 0x7F) return byte;
    return HighGlyphs[byte - 0x7F];
}

// Gives the byte for a character, or -1 when there is none. Control characters such as U+000A give
// -1, since the low bytes stand for their glyphs here: U+263A gives 01h.
int unicode_to_cp437(char32_t character) {
    // Answers the space before the search, which would otherwise find 00h first, as that byte
    // shows as a space too.
    if (character >= 0x20 && character < 0x7F) return int(character);
    if (character == 0) return -1;
    for (int byte = 0; byte < 256; ++byte)
        if (byte != 0x20 && cp437_to_unicode(uint8_t(byte)) == character) return byte;
    for (const Alias& alias : Aliases)
        if (alias.character == character) return alias.byte;
    return -1;
}

// Searches 80h to FFh alone, without ASCII, the low glyphs or the aliases: U+00B5 gives E6h, but
// the Greek mu U+03BC gives -1.
int unicode_to_cp437_strictly(char32_t character) {
    for (int byte = 0x80; byte < 256; ++byte)
        if (cp437_to_unicode(uint8_t(byte)) == character) return byte;
    return -1;
}

// The lead byte tells the length and each further byte carries six bits: U+2551 becomes E2h 95h
// 91h. The value is not checked, so surrogates and numbers above 10FFFFh are for the caller to
// keep out.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | c >> 6));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | c >> 12));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | c >> 18));
        out.push_back(char(0x80 | (c >> 12 & 0x3F)));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Reads one character and moves at past it; at must be below the text's size on entry. Bad input
// gives nullopt but still moves at by one byte or more, so a loop over damaged text comes to an
// end.
std::optional<char32_t> next_utf8(std::string_view text, size_t& at) {
    unsigned char lead = (unsigned char)text[at++];
    if (lead < 0x80) return lead;
    // 80h to BFh only continue a character, and C0h and C1h could only begin an overlong form, so
    // none of them is a lead.
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 ? 1 : -1;
    // For a bad lead or a text cut short, at stays just after the lead byte.
    if (extra < 0 || lead > 0xF4 || text.size() - at < size_t(extra)) return std::nullopt;
    // Keeps the lead's own bits: mask 1Fh, 0Fh or 07h for one, two or three further bytes.
    char32_t c = lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        unsigned char b = (unsigned char)text[at++];
        // The byte that breaks the sequence has been consumed, so the next call starts after it.
        if ((b & 0xC0) != 0x80) return std::nullopt;
        c = c << 6 | (b & 0x3F);
    }
    // The least value that needs each length. E0h 80h AFh decodes to 2Fh, below 800h, and is
    // refused as overlong, so a character has one accepted spelling.
    constexpr char32_t Smallest[] = {0, 0x80, 0x800, 0x10000};
    if (c < Smallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return c;
}

// The flag tells whether the letter is to be shown in the terminal's line-drawing set: C4h gives
// true and 'q', while 80h gives false and a plain 'C'.
PlainGlyph cp437_plain_glyph(uint8_t byte) {
    if (byte >= 0x20 && byte < 0x7F) return {false, char(byte)};
    const PlainEntry& entry = byte < 0x20 ? PlainLow[byte] : PlainHigh[byte - 0x7F];
    if (entry.line_drawing) return {true, entry.line_drawing};
    return {false, entry.ascii};
}

} // namespace pc
