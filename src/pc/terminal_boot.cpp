#include "pc/terminal_boot.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "pc/host_text.h"
#include "pc/machine.h"
#include "pc/terminal_presenter.h"
#include "pc/terminal_signals.h"

// Last: term.h defines a macro for every terminfo capability name.
#include <curses.h>
#include <term.h>

namespace pc {

namespace {

// Whether TERM names a terminal that the screen can be drawn on; says why not on stderr.
bool terminal_usable(const char* program) {
    const char* term = std::getenv("TERM");
    int error = 0;
    if (!term || !*term || setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
        std::fprintf(stderr, "%s: cannot drive this terminal (TERM=%s is not known)\n", program,
                     printable_host(term ? term : "").c_str());
        return false;
    }
    char* cursor_motion = tigetstr(const_cast<char*>("cup"));
    bool can_move = cursor_motion && cursor_motion != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    if (!can_move) {
        std::fprintf(stderr, "%s: cannot drive this terminal (TERM=%s cannot move the cursor)\n",
                     program, printable_host(term).c_str());
        return false;
    }
    return true;
}

} // namespace

bool terminal_available(const char* program) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr,
                     "%s: needs a terminal (standard input and output must be a terminal)\n",
                     program);
        return false;
    }
    return terminal_usable(program);
}

void read_terminal_description(const std::function<void()>& read) {
    int error = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return;
    TERMINAL* description = cur_term;
    read();
    del_curterm(description);
}

void boot_terminal_machine(const TerminalBootOptions& options) {
    const char* program = options.program_name ? options.program_name : "kivfont";
    // Only the character type matters to the screen (a UTF-8 terminal or not); the texts are
    // the program's own, and loading every other category too costs start-up time.
    std::setlocale(LC_CTYPE, "");
    install_ending_handlers();
    MachineOptions machine_options;
    machine_options.heap_bytes = options.heap_bytes;
    machine_options.video_mode = options.video_mode;
    machine_options.presenter = std::make_unique<TerminalPresenter>(program);
    install_machine(std::make_unique<Machine>(std::move(machine_options)));
}

void end_terminal_machine() {
    if (machine_installed()) machine().shutdown();
    remove_machine();
}

} // namespace pc
