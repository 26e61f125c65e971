// The ways out of a run that the terminal must survive: fatal signals, crashes, uncaught
// exceptions and Ctrl-Z. Each case runs in a child process of its own.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "pc/cleanup.h"
#include "pc/terminal_signals.h"
#include "support/test_machine.h"

namespace {

struct ChildResult {
    int status = 0;     // from waitpid
    std::string output; // what the child wrote to standard output
};

// Runs `body` in a child whose standard output is a pipe. `while_stopped` is called if the
// child stops, and must continue it.
ChildResult run_child(const std::function<void()>& body,
                      const std::function<void(pid_t)>& while_stopped = {}) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        dup2(pipe_ends[1], STDOUT_FILENO);
        body();
        _exit(0);
    }
    close(pipe_ends[1]);
    ChildResult result;
    for (;;) {
        waitpid(pid, &result.status, WUNTRACED);
        if (!WIFSTOPPED(result.status)) break;
        if (while_stopped)
            while_stopped(pid);
        else
            kill(pid, SIGCONT);
    }
    char buffer[256];
    ssize_t n;
    while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, size_t(n));
    close(pipe_ends[0]);
    return result;
}

void arm_with(const char* leave) {
    termios modes{};
    pc::arm_terminal_restore(modes, modes, leave);
}

TEST(TerminalSignals, FatalSignalsGiveTheTerminalBackRemoveHalfWrittenFilesAndEnd) {
    struct Case {
        int signal;
        int status;
    };
    for (Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}, Case{SIGQUIT, 131}}) {
        SCOPED_TRACE(strsignal(c.signal));
        TempDir dir;
        std::filesystem::path half = dir.path() / "HALF.$$$";
        dir.write_file("HALF.$$$", "partly");
        dir.write_file("KEPT.FNT", "whole");
        ChildResult child = run_child([&] {
            pc::install_terminal_signal_handlers();
            pc::register_scratch_file(half.c_str());
            arm_with("<left>");
            raise(c.signal);
        });
        ASSERT_TRUE(WIFEXITED(child.status));
        EXPECT_EQ(WEXITSTATUS(child.status), c.status);
        EXPECT_NE(child.output.find("<left>"), std::string::npos) << child.output;
        EXPECT_FALSE(std::filesystem::exists(half));
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "KEPT.FNT"));
    }
}

TEST(TerminalSignals, ASignalTheShellIgnoresStaysIgnored) {
    // nohup leaves SIGHUP ignored; a shell without job control leaves Ctrl-Z ignored.
    for (int ignored : {SIGHUP, SIGTSTP}) {
        SCOPED_TRACE(strsignal(ignored));
        TempDir dir;
        dir.write_file("HALF.$$$", "partly");
        ChildResult child = run_child([&] {
            signal(ignored, SIG_IGN);
            pc::install_terminal_signal_handlers();
            pc::register_scratch_file((dir.path() / "HALF.$$$").c_str());
            arm_with("<left>");
            raise(ignored);
            _exit(7);
        });
        ASSERT_TRUE(WIFEXITED(child.status));
        EXPECT_EQ(WEXITSTATUS(child.status), 7);
        EXPECT_EQ(child.output, "");
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "HALF.$$$"));
    }
}

TEST(TerminalSignals, CrashesAndUncaughtExceptionsGiveTheTerminalBackFirst) {
    const std::pair<const char*, std::function<void()>> endings[] = {
        {"segmentation fault", [] { raise(SIGSEGV); }},
        {"abort", [] { std::abort(); }},
        {"uncaught exception", [] { throw std::runtime_error("unexpected"); }},
    };
    for (const auto& [name, ending] : endings) {
        SCOPED_TRACE(name);
        TempDir dir;
        dir.write_file("HALF.$$$", "partly");
        // noexcept: the exception must not reach the test framework in the child.
        ChildResult child = run_child([&]() noexcept {
            pc::install_terminal_signal_handlers();
            pc::register_scratch_file((dir.path() / "HALF.$$$").c_str());
            arm_with("<left>");
            ending();
        });
        EXPECT_FALSE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
            << "the crash still ends the process as a crash";
        EXPECT_EQ(child.output.find("<left>"), 0u) << child.output;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "HALF.$$$"));
    }
}

TEST(TerminalSignals, CtrlZGivesTheTerminalBackAndAsksForItAgainOnResume) {
    bool stopped = false;
    ChildResult child = run_child(
        [] {
            setpgid(0, 0); // a group of its own whose parent can continue it
            pc::install_terminal_signal_handlers();
            arm_with("<left>");
            raise(SIGTSTP);
            if (pc::take_terminal_resumed()) std::fputs("<redraw>", stdout);
            if (!pc::take_terminal_resumed()) std::fputs("<once>", stdout);
            std::fflush(stdout);
        },
        [&](pid_t pid) {
            stopped = true;
            kill(pid, SIGCONT);
        });
    EXPECT_TRUE(stopped);
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 0);
    EXPECT_EQ(child.output, "<left><redraw><once>");
}

TEST(TerminalSignals, NothingIsWrittenWhenTheTerminalWasNotTakenOver) {
    ChildResult child = run_child([] {
        pc::install_terminal_signal_handlers();
        arm_with("<left>");
        pc::disarm_terminal_restore();
        raise(SIGTERM);
    });
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 143);
    EXPECT_EQ(child.output, "");
}

TEST(ScratchFiles, RegisteredFilesAreRemovedAndForgottenOnesKept) {
    TempDir dir(true);
    dir.write_file("ONE.$$$", "1");
    dir.write_file("TWO.$$$", "2");
    dir.write_file("DONE.FNT", "3");
    EXPECT_TRUE(pc::register_scratch_file("ONE.$$$")); // relative: made absolute now
    EXPECT_TRUE(pc::register_scratch_file((dir.path() / "TWO.$$$").c_str()));
    EXPECT_TRUE(pc::register_scratch_file((dir.path() / "DONE.FNT").c_str()));
    EXPECT_TRUE(pc::register_scratch_file("ONE.$$$")) << "a second registration is no second slot";
    EXPECT_EQ(pc::scratch_file_count(), 3u);
    pc::forget_scratch_file("DONE.FNT"); // relative and absolute name the same file
    pc::forget_scratch_file("NEVER.$$$");
    EXPECT_EQ(pc::scratch_file_count(), 2u);
    std::filesystem::current_path("/");
    pc::remove_scratch_files();
    EXPECT_EQ(pc::scratch_file_count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "ONE.$$$"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "TWO.$$$"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "DONE.FNT"));
    pc::remove_scratch_files(); // nothing left: nothing happens
}

TEST(ScratchFiles, AFullTableOrAnOverlongPathIsRefusedNotOverrun) {
    std::vector<std::string> names;
    for (size_t i = 0; i < pc::ScratchFileSlots; ++i) {
        names.push_back("/nonexistent/scratch-" + std::to_string(i));
        EXPECT_TRUE(pc::register_scratch_file(names.back().c_str()));
    }
    EXPECT_FALSE(pc::register_scratch_file("/nonexistent/one-too-many"));
    std::string long_path = "/" + std::string(pc::ScratchPathMax, 'x');
    pc::forget_scratch_file(names[0].c_str());
    EXPECT_FALSE(pc::register_scratch_file(long_path.c_str()));
    EXPECT_FALSE(pc::register_scratch_file(""));
    EXPECT_FALSE(pc::register_scratch_file(nullptr));
    for (const std::string& name : names) pc::forget_scratch_file(name.c_str());
    EXPECT_EQ(pc::scratch_file_count(), 0u);
}

} // namespace
