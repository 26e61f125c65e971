/*
 * Opens, closes and frees framed windows on the emulated screen and compares the result cell by
 * cell with a Screen model kept by the test. The fixture's tests run once for each output path,
 * with the machine booted before and the screen left after each run. The usual course is to load a
 * pattern, open a window, compare with the pattern plus the expected frame, then close the window
 * and compare with the bare pattern. Heap counters show whether the block that holds the covered
 * cells was given back.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "screen/framed_windows.h"
#include "screen_expectations.h"

namespace {

// Top and bottom are separate because the solid style draws them differently (0xDF and 0xDC),
// while left and right share one character. The style table fills the fields in this order.
struct FrameCharacters {
    uint8_t top_left, top_right, bottom_left, bottom_right, top, bottom, side;
};

// Draws into the model what a frame of the characters leaves on the screen.
void expect_frame(Screen& s, int row, int column, int height, int width, uint8_t attribute,
                  const FrameCharacters& f) {
    int bottom = row + height - 1, right = column + width - 1;
    // The blank goes down first, as it covers the whole rectangle. The edges leave out the
    // corners, so with a width or height of 2 their length is 0.
    s.fill(row, column, height, width, cell(' ', attribute));
    s.fill(row, column + 1, 1, width - 2, cell(f.top, attribute));
    s.fill(bottom, column + 1, 1, width - 2, cell(f.bottom, attribute));
    s.fill(row + 1, column, height - 2, 1, cell(f.side, attribute));
    s.fill(row + 1, right, height - 2, 1, cell(f.side, attribute));
    s.cells[row][column] = cell(f.top_left, attribute);
    s.cells[row][right] = cell(f.top_right, attribute);
    s.cells[bottom][column] = cell(f.bottom_left, attribute);
    s.cells[bottom][right] = cell(f.bottom_right, attribute);
}

class FramedWindows : public ::testing::TestWithParam<OutputPath> {
  protected:
    void SetUp() override { boot_screen(GetParam()); }
    void TearDown() override { leave_screen(); }
};

TEST_P(FramedWindows, EveryStyleDrawsItsFrame) {
    struct StyleCase {
        int16_t style;
        FrameCharacters frame;
    };
    const StyleCase cases[] = {
        {BorderBlank, {' ', ' ', ' ', ' ', ' ', ' ', ' '}},
        {BorderSingle, {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xC4, 0xB3}},
        {BorderDouble, {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xCD, 0xBA}},
        {BorderDoubleSides, {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xC4, 0xBA}},
        {BorderSingleSides, {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xCD, 0xB3}},
        {BorderSolid, {0xDB, 0xDB, 0xDB, 0xDB, 0xDF, 0xDC, 0xDB}},
    };
    struct Size {
        int16_t row, column, height, width;
    };
    // The second size is corners alone, the third ends at the last cell of the screen (row 24,
    // column 79), and the last two have no sides or no top and bottom lines.
    const Size sizes[] = {
        {5, 10, 6, 20}, {0, 0, 2, 2}, {20, 70, 5, 10}, {3, 3, 2, 9}, {1, 1, 7, 2}};
    for (const StyleCase& c : cases)
        for (const Size& size : sizes) {
            SCOPED_TRACE(::testing::Message()
                         << "style " << c.style << " at " << size.row << "," << size.column << " "
                         << size.height << "x" << size.width);
            Screen before = Screen::pattern(c.style);
            before.load();
            SavedWindow window =
                open_window(size.row, size.column, size.height, size.width, c.style, 0x1F);
            ASSERT_NE(window, nullptr);
            Screen expected = before;
            expect_frame(expected, size.row, size.column, size.height, size.width, 0x1F, c.frame);
            EXPECT_TRUE(screen_is(expected));
            close_window(window);
            EXPECT_TRUE(screen_is(before));
        }
}

TEST_P(FramedWindows, TheBlockHoldsThePlaceAndTheCellsItCovered) {
    Screen before = Screen::pattern(2);
    before.load();
    SavedWindow window = open_window(7, 15, 9, 50, BorderDouble, 7);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->row, 7);
    EXPECT_EQ(window->column, 15);
    EXPECT_EQ(window->height, 9);
    EXPECT_EQ(window->width, 50);
    // Four header bytes come before the cells, which lie row by row, low byte first: row 1, column
    // 2 of the window is at offset (50 + 2) * 2 = 104 from here.
    const uint8_t* cells = reinterpret_cast<const uint8_t*>(window) + 4;
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 50; ++c) {
            uint16_t saved = uint16_t(cells[(r * 50 + c) * 2] | cells[(r * 50 + c) * 2 + 1] << 8);
            ASSERT_EQ(saved, before.cells[7 + r][15 + c]) << r << "," << c;
        }
    EXPECT_GE(pc::machine().heap.bytes_in_use(), 9u * 50 * 2 + 4);
    close_window(window);
    EXPECT_EQ(pc::machine().heap.live_blocks(), 0);
}

TEST_P(FramedWindows, StacksClosedInReverseOrderRestoreEachScreen) {
    std::mt19937 random(1234);
    pc::Machine& m = pc::machine();
    for (int round = 0; round < 12; ++round) {
        Screen::pattern(round).load();
        int depth = 1 + int(random() % 7);
        std::vector<SavedWindow> windows;
        std::vector<Screen> beneath;
        for (int i = 0; i < depth; ++i) {
            // Height is 2 to 25 and width 2 to 80, and the place is then chosen within what is
            // left: a window 25 high can start at row 0 alone.
            int16_t height = int16_t(2 + random() % 24), width = int16_t(2 + random() % 79);
            int16_t row = int16_t(random() % (Rows - height + 1));
            int16_t column = int16_t(random() % (Columns - width + 1));
            beneath.push_back(Screen::current());
            windows.push_back(open_window(row, column, height, width, int16_t(random() % 6),
                                          int16_t(random() % 256)));
            ASSERT_NE(windows.back(), nullptr);
        }
        // A later window's block may hold parts of the frames beneath it, so another order could
        // bring back cells of windows already closed.
        for (int i = depth - 1; i >= 0; --i) {
            close_window(windows[i]);
            ASSERT_TRUE(screen_is(beneath[i])) << "round " << round << ", window " << i;
        }
        EXPECT_EQ(m.heap.live_blocks(), 0);
    }
}

TEST_P(FramedWindows, CloseOfNoWindowDoesNothing) {
    Screen before = Screen::pattern(4);
    before.load();
    pc::Machine& m = pc::machine();
    uint64_t calls = m.video.calls;
    close_window(nullptr);
    free_window(nullptr);
    EXPECT_TRUE(screen_is(before));
    EXPECT_EQ(m.video.calls, calls);
}

TEST_P(FramedWindows, WindowsThatCannotBeDescribedAreRefused) {
    Screen before = Screen::pattern(6);
    before.load();
    struct Refused {
        int16_t row, column, height, width;
    };
    // Sizes below 2 come first, then places off the screen's edges: 3 rows from row 23 would reach
    // row 25. The size -2 by -2 is there because its product, 4, is positive and would pass a
    // check of the area alone.
    const Refused cases[] = {{5, 5, 1, 10},  {5, 5, 10, 1},  {5, 5, 0, 0},    {-1, 5, 3, 3},
                             {5, -1, 3, 3},  {23, 5, 3, 3},  {5, 78, 3, 3},   {0, 0, 26, 10},
                             {0, 0, 10, 81}, {0, 0, -2, -2}, {0, 0, 300, 300}};
    for (const Refused& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.row << "," << c.column << " " << c.height << "x" << c.width);
        EXPECT_EQ(open_window(c.row, c.column, c.height, c.width, BorderDouble, 7), nullptr);
    }
    EXPECT_TRUE(screen_is(before));
    EXPECT_EQ(pc::machine().heap.live_blocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, FramedWindows,
                         ::testing::Values(OutputPath::Direct, OutputPath::Bios),
                         [](const auto& info) { return std::string(path_name(info.param)); });

TEST(FramedWindowsOutOfHeap, AWindowWithoutItsBlockDrawsNothing) {
    // Room for one 2 x 15 window (64 bytes) and no more.
    boot_screen(OutputPath::Direct, {.heap_bytes = 64});
    Screen before = Screen::pattern(8);
    before.load();
    pc::Machine& m = pc::machine();
    uint64_t calls = m.video.calls;
    // This window needs 3 * 47 * 2 + 4 = 286 bytes, and the heap has 64.
    EXPECT_EQ(open_window(16, 18, 3, 47, BorderDouble, 0x0F), nullptr);
    EXPECT_TRUE(screen_is(before));
    EXPECT_EQ(m.video.calls, calls) << "nothing saved, nothing drawn";

    SavedWindow small = open_window(2, 2, 2, 15, BorderSingle, 0x0F);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(open_window(10, 10, 2, 2, BorderSingle, 0x0F), nullptr) << "the heap is full";
    Screen framed = Screen::current();
    // Freed without closing: the frame stays and the room comes back.
    free_window(small);
    EXPECT_TRUE(screen_is(framed));
    // This needs the full 64 bytes again, so it can open just because free_window gave them back.
    SavedWindow again = open_window(10, 10, 2, 15, BorderSingle, 0x0F);
    EXPECT_NE(again, nullptr);
    close_window(again);
    EXPECT_TRUE(screen_is(framed));
    leave_screen();
}

} // namespace
