#include "pc/terminal_signals.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <unistd.h>

#include "pc/cleanup.h"
#include "pc/signal_lists.h"

namespace pc {

namespace {

constexpr size_t EscapeTextMax = 512;

volatile sig_atomic_t armed = 0;
volatile sig_atomic_t resumed = 0;
volatile sig_atomic_t stopping_ourselves = 0;
termios original_modes;
termios program_modes;
char leave_text[EscapeTextMax];
size_t leave_length = 0;
char enter_text[EscapeTextMax];
size_t enter_length = 0;

// EndingSignals and CrashSignals are in pc/signal_lists.h; the real-time signals are added
// at run time, their numbers being known only then.
struct sigaction previous_crash_action[sizeof CrashSignals / sizeof CrashSignals[0]];
std::terminate_handler previous_terminate = nullptr;

void write_all(const char* text, size_t length) {
    while (length > 0) {
        ssize_t written = write(STDOUT_FILENO, text, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text += written;
        length -= size_t(written);
    }
}

size_t copy_text(char* destination, const char* source) {
    size_t length = source ? std::strlen(source) : 0;
    if (length >= EscapeTextMax) length = EscapeTextMax - 1;
    std::memcpy(destination, source ? source : "", length);
    destination[length] = '\0';
    return length;
}

void give_terminal_back() {
    if (!armed) return;
    armed = 0;
    write_all(leave_text, leave_length);
    tcsetattr(STDOUT_FILENO, TCSANOW, &original_modes);
}

// The escape strings that re-enter the full-screen state are left to the terminal library
// at the next screen update, which then knows the terminal's state again.
void take_terminal_again() {
    tcsetattr(STDOUT_FILENO, TCSANOW, &program_modes);
    armed = 1;
    resumed = 1;
}

[[noreturn]] void end_now(int signal) {
    give_terminal_back();
    remove_scratch_files();
    _exit(128 + signal);
}

void on_ending_signal(int signal, siginfo_t* info, void*) {
    // The host's own SIGXFSZ for a write beyond the file size limit: the write comes back
    // short, as on a full disk, and the program goes on.
    if (signal == SIGXFSZ && info && info->si_code == SI_USER && info->si_pid == getpid()) return;
    end_now(signal);
}

void on_crash(int signal, siginfo_t* info, void*) {
    int saved_errno = errno;
    give_terminal_back();
    remove_scratch_files();
    for (size_t i = 0; i < sizeof CrashSignals / sizeof CrashSignals[0]; ++i)
        if (CrashSignals[i] == signal) sigaction(signal, &previous_crash_action[i], nullptr);
    // A fault happens again when the handler returns and then meets the previous handler
    // with its real context; a signal that was sent is sent again.
    if (signal == SIGABRT || info->si_code <= 0) raise(signal);
    errno = saved_errno;
}

void on_stop(int) {
    int saved_errno = errno;
    bool was_armed = armed;
    give_terminal_back();
    stopping_ourselves = 1;
    struct sigaction stop_default {
    }, ours{};
    stop_default.sa_handler = SIG_DFL;
    sigemptyset(&stop_default.sa_mask);
    sigaction(SIGTSTP, &stop_default, &ours);
    sigset_t stop_only, previous_mask;
    sigemptyset(&stop_only);
    sigaddset(&stop_only, SIGTSTP);
    raise(SIGTSTP); // pending until unblocked just below, where the process stops
    sigprocmask(SIG_UNBLOCK, &stop_only, &previous_mask);
    // Resumed.
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    stopping_ourselves = 0;
    if (was_armed) {
        // Back on the screen the terminal library left, so that its own leaving at the next
        // update returns to where the shell is now, and its entering saves that place.
        write_all(enter_text, enter_length);
        take_terminal_again();
    }
    errno = saved_errno;
}

void on_continue(int) {
    // Stopped from outside (SIGSTOP): whoever had the terminal meanwhile may have changed
    // it, so take it again and draw everything.
    int saved_errno = errno;
    if (armed && !stopping_ourselves) take_terminal_again();
    errno = saved_errno;
}

void on_terminate() {
    give_terminal_back();
    remove_scratch_files();
    if (previous_terminate) previous_terminate();
    std::abort();
}

// While one handler runs, no ending signal and no stop interrupts it.
void block_endings(sigset_t* mask) {
    sigemptyset(mask);
    for (int ending : EndingSignals) sigaddset(mask, ending);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(mask, signal);
    sigaddset(mask, SIGTSTP);
}

void set_handler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    block_endings(&action.sa_mask);
    action.sa_flags = SA_RESTART; // a file read interrupted by Ctrl-Z and fg goes on
    sigaction(signal, &action, nullptr);
}

void set_ending_handler(int signal) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    // A signal the shell told us to ignore (nohup, a background job) stays ignored.
    if (current.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_sigaction = on_ending_signal;
    block_endings(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigaction(signal, &action, nullptr);
}

} // namespace

void install_ending_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signal : EndingSignals) set_ending_handler(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) set_ending_handler(signal);
    // Without job control the shell ignores Ctrl-Z for its children: nothing could bring
    // a stopped program back, so it is not stopped.
    struct sigaction stop_action {};
    sigaction(SIGTSTP, nullptr, &stop_action);
    if (stop_action.sa_handler != SIG_IGN) set_handler(SIGTSTP, on_stop);
    set_handler(SIGCONT, on_continue);
    for (size_t i = 0; i < sizeof CrashSignals / sizeof CrashSignals[0]; ++i) {
        struct sigaction action {};
        action.sa_sigaction = on_crash;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO;
        sigaction(CrashSignals[i], &action, &previous_crash_action[i]);
    }
    previous_terminate = std::set_terminate(on_terminate);
}

namespace {

// While the handlers' records change, no ending signal and no stop can read them half
// written.
class HandlersHeld {
  public:
    HandlersHeld() {
        sigset_t endings;
        block_endings(&endings);
        sigaddset(&endings, SIGCONT);
        sigprocmask(SIG_BLOCK, &endings, &previous_);
    }
    ~HandlersHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    HandlersHeld(const HandlersHeld&) = delete;
    HandlersHeld& operator=(const HandlersHeld&) = delete;

  private:
    sigset_t previous_;
};

} // namespace

void arm_terminal_restore(const termios& original, const termios& program, const char* leave,
                          const char* enter) {
    HandlersHeld held;
    original_modes = original;
    program_modes = program;
    leave_length = copy_text(leave_text, leave);
    enter_length = copy_text(enter_text, enter);
    resumed = 0;
    armed = 1;
}

void set_program_modes(const termios& program) {
    HandlersHeld held;
    program_modes = program;
}

void set_leave_text(const char* leave) {
    HandlersHeld held;
    leave_length = copy_text(leave_text, leave);
}

void disarm_terminal_restore() {
    armed = 0;
}

bool take_terminal_resumed() {
    if (!resumed) return false;
    resumed = 0;
    return true;
}

void end_as_if_signalled(int signal) {
    end_now(signal);
}

} // namespace pc
