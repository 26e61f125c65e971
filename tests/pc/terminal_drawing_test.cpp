// How the terminal shows the text screen: code page 437 glyphs, attributes, layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/terminal_colours.h"
#include "pc/terminal_layout.h"

namespace {

TEST(Cp437, EveryByteShowsAsAPrintableGlyphAndTypedGlyphsComeBack) {
    for (int byte = 0; byte < 256; ++byte) {
        char32_t glyph = pc::cp437_to_unicode(uint8_t(byte));
        EXPECT_GE(glyph, 0x20u) << byte;
        EXPECT_FALSE(glyph >= 0x7F && glyph < 0xA0) << "a control character for " << byte;
        // Byte 0 shows as a space, the same glyph as 20h, so the way back can only give 20h. FFh
        // does come back, because it has the no-break space to itself.
        if (byte != 0) {
            EXPECT_EQ(pc::unicode_to_cp437(glyph), byte) << byte;
        }
    }
    struct Case {
        uint8_t byte;
        char32_t glyph;
    };
    const Case cases[] = {
        {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x10, U'►'}, {0x11, U'◄'}, {0x18, U'↑'},
        {0x1B, U'←'}, {0x1F, U'▼'}, {0x41, U'A'}, {0x7F, U'⌂'}, {0x82, U'é'}, {0xB0, U'░'},
        {0xB3, U'│'}, {0xBA, U'║'}, {0xC4, U'─'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xD9, U'┘'},
        {0xDB, U'█'}, {0xDF, U'▀'}, {0xE1, U'ß'}, {0xE3, U'π'}, {0xFE, U'■'}, {0xFF, 0xA0},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::cp437_to_unicode(c.byte), c.glyph) << int(c.byte);
    // The result is an int so that -1 differs from all 256 bytes. Character 0 also gives -1: byte
    // 0 is shown as a space, not as U+0000.
    EXPECT_EQ(pc::unicode_to_cp437(U'€'), -1);
    EXPECT_EQ(pc::unicode_to_cp437(0), -1);
}

TEST(Cp437, WithoutUnicodeEveryByteHasAPrintableStandIn) {
    for (int byte = 0; byte < 256; ++byte) {
        pc::PlainGlyph glyph = pc::cp437_plain_glyph(uint8_t(byte));
        EXPECT_GE(glyph.character, 0x20) << byte;
        EXPECT_LT(glyph.character, 0x7F) << byte;
    }
    struct Case {
        uint8_t byte;
        bool line_drawing;
        char character;
    };
    const Case cases[] = {
        {0xC9, true, 'l'},  {0xDA, true, 'l'},  {0xBB, true, 'k'},  {0xC8, true, 'm'},
        {0xBC, true, 'j'},  {0xCD, true, 'q'},  {0xBA, true, 'x'},  {0xC5, true, 'n'},
        {0xDB, true, '0'},  {0xB1, true, 'a'},  {0x10, true, '+'},  {0x11, true, ','},
        {0x82, false, 'e'}, {0x41, false, 'A'}, {0x00, false, ' '}, {0x1B, true, ','},
    };
    for (const Case& c : cases) {
        pc::PlainGlyph glyph = pc::cp437_plain_glyph(c.byte);
        EXPECT_EQ(glyph.line_drawing, c.line_drawing) << int(c.byte);
        EXPECT_EQ(glyph.character, c.character) << int(c.byte);
    }
}

TEST(TerminalColours, AttributesInSixteenAndEightColoursAndMonochrome) {
    using pc::ColourDepth;
    struct Case {
        uint8_t attribute;
        ColourDepth depth;
        uint8_t foreground, background;
        bool bold, blink, underline, reverse, hidden;
    };
    // Attribute 1Eh traced: the background is 1, the terminal's 4; the foreground Eh is 6 plus the
    // bright bit, so 3 + 8 = 11. With eight colours the bright bit becomes bold and the colour
    // stays 3. The top bit is blink, not part of the background: C6h has background 4, the
    // terminal's 1.
    const Case cases[] = {
        // Colour: the PC's blue (1) is the terminal's 4, its brown (6) the terminal's 3.
        {0x07, ColourDepth::Sixteen, 7, 0, false, false, false, false, false},
        {0x0F, ColourDepth::Sixteen, 15, 0, false, false, false, false, false},
        {0x0F, ColourDepth::Eight, 7, 0, true, false, false, false, false},
        {0x70, ColourDepth::Sixteen, 0, 7, false, false, false, false, false},
        {0x1E, ColourDepth::Sixteen, 11, 4, false, false, false, false, false},
        {0x1E, ColourDepth::Eight, 3, 4, true, false, false, false, false},
        {0x8F, ColourDepth::Sixteen, 15, 0, false, true, false, false, false},
        {0xC6, ColourDepth::Eight, 3, 1, false, true, false, false, false},
        {0x5A, ColourDepth::Sixteen, 10, 5, false, false, false, false, false},
        // Monochrome, as the monochrome adapter shows them.
        {0x07, ColourDepth::Monochrome, 7, 0, false, false, false, false, false},
        {0x0F, ColourDepth::Monochrome, 7, 0, true, false, false, false, false},
        {0x70, ColourDepth::Monochrome, 7, 0, false, false, false, true, false},
        {0x01, ColourDepth::Monochrome, 7, 0, false, false, true, false, false},
        {0x09, ColourDepth::Monochrome, 7, 0, true, false, true, false, false},
        {0x8F, ColourDepth::Monochrome, 7, 0, true, true, false, false, false},
        {0x00, ColourDepth::Monochrome, 7, 0, false, false, false, false, true},
        {0x77, ColourDepth::Monochrome, 7, 0, false, false, false, false, true},
        {0x1F, ColourDepth::Monochrome, 7, 0, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << int(c.attribute) << " depth " << int(c.depth));
        pc::CellStyle style = pc::style_for(c.attribute, c.depth);
        // Colours are not compared in monochrome; the 7 and 0 in those rows only fill the fields.
        if (c.depth != ColourDepth::Monochrome) {
            EXPECT_EQ(style.foreground, c.foreground);
            EXPECT_EQ(style.background, c.background);
        }
        EXPECT_EQ(style.bold, c.bold);
        EXPECT_EQ(style.blink, c.blink);
        EXPECT_EQ(style.underline, c.underline);
        EXPECT_EQ(style.reverse, c.reverse);
        EXPECT_EQ(style.hidden, c.hidden);
    }
}

TEST(TerminalLayout, CentresOnLargeTerminalsAndAsksForRoomOnSmallOnes) {
    struct Case {
        int lines, columns;
        int top, left, rows, shown_columns;
        std::vector<std::string> notice;
    };
    // Spare room is halved and rounded down: 50 lines give a top of (50 - 25) / 2 = 12, and 26
    // lines give 0. On a small terminal the notice takes its lines from the screen's rows: 10
    // lines less 2 leave 8, and 6 less 4 leave 2. With 3 lines the notice loses its last line and
    // no row is left; at 1 x 1 even the word is cut.
    const Case cases[] = {
        {25, 80, 0, 0, 25, 80, {}},
        {50, 132, 12, 26, 25, 80, {}},
        {26, 81, 0, 0, 25, 80, {}},
        {24, 80, 0, 0, 23, 80, {"Please make the terminal at least 80 x 25 (it is 80 x 24)"}},
        {20, 70, 0, 0, 19, 70, {"Please make the terminal at least 80 x 25 (it is 70 x 20)"}},
        {10, 40, 0, 0, 8, 40, {"Please make the terminal at least", "80 x 25 (it is 40 x 10)"}},
        {6, 20, 0, 0, 2, 20, {"Please make the", "terminal at least", "80 x 25", "(it is 20 x 6)"}},
        {3, 20, 0, 0, 0, 20, {"Please make the", "terminal at least", "80 x 25"}},
        {1, 1, 0, 0, 0, 1, {"P"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.lines);
        pc::TerminalLayout layout = pc::layout_for(c.lines, c.columns);
        EXPECT_EQ(layout.top, c.top);
        EXPECT_EQ(layout.left, c.left);
        EXPECT_EQ(layout.rows, c.rows);
        EXPECT_EQ(layout.columns, c.shown_columns);
        // The flag and the notice go together: neither may appear without the other.
        EXPECT_EQ(layout.too_small, !c.notice.empty());
        EXPECT_EQ(layout.notice, c.notice);
    }
    // A 24-line terminal leaves out a blank row 0 instead: rows 1 to 24 from its top line.
    const Case blank_top[] = {
        {24, 80, -1, 0, 25, 80, {}},
        {24, 100, -1, 10, 25, 80, {}},
        {25, 80, 0, 0, 25, 80, {}},
        {24, 79, 0, 0, 23, 79, {"Please make the terminal at least 80 x 25 (it is 79 x 24)"}},
        {23, 80, 0, 0, 22, 80, {"Please make the terminal at least 80 x 25 (it is 80 x 23)"}},
    };
    for (const Case& c : blank_top) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.lines << ", row 0 blank");
        pc::TerminalLayout layout = pc::layout_for(c.lines, c.columns, true);
        EXPECT_EQ(layout.top, c.top);
        EXPECT_EQ(layout.left, c.left);
        // Row 0 is left out only if that makes the screen fit, so at 79 columns it stays and the
        // notice appears. A top of -1 puts row 0 just above the terminal and row 1 on its first
        // line.
        EXPECT_EQ(layout.first_row, c.lines == 24 && c.columns >= 80 ? 1 : 0);
        EXPECT_EQ(layout.rows, c.rows);
        EXPECT_EQ(layout.notice, c.notice);
    }
    pc::TerminalLayout short_one = pc::layout_for(24, 80, true);
    EXPECT_EQ(pc::screen_row_at(short_one, 0), 1);
    EXPECT_EQ(pc::screen_row_at(short_one, 23), 24);
    EXPECT_EQ(pc::screen_row_at(short_one, 24), -1);
    // The size fits on one line at 20 columns whatever it is.
    for (const std::string& line : pc::layout_for(9999, 20).notice) EXPECT_LE(line.size(), 20u);
    EXPECT_EQ(pc::layout_for(9999, 20).notice.back(), "(it is 20 x 9999)");
}

TEST(TerminalLayout, RowZeroIsBlankOnlyWhenItShowsNothing) {
    struct Case {
        uint8_t character, attribute;
        bool blank;
    };
    // Brightness and blink leave a blank cell blank (0Fh, 87h), but a background other than black
    // shows (70h, 17h). Bytes 00h and FFh count as blank like the space.
    const Case cases[] = {
        {' ', 0x07, true},  {0x00, 0x07, true}, {0xFF, 0x0F, true}, {' ', 0x87, true},
        {'x', 0x07, false}, {' ', 0x70, false}, {' ', 0x17, false}, {0xC4, 0x07, false},
        {' ', 0x01, false}, // underlined on a monochrome display
    };
    for (const Case& c : cases) {
        uint8_t row[80 * 2];
        for (int column = 0; column < 80; ++column) {
            row[column * 2] = ' ';
            row[column * 2 + 1] = 0x07;
        }
        // The case goes into the last column of an otherwise blank row, so a check that stopped
        // short of column 79 would miss it.
        row[79 * 2] = c.character;
        row[79 * 2 + 1] = c.attribute;
        EXPECT_EQ(pc::top_row_blank(row), c.blank)
            << std::hex << int(c.character) << " in " << int(c.attribute);
    }
}

} // namespace
