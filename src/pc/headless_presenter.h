// The presenter for tests: keys come from a script, the screen is read back from the text
// buffer, console lines are kept.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "pc/presenter.h"

namespace pc {

class HeadlessPresenter : public Presenter {
  public:
    void present(const Machine& machine) override;
    // Hands the next scripted key over only while the program is waiting for one
    // (wait_ms > 0), one at a time, so type-ahead never reaches a mere look at the keyboard.
    bool collect_keys(Machine& machine, int wait_ms) override;
    void console(std::string_view text) override;
    void error_line(std::string_view text) override;
    void shutdown() override { shut_down = true; }

    void push_key(uint16_t bios_word) { script.push_back(bios_word); }
    void push_keys(std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) script.push_back(w);
    }
    // Each character as the key that types it.
    void type_text(std::string_view text);

    std::deque<uint16_t> script;
    std::string console_output; // every console line, each followed by '\n'
    std::string error_output;   // every line for standard error, the same way
    // Called with the machine just before each scripted key is handed over: a test can
    // look at the screen as it stood when the program asked for that key.
    std::function<void(const Machine&)> before_key;
    int presents = 0;
    bool shut_down = false;
};

// Reading the screen back.
uint8_t char_at(const Machine& machine, int row, int column);
uint8_t attr_at(const Machine& machine, int row, int column);
// The characters of a row (80 bytes, code page 437 as stored).
std::string row_text(const Machine& machine, int row);
// The whole screen as 25 lines of 80 characters, each ended by '\n'; control-range bytes
// are shown as '.' so a dump prints safely.
std::string screen_text(const Machine& machine);

} // namespace pc
