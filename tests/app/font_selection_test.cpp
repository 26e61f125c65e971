// The font selection screen: its frame and titles, the list and its bar, and the keys.
#include <gtest/gtest.h>

#include <cstring>

#include "app/font_selection.h"
#include "app/messages.h"
#include "archive/installer_buffers.h"
#include "installer_harness.h"
#include "pc/scan_codes.h"
#include "screen/list_box.h"

namespace {

using pc::bios_word_for_alt;
using pc::bios_word_for_char;
namespace k = pc::key;

// The list takes screen rows 9 to 20, so the row under the bar is at 9 + cursor - top.
constexpr int FirstListLine = 9;
constexpr int ListLines = 12;

// The fixture keeps the fonts it wrote to the archive, because expect_list works out the expected
// lines from them. Whoever changes one has to bring the other into line.
class FontSelectionTest : public InstallerTest {
  protected:
    // Replaces both the list and the archive, so a test can call it again with another count
    // before the next run.
    void use_fonts(int count) {
        fonts = sample_fonts(count);
        write_archive(fonts);
    }
    // The screen row of the bar, or -1 when no list line is highlighted.
    static int bar_line(const Screen& s) {
        // Looks at the first column of each list line. If several lines were highlighted, the last
        // one would be returned.
        int found = -1;
        for (int row = FirstListLine; row < FirstListLine + ListLines; ++row)
            if (s.attr(row, 6) == 0x70) found = row;
        return found;
    }
    // Checks that the list shows rows top.. on its lines, with the bar on cursor, cell by cell.
    void expect_list(const Screen& s, int top, int cursor, const std::vector<int>& tagged = {}) {
        // A list shorter than 12 rows leaves its lower lines blank, and those are checked as well.
        int shown = std::min(ListLines, int(fonts.size()));
        for (int line = 0; line < ListLines; ++line) {
            int row = FirstListLine + line;
            // The line covers columns 6 to 73, and the text goes in one cell from the left. With
            // the blank that row_of puts first, the tag mark lands in column 8 and the name starts
            // in column 9.
            std::string expected(68, ' ');
            if (line < shown) {
                int index = top + line;
                bool is_tagged = std::find(tagged.begin(), tagged.end(), index) != tagged.end();
                std::string text = row_of(fonts[size_t(index)], is_tagged);
                expected.replace(1, text.size(), text);
            }
            EXPECT_EQ(s.text(row, 6, 68), expected) << "list line " << line;
            uint8_t attribute = top + line == cursor ? 0x70 : 0x07;
            for (int column = 6; column < 74; ++column)
                ASSERT_EQ(s.attr(row, column), attribute)
                    << "list line " << line << " col " << column << "\n"
                    << s.frame();
        }
    }
    std::vector<FontFile> fonts;
};

// Keys after the introduction; Esc is added to end the run. The list is checked as it stood
// when the program waited for that Esc.
InstallerRun select_with(const std::vector<KeyStep>& keys) {
    // Enter leaves the introduction, so screens[0] is the introduction and screens[1] the
    // untouched list. The effect of the caller's first key is on screens[2], of the second on
    // screens[3], and so on.
    std::vector<KeyStep> all = {key(k::Enter)};
    all.insert(all.end(), keys.begin(), keys.end());
    all.push_back(key(k::Esc));
    return run_installer({}, all);
}

TEST_F(FontSelectionTest, TheScreenHasItsFrameTitlesRulesListAndStatusLines) {
    use_fonts(30);
    fonts[0].description = std::string(46, 'L'); // the longest a description gets
    // The description was changed after use_fonts had written the archive, so the archive is
    // written again.
    write_archive(fonts);
    InstallerRun run = select_with({});
    expect_frame(run.screens[1], "selection");
}

TEST_F(FontSelectionTest, MovingKeysWalkTheListAndScrollIt) {
    struct Case {
        int rows;
        std::vector<KeyStep> keys;
        int top, cursor;
    };
    // Paging moves the bar by 12 rows, and the list scrolls just far enough to show it. From row 0
    // PgDn gives cursor 12 and top 1, with the bar on the bottom line; from row 29 PgUp gives 17
    // and top 17, with the bar on the top line.
    const std::vector<Case> cases = {
        {30, {}, 0, 0},
        {30, {key(k::Down)}, 0, 1},
        {30, {key(k::Up)}, 0, 0},
        {30, {key(k::Down), key(k::Up)}, 0, 0},
        {30, {key(k::PgDn)}, 1, 12},
        {30, {key(k::PgDn), key(k::PgDn)}, 13, 24},
        {30, {key(k::PgDn), key(k::PgUp)}, 0, 0},
        {30, {key(k::End)}, 18, 29},
        {30, {key(k::End), key(k::Home)}, 0, 0},
        {30, {key(k::End), key(k::End)}, 18, 29},
        {30, {key(k::End), key(k::PgUp)}, 17, 17},
        {30, {key(k::End), key(k::Up), key(k::Up), key(k::Down)}, 18, 28},
        {30, std::vector<KeyStep>(12, key(k::Down)), 1, 12},
        // PgDn from row 25 stops on the last row.
        {30, steps({std::vector<KeyStep>(25, key(k::Down)), {key(k::PgDn)}}), 18, 29},
        {30, std::vector<KeyStep>(40, key(k::Down)), 18, 29},
        // Home while the first row is shown only moves the bar.
        {30, {key(k::Down), key(k::Down), key(k::Home)}, 0, 0},
        {30, {key(k::PgDn), key(k::Home)}, 0, 0},
        {12, {key(k::End)}, 0, 11},
        {12, {key(k::PgDn)}, 0, 11},
        {12, {key(k::End), key(k::Home)}, 0, 0},
        {5, {key(k::End)}, 0, 4},
        {5, {key(k::PgDn), key(k::Down)}, 0, 4},
        {1, {key(k::End), key(k::Down), key(k::PgDn), key(k::Home)}, 0, 0},
        {13, {key(k::End)}, 1, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.keys.size() << " keys");
        use_fonts(c.rows);
        InstallerRun run = select_with(c.keys);
        expect_list(run.screens.back(), c.top, c.cursor);
        // The screen shows only the result, so the list's own counters are compared too. They
        // still hold the values of the run that has just ended.
        EXPECT_EQ(ActiveList->top_row, c.top);
        EXPECT_EQ(ActiveList->cursor_row, c.cursor);
    }
}

TEST_F(FontSelectionTest, KeysAtTheEndsOfTheListChangeNothingOnTheScreen) {
    use_fonts(30);
    // Three keys push against the first row, then End goes to the last row and three more push
    // against that.
    InstallerRun run = select_with({key(k::Home), key(k::Up), key(k::PgUp), key(k::End),
                                    key(k::End), key(k::Down), key(k::PgDn)});
    // screens[1] waits for Home, [2] Up, [3] PgUp, [4] End, [5] End, [6] Down, [7] PgDn and
    // [8] Esc. Home only blanks the message line, which showed the banner.
    for (int row = 0; row < 23; ++row)
        EXPECT_EQ(run.screens[1].text(row), run.screens[2].text(row));
    // Screens 3 and 4 show the effect of Up and PgUp. They are compared with screen 2, taken after
    // Home, because the banner was still on screen 1.
    for (int i = 3; i <= 4; ++i)
        EXPECT_TRUE(run.screens[2].cells == run.screens[size_t(i)].cells)
            << "at the first row, key " << i;
    // Screen 5 is the first one after End. The second End, Down and PgDn must leave every cell as
    // it is there.
    for (int i = 6; i <= 8; ++i)
        EXPECT_TRUE(run.screens[5].cells == run.screens[size_t(i)].cells)
            << "at the last row, key " << i;
}

TEST_F(FontSelectionTest, SpaceTagsAndUntagsTheRowUnderTheBar) {
    use_fonts(30);
    // Row 0 is tagged and kept, row 2 is tagged and untagged again, and row 29 is tagged after a
    // scroll.
    InstallerRun run = select_with({key(k::Space), key(k::Down), key(k::Down), key(k::Space),
                                    key(k::Space), key(k::End), key(k::Space)});
    expect_list(run.screens[2], 0, 0, {0});
    EXPECT_EQ(run.screens[2].ch(9, 8), 0x10) << "the tag mark stands in front of the name";
    expect_list(run.screens[5], 0, 2, {0, 2});
    expect_list(run.screens[6], 0, 2, {0});
    expect_list(run.screens.back(), 18, 29, {29});
    // Row 0 has scrolled out of sight but still counts, together with row 29.
    EXPECT_EQ(TaggedCount, 2);
}

TEST_F(FontSelectionTest, FastSelectMovesTheBarAfterEachTag) {
    use_fonts(30);
    // Alt+F switches the mode on and later off, so the same Space is tried both ways within one
    // run.
    InstallerRun run = select_with({key(bios_word_for_alt('f')), key(k::Space), key(k::Space),
                                    key(k::End), key(k::Space), key(bios_word_for_alt('f')),
                                    key(k::Home), key(k::Space), key(bios_word_for_char('x'))});
    EXPECT_EQ(run.screens[2].text(23), "Fast select on." + std::string(65, ' '));
    EXPECT_EQ(run.screens[2].attr(23, 0), 0x0F);
    // Each of the two Spaces tagged its row and moved the bar on by one, from 0 to 2, without a
    // Down key.
    expect_list(run.screens[4], 0, 2, {0, 1});
    // On the last row the tag is set and the bar stays.
    expect_list(run.screens[6], 18, 29, {0, 1, 29});
    EXPECT_EQ(run.screens[7].text(23), "Fast select off." + std::string(64, ' '));
    // Off again: Space untags row 0 and the bar stays on it.
    expect_list(run.screens[9], 0, 0, {1, 29});
    // The letter x has no message of its own, so the line is blank after it.
    EXPECT_EQ(run.screens[10].text(23), std::string(80, ' '));
    // Rows 0, 1 and 29 were tagged and row 0 was untagged, which leaves two.
    EXPECT_EQ(TaggedCount, 2);
}

TEST_F(FontSelectionTest, MessagesStayUntilTheNextKey) {
    use_fonts(3);
    const std::string none_tagged = "There are no files tagged for copying.";
    // Keys that put up a message are mixed with keys that don't, so that a text left over from an
    // earlier key would be noticed.
    InstallerRun run =
        select_with({key(k::Enter), key(k::F2), key(k::F10), key(k::Tab), key(k::F1),
                     key(bios_word_for_char('q')), key(k::Space), key(k::Space), key(k::Enter)});
    auto message = [&](size_t i) { return run.screens[i].text(23); };
    // Fills the text up to the 80 columns of the line, so remains of a longer message would show.
    // The text must not be longer than 80, or the unsigned count would wrap.
    auto padded = [](const std::string& text) { return text + std::string(80 - text.size(), ' '); };
    EXPECT_EQ(message(1), padded(BannerLine)) << "the selection screen opens with the banner";
    EXPECT_EQ(message(2), padded(none_tagged)) << "after Enter";
    EXPECT_EQ(message(3), padded("")) << "F2 only blanks the message line";
    EXPECT_EQ(message(4), padded(none_tagged)) << "after F10";
    EXPECT_EQ(message(5), padded("")) << "after Tab";
    EXPECT_EQ(message(6), padded(BannerLine)) << "after F1";
    EXPECT_EQ(run.screens[6].attr(23, 0), 0x0F);
    EXPECT_EQ(message(7), padded(""));
    // Tagging twice leaves nothing tagged: install still has nothing to do.
    EXPECT_EQ(message(10), padded(none_tagged));
    // No window opened: everything but the message line is as the list left it.
    for (size_t i : {2u, 4u, 10u})
        for (int row = 0; row < 23; ++row)
            EXPECT_EQ(run.screens[i].text(row), run.screens[1].text(row)) << i << ": " << row;
    expect_list(run.screens[10], 0, 0);
    EXPECT_EQ(TaggedCount, 0);
}

TEST_F(FontSelectionTest, EscAtThePathPromptKeepsTagsAndBar) {
    use_fonts(30);
    // The bar goes to row 1, then by PgDn to 13, which needs top 2. Tags and scroll position
    // therefore both differ from a new list when the prompt opens.
    InstallerRun run = select_with(
        {key(k::Down), key(k::Space), key(k::PgDn), key(k::Space), key(k::F10), key(k::Esc)});
    expect_list(run.screens.back(), 2, 13, {1, 13});
    // Screen 5 waits for F10 and the last one for the closing Esc after the prompt is gone.
    // Comparing all cells also covers the message line.
    EXPECT_TRUE(run.screens[5].cells == run.screens.back().cells)
        << "the prompt did not restore the list";
    EXPECT_EQ(TaggedCount, 2);
}

TEST_F(FontSelectionTest, AnArchiveWithoutMembersShowsAnEmptyListWithoutBar) {
    fonts.clear();
    // The length is given because the text contains zero bytes, at the first of which a plain C
    // string would end.
    dir.write_file("FONTS.PAK", std::string("\x1A\x00\xFE\x00", 4));
    InstallerRun run = select_with({key(k::Space), key(k::Down), key(k::End), key(k::PgDn),
                                    key(k::Home), key(k::Enter), key(k::F10)});
    ASSERT_EQ(run.status, 0);
    // Starts at 1 because screen 0 is the introduction, which has no list.
    for (size_t i = 1; i < run.screens.size(); ++i) {
        expect_list(run.screens[i], 0, -1);
        EXPECT_EQ(bar_line(run.screens[i]), -1);
    }
    const std::string none_tagged = "There are no files tagged for copying.";
    // Screen 7 follows Enter and screen 8 follows F10: both have to refuse an empty list in the
    // same way as a list without tags.
    EXPECT_EQ(run.screens[7].text(23, 0, int(none_tagged.size())), none_tagged);
    EXPECT_EQ(run.screens[8].text(23, 0, int(none_tagged.size())), none_tagged);
    EXPECT_EQ(TaggedCount, 0);
}

} // namespace
