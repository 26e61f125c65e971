/*
 * Checks the helpers that build lines of text: those that fill, centre or copy into the shared
 * ScratchLine, those that trim or insert in the caller's buffer, the formatter, and print_at.
 * Several tests walk a table of cases and fill the buffer with '#' before each one, so that
 * leftovers or a missing NUL show up. The PrintAt tests boot the screen as well, because print_at
 * leaves its line both in ScratchLine and on the screen.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "screen/text_helpers.h"
#include "screen_expectations.h"

namespace {

struct LineCase {
    const char* name;
    std::function<char*()> make;
    std::string expected;
};

TEST(TextHelpers, LineMakersWriteTheScratchLine) {
    // Longer than the 251 characters a line may have, so the cut is also reached with a text that
    // really is that long.
    const std::string long_text(300, 'L');
    // Centring puts half of the spare width, rounded down, on the left: 68 - 12 = 56 gives 28 on
    // either side, while 8 - 3 = 5 gives 2 on the left and 3 on the right. A negative fill count
    // acts as 0.
    const LineCase cases[] = {
        {"fill 0", [] { return fill_text('x', 0); }, ""},
        {"fill 5", [] { return fill_text('-', 5); }, "-----"},
        {"fill low byte", [] { return fill_text(0x1C4, 3); }, "\xC4\xC4\xC4"},
        {"fill 251", [] { return fill_text('=', 251); }, std::string(251, '=')},
        {"fill over 251 is cut", [] { return fill_text('=', 400); }, std::string(251, '=')},
        {"fill negative", [] { return fill_text('=', -3); }, ""},
        {"centre even", [] { return centre_text("SELECT FONTS", 68); },
         std::string(28, ' ') + "SELECT FONTS" + std::string(28, ' ')},
        {"centre odd spare goes right", [] { return centre_text("abc", 8); }, "  abc   "},
        {"centre as wide as the text", [] { return centre_text("abcd", 4); }, "abcd"},
        {"centre empty", [] { return centre_text("", 5); }, "     "},
        {"centre longer than the width is cut", [] { return centre_text("abcdefgh", 5); }, "abcde"},
        {"centre width over 251", [&] { return centre_text(long_text.c_str(), 999); },
         std::string(251, 'L')},
        {"copy shorter", [] { return copy_text("ab", 5); }, "ab"},
        {"copy longer", [] { return copy_text("abcdef", 3); }, "abc"},
        {"copy 0", [] { return copy_text("abcdef", 0); }, ""},
        {"copy over 251", [&] { return copy_text(long_text.c_str(), 300); }, std::string(251, 'L')},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves no NUL anywhere in the line, so the maker has to write its own, even for an empty
        // result.
        std::memset(ScratchLine, '#', sizeof ScratchLine);
        char* line = c.make();
        EXPECT_EQ(line, ScratchLine);
        EXPECT_EQ(std::string(line), c.expected);
    }
}

// The line makers share one buffer, so a returned pointer keeps its text only until the next such
// call. Here first still points there and reads as the centred text.
TEST(TextHelpers, ASecondLineMakerOverwritesTheFirst) {
    const char* first = fill_text('a', 10);
    centre_text("b", 3);
    EXPECT_STREQ(first, " b ");
}

TEST(TextHelpers, CopyReadsNoFurtherThanTheSourceText) {
    // The source's NUL ends the copy, so a count beyond the text's room is harmless.
    char source[3] = {'a', 'b', '\0'};
    EXPECT_STREQ(copy_text(source, 200), "ab");
}

TEST(TextHelpers, TrimRemovesOuterBlanksOnly) {
    // Only spaces count as blanks: a tab stays, and so do the spaces between words.
    const std::pair<std::string, std::string> cases[] = {
        {"  two words  ", "two words"},
        {"     ", ""},
        {"", ""},
        {"plain", "plain"},
        {" x", "x"},
        {"x ", "x"},
        {"\tkept\t", "\tkept\t"},
        {"  a  b  ", "a  b"},
    };
    for (const auto& [text, expected] : cases) {
        char buffer[32];
        std::strcpy(buffer, text.c_str());
        trim_text(buffer);
        EXPECT_EQ(std::string(buffer), expected) << "'" << text << "'";
    }
    // Null must be accepted; coming back from the call is the whole check.
    trim_text(nullptr);
}

TEST(TextHelpers, InsertPutsTheTextInFront) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"FONTS\\", "C:", "C:FONTS\\"},
        {"abcdef", "xy", "xyabcdef"},
        {"", "only", "only"},
        {"same", "", "same"},
    };
    for (const auto& [destination, text, expected] : cases) {
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, destination.c_str());
        insert_text(buffer, text.c_str());
        EXPECT_EQ(std::string(buffer), expected);
        // With "C:" put before "FONTS\\" the result has 8 characters and its NUL at index 8, so
        // index 9 must still hold '#'.
        EXPECT_EQ(buffer[expected.size() + 1], '#') << "nothing written after the NUL";
    }
    insert_text(nullptr, "x");
}

// format is handed the buffer and its capacity, so a case can pass on a smaller one: with 6, five
// characters and the NUL fit, and "abcdefgh" becomes "abcde".
struct FormatCase {
    const char* name;
    std::function<int16_t(char*, int16_t)> format;
    std::string expected;
};

TEST(TextHelpers, FormatterConversions) {
    // "%-2d" pads on the right, so the words after it stay in place: 3 is followed by two spaces
    // and 10 by one. An unknown conversion, or a lone percent sign at the end, is copied as it
    // stands.
    const FormatCase cases[] = {
        {"copying",
         [](char* d, int16_t n) { return format_text(d, n, "Copying font %-2d of %d", 3, 12); },
         "Copying font 3  of 12"},
        {"copying two digits",
         [](char* d, int16_t n) { return format_text(d, n, "Copying font %-2d of %d", 10, 12); },
         "Copying font 10 of 12"},
        {"copied", [](char* d, int16_t n) { return format_text(d, n, "%d font files copied.", 0); },
         "0 font files copied."},
        {"creating",
         [](char* d, int16_t n) {
             return format_text(d, n, "Error creating %s.", "C:\\KIV\\A.FNT");
         },
         "Error creating C:\\KIV\\A.FNT."},
        {"negative",
         [](char* d, int16_t n) { return format_text(d, n, "[%d|%5d|%-5d|%05d]", -7, -7, -7, -7); },
         "[-7|   -7|-7   |-0007]"},
        {"extremes", [](char* d, int16_t n) { return format_text(d, n, "%d %u", INT_MIN, 65535u); },
         "-2147483648 65535"},
        {"unsigned and hex",
         [](char* d, int16_t n) {
             return format_text(d, n, "%u %x %X %04x", 40000u, 0xB800u, 0xdeadu, 0x1Fu);
         },
         "40000 b800 DEAD 001f"},
        {"long",
         [](char* d, int16_t n) { return format_text(d, n, "%ld %lu", -70000L, 4000000000UL); },
         "-70000 4000000000"},
        {"characters",
         [](char* d, int16_t n) { return format_text(d, n, "%c%3c%-3c|", 'a', 'b', 'c'); },
         "a  bc  |"},
        {"text widths",
         [](char* d, int16_t n) {
             return format_text(d, n, "[%6s|%-6s|%.2s|%*s]", "ab", "ab", "abc", 3, "x");
         },
         "[    ab|ab    |ab|  x]"},
        {"null text",
         [](char* d, int16_t n) {
             return format_text(d, n, "%s", static_cast<const char*>(nullptr));
         },
         "(null)"},
        {"percent and unknown",
         [](char* d, int16_t n) { return format_text(d, n, "100%% %q %", 1); }, "100% %q %"},
        {"cut at the capacity",
         [](char* d, int16_t) { return format_text(d, 6, "%s", "abcdefgh"); }, "abcde"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        int16_t length = c.format(buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer), c.expected);
        // The result is the length written, without the NUL. In the cut case that is 5, not the 8
        // that snprintf would return.
        EXPECT_EQ(length, int16_t(c.expected.size()));
    }
}

class PrintAt : public ::testing::Test {
  protected:
    void SetUp() override { boot_screen(OutputPath::Direct); }
    void TearDown() override { leave_screen(); }
};

TEST_F(PrintAt, WritesTheFormattedLineAtThePlace) {
    Screen expected = Screen::pattern();
    expected.load();
    print_at(9, 20, 0x0F, "Copying font %-2d of %d", 7, 42);
    print_at(23, 0, 0x0F, "%d font files copied.", 42);
    print_at(12, 5, 0x70, "Error writing to %s.", "C:\\FONTS\\X.FNT");
    expected.put(9, 20, 0x0F, "Copying font 7  of 42");
    expected.put(23, 0, 0x0F, "42 font files copied.");
    expected.put(12, 5, 0x70, "Error writing to C:\\FONTS\\X.FNT.");
    EXPECT_TRUE(screen_is(expected));
    // Each print_at replaces the scratch line, so only the last of the three texts is left.
    EXPECT_STREQ(ScratchLine, "Error writing to C:\\FONTS\\X.FNT.");
}

TEST_F(PrintAt, NeverWritesPastTheScratchLine) {
    const std::string name(400, 'N');
    struct Overlong {
        const char* name;
        std::function<void()> print;
    };
    // Each of these would expand to more than 251 characters and must stop at exactly that many.
    // Two of the widths are hard to hold in an int: 99999999999 is too large for it, and INT_MIN
    // has no positive counterpart.
    const Overlong cases[] = {
        {"long text", [&] { print_at(2, 0, 7, "Error creating %s.", name.c_str()); }},
        {"wide number", [] { print_at(2, 0, 7, "%300d", 5); }},
        {"wide left text", [] { print_at(2, 0, 7, "%-2000s|", "x"); }},
        {"huge width digits", [] { print_at(2, 0, 7, "%99999999999d", 5); }},
        {"star width", [] { print_at(2, 0, 7, "%*d", INT_MIN, 5); }},
        {"precision", [] { print_at(2, 0, 7, "%.9999d", 5); }},
        {"many conversions",
         [] {
             // The 42 numbers of 7 digits would make 294 characters. 35 of them fit whole, up to
             // 245, and the cut falls after 6 digits of the next.
             print_at(2, 0, 7,
                      "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d"
                      "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d",
                      1234567, 1234567, 1234567, 1234567, 1234567, 1234567, 1234567, 1234567,
                      1234567, 1234567, 1234567, 1234567, 1234567, 1234567, 1234567, 1234567,
                      1234567, 1234567, 1234567, 1234567, 1234567, 1234567, 1234567, 1234567,
                      1234567, 1234567, 1234567, 1234567, 1234567, 1234567, 1234567, 1234567,
                      1234567, 1234567, 1234567, 1234567, 1234567, 1234567, 1234567, 1234567,
                      1234567, 1234567);
         }},
    };
    for (const Overlong& c : cases) {
        SCOPED_TRACE(c.name);
        c.print();
        EXPECT_EQ(std::strlen(ScratchLine), size_t(ScratchLineMax));
    }
    // The line as the first case leaves it: its first 80 characters fill row 2.
    print_at(2, 0, 0x1E, "Error creating %s.", name.c_str());
    // 15 characters of message and 65 of the name make up the 80 columns. All other rows must be
    // blank, so neither this line nor the ones printed in the loop may run on into row 3.
    Screen expected = Screen::blank();
    expected.put(2, 0, 0x1E, "Error creating " + std::string(65, 'N'));
    EXPECT_TRUE(screen_is(expected));
    // The scratch line keeps more than the screen had room for: 15 + 236 = 251.
    EXPECT_EQ(std::string(ScratchLine), "Error creating " + std::string(236, 'N'));
}

TEST_F(PrintAt, AnArgumentMayBeTheScratchLineItself) {
    // centre_text returns ScratchLine, which is also where print_at leaves its result. Writing the
    // opening bracket straight there would destroy the argument's first character before it was
    // read.
    print_at(3, 0, 7, "[%s]", centre_text("ab", 6));
    EXPECT_STREQ(ScratchLine, "[  ab  ]");
    EXPECT_EQ(pc::row_text(pc::machine(), 3).substr(0, 8), "[  ab  ]");
}

} // namespace
