// How the machine's text screen and keyboard meet the outside world: a terminal for users,
// a script for tests.
#pragma once
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace pc {

class Machine;

// Thrown when the program waits for a key that can never come: a test's key script ran out.
// A test that forgets a key fails instead of hanging.
struct NoMoreKeys : std::runtime_error {
    NoMoreKeys() : std::runtime_error("the program waits for a key and the key script is empty") {}
};

class Presenter {
  public:
    virtual ~Presenter() = default;

    // The program made a video call (INT 10h) or wrote video memory and now polls the
    // keyboard: bring what the user sees up to date with the text buffer and the cursor.
    virtual void present(const Machine& machine) = 0;

    // The program is at work (a DOS call) and may not poll the keyboard for a long time: a
    // presenter that shows the screen may bring it up to date now and then.
    virtual void busy(const Machine&) {}

    // Move keystrokes that have arrived into the machine's keyboard buffer
    // (Machine::keyboard.push). With wait_ms > 0, wait up to that long for input first.
    // Returns false when no key can ever come (a test script that ran out).
    virtual bool collect_keys(Machine& machine, int wait_ms) = 0;

    // A console line (banner, catalogue line, fatal messages) for standard output.
    virtual void console(std::string_view text) = 0;

    // A line for standard error: a hint that follows a console line before the screen is
    // taken over, so standard output is brought out first.
    virtual void error_line(std::string_view text) {
        std::fflush(stdout);
        std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
    }

    // The program ends: give the terminal back as it was.
    virtual void shutdown() {}
};

} // namespace pc
