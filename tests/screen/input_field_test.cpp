/*
 * Types scripted keys into edit_line and checks the text, the screen and the cursor along the way.
 * A case is a table entry: a starting text, a script, what the field must show before each key,
 * and the end result. The fixture's run method sets up the shared configuration, has the presenter
 * take a snapshot each time a key is asked for, calls edit_line once and then compares the
 * snapshots with the case. The last two tests call edit_line themselves, since they look at a mode
 * that stays between edits and at a refusal before the first key.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pc/scan_codes.h"
#include "screen/input_field.h"
#include "screen_expectations.h"

namespace {

constexpr int16_t FieldRow = 15, FieldColumn = 28;
// Two different attributes, so that the screen tells a field still being edited from a finished
// one.
constexpr uint8_t EditAttr = 0x1F, DoneAttr = 0x70;

// Keys written as text: "<Name>" for a named key, any other character typed as it is.
std::vector<uint16_t> keys(const std::string& script) {
    static const std::map<std::string, uint16_t> named = {
        {"Enter", pc::key::Enter},
        {"Esc", pc::key::Esc},
        {"Left", pc::key::Left},
        {"Right", pc::key::Right},
        {"Home", pc::key::Home},
        {"End", pc::key::End},
        {"Bs", pc::key::Backspace},
        {"Del", pc::key::Del},
        {"CtrlEnd", pc::key::CtrlEnd},
        {"CtrlBs", pc::key::CtrlBackspace},
        {"CtrlLeft", pc::key::CtrlLeft},
        {"CtrlRight", pc::key::CtrlRight},
        {"Ins", pc::key::Ins},
        {"F1", pc::key::F1},
        {"Up", pc::key::Up},
        {"Tab", pc::key::Tab},
    };
    std::vector<uint16_t> words;
    for (size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '<') {
            // For "<Left>" at 0 the end is 5 and the name is the 4 characters from 1; i then moves
            // to the '>' and the loop steps past it. A misspelt name makes at() throw instead of
            // typing something else.
            size_t end = script.find('>', i);
            words.push_back(named.at(script.substr(i + 1, end - i - 1)));
            i = end;
        } else {
            // Cast through uint8_t, since a plain char may be signed and 0x82 would otherwise turn
            // negative.
            words.push_back(pc::bios_word_for_char(uint8_t(script[i])));
        }
    }
    return words;
}

// The code that edit_line should leave in last_key: the low byte if it is not zero, otherwise 256
// plus the scan code in the high byte.
KeyCode key_code(uint16_t bios_word) {
    return (bios_word & 0xFF) ? KeyCode(bios_word & 0xFF) : KeyCode(256 + (bios_word >> 8));
}

// The field as it stood when edit_line asked for a key: what it showed (the rest of the
// field blank) and where the cursor stood in it.
struct Moment {
    std::string shown;
    int cursor;
    int start_line = -1; // the cursor's start scan line, when the case looks at it
};

// The members with defaults stand last so that a table entry can stop early. An entry that changes
// the sizes must spell out configure too, as {} if it has nothing to set.
struct EditCase {
    const char* name;
    std::string text;
    int16_t initial_cursor;
    std::string script;
    // Moment i is taken before key i, so the effect of a key shows in the next moment, and that of
    // the last key in the result and the final texts.
    std::vector<Moment> moments; // one for each key
    int16_t result;
    std::string final_text;
    std::string final_shown;
    std::function<void(InputFieldConfig&)> configure = {};
    int16_t max_length = 20;
    int16_t width = 10;
};

class LineInputField : public ::testing::Test {
  protected:
    void SetUp() override {
        presenter = &boot_screen(OutputPath::Direct);
        background = Screen::pattern();
        background.load();
    }
    void TearDown() override { leave_screen(); }

    std::array<uint16_t, Columns> field_row(const std::string& shown, int width,
                                            uint8_t attribute) const {
        // Starts from the background row, so a cell changed beside the field counts as a
        // difference too.
        std::array<uint16_t, Columns> row = background.cells[FieldRow];
        for (int i = 0; i < width; ++i)
            row[FieldColumn + i] = cell(i < int(shown.size()) ? uint8_t(shown[i]) : ' ', attribute);
        return row;
    }

    void run(const EditCase& c) {
        SCOPED_TRACE(c.name);
        // An earlier case of the same test leaves its field on the screen and its settings in the
        // configuration, so both are put back first.
        background.load();
        *ActiveInputConfig = InitialInputConfig;
        ActiveInputConfig->edit_attr = EditAttr;
        ActiveInputConfig->done_attr = DoneAttr;
        ActiveInputConfig->initial_cursor = c.initial_cursor;
        if (c.configure) c.configure(*ActiveInputConfig);

        struct Seen {
            std::array<uint16_t, Columns> row;
            int cursor_row, cursor_column, start_line;
            bool visible;
        };
        std::vector<Seen> seen;
        // The callback refers to locals of this method, so it is taken off the presenter again
        // right after edit_line returns.
        presenter->before_key = [&](const pc::Machine& m) {
            Seen s;
            for (int col = 0; col < Columns; ++col) s.row[col] = m.cell(FieldRow, col);
            s.cursor_row = m.video.cursor_row(m);
            s.cursor_column = m.video.cursor_column(m);
            s.start_line = m.video.cursor_start(m) & 0x1F;
            s.visible = m.video.cursor_visible(m);
            seen.push_back(s);
        };
        std::vector<uint16_t> words = keys(c.script);
        for (uint16_t w : words) presenter->push_key(w);

        // Room for the text and its NUL, then eight guard bytes. With a maximum of 5 the text may
        // use indexes 0 to 5, and index 6 must still be '#' afterwards.
        std::vector<char> buffer(size_t(c.max_length) + 1 + 8, '#');
        std::copy(c.text.begin(), c.text.end(), buffer.begin());
        buffer[c.text.size()] = '\0';
        int16_t result = edit_line(buffer.data(), FieldRow, FieldColumn, c.max_length, c.width);
        presenter->before_key = nullptr;

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(std::string(buffer.data()), c.final_text);
        EXPECT_EQ(buffer[size_t(c.max_length) + 1], '#') << "nothing past the buffer's room";
        EXPECT_EQ(ActiveInputConfig->last_key, key_code(words.back()));
        // An unread key would stay in the script and be typed into the next case.
        EXPECT_TRUE(presenter->script.empty());

        // ASSERT leaves the method here on a mismatch, because the loop below indexes moments by
        // the number of snapshots.
        ASSERT_EQ(seen.size(), c.moments.size()) << "one moment per key";
        for (size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(::testing::Message()
                         << "before key " << i << " of \"" << c.script << "\"");
            const Moment& expected = c.moments[i];
            std::array<uint16_t, Columns> row = field_row(expected.shown, c.width, EditAttr);
            std::string differences;
            for (int col = 0; col < Columns; ++col)
                if (seen[i].row[col] != row[col])
                    differences +=
                        " " + std::to_string(col) + ":" + describe_cell(seen[i].row[col]);
            EXPECT_EQ(differences, "") << "expected \"" << expected.shown << "\"";
            EXPECT_EQ(seen[i].cursor_row, FieldRow);
            EXPECT_EQ(seen[i].cursor_column, FieldColumn + expected.cursor);
            EXPECT_TRUE(seen[i].visible) << "the cursor shows while a key is awaited";
            if (expected.start_line >= 0) {
                EXPECT_EQ(seen[i].start_line, expected.start_line);
            }
        }
        EXPECT_TRUE(row_is(FieldRow, field_row(c.final_shown, c.width, DoneAttr)));
        pc::Machine& m = pc::machine();
        EXPECT_FALSE(m.video.cursor_visible(m)) << "hidden after the edit";
    }

    pc::HeadlessPresenter* presenter = nullptr;
    Screen background;
};

const std::string Digits = "0123456789ABCDEF";

TEST_F(LineInputField, TypingAndMoving) {
    // The word-move text has words at 0, 6 and 12 and ends at 17. Ctrl-Left from 8 goes to the
    // start of its own word, 6, then to 0 and stays; Ctrl-Right visits 6, 12 and then 17, the end
    // of the text. Among the unbound keys, 0xFF adds nothing, while 0x82 goes in as an ordinary
    // character.
    const EditCase cases[] = {
        {"insert in the middle",
         "ABCD",
         -1,
         "<Left><Left>x<Enter>",
         {{"ABCD", 4}, {"ABCD", 3}, {"ABCD", 2}, {"ABxCD", 3}},
         0,
         "ABxCD",
         "ABxCD"},
        {"overwrite, appending at the end",
         "ABCD",
         0,
         "xy<End>z<Enter>",
         {{"ABCD", 0}, {"xBCD", 1}, {"xyCD", 2}, {"xyCD", 4}, {"xyCDz", 5}},
         0,
         "xyCDz",
         "xyCDz",
         [](InputFieldConfig& c) { c.overwrite = 1; }},
        {"Ins switches modes when allowed",
         "AB",
         0,
         "<Ins>x<Ins>y<Enter>",
         {{"AB", 0, 6}, {"AB", 0, 0}, {"xB", 1, 0}, {"xB", 1, 6}, {"xyB", 2, 6}},
         0,
         "xyB",
         "xyB",
         [](InputFieldConfig& c) {
             // Index 0 holds the cursor lines for insert mode and index 1 those for overwrite
             // mode, so the start line in the moments goes from 6 to 0 after the first Ins and
             // back to 6 after the second.
             c.insert_toggle = 1;
             c.cursor_start[0] = 6;
             c.cursor_start[1] = 0;
             c.cursor_end[0] = c.cursor_end[1] = 7;
         }},
        {"Ins does nothing otherwise",
         "AB",
         -1,
         "<Ins>x<Enter>",
         {{"AB", 2}, {"AB", 2}, {"ABx", 3}},
         0,
         "ABx",
         "ABx"},
        {"word moves",
         "alpha beta  gamma",
         8,
         "<CtrlLeft><CtrlLeft><CtrlLeft><CtrlRight><CtrlRight><CtrlRight><CtrlRight><Enter>",
         {{"alpha beta  gamma", 8},
          {"alpha beta  gamma", 6},
          {"alpha beta  gamma", 0},
          {"alpha beta  gamma", 0},
          {"alpha beta  gamma", 6},
          {"alpha beta  gamma", 12},
          {"alpha beta  gamma", 17},
          {"alpha beta  gamma", 17}},
         0,
         "alpha beta  gamma",
         "alpha beta  gamma",
         {},
         30,
         20},
        {"word left from the end",
         "alpha beta  gamma",
         -1,
         "<CtrlLeft><CtrlLeft><Enter>",
         {{"alpha beta  gamma", 17}, {"alpha beta  gamma", 12}, {"alpha beta  gamma", 6}},
         0,
         "alpha beta  gamma",
         "alpha beta  gamma",
         {},
         30,
         20},
        {"keys that are neither characters nor bound",
         "AB",
         -1,
         "<F1><Up><Tab>\xff\x82<Enter>",
         {{"AB", 2}, {"AB", 2}, {"AB", 2}, {"AB", 2}, {"AB", 2}, {"AB\x82", 3}},
         0,
         "AB\x82",
         "AB\x82"},
        {"numeric only",
         "",
         -1,
         "a1+b.-9<Enter>",
         {{"", 0}, {"", 0}, {"1", 1}, {"1+", 2}, {"1+", 2}, {"1+.", 3}, {"1+.-", 4}, {"1+.-9", 5}},
         0,
         "1+.-9",
         "1+.-9",
         [](InputFieldConfig& c) { c.numeric_only = 1; }},
        {"upper case",
         "",
         -1,
         "aZ<Enter>",
         {{"", 0}, {"A", 1}, {"AZ", 2}},
         0,
         "AZ",
         "AZ",
         [](InputFieldConfig& c) { c.upper_case = 1; }},
        {"masked",
         "secret",
         -1,
         "<Bs>x<Enter>",
         {{"******", 6}, {"*****", 5}, {"******", 6}},
         0,
         "secrex",
         "******",
         [](InputFieldConfig& c) { c.masked = 1; }},
    };
    for (const EditCase& c : cases) run(c);
}

TEST_F(LineInputField, ScrollingAcrossALongText) {
    // 3 + 40 + 7 = 50 characters for a field of 37: the last 37 begin at index 13, and the cursor
    // stands just past them.
    const std::string fifty = "C:\\" + std::string(40, 'D') + "\\FONTS\\";
    // The cursor may stand one column past the last shown character. In a field of 10 with the
    // text at offset 0 it goes to 10 without scrolling; the next Right raises the offset to 1 and
    // leaves the cursor at 10. Left then moves it to 9 while the text stays put.
    const EditCase cases[] = {
        {"cursor after the text shows its end",
         Digits,
         -1,
         "<Esc>",
         {{"6789ABCDEF", 10}},
         -1,
         Digits,
         "6789ABCDEF"},
        {"moving past either edge",
         Digits,
         8,
         "<Right><Right><Right><Left><Home><End>x<Enter>",
         {{"0123456789", 8},
          {"0123456789", 9},
          {"0123456789", 10},
          {"123456789A", 10},
          {"123456789A", 9},
          {"0123456789", 0},
          {"6789ABCDEF", 10},
          {"789ABCDEFx", 10}},
         0,
         Digits + "x",
         "789ABCDEFx"},
        {"the path prompt's field",
         fifty,
         -1,
         "<Enter>",
         {{fifty.substr(13), 37}},
         0,
         fifty,
         fifty.substr(13),
         {},
         80,
         37},
    };
    for (const EditCase& c : cases) run(c);
}

TEST_F(LineInputField, Deleting) {
    // Cutting does not pull a scrolled text back: "0123456789" at offset 1 shows from '1' with one
    // blank after it, though the field could hold it all. In the full text with a maximum of 5, x
    // and y are refused, Backspace takes D and Del takes E, and after that there is room for q.
    const EditCase cases[] = {
        {"backspace and delete at both ends",
         "ABCD",
         -1,
         "<Bs><Home><Bs><Del><End><Del><Enter>",
         {{"ABCD", 4}, {"ABC", 3}, {"ABC", 0}, {"ABC", 0}, {"BC", 0}, {"BC", 2}, {"BC", 2}},
         0,
         "BC",
         "BC"},
        // The wiping blank waits until the text from the scroll offset no longer fills the field.
        {"the pending blank of a scrolled text",
         "0123456789AB",
         -1,
         "<Bs><Home><Del><Del><Enter>",
         {{"23456789AB", 10},
          {"23456789A", 9},
          {"0123456789", 0},
          {"123456789A", 0},
          {"23456789A", 0}},
         0,
         "23456789A",
         "23456789A"},
        {"Ctrl-End cuts at the cursor",
         "ABCDEF",
         2,
         "<CtrlEnd><CtrlEnd><Enter>",
         {{"ABCDEF", 2}, {"AB", 2}, {"AB", 2}},
         0,
         "AB",
         "AB"},
        {"Ctrl-End in a scrolled text",
         "0123456789AB",
         11,
         "<CtrlEnd><Left><CtrlEnd><Enter>",
         {{"123456789A", 10}, {"123456789A", 10}, {"123456789A", 9}, {"123456789", 9}},
         0,
         "0123456789",
         "123456789"},
        {"Ctrl-Backspace clears",
         "ABCDEF",
         3,
         "<CtrlBs>xy<Enter>",
         {{"ABCDEF", 3}, {"", 0}, {"x", 1}, {"xy", 2}},
         0,
         "xy",
         "xy"},
        {"Ctrl-Backspace in a scrolled text",
         Digits,
         -1,
         "<CtrlBs><Enter>",
         {{"6789ABCDEF", 10}, {"", 0}},
         0,
         "",
         ""},
        {"Esc keeps the edited text",
         "ABC",
         -1,
         "<Bs>Z<Esc>",
         {{"ABC", 3}, {"AB", 2}, {"ABZ", 3}},
         -1,
         "ABZ",
         "ABZ"},
        {"a full text takes no more characters",
         "ABCDE",
         -1,
         "x<Left>y<Bs><Del>q<Enter>",
         {{"ABCDE", 5},
          {"ABCDE", 5},
          {"ABCDE", 4},
          {"ABCDE", 4},
          {"ABCE", 3},
          {"ABC", 3},
          {"ABCq", 4}},
         0,
         "ABCq",
         "ABCq",
         {},
         5},
        {"a full text in overwrite mode",
         "ABCDE",
         -1,
         "x<Left>y<Enter>",
         {{"ABCDE", 5}, {"ABCDE", 5}, {"ABCDE", 4}, {"ABCDy", 5}},
         0,
         "ABCDy",
         "ABCDy",
         [](InputFieldConfig& c) { c.overwrite = 1; },
         5},
    };
    for (const EditCase& c : cases) run(c);
}

TEST_F(LineInputField, InitialCursor) {
    struct Start {
        int16_t initial_cursor;
        int cursor;
    };
    // Within the text as given; at or past its end, the start; -1 (and any other negative
    // value) after the text.
    const Start starts[] = {{0, 0}, {2, 2}, {3, 3}, {4, 0}, {99, 0}, {-1, 4}, {-5, 4}};
    for (const Start& s : starts) {
        SCOPED_TRACE(s.initial_cursor);
        run({"start",
             "ABCD",
             s.initial_cursor,
             "<Enter>",
             {{"ABCD", s.cursor}},
             0,
             "ABCD",
             "ABCD"});
    }
}

TEST_F(LineInputField, ModeStaysForTheNextEdit) {
    *ActiveInputConfig = InitialInputConfig;
    // Calls edit_line without the fixture's run method, which would reset the configuration
    // between the two edits.
    ActiveInputConfig->insert_toggle = 1;
    presenter->push_keys({pc::key::Ins, pc::key::Enter});
    char buffer[8] = "AB";
    EXPECT_EQ(edit_line(buffer, 3, 3, 7, 5), 0);
    EXPECT_EQ(ActiveInputConfig->overwrite, 1);
    // Home makes the starting position irrelevant. The 'x' then replaces the A and gives "xB"; in
    // insert mode the text would be "xAB".
    presenter->push_keys({pc::key::Home, 'x', pc::key::Enter});
    EXPECT_EQ(edit_line(buffer, 3, 3, 7, 5), 0);
    EXPECT_STREQ(buffer, "xB");
}

TEST_F(LineInputField, ATextLongerThanTheMaximumIsRefusedUntouched) {
    pc::Machine& m = pc::machine();
    // A value that the queued Enter cannot produce, so a write to last_key would show.
    ActiveInputConfig->last_key = KeyF10;
    set_cursor_pos(2, 2);
    // Should edit_line wait for a key after all, this one lets it return and is then missing from
    // the script.
    presenter->push_key(pc::key::Enter);
    uint64_t calls = m.video.calls;
    char buffer[] = "ABCDEF";
    // Esc also gives -1, so the result alone does not prove a refusal; the checks that follow do.
    EXPECT_EQ(edit_line(buffer, FieldRow, FieldColumn, 5, 10), -1);
    EXPECT_STREQ(buffer, "ABCDEF");
    EXPECT_EQ(ActiveInputConfig->last_key, KeyF10);
    EXPECT_EQ(m.video.calls, calls) << "nothing drawn, the cursor not touched";
    EXPECT_EQ(presenter->script.size(), 1u) << "no key read";
    EXPECT_TRUE(screen_is(background));
}

} // namespace
