// Booting the machine that users run on: the emulated PC shown on the terminal.
//
//     int main(int argc, char** argv) {
//         pc::boot_terminal_machine({"kivfont"});
//         int status = run_the_program(); // catches ProcessExit and returns its status
//         pc::end_terminal_machine();      // gives the terminal back
//         return status;
//     }
//
// The terminal is taken over at the program's first video call (or keyboard poll) and
// given back, always: by end_terminal_machine (or when the machine is shut down or
// removed), at process exit, on an uncaught exception, and on SIGINT, SIGTERM, SIGHUP and
// SIGQUIT (which also remove the half-written files of pc/cleanup.h and end the process
// with status 128 + the signal: 130 for Ctrl-C). Ctrl-Z suspends with the terminal given
// back and redraws on resume.
#pragma once
#include <cstdint>
#include <functional>

#include "pc/memory_map.h"

namespace pc {

struct TerminalBootOptions {
    // Names the program in the one-line error when there is no usable terminal.
    const char* program_name = "kivfont";
    uint32_t heap_bytes = HeapMaxBytes;
    uint8_t video_mode = 3; // 3 colour (B800h), 7 monochrome (B000h)
};

// Installs the process's one machine with the terminal presenter. Console lines before the
// takeover go to standard output at once, so a run that ends before it draws anything (no
// archive, a damaged one) needs no terminal. At the takeover, when standard input and output
// are not both a terminal or the terminal cannot be driven (unknown TERM, no cursor
// addressing), a one-line error goes to standard error and the process ends with status 1.
void boot_terminal_machine(const TerminalBootOptions& options = {});

// Whether the screen can be shown on standard input and output; says why not in one line on
// standard error.
bool terminal_available(const char* program);

// Runs `read` with the terminal's description loaded (so that tigetstr answers) before the
// terminal library has started, and so before it has changed anything of the terminal.
void read_terminal_description(const std::function<void()>& read);

// Gives the terminal back, removes the half-written files still registered, prints the
// console lines that came while the screen was shown, and removes the machine. Safe to call
// when nothing was booted.
void end_terminal_machine();

} // namespace pc
