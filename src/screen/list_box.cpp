#include "screen/list_box.h"

#include <cstring>

#include "platform/video_services.h"
#include "screen/screen_cells.h"
#include "screen/text_helpers.h"

constexpr ListBox InitialListBox = {0, 0, 0, 0, 0, nullptr, 0, 0, 7, 0x70, 0, 0};

namespace {

ListBox TheList = InitialListBox;

const char* row_text(const ListBox& list, int16_t index) {
    return static_cast<const char*>(list.rows) + long(index) * list.row_size;
}

// The rows the operations may touch: a table is set and the cursor row is one of its rows.
bool has_rows(const ListBox& list) {
    return list.rows && list.row_count > 0;
}

int16_t last_visible(const ListBox& list) {
    int16_t last = list.row_count - 1;
    return last < list.visible_rows - 1 ? last : int16_t(list.visible_rows - 1);
}

int16_t line_of(const ListBox& list, int16_t index) {
    return int16_t(list.screen_row + index - list.top_row);
}

void draw_bar(uint8_t attribute) {
    const ListBox& list = *ActiveList;
    if (!has_rows(list) || list.cursor_row < 0 || list.cursor_row >= list.row_count) return;
    fill_text(' ', list.bar_width);
    int16_t width = int16_t(std::strlen(ScratchLine)); // the bar as the scratch line holds it
    int16_t offset = list.text_column > list.bar_column ? list.text_column - list.bar_column : 0;
    // The text goes in after the bar's own margin and is cut at the bar's right end.
    const char* text = row_text(list, list.cursor_row);
    for (int16_t i = offset; i < width && *text; ++i, ++text) ScratchLine[i] = *text;
    put_text(line_of(list, list.cursor_row), list.bar_column, attribute, ScratchLine);
}

} // namespace

ListBox* ActiveList = &TheList;

void reset_list_box() {
    TheList = InitialListBox;
    ActiveList = &TheList;
}

void list_draw() {
    const ListBox& list = *ActiveList;
    if (!list.rows) return;
    for (int16_t i = list.top_row; i <= list.top_row + last_visible(list); ++i)
        put_text(line_of(list, i), list.text_column, list.normal_attr, row_text(list, i));
}

void list_blank() {
    const ListBox& list = *ActiveList;
    if (!list.rows) return;
    for (int16_t i = list.top_row; i <= list.top_row + last_visible(list); ++i) {
        int16_t length = int16_t(strnlen(row_text(list, i), ScratchLineMax));
        put_text(line_of(list, i), list.text_column, list.normal_attr, fill_text(' ', length));
    }
}

void list_highlight() {
    draw_bar(ActiveList->bar_attr);
}

void list_unhighlight() {
    draw_bar(ActiveList->normal_attr);
}

void list_down(int16_t count) {
    ListBox& list = *ActiveList;
    if (!has_rows(list) || list.cursor_row >= list.row_count - 1) return;
    list_unhighlight();
    for (; count > 0 && list.cursor_row < list.row_count - 1; --count) {
        if (list.cursor_row - list.top_row == list.visible_rows - 1) {
            // The bar is on the last visible line: the list moves up a line under it.
            scroll_region(list.screen_row, list.bar_column, list.visible_rows, list.bar_width, 1,
                          list.normal_attr);
            ++list.top_row;
            int16_t next = list.cursor_row + 1;
            put_text(line_of(list, next), list.text_column, list.normal_attr, row_text(list, next));
        }
        ++list.cursor_row;
    }
    list_highlight();
}

void list_up(int16_t count) {
    ListBox& list = *ActiveList;
    if (!has_rows(list) || list.cursor_row <= 0) return;
    list_unhighlight();
    for (; count > 0 && list.cursor_row > 0; --count) {
        if (list.cursor_row == list.top_row) {
            // The bar is on the first visible line: the list moves down a line under it.
            scroll_region(list.screen_row, list.bar_column, list.visible_rows, list.bar_width, -1,
                          list.normal_attr);
            --list.top_row;
            int16_t previous = list.cursor_row - 1;
            put_text(line_of(list, previous), list.text_column, list.normal_attr,
                     row_text(list, previous));
        }
        --list.cursor_row;
    }
    list_highlight();
}
