// Terminal input to BIOS words: named keys, typed characters, Alt, Backspace.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pc/scan_codes.h"
#include "pc/terminal_keys.h"

namespace {

// Each row pairs a terminfo capability name with the word a PC BIOS would return for that key:
// scan code in the high byte, character in the low byte. Keys that type nothing have a zero low
// byte, while kent gives 0x1C0D, scan code 0x1C with a carriage return.
TEST(TerminalKeys, KeyCapabilitiesGiveThePcKeyboardsWords) {
    struct Case {
        const char* name;
        // Zero stands for "no PC key", so a caller can tell an unmapped capability from a real
        // word.
        uint16_t word;
    };
    // Function keys run in groups of twelve: plain, Shift, Ctrl, Ctrl-Shift, Alt. So kf13 is
    // Shift-F1, and kf25 and kf37 share 0x5E00 because Ctrl-Shift-F1 gives the same word as
    // Ctrl-F1.
    const Case cases[] = {
        {"kf1", 0x3B00},
        {"kf10", 0x4400},
        {"kf11", 0x8500},
        {"kf12", 0x8600},
        {"kf13", 0x5400},
        {"kf23", 0x8700},
        {"kf25", 0x5E00},
        {"kf36", 0x8A00},
        {"kf37", 0x5E00},
        {"kf49", 0x6800},
        {"kf60", 0x8C00},
        {"kf64", 0},
        {"khome", 0x4700},
        {"kcuu1", 0x4800},
        {"kpp", 0x4900},
        {"kcub1", 0x4B00},
        {"kcuf1", 0x4D00},
        {"kend", 0x4F00},
        {"kcud1", 0x5000},
        {"knp", 0x5100},
        {"kich1", 0x5200},
        {"kdch1", 0x5300},
        {"ka1", 0x4700},
        {"kb2", 0x4C00},
        {"kc3", 0x5100},
        {"kent", 0x1C0D},
        {"kcbt", 0x0F00},
        // Shift with the navigation keys: the plain keys, as on a PC.
        {"kri", 0x4800},
        {"kind", 0x5000},
        {"kLFT", 0x4B00},
        {"kRIT", 0x4D00},
        {"kHOM", 0x4700},
        {"kEND", 0x4F00},
        {"kPRV", 0x4900},
        {"kNXT", 0x5100},
        {"kIC", 0x5200},
        {"kDC", 0x5300},
        {"kUP", 0x4800},
        {"kDN2", 0x5000},
        // Ctrl (5), Ctrl-Shift (6), Alt (3), Ctrl-Alt (7).
        {"kLFT5", 0x7300},
        {"kRIT5", 0x7400},
        {"kEND5", 0x7500},
        {"kHOM5", 0x7700},
        {"kUP5", 0x8D00},
        {"kDN5", 0x9100},
        {"kPRV5", 0x8400},
        {"kNXT5", 0x7600},
        {"kIC5", 0x9200},
        {"kDC5", 0x9300},
        {"kLFT6", 0x7300},
        {"kUP3", 0x9800},
        {"kNXT3", 0xA100},
        {"kDC3", 0xA300},
        {"kLFT7", 0x9B00},
        {"kbs", 0},
        {"kmous", 0},
        {"kUP9", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::bios_word_for_capability(c.name), c.word) << c.name;
}

TEST(TerminalKeys, TypedCharactersGiveTheirWords) {
    struct Case {
        char32_t character;
        // The byte this terminal sends for Backspace. Whichever of 0x08 and 0x7F it is gives
        // 0x0E08, and the other one gives 0x0E7F.
        uint8_t terminal_backspace;
        uint16_t word;
    };
    // 'a' and 'A' share scan code 0x1E and differ in the low byte. Characters outside ASCII have
    // no key of their own, so their scan code is 0 and the low byte is the code page's number for
    // the glyph.
    const Case cases[] = {
        {'\r', 0x7F, 0x1C0D}, // Enter
        {0x1B, 0x7F, 0x011B}, // Esc
        {' ', 0x7F, 0x3920},    {'\t', 0x7F, 0x0F09}, {'a', 0x7F, 0x1E61},  {'A', 0x7F, 0x1E41},
        {'q', 0x7F, 0x1071},    {'0', 0x7F, 0x0B30},  {'9', 0x7F, 0x0A39},  {'/', 0x7F, 0x352F},
        {0x7F, 0x7F, 0x0E08}, // the terminal's Backspace
        {0x08, 0x7F, 0x0E7F}, // the other: Ctrl-Backspace
        {0x08, 0x08, 0x0E08},   {0x7F, 0x08, 0x0E7F}, {0x00, 0x7F, 0x0300}, // Ctrl-@
        {0xE9, 0x7F, 0x0082},                                               // é
        {0xC7, 0x7F, 0x0080},                                               // Ç
        {0x2591, 0x7F, 0x00B0},                                             // ░
        {0x03B2, 0x7F, 0x00E1},                                             // β as ß
        {0x263A, 0x7F, 0}, // ☺ would be Ctrl-A: dropped
        {0x4E2D, 0x7F, 0}, // no glyph in the code page
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::bios_word_for_typed(c.character, c.terminal_backspace), c.word)
            << std::hex << unsigned(c.character);
}

// Alt words carry no character, so upper and lower case agree. The digits run from 1 to 9 and then
// 0: 0x78 for '1', nine further for '0', which makes 0x81.
TEST(TerminalKeys, AltWithLettersAndDigits) {
    EXPECT_EQ(pc::bios_word_for_alt_typed('f'), 0x2100);
    EXPECT_EQ(pc::bios_word_for_alt_typed('F'), 0x2100);
    EXPECT_EQ(pc::bios_word_for_alt_typed('x'), 0x2D00);
    EXPECT_EQ(pc::bios_word_for_alt_typed('1'), 0x7800);
    EXPECT_EQ(pc::bios_word_for_alt_typed('0'), 0x8100);
    EXPECT_EQ(pc::bios_word_for_alt_typed('['), 0);
    EXPECT_EQ(pc::bios_word_for_alt_typed(0xE9), 0);
    // A terminal that sends Alt as the eighth bit, in a plain-ASCII locale.
    EXPECT_EQ(pc::bios_word_for_typed(0x80 | 'f', 0x7F, true), 0x2100);
    // 0x80 | '[' is 0xDB. As Alt-[ has no word the answer is 0, not the word for a character
    // numbered 0xDB.
    EXPECT_EQ(pc::bios_word_for_typed(0x80 | '[', 0x7F, true), 0);
}

TEST(TerminalKeys, CommonSequencesAreEscapeSequencesWithPcKeysEachBoundOnce) {
    std::set<std::string> seen;
    for (const pc::KeySequence& sequence : pc::common_key_sequences()) {
        std::string text = sequence.sequence;
        // ESC with a single character after it is what terminals send for Alt with a key, so a
        // bound sequence must be longer than that.
        EXPECT_GE(text.size(), 3u) << text.substr(1);
        EXPECT_EQ(text[0], '\033') << text;
        EXPECT_NE(sequence.bios_word, 0) << text.substr(1);
        // insert reports false for a text already in the set; a repeated sequence could stand for
        // two different keys.
        EXPECT_TRUE(seen.insert(text).second) << "bound twice: " << text.substr(1);
    }
}

} // namespace
