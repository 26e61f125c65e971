// INT 10h on the emulated PC: cursor, scrolling, cell read and write, video mode.
#include <gtest/gtest.h>

#include <string>

#include "pc/machine.h"
#include "support/test_machine.h"

namespace {

// Drives INT 10h on the emulated PC through int10, then looks at the returned registers, the BIOS
// data area and the screen's cells. A cell is a character byte followed by its attribute, and
// m.cell gives both as one word with the attribute on top, so 0720h is a blank in attribute 07h.
// The cursor and the screen belong to the machine, so each test boots a fresh one. fill_rows marks
// the rows so that a scroll shows where each row came from.
pc::Registers int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    pc::Registers r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc::machine().interrupt(0x10, r);
    return r;
}

// Fills every row with its own letter ('A' for row 0) in attribute 1Xh, X = row % 16.
void fill_rows() {
    pc::Machine& m = pc::machine();
    for (int row = 0; row < pc::TextRows; ++row)
        for (int column = 0; column < pc::TextColumns; ++column) {
            uint8_t* cell = m.at(m.video.text_segment(m), uint16_t((row * 80 + column) * 2));
            // The 25 rows take the letters A to Y, so a letter names one row, while the attributes
            // repeat after 16.
            cell[0] = uint8_t('A' + row);
            cell[1] = uint8_t(0x10 | (row % 16));
        }
}

TEST(BiosVideo, KeepsCursorPositionAndShapeInTheBiosDataArea) {
    boot_headless();
    pc::Machine& m = pc::machine();
    int10(0x0200, 0, 0, 0x1742); // row 23, column 66
    // The position is stored low byte first, so the column (42h = 66) comes before the row (17h =
    // 23).
    EXPECT_EQ(m.memory()[pc::BdaCursorPos], 0x42);
    EXPECT_EQ(m.memory()[pc::BdaCursorPos + 1], 0x17);
    int10(0x0100, 0, 0x0607);
    EXPECT_EQ(m.memory()[pc::BdaCursorShape + 1], 0x06); // start line
    EXPECT_EQ(m.memory()[pc::BdaCursorShape], 0x07);     // end line
    pc::Registers r = int10(0x0300);
    EXPECT_EQ(r.dx, 0x1742);
    EXPECT_EQ(r.cx, 0x0607);
    EXPECT_TRUE(m.video.cursor_visible(m));
    int10(0x0100, 0, 0x2607);
    EXPECT_FALSE(m.video.cursor_visible(m)) << "bit 5 of the start line switches the cursor off";
    EXPECT_EQ(int10(0x0300).cx, 0x2607);
}

TEST(BiosVideo, ReportsTheModeAndUsesItsTextBuffer) {
    struct Case {
        uint8_t mode;
        uint16_t segment;
    };
    for (Case c : {Case{3, 0xB800}, Case{7, 0xB000}}) {
        SCOPED_TRACE(int(c.mode));
        boot_headless({.video_mode = c.mode});
        pc::Registers r = int10(0x0F00);
        EXPECT_EQ(r.al(), c.mode);
        EXPECT_EQ(r.ah(), 80);
        EXPECT_EQ(r.bh(), 0);
        int10(0x0200, 0, 0, 0x0203);
        // AH is 09h, AL the character, BL the attribute and CX the count. With the cursor at row
        // 2, column 3, the cell lies at offset (2 * 80 + 3) * 2 = 326.
        int10(0x0900 | 'Z', 0x004E, 1);
        const uint8_t* cell = pc::machine().at(c.segment, (2 * 80 + 3) * 2);
        EXPECT_EQ(cell[0], 'Z');
        EXPECT_EQ(cell[1], 0x4E);
        EXPECT_EQ(pc::machine().cell(2, 3), 0x4E5A);
    }
}

TEST(BiosVideo, WritesCopiesAtTheCursorWithoutMovingItAndReadsTheCellBack) {
    boot_headless();
    pc::Machine& m = pc::machine();
    int10(0x0200, 0, 0, 0x0A4E);    // row 10, column 78
    // The four copies fill columns 78 and 79 of row 10, then columns 0 and 1 of row 11.
    int10(0x0900 | '#', 0x0070, 4); // runs on into the next row
    EXPECT_EQ(m.cell(10, 78), 0x7023);
    EXPECT_EQ(m.cell(10, 79), 0x7023);
    EXPECT_EQ(m.cell(11, 0), 0x7023);
    EXPECT_EQ(m.cell(11, 1), 0x7023);
    EXPECT_EQ(m.cell(11, 2), 0x0720);
    EXPECT_EQ(m.video.cursor_row(m), 10);
    EXPECT_EQ(m.video.cursor_column(m), 78);
    pc::Registers r = int10(0x0800);
    EXPECT_EQ(r.ax, 0x7023);

    // A count that runs past the end of the buffer stops at its last cell.
    int10(0x0200, 0, 0, 0x184F);
    // The cursor is on the last cell (18h = 24, 4Fh = 79), so one copy fits. The untouched cell at
    // 0, 0 shows that the rest do not wrap round to the top.
    int10(0x0900 | '!', 0x000F, 500);
    EXPECT_EQ(m.cell(24, 79), 0x0F21);
    EXPECT_EQ(m.cell(0, 0), 0x0720);
}

TEST(BiosVideo, ScrollsARectangleUpOrDownAndBlanksWhatComesFree) {
    struct Case {
        const char* name;
        uint8_t function, lines;
        // The letter each row of the rectangle (rows 5 to 9) shows afterwards; ' ' blank.
        const char* rows;
    };
    const Case cases[] = {
        {"up one", 0x06, 1, "GHIJ "},   {"up three", 0x06, 3, "IJ   "},
        {"down one", 0x07, 1, " FGHI"}, {"down four", 0x07, 4, "    F"},
        {"all (0)", 0x06, 0, "     "},  {"more than its height", 0x07, 9, "     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boot_headless();
        fill_rows();
        pc::Machine& m = pc::machine();
        // Rows 5 to 9, columns 10 to 19, fill attribute 4Eh.
        int10(uint16_t(c.function << 8 | c.lines), 0x4E00, 0x050A, 0x0913);
        for (int i = 0; i < 5; ++i) {
            int row = 5 + i;
            // Column 12 lies inside the rectangle, while 9 and 20 are the columns just beyond its
            // edges.
            uint16_t inside = m.cell(row, 12);
            if (c.rows[i] == ' ')
                EXPECT_EQ(inside, 0x4E20) << "row " << row;
            else
                EXPECT_EQ(inside & 0xFF, uint8_t(c.rows[i])) << "row " << row;
            EXPECT_EQ(m.cell(row, 9) & 0xFF, 'A' + row) << "left of the rectangle";
            EXPECT_EQ(m.cell(row, 20) & 0xFF, 'A' + row) << "right of the rectangle";
        }
        EXPECT_EQ(m.cell(4, 12) & 0xFF, 'E');
        EXPECT_EQ(m.cell(10, 12) & 0xFF, 'K');
    }
}

TEST(BiosVideo, ScrollClipsARectangleThatRunsOffTheScreen) {
    boot_headless();
    fill_rows();
    pc::Machine& m = pc::machine();
    // The bottom right corner is cut back to row 24, column 79. One line up then moves Y from row
    // 24 to row 23 and blanks row 24, while column 69 keeps its X.
    int10(0x0601, 0x0700, 0x1746, 0xFFFF); // rows 23 to "255", columns 70 to "255"
    EXPECT_EQ(m.cell(23, 75) & 0xFF, 'A' + 24);
    EXPECT_EQ(m.cell(24, 75), 0x0720);
    EXPECT_EQ(m.cell(23, 69) & 0xFF, 'A' + 23);
    // A rectangle whose top lies below its bottom changes nothing.
    int10(0x0600, 0x0700, 0x0A00, 0x054F);
    // A count of 0 would blank a valid rectangle, so row 7, between the bottom at 5 and the top at
    // 10, shows that nothing was done.
    EXPECT_EQ(m.cell(7, 0) & 0xFF, 'A' + 7);
}

TEST(BiosVideo, TheFirstCallShowsTheScreen) {
    pc::HeadlessPresenter& presenter = boot_headless();
    // Booting alone draws nothing, so the one present counted below comes from the first
    // interrupt.
    EXPECT_EQ(presenter.presents, 0);
    int10(0x0F00);
    EXPECT_EQ(presenter.presents, 1);
    int10(0x0F00);
    EXPECT_EQ(presenter.presents, 1) << "later calls are drawn at the next keyboard poll";
}

} // namespace
