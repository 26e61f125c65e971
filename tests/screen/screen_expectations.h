// Whole-screen expectations for the text screen tests: a model of the 25 x 80 cells (a
// Screen) that a test edits as it expects the program to, compared with the emulated screen
// cell by cell.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pc/headless_presenter.h"
#include "pc/machine.h"
#include "platform/memory.h"
#include "screen/input_field.h"
#include "screen/list_box.h"
#include "screen/screen_cells.h"
#include "support/screen.h"
#include "support/test_machine.h"

inline std::string describe_cell(uint16_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "'%c' %02Xh/%02Xh",
                  (value & 0xFF) >= 32 && (value & 0xFF) < 127 ? char(value & 0xFF) : '?',
                  value & 0xFF, value >> 8);
    return text;
}

// Every cell of the screen, character and attribute; names the first cells that differ.
inline ::testing::AssertionResult screen_is(const Screen& expected) {
    Screen actual = Screen::current();
    std::string differences;
    int count = 0;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Columns; ++c)
            if (actual.cells[r][c] != expected.cells[r][c]) {
                if (++count <= 8)
                    differences += "\n  (" + std::to_string(r) + ", " + std::to_string(c) +
                                   "): expected " + describe_cell(expected.cells[r][c]) +
                                   ", found " + describe_cell(actual.cells[r][c]);
            }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << count << " cells differ:" << differences << "\nscreen now:\n"
           << pc::screen_text(pc::machine());
}

// Every cell of one row.
inline ::testing::AssertionResult row_is(int row, const std::array<uint16_t, Columns>& expected) {
    std::string differences;
    int count = 0;
    for (int c = 0; c < Columns; ++c) {
        uint16_t actual = pc::machine().cell(row, c);
        if (actual != expected[c] && ++count <= 8)
            differences += "\n  column " + std::to_string(c) + ": expected " +
                           describe_cell(expected[c]) + ", found " + describe_cell(actual);
    }
    if (count == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "row " << row << ": " << count << " cells differ" << differences
           << "\nrow now: " << pc::row_text(pc::machine(), row);
}

// The two ways the screen is written.
enum class OutputPath { Direct, Bios };

inline const char* path_name(OutputPath path) {
    return path == OutputPath::Direct ? "Direct" : "Bios";
}

// A fresh machine in the given mode and the screen globals as the program starts them, with
// the output path chosen as the introduction screen would.
inline pc::HeadlessPresenter& boot_screen(OutputPath path, const TestMachineOptions& options = {}) {
    pc::HeadlessPresenter& presenter = boot_headless(options);
    VideoMemory = path == OutputPath::Bios
                      ? nullptr
                      : far_pointer(options.video_mode == 7 ? 0xB000 : 0xB800, 0);
    ScreenColumns = 80;
    DisplayPage = 0;
    OriginIndex = 0;
    *ActiveList = InitialListBox;
    *ActiveInputConfig = InitialInputConfig;
    return presenter;
}

// Leaves the screen globals as a later test expects them.
inline void leave_screen() {
    VideoMemory = nullptr;
    OriginIndex = 0;
    for (auto& origin : OriginTable) origin = {0, 0};
    *ActiveList = InitialListBox;
    *ActiveInputConfig = InitialInputConfig;
}
