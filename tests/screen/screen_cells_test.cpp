/*
 * Checks that the calls which write, save, restore and clear character cells leave the same screen
 * on the direct path and through the BIOS. A parameterised suite plays one script of calls per
 * path and video mode, edits a Screen model alongside and compares the two at the end. The
 * ScreenCells tests look instead at how the cells were reached, through port counts, BIOS calls
 * and the cursor. Path, origin and column count are globals, so each test boots the screen first
 * and resets it on teardown.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "screen/screen_cells.h"
#include "screen_expectations.h"

namespace {

struct PathCase {
    OutputPath path;
    uint8_t video_mode;
};

// Gives names such as DirectMode3. GoogleTest needs every name in a suite to be different, which
// path and mode together ensure.
std::string path_case_name(const ::testing::TestParamInfo<PathCase>& info) {
    return std::string(path_name(info.param.path)) + "Mode" + std::to_string(info.param.video_mode);
}

class ScreenCellsOnEveryPath : public ::testing::TestWithParam<PathCase> {
  protected:
    void SetUp() override { boot_screen(GetParam().path, {.video_mode = GetParam().video_mode}); }
    void TearDown() override { leave_screen(); }
};

// Asks the emulated machine and not the program, so the position is absolute, with no origin taken
// off.
std::pair<int, int> cursor() {
    pc::Machine& m = pc::machine();
    return {m.video.cursor_row(m), m.video.cursor_column(m)};
}

// Each call is followed by the same change to the model, while cell_accesses counts the cells
// really read or written. Empty blocks and cells off the screen add nothing, so the port counts at
// the end show that they were skipped.
TEST_P(ScreenCellsOnEveryPath, LeaveTheCellsThatTheCallsAskFor) {
    Screen expected = Screen::pattern();
    expected.load();
    pc::Ports& ports = pc::machine().ports;
    // Counting starts after the pattern is loaded, so only the calls below are measured.
    ports.reset_counts();
    int cell_accesses = 0;

    put_char(3, 4, 0x1E, 'X');
    expected.cells[3][4] = cell('X', 0x1E);
    put_char(0, 0, 0x170, 0x141); // only the low bytes count
    expected.cells[0][0] = cell('A', 0x70);
    cell_accesses += 2;

    put_text(5, 10, 0x70, "Hello, world");
    expected.put(5, 10, 0x70, "Hello, world");
    put_text(6, 0, 0x0F, "\xC9\xCD\xBB\x01");
    expected.put(6, 0, 0x0F, "\xC9\xCD\xBB\x01");
    put_text(7, 20, 0x4E, "");
    cell_accesses += 12 + 4;

    uint16_t saved[3 * 5];
    save_rect(2, 2, 3, 5, saved);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(saved[r * 5 + c], expected.cells[2 + r][2 + c]) << r << "," << c;
    // Cells lie in memory character first, then attribute.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(saved)[0], uint8_t(expected.cells[2][2]));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(saved)[1], uint8_t(expected.cells[2][2] >> 8));
    restore_rect(10, 20, 3, 5, saved);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) expected.cells[10 + r][20 + c] = saved[r * 5 + c];
    cell_accesses += 15 + 15;

    // With no rows or no columns nothing may change: 0xAAAA shows a stray write to the buffer, and
    // the final comparison one to the screen.
    uint16_t untouched[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    save_rect(0, 0, 0, 4, untouched);
    restore_rect(0, 0, 0, 4, untouched);
    save_rect(0, 0, 4, 0, untouched);
    for (uint16_t value : untouched) EXPECT_EQ(value, 0xAAAA);

    clear_region(15, 30, 4, 10, 0x17);
    expected.fill(15, 30, 4, 10, cell(' ', 0x17));
    EXPECT_EQ(cursor(), std::make_pair(15, 30));
    cell_accesses += 40;
    clear_region(1, 1, 0, 5, 0x4F);
    EXPECT_EQ(cursor(), std::make_pair(1, 1)) << "a block of 0 rows still moves the cursor";

    // What would run off the screen is left out rather than written elsewhere.
    put_text(12, 76, 0x2A, "ABCDEFG");
    // Columns 76 to 79 take four of the seven letters; the other three must not wrap to row 13.
    expected.put(12, 76, 0x2A, "ABCD");
    put_text(-1, 0, 0x2A, "XY");
    put_char(25, 0, 0x2A, 'Z');
    put_char(30000, -30000, 0x2A, 'Z');
    uint16_t corner[3 * 4];
    // Only rows 23 and 24 and columns 78 and 79 of this 3 x 4 block are on the screen, so 4 cells
    // are read. Entries for places outside it are filled with a blank of attribute 7.
    save_rect(23, 78, 3, 4, corner);
    EXPECT_EQ(corner[0], expected.cells[23][78]);
    EXPECT_EQ(corner[1], expected.cells[23][79]);
    EXPECT_EQ(corner[2], cell(' ', 7));
    EXPECT_EQ(corner[5], expected.cells[24][79]);
    EXPECT_EQ(corner[8], cell(' ', 7));
    // One row higher, all three rows are on the screen but still only two columns, so 6 cells are
    // written. The entries saved for row 25, corner[8] and corner[9], now land on row 24.
    restore_rect(22, 78, 3, 4, corner);
    expected.cells[22][78] = corner[0];
    expected.cells[22][79] = corner[1];
    expected.cells[23][78] = corner[4];
    expected.cells[23][79] = corner[5];
    expected.cells[24][78] = corner[8];
    expected.cells[24][79] = corner[9];
    cell_accesses += 4 + 4 + 6;

    EXPECT_TRUE(screen_is(expected));

    // Only direct output to the colour segment guards its accesses, once per cell: 2 + 16 + 30 +
    // 40 + 14 = 102.
    if (GetParam().path == OutputPath::Direct && GetParam().video_mode == 3) {
        EXPECT_EQ(ports.cli_count, uint64_t(cell_accesses));
        EXPECT_EQ(ports.sti_count, uint64_t(cell_accesses));
        EXPECT_EQ(ports.status_reads_with_interrupts_off, uint64_t(cell_accesses));
    } else {
        // The monochrome segment is written at full speed; the BIOS does its own timing.
        EXPECT_EQ(ports.status_reads, 0u);
        EXPECT_EQ(ports.cli_count, 0u);
    }
    EXPECT_EQ(ports.other_reads, 0u);
    EXPECT_TRUE(ports.interrupts_enabled);
}

TEST_P(ScreenCellsOnEveryPath, SaveThenRestoreLeavesTheScreenUnchanged) {
    Screen before = Screen::pattern(5);
    before.load();
    std::vector<uint16_t> cells(Rows * Columns);
    save_rect(0, 0, Rows, Columns, cells.data());
    // Wipes the screen in between, so that a restore which wrote nothing could not pass.
    Screen::blank(0x1F).load();
    restore_rect(0, 0, Rows, Columns, cells.data());
    EXPECT_TRUE(screen_is(before));
}

TEST_P(ScreenCellsOnEveryPath, TheOriginShiftsEveryPosition) {
    Screen expected = Screen::pattern(9);
    expected.load();
    // This origin moves the text from (0, 0) to (3, 5) and the character from (1, 1) to (4, 6).
    // The save reads at (3, 5) and the restore writes at (13, 15), so both ends of a copy are
    // shifted.
    OriginTable[2] = {3, 5};
    OriginIndex = 2;
    put_text(0, 0, 0x1E, "AB");
    put_char(1, 1, 0x1E, 'C');
    uint16_t saved[2];
    save_rect(0, 0, 1, 2, saved);
    restore_rect(10, 10, 1, 2, saved);
    set_cursor_pos(2, 2);
    expected.put(3, 5, 0x1E, "AB");
    expected.put(4, 6, 0x1E, "C");
    expected.put(13, 15, 0x1E, "AB");
    EXPECT_EQ(saved[0], cell('A', 0x1E));
    EXPECT_EQ(cursor(), std::make_pair(5, 7));
    EXPECT_TRUE(screen_is(expected));
}

INSTANTIATE_TEST_SUITE_P(Paths, ScreenCellsOnEveryPath,
                         ::testing::Values(PathCase{OutputPath::Direct, 3},
                                           PathCase{OutputPath::Bios, 3},
                                           PathCase{OutputPath::Direct, 7},
                                           PathCase{OutputPath::Bios, 7}),
                         path_case_name);

class ScreenCells : public ::testing::Test {
  protected:
    void TearDown() override { leave_screen(); }
};

struct CellOperation {
    const char* name;
    std::function<void()> run;
    int cells; // cells read or written
};

// The order matters: save_rect fills the buffer that restore_rect writes back, and clear_region
// comes last so that its blanks are what remains on row 4. The buffer is static because the
// operations run after this function has returned.
std::vector<CellOperation> cell_operations() {
    static uint16_t buffer[12];
    return {
        {"put_char", [] { put_char(4, 4, 0x1E, 'Q'); }, 1},
        {"put_text", [] { put_text(4, 4, 0x1E, "abcde"); }, 5},
        {"save_rect", [] { save_rect(4, 4, 3, 4, buffer); }, 12},
        {"restore_rect", [] { restore_rect(8, 8, 3, 4, buffer); }, 12},
        {"clear_region", [] { clear_region(4, 4, 2, 6, 0x1E); }, 12},
    };
}

TEST_F(ScreenCells, ColourSegmentWaitsForTheRetraceAroundEachCell) {
    boot_screen(OutputPath::Direct);
    pc::Machine& m = pc::machine();
    for (const CellOperation& operation : cell_operations()) {
        SCOPED_TRACE(operation.name);
        m.ports.reset_counts();
        uint64_t video_calls = m.video.calls;
        operation.run();
        uint64_t cells = uint64_t(operation.cells);
        // Interrupts go off once per cell and come back after it; in between the only port
        // read is the one that sees the next retrace begin.
        EXPECT_EQ(m.ports.cli_count, cells);
        EXPECT_EQ(m.ports.sti_count, cells);
        EXPECT_EQ(m.ports.status_reads_with_interrupts_off, cells);
        EXPECT_GE(m.ports.status_reads, 2 * cells) << "a wait for the retrace to end first";
        EXPECT_EQ(m.ports.other_reads, 0u);
        EXPECT_TRUE(m.ports.interrupts_enabled);
        // Cells never go through the BIOS on this path; clear_region places the cursor.
        EXPECT_EQ(m.video.calls - video_calls, std::string(operation.name) == "clear_region");
    }
}

TEST_F(ScreenCells, MonochromeSegmentReadsNoPort) {
    boot_screen(OutputPath::Direct, {.video_mode = 7});
    pc::Machine& m = pc::machine();
    for (const CellOperation& operation : cell_operations()) {
        SCOPED_TRACE(operation.name);
        m.ports.reset_counts();
        operation.run();
        EXPECT_EQ(m.ports.status_reads, 0u);
        EXPECT_EQ(m.ports.other_reads, 0u);
        EXPECT_EQ(m.ports.cli_count, 0u);
        EXPECT_EQ(m.ports.sti_count, 0u);
    }
    EXPECT_EQ(pc::row_text(m, 4).substr(4, 6), "      ") << "cleared last";
    EXPECT_EQ(pc::attr_at(m, 4, 4), 0x1E);
}

TEST_F(ScreenCells, BiosOutputLeavesTheCursorWhereItWas) {
    boot_screen(OutputPath::Bios);
    pc::Machine& m = pc::machine();
    Screen::pattern(3).load();
    for (const CellOperation& operation : cell_operations()) {
        // clear_region moves the cursor by design. Leaving it out also keeps the text of put_text
        // on row 4 for the checks after the loop.
        if (std::string(operation.name) == "clear_region") continue;
        SCOPED_TRACE(operation.name);
        set_cursor_pos(17, 33);
        uint64_t video_calls = m.video.calls;
        operation.run();
        EXPECT_EQ(cursor(), std::make_pair(17, 33));
        // One call per cell would not be enough, since the cursor has to be moved and put back as
        // well.
        EXPECT_GT(m.video.calls - video_calls, uint64_t(operation.cells)) << "through the BIOS";
    }
    EXPECT_EQ(pc::row_text(m, 4).substr(4, 5), "abcde");
    EXPECT_EQ(pc::attr_at(m, 4, 8), 0x1E);
}

TEST_F(ScreenCells, DirectPathStepsRowsByTheColumnCount) {
    boot_screen(OutputPath::Direct);
    // With 40 columns, row 1 column 2 is cell 1 * 40 + 2 = 42 from the start, which an 80-column
    // screen shows at row 0, column 42.
    ScreenColumns = 40;
    put_text(1, 2, 0x1E, "AB");
    // leave_screen does not touch ScreenColumns, so the test puts it back itself.
    ScreenColumns = 80;
    Screen expected = Screen::blank();
    expected.put(0, 42, 0x1E, "AB");
    EXPECT_TRUE(screen_is(expected));
}

} // namespace
