// The host's signals by what they do to a program on the machine, one list each: the
// terminating signals the machine catches to clean up and end with 128 + the signal, and the
// crashes, which clean up and then take their usual course and must always be delivered
// where they happen (never blocked).
#pragma once
#include <csignal>

namespace pc {

inline constexpr int EndingSignals[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,
                                        SIGALRM,   SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ,
                                        SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
inline constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

} // namespace pc
