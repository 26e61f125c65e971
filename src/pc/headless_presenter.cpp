/*
 * Plays display and keyboard from memory, queueing keys and gathering output in strings. type_text
 * fills the script, collect_keys moves it key by key into the machine's keyboard, and the free
 * functions read the text cells back as characters and attributes.
 */
#include "pc/headless_presenter.h"

#include "pc/machine.h"
#include "pc/scan_codes.h"

namespace pc {

void HeadlessPresenter::present(const Machine&) {
    ++presents;
}

bool HeadlessPresenter::collect_keys(Machine& machine, int wait_ms) {
    if (wait_ms > 0 && machine.keyboard.empty() && !script.empty()) {
        if (before_key) before_key(machine);
        machine.keyboard.push(script.front());
        script.pop_front();
    }
    // Tells whether keys remain after this call, so the call that hands over the last key already
    // returns false.
    return !script.empty();
}

void HeadlessPresenter::console(std::string_view text) {
    console_output.append(text);
    console_output.push_back('\n');
}

void HeadlessPresenter::error_line(std::string_view text) {
    error_output.append(text);
    error_output.push_back('\n');
}

void HeadlessPresenter::type_text(std::string_view text) {
    for (char c : text) push_key(bios_word_for_char(static_cast<uint8_t>(c)));
}

uint8_t char_at(const Machine& machine, int row, int column) {
    return machine.cell(row, column) & 0xFF;
}

// The attribute is the cell's high byte: 1F41h holds character 41h under attribute 1Fh.
uint8_t attr_at(const Machine& machine, int row, int column) {
    return machine.cell(row, column) >> 8;
}

std::string row_text(const Machine& machine, int row) {
    std::string text;
    for (int column = 0; column < TextColumns; ++column)
        text.push_back(char(char_at(machine, row, column)));
    return text;
}

std::string screen_text(const Machine& machine) {
    std::string text;
    for (int row = 0; row < TextRows; ++row) {
        for (int column = 0; column < TextColumns; ++column) {
            uint8_t c = char_at(machine, row, column);
            text.push_back(c < 32 || c == 127 ? '.' : char(c));
        }
        text.push_back('\n');
    }
    return text;
}

} // namespace pc
