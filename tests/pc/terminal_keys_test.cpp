// Terminal input to BIOS words: named keys, typed characters, Alt, Backspace.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pc/scan_codes.h"
#include "pc/terminal_keys.h"

namespace {

TEST(TerminalKeys, NamedKeysGiveThePcKeyboardsWords) {
    struct Case {
        const char* name;
        uint16_t word;
    };
    const Case cases[] = {
        {"KEY_F(1)", 0x3B00},
        {"KEY_F(10)", 0x4400},
        {"KEY_F(11)", 0x8500},
        {"KEY_F(12)", 0x8600},
        {"KEY_HOME", 0x4700},
        {"KEY_UP", 0x4800},
        {"KEY_PPAGE", 0x4900},
        {"KEY_LEFT", 0x4B00},
        {"KEY_RIGHT", 0x4D00},
        {"KEY_END", 0x4F00},
        {"KEY_DOWN", 0x5000},
        {"KEY_NPAGE", 0x5100},
        {"KEY_IC", 0x5200},
        {"KEY_DC", 0x5300},
        {"KEY_BACKSPACE", 0x0E08},
        {"KEY_ENTER", 0x1C0D},
        {"kLFT5", 0x7300},
        {"kRIT5", 0x7400},
        {"kEND5", 0x7500},
        {"KEY_F(13)", 0x5400},
        {"KEY_MOUSE", 0},
        {"kLFT", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::bios_word_for_key_name(c.name), c.word) << c.name;
    EXPECT_EQ(pc::bios_word_for_key_name(nullptr), 0);
}

TEST(TerminalKeys, TypedCharactersGiveTheirWords) {
    struct Case {
        char32_t character;
        uint8_t terminal_backspace;
        uint16_t word;
    };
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
    EXPECT_EQ(pc::bios_word_for_typed(0x80 | '[', 0x7F, true), 0);
}

TEST(TerminalKeys, CommonSequencesAreEscapeSequencesWithPcKeysEachBoundOnce) {
    std::set<std::string> seen;
    for (const pc::KeySequence& sequence : pc::common_key_sequences()) {
        std::string text = sequence.sequence;
        EXPECT_GE(text.size(), 3u) << text.substr(1);
        EXPECT_EQ(text[0], '\033') << text;
        EXPECT_NE(sequence.bios_word, 0) << text.substr(1);
        EXPECT_TRUE(seen.insert(text).second) << "bound twice: " << text.substr(1);
    }
    auto word_of = [](const std::string& text) {
        for (const pc::KeySequence& sequence : pc::common_key_sequences())
            if (text == sequence.sequence) return sequence.bios_word;
        return uint16_t(0);
    };
    EXPECT_EQ(word_of("\033[1;5D"), pc::key::CtrlLeft);
    EXPECT_EQ(word_of("\033[1;5C"), pc::key::CtrlRight);
    EXPECT_EQ(word_of("\033[1;5F"), pc::key::CtrlEnd);
    EXPECT_EQ(word_of("\033Oy") & 0xFF, '9') << "keypad digits type digits";
}

} // namespace
