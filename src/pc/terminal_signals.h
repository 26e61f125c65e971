// How a program on the machine ends from anywhere: a terminating signal, a crash, an uncaught
// exception, and suspending with Ctrl-Z. Each removes the half-written files (pc/cleanup.h)
// and gives the terminal back when it was taken. Everything a handler needs is saved
// beforehand (the terminal modes and the escape strings), so that the handlers use only
// async-signal-safe calls.
#pragma once
#include <termios.h>

namespace pc {

// Installs the handlers once per process. Every signal whose default action ends the process
// (HUP, INT, QUIT, TERM, PIPE, ALRM, USR1, USR2, XCPU, XFSZ, VTALRM, PROF, IO, PWR, STKFLT and
// the real-time signals) ends it with status 128 + the signal; SIGXFSZ that the host sends
// for a write beyond the file size limit is not an ending, the write is merely short. A
// signal ignored when the program started (nohup) stays ignored. SIGTSTP gives the terminal
// back before stopping and takes it again on resume. SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTRAP and SIGSYS clean up and then take their usual course; so does an uncaught
// exception. Installed before the terminal library starts, so that it keeps its own handlers
// for these signals out of the way.
void install_ending_handlers();

// The terminal has been taken over: `original` are the modes to give back, `program` the
// ones to take again after a suspension; `leave` is the escape string that leaves the
// full-screen state (attributes, cursor, keypad mode, alternate screen); `enter` is the one
// that enters the alternate screen again, written on resuming from Ctrl-Z.
void arm_terminal_restore(const termios& original, const termios& program, const char* leave,
                          const char* enter = "");
// The modes to take again after a suspension, once the program has set them: the restore
// stays armed throughout.
void set_program_modes(const termios& program);
// The escape string that leaves the full-screen state, once the program has changed what it
// must undo (turned the mouse on): the restore stays armed throughout.
void set_leave_text(const char* leave);
// The terminal has been given back in the ordinary way.
void disarm_terminal_restore();
// Whether the process was resumed after a stop since the last call. The tty modes are the
// program's again, but the terminal is not in the full-screen state: the terminal library
// must take it again (endwin, then a refresh) and draw everything.
bool take_terminal_resumed();
// Gives the terminal back (if taken), removes the half-written files and ends the process
// with status 128 + signal, as a terminating signal does. For a terminal that has hung up.
[[noreturn]] void end_as_if_signalled(int signal);

} // namespace pc
