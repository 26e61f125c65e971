// Giving the terminal back from anywhere: a fatal signal, a crash, an uncaught exception,
// and suspending with Ctrl-Z. Everything a handler needs is saved beforehand (the terminal
// modes and the escape strings), so that the handlers use only write(2) and tcsetattr.
#pragma once
#include <termios.h>

namespace pc {

// Installs the handlers once per process: SIGINT, SIGTERM, SIGHUP and SIGQUIT give the
// terminal back, remove the half-written files and end with status 128 + the signal;
// SIGTSTP gives the terminal back before stopping and takes it again on resume; SIGSEGV,
// SIGBUS, SIGFPE, SIGILL and SIGABRT give it back and then take their usual course; so does
// an uncaught exception. Installed before the terminal library starts, so that it keeps its
// own handlers for these signals out of the way.
void install_terminal_signal_handlers();

// The terminal has been taken over: `original` are the modes to give back, `program` the
// ones to take again after a suspension; `leave` is the escape string that leaves the
// full-screen state (attributes, cursor, keypad mode, alternate screen); `enter` is the one
// that enters the alternate screen again, written on resuming from Ctrl-Z.
void arm_terminal_restore(const termios& original, const termios& program, const char* leave,
                          const char* enter = "");
// The terminal has been given back in the ordinary way.
void disarm_terminal_restore();
// Whether the process was resumed after a stop since the last call. The tty modes are the
// program's again, but the terminal is not in the full-screen state: the terminal library
// must take it again (endwin, then a refresh) and draw everything.
bool take_terminal_resumed();
// Gives the terminal back (if taken), removes the half-written files and ends the process
// with status 128 + signal, as a fatal signal does. For a terminal that has hung up.
[[noreturn]] void end_as_if_signalled(int signal);

} // namespace pc
