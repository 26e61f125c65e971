/*
 * Turns characters into 16-bit keyboard words, scan code in the high byte and character in the
 * low. One table of US keys serves both conversions: plain characters are looked up as they are,
 * control characters by their letter, and Alt combinations by the lower-case key with the low byte
 * left 0. A character the table lacks gets scan code 0, not an error.
 */
#include "pc/scan_codes.h"

#include <cctype>
#include <cstring>

namespace pc {

namespace {

// Scan codes of the US layout by the unshifted and shifted characters of each key.
struct KeyRow {
    uint8_t scan;
    const char* characters;
};
constexpr KeyRow Rows[] = {
    {0x02, "1!"},  {0x03, "2@"}, {0x04, "3#"}, {0x05, "4$"}, {0x06, "5%"},  {0x07, "6^"},
    {0x08, "7&"},  {0x09, "8*"}, {0x0A, "9("}, {0x0B, "0)"}, {0x0C, "-_"},  {0x0D, "=+"},
    {0x10, "qQ"},  {0x11, "wW"}, {0x12, "eE"}, {0x13, "rR"}, {0x14, "tT"},  {0x15, "yY"},
    {0x16, "uU"},  {0x17, "iI"}, {0x18, "oO"}, {0x19, "pP"}, {0x1A, "[{"},  {0x1B, "]}"},
    {0x1E, "aA"},  {0x1F, "sS"}, {0x20, "dD"}, {0x21, "fF"}, {0x22, "gG"},  {0x23, "hH"},
    {0x24, "jJ"},  {0x25, "kK"}, {0x26, "lL"}, {0x27, ";:"}, {0x28, "'\""}, {0x29, "`~"},
    {0x2B, "\\|"}, {0x2C, "zZ"}, {0x2D, "xX"}, {0x2E, "cC"}, {0x2F, "vV"},  {0x30, "bB"},
    {0x31, "nN"},  {0x32, "mM"}, {0x33, ",<"}, {0x34, ".>"}, {0x35, "/?"},  {0x39, " "},
};

uint8_t scan_for(char c) {
    // strchr also finds the terminating zero, so without the second test character 0 would match
    // the first row.
    for (const KeyRow& row : Rows)
        if (std::strchr(row.characters, c) && c != '\0') return row.scan;
    return 0;
}

} // namespace

uint16_t bios_word_for_char(uint8_t c) {
    // These come before the Ctrl-letter rule because several share its range: Tab is also Ctrl-I
    // and would become 1709h instead of 0F09h.
    switch (c) {
    case 0x0D:
        return 0x1C0D;
    case 0x1B:
        return 0x011B;
    case 0x09:
        return 0x0F09;
    case 0x08:
        return 0x0E08;
    case 0x7F:
        return 0x0E7F;
    case 0x0A:
        return 0x1C0A; // Ctrl-Enter
    default:
        break;
    }
    if (c >= 0x80) return c;
    // Ctrl-C is 3, which leads to 'c', scan code 2Eh, and the word 2E03h.
    if (c >= 1 && c <= 26) return uint16_t(scan_for(char('a' + c - 1)) << 8 | c); // Ctrl-letter
    return uint16_t(scan_for(char(c)) << 8 | c);
}

uint16_t bios_word_for_alt(char letter) {
    char c = char(std::tolower(static_cast<unsigned char>(letter)));
    uint8_t scan = scan_for(c);
    if (c >= '1' && c <= '9') scan = uint8_t(0x78 + (c - '1')); // Alt-digits have their own codes
    if (c == '0') scan = 0x81;
    return uint16_t(scan << 8);
}

} // namespace pc
