// The locale's character set and the one cell each code page 437 byte takes on a terminal
// in it: the glyph in UTF-8, elsewhere the set's own character, the line-drawing set, or a
// look-alike.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "pc/host_charset.h"

namespace {

// Switches the LC_CTYPE locale for one scope and checks what the character-set functions answer
// under it. Those functions take no set as an argument and go by the current locale, so a
// LocaleSwitch has to stand before each call. Its destructor puts the earlier locale back, which
// keeps the tests independent of their order.
struct LocaleSwitch {
    // A copy, since a later setlocale call may overwrite the returned buffer. Declared before
    // taken, so it is filled before that member's initializer switches the locale.
    std::string before = std::setlocale(LC_CTYPE, nullptr);
    bool taken;
    explicit LocaleSwitch(const char* name) : taken(std::setlocale(LC_CTYPE, name) != nullptr) {}
    ~LocaleSwitch() { std::setlocale(LC_CTYPE, before.c_str()); }
};

TEST(HostCharset, TheLocaleNamesTheSet) {
    {
        LocaleSwitch locale("C.UTF-8");
        EXPECT_EQ(pc::host_charset(), pc::HostCharset::Utf8);
    }
    LocaleSwitch locale("C");
    EXPECT_EQ(pc::host_charset(), pc::HostCharset::Ascii);
}

TEST(HostCharset, EachByteTakesOneCell) {
    const struct {
        const char* locale;
        uint8_t byte;
        char line_drawing;
        const char* text;
    } cases[] = {
        {"C.UTF-8", 0x82, 0, "é"}, {"C.UTF-8", 0xC4, 0, "─"}, {"C.UTF-8", 0x01, 0, "☺"},
        {"C", 0x41, 0, "A"},       {"C", 0x82, 0, "e"},       {"C", 0xC4, 'q', ""},
        {"C", 0xB3, 'x', ""},      {"C", 0x1B, ',', ""},      {"C", 0xE9, 0, "O"},
        {"C", 0x00, 0, " "},       {"C", 0xFF, 0, " "},
    };
    for (const auto& c : cases) {
        LocaleSwitch locale(c.locale);
        pc::TerminalGlyph glyph = pc::terminal_glyph(c.byte);
        EXPECT_EQ(glyph.line_drawing, c.line_drawing) << c.locale << " " << int(c.byte);
        EXPECT_EQ(glyph.text, c.text) << c.locale << " " << int(c.byte);
    }
}

TEST(HostCharset, TextReadAndWrittenInTheLocale) {
    LocaleSwitch locale("C");
    EXPECT_EQ(pc::utf8_of_host("plain"), "plain");
    EXPECT_FALSE(pc::utf8_of_host("caf\xc3\xa9"));
    // One question mark per character, not per byte: é is two bytes in UTF-8 and gives one.
    EXPECT_EQ(pc::host_of_utf8("café ½"), "caf? ?");
    EXPECT_EQ(pc::host_text_of_cp437("\xc9\xcd\xbb\x1a"), "+-+>");
}

} // namespace
