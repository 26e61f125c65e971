/*
 * Drives the list box through drawing, highlighting, moving and blanking, and compares the screen
 * with one built from the same table. The list's place, table and cursor sit in the shared
 * ActiveList, which has to be filled in before the first list call. list_draw and list_highlight
 * then put up the rows and the bar, and list_down and list_up move on from there. The tests run on
 * both output paths, and on the direct one the count of BIOS video calls shows how often the list
 * scrolled.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "screen/list_box.h"
#include "screen_expectations.h"

namespace {

constexpr int RowSize = 65;

// A table laid out as the font table is: fixed-size rows of NUL-terminated texts.
struct Table {
    std::vector<char> bytes;
    // The bytes start as zeros and strncpy copies at most 64 characters, so the last byte of a row
    // stays NUL even for a longer text.
    explicit Table(const std::vector<std::string>& texts) : bytes(texts.size() * RowSize, '\0') {
        for (size_t i = 0; i < texts.size(); ++i)
            std::strncpy(&bytes[i * RowSize], texts[i].c_str(), RowSize - 1);
    }
    std::string text(int i) const { return &bytes[size_t(i) * RowSize]; }
};

std::vector<std::string> numbered_rows(int count) {
    std::vector<std::string> texts;
    // Lengths differ from row to row so that a blank that covers too little or too much shows.
    for (int i = 0; i < count; ++i)
        texts.push_back(" FONT" + std::to_string(i) + ".FNT" + std::string(size_t(i % 7), ' ') +
                        "Description " + std::string(size_t(i % 5), char('a' + i % 26)));
    return texts;
}

// The list placed as the font selection screen places it, over a frame interior.
class ListBoxScreen : public ::testing::TestWithParam<OutputPath> {
  protected:
    void SetUp() override {
        boot_screen(GetParam());
        background = Screen::pattern();
        background.fill(9, 6, 12, 68, cell(' ', 7));
        background.load();
    }
    void TearDown() override { leave_screen(); }

    void place(const Table& table, int16_t row_count) {
        ListBox& list = *ActiveList;
        list.screen_row = 9;
        list.bar_column = 6;
        list.visible_rows = 12;
        list.bar_width = 68;
        list.text_column = 7;
        // The list is given a bare pointer, so the table must live until the last list call of the
        // test.
        list.rows = table.bytes.data();
        list.row_count = row_count;
        list.row_size = RowSize;
        list.top_row = 0;
        list.cursor_row = 0;
    }

    // The screen with the rows from top on the visible lines and the bar on the cursor row.
    Screen expected_list(const Table& table, int row_count, int top, int cursor) const {
        Screen s = background;
        for (int i = top; i < top + 12 && i < row_count; ++i)
            s.put(9 + i - top, 7, 7, table.text(i));
        // The bar replaces the cursor row's text: one blank, since it starts a column before the
        // text, then the text padded or cut to 68 in all. With top 14 and cursor 25 it lies on
        // screen row 9 + 11 = 20.
        if (row_count > 0) {
            std::string bar = " " + table.text(cursor);
            bar.resize(68, ' ');
            s.put(9 + cursor - top, 6, 0x70, bar);
        }
        return s;
    }

    Screen background;
};

TEST_P(ListBoxScreen, MovesScrollAndStopAtBothEnds) {
    Table table(numbered_rows(40));
    place(table, 40);
    list_draw();
    list_highlight();
    ASSERT_TRUE(screen_is(expected_list(table, 40, 0, 0)));

    struct Move {
        const char* name;
        bool down;
        int16_t count;
        int top, cursor, scrolls;
        bool unchanged = false; // at the end already: nothing may be redrawn
    };
    // Each move starts where the one before it ended. A page down from row 0 puts the cursor on
    // 12, one line below the window, so top becomes 1. Down 100 stops at row 39 with top at 40 -
    // 12 = 28; coming from 11 that is 17 scrolls, one BIOS call a line.
    const Move moves[] = {
        {"up at the first row", false, 1, 0, 0, 0, true},
        {"down one", true, 1, 0, 1, 0},
        {"down to the last visible line", true, 10, 0, 11, 0},
        {"back to the top", false, 11, 0, 0, 0},
        {"page down from the top", true, 12, 1, 12, 1},
        {"second page down", true, 12, 13, 24, 12},
        {"one more line", true, 1, 14, 25, 1},
        {"up inside the window", false, 11, 14, 14, 0},
        {"up past the first visible line", false, 3, 11, 11, 3},
        {"down beyond the end", true, 100, 28, 39, 17},
        {"down at the last row", true, 1, 28, 39, 0, true},
        {"page down at the last row", true, 12, 28, 39, 0, true},
        {"page up from the end", false, 12, 27, 27, 1},
        {"up beyond the start", false, 100, 0, 0, 27},
        {"page up at the first row", false, 12, 0, 0, 0, true},
    };
    pc::Machine& m = pc::machine();
    for (const Move& move : moves) {
        SCOPED_TRACE(move.name);
        uint64_t video_calls = m.video.calls;
        // The count of interrupt disables serves as the measure of direct cell writes, which
        // video.calls does not show.
        uint64_t cells_written = m.ports.cli_count;
        if (move.down)
            list_down(move.count);
        else
            list_up(move.count);
        EXPECT_EQ(ActiveList->top_row, move.top);
        EXPECT_EQ(ActiveList->cursor_row, move.cursor);
        ASSERT_TRUE(screen_is(expected_list(table, 40, move.top, move.cursor)));
        // The direct path writes its cells itself: its only BIOS calls are the scrolls.
        if (GetParam() == OutputPath::Direct) {
            EXPECT_EQ(m.video.calls - video_calls, uint64_t(move.scrolls));
        }
        if (move.unchanged) {
            EXPECT_EQ(m.video.calls, video_calls);
            EXPECT_EQ(m.ports.cli_count, cells_written) << "no cell written";
        }
    }
}

TEST_P(ListBoxScreen, FewerRowsThanLinesNeverScroll) {
    Table table(numbered_rows(5));
    place(table, 5);
    list_draw();
    list_highlight();
    ASSERT_TRUE(screen_is(expected_list(table, 5, 0, 0)));
    uint64_t video_calls = pc::machine().video.calls;
    // 12 is more than the 4 rows left below the first, so the cursor stops on the last row.
    list_down(12);
    EXPECT_EQ(ActiveList->cursor_row, 4);
    EXPECT_EQ(ActiveList->top_row, 0);
    EXPECT_TRUE(screen_is(expected_list(table, 5, 0, 4)));
    if (GetParam() == OutputPath::Direct) {
        EXPECT_EQ(pc::machine().video.calls, video_calls);
    }
}

TEST_P(ListBoxScreen, BlankCoversEachTextAndNoMore) {
    Table table(numbered_rows(40));
    place(table, 40);
    // Over a screen without a frame, so that cells after the texts must keep what they had.
    Screen before = Screen::pattern(3);
    before.load();
    // Set without list_highlight, so the cursor row is drawn plain like the others, and table rows
    // 5 to 16 fill screen rows 9 to 20.
    ActiveList->top_row = 5;
    ActiveList->cursor_row = 7;
    list_draw();
    Screen drawn = before;
    for (int i = 5; i < 17; ++i) drawn.put(9 + i - 5, 7, 7, table.text(i));
    ASSERT_TRUE(screen_is(drawn));
    list_blank();
    // Each blank is as long as its row's text, so the pattern to the right of it must still be
    // there.
    Screen blanked = before;
    for (int i = 5; i < 17; ++i)
        blanked.put(9 + i - 5, 7, 7, std::string(table.text(i).size(), ' '));
    EXPECT_TRUE(screen_is(blanked));
}

TEST_P(ListBoxScreen, ALongTextIsCutInTheBarButDrawnWhole) {
    std::vector<std::string> texts = numbered_rows(3);
    texts[1] = std::string(40, 'W');
    Table table(texts);
    place(table, 3);
    ActiveList->bar_column = 10;
    ActiveList->text_column = 12;
    ActiveList->bar_width = 20;
    list_draw();
    list_down(1);
    std::array<uint16_t, Columns> row = background.cells[10];
    // The text covers columns 12 to 51 and the bar columns 10 to 29, so the bar holds two blanks
    // and the first 18 letters; the other 22 keep attribute 7.
    for (int c = 12; c < 52; ++c) row[c] = cell('W', 7);
    for (int c = 10; c < 30; ++c) row[c] = cell(c < 12 ? ' ' : 'W', 0x70);
    EXPECT_TRUE(row_is(10, row));
    list_up(1);
    for (int c = 10; c < 30; ++c) row[c] = cell(c < 12 ? ' ' : 'W', 7);
    EXPECT_TRUE(row_is(10, row));
}

TEST_P(ListBoxScreen, AnEmptyTableShowsNothingAndDoesNotMove) {
    Table table(numbered_rows(3));
    pc::Machine& m = pc::machine();
    // The table has three rows in memory, so a list that ignored the count would show something.
    for (int16_t count : {0, -1}) {
        SCOPED_TRACE(count);
        place(table, count);
        uint64_t video_calls = m.video.calls;
        list_draw();
        list_highlight();
        list_down(1);
        list_down(12);
        list_up(1);
        list_unhighlight();
        list_blank();
        EXPECT_TRUE(screen_is(background));
        EXPECT_EQ(ActiveList->cursor_row, 0);
        EXPECT_EQ(ActiveList->top_row, 0);
        EXPECT_EQ(m.video.calls, video_calls);
    }
}

TEST_P(ListBoxScreen, NoTableMeansNoList) {
    Table table(numbered_rows(20));
    place(table, 20);
    // The row count stays at 20, so it is the null pointer alone that must stop the list calls.
    ActiveList->rows = nullptr;
    list_draw();
    list_highlight();
    list_down(5);
    list_up(1);
    list_blank();
    EXPECT_TRUE(screen_is(background));
    EXPECT_EQ(ActiveList->cursor_row, 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, ListBoxScreen,
                         ::testing::Values(OutputPath::Direct, OutputPath::Bios),
                         [](const auto& info) { return std::string(path_name(info.param)); });

} // namespace
