#include "pc/mouse_clicks.h"

#include <cctype>
#include <string>

#include "pc/memory_map.h"
#include "pc/scan_codes.h"

namespace pc {

namespace {

constexpr uint8_t BarAttribute = 0x70;
// A bar shorter than this is a label in reverse video, not a list's bar.
constexpr int BarMinWidth = 20;
// The tag column: the bar's first cells, before a row's name.
constexpr int TagCells = 3;

uint8_t character_at(const ScreenView& s, int row, int column) {
    return s.cells[(row * TextColumns + column) * 2];
}
uint8_t attribute_at(const ScreenView& s, int row, int column) {
    return s.cells[(row * TextColumns + column) * 2 + 1];
}
bool blank(uint8_t character) {
    return character == ' ' || character == 0x00 || character == 0xFF;
}
bool vertical_line(uint8_t character) {
    return character == 0xB3 || character == 0xBA; // │ ║
}
bool horizontal_line(uint8_t character) {
    return character == 0xC4 || character == 0xCD; // ─ ═
}

std::vector<uint16_t> repeated(uint16_t word, int count) {
    return std::vector<uint16_t>(size_t(count > 0 ? count : 0), word);
}

// In the text field: the cursor goes to the cell clicked, or as near as the text allows.
bool field_keys(const ScreenView& s, int row, int column, std::vector<uint16_t>& keys) {
    if (!s.cursor_shown || row != s.cursor_row) return false;
    // The field is drawn in one attribute; its label and frame differ or are lines.
    uint8_t field = attribute_at(s, s.cursor_row, s.cursor_column);
    if (attribute_at(s, row, column) != field || vertical_line(character_at(s, row, column)))
        return false;
    int step = column - s.cursor_column;
    keys = step >= 0 ? repeated(key::Right, step) : repeated(key::Left, -step);
    return true;
}

// In a framed list with a highlight bar: the bar moves to the row clicked.
bool list_keys(const ScreenView& s, int row, int column, ClickKeys& click) {
    for (int bar = 0; bar < TextRows; ++bar) {
        if (attribute_at(s, bar, column) != BarAttribute) continue;
        int first = column, last = column;
        while (first > 0 && attribute_at(s, bar, first - 1) == BarAttribute) --first;
        while (last + 1 < TextColumns && attribute_at(s, bar, last + 1) == BarAttribute) ++last;
        if (last - first + 1 < BarMinWidth || first == 0 ||
            !vertical_line(character_at(s, bar, first - 1)))
            continue;
        // The list's lines: between the frame's rules, where its left edge is a line.
        auto in_list = [&](int r) {
            return vertical_line(character_at(s, r, first - 1)) &&
                   !horizontal_line(character_at(s, r, first));
        };
        int top = bar, bottom = bar;
        while (top > 0 && in_list(top - 1)) --top;
        while (bottom + 1 < TextRows && in_list(bottom + 1)) ++bottom;
        if (row < top || row > bottom) return false;
        bool empty = true;
        for (int c = first; c <= last && empty; ++c) empty = blank(character_at(s, row, c));
        if (empty) return true; // a line below the last row: nothing to move to
        int step = row - bar;
        click.keys = step >= 0 ? repeated(key::Down, step) : repeated(key::Up, -step);
        click.target = ClickTarget::ListRow;
        if (column < first + TagCells) {
            click.keys.push_back(key::Space);
            click.target = ClickTarget::TagColumn;
        }
        return true;
    }
    return false;
}

// The key a label's name stands for: "Esc", "F10", "Space bar", one letter or digit.
uint16_t key_named(const std::string& shown) {
    if (shown.size() == 1 && std::isalnum(static_cast<unsigned char>(shown[0])))
        return bios_word_for_char(uint8_t(shown[0])); // the letter as the label shows it
    std::string name = shown;
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (name == "esc") return key::Esc;
    // ◄─┘, the Enter key's arrow.
    if (name == "enter" || name == "return" || name == "\x11\xc4\xd9") return key::Enter;
    if (name == "space" || name == "space bar") return key::Space;
    if (name == "tab") return key::Tab;
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
        name.find_first_not_of("0123456789", 1) == std::string::npos) {
        static const uint16_t function_keys[] = {key::F1, key::F2,  key::F3,  key::F4,
                                                 key::F5, key::F6,  key::F7,  key::F8,
                                                 key::F9, key::F10, key::F11, key::F12};
        int number = std::stoi(name.substr(1));
        return number >= 1 && number <= 12 ? function_keys[number - 1] : 0;
    }
    return 0;
}

// On a key-help label, "NAME-what it does" or "NAME - what it does": the label's key. A
// label ends at two blanks in a row, or at a frame's line.
bool label_keys(const ScreenView& s, int row, int column, std::vector<uint16_t>& keys) {
    auto part_of_label = [&](int c) {
        uint8_t ch = character_at(s, row, c);
        if (vertical_line(ch)) return false;
        if (!blank(ch)) return true;
        // A single blank inside a label.
        return c > 0 && c + 1 < TextColumns && !blank(character_at(s, row, c - 1)) &&
               !blank(character_at(s, row, c + 1)) && !vertical_line(character_at(s, row, c - 1)) &&
               !vertical_line(character_at(s, row, c + 1));
    };
    if (!part_of_label(column) || blank(character_at(s, row, column))) return false;
    int first = column, last = column;
    while (first > 0 && part_of_label(first - 1)) --first;
    while (last + 1 < TextColumns && part_of_label(last + 1)) ++last;
    std::string label;
    for (int c = first; c <= last; ++c) label.push_back(char(character_at(s, row, c)));
    // "Press NAME to continue" names its key too.
    const std::string press = "Press ";
    size_t to = label.find(" to ");
    if (label.compare(0, press.size(), press) == 0 && to != std::string::npos &&
        to > press.size()) {
        uint16_t word = key_named(label.substr(press.size(), to - press.size()));
        if (!word) return false;
        keys = {word};
        return true;
    }
    size_t dash = label.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 >= label.size()) return false;
    std::string name = label.substr(0, dash);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    uint16_t word = key_named(name);
    if (!word) return false;
    keys = {word};
    return true;
}

} // namespace

ClickKeys keys_for_click(const ScreenView& screen, int row, int column) {
    ClickKeys click;
    if (row < 0 || row >= TextRows || column < 0 || column >= TextColumns) return click;
    if (field_keys(screen, row, column, click.keys)) {
        click.target = ClickTarget::Field;
        return click;
    }
    if (list_keys(screen, row, column, click)) return click;
    if (label_keys(screen, row, column, click.keys)) click.target = ClickTarget::Label;
    return click;
}

} // namespace pc
