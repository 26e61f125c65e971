// The ways out of a run that the terminal must survive: fatal signals, crashes, uncaught
// exceptions and Ctrl-Z. Each case runs in a child process of its own.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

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

// Registers a file the way DOS does when it creates one: by path and open descriptor.
bool register_file(const char* path) {
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    bool registered = fd >= 0 && pc::register_scratch_file(path, fd);
    if (fd >= 0) close(fd);
    return registered;
}

void arm_with(const char* leave) {
    termios modes{};
    pc::arm_terminal_restore(modes, modes, leave);
}

TEST(TerminalSignals, EveryEndingSignalGivesTheTerminalBackRemovesHalfWrittenFilesAndEnds) {
    std::vector<int> endings = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM,  SIGPIPE,   SIGALRM,
                                SIGUSR1, SIGUSR2, SIGXCPU,   SIGXFSZ,  SIGVTALRM, SIGPROF,
                                SIGIO,   SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMAX};
    for (int signal : endings) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        std::filesystem::path half = dir.path() / "HALF.$$$";
        dir.write_file("KEPT.FNT", "whole");
        ChildResult child = run_child([&] {
            // As a program starts: an earlier test in this process may have left the signal
            // ignored (the emulated DOS ignores SIGXFSZ), and an ignored signal stays so.
            std::signal(signal, SIG_DFL);
            pc::install_ending_handlers();
            register_file(half.c_str());
            arm_with("<left>");
            // Sent from outside, as kill(1) does.
            if (fork() == 0) {
                kill(getppid(), signal);
                _exit(0);
            }
            for (;;) pause();
        });
        ASSERT_TRUE(WIFEXITED(child.status));
        EXPECT_EQ(WEXITSTATUS(child.status), 128 + signal);
        EXPECT_NE(child.output.find("<left>"), std::string::npos) << child.output;
        EXPECT_FALSE(std::filesystem::exists(half));
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "KEPT.FNT"));
    }
}

TEST(TerminalSignals, TheFileSizeLimitMakesAWriteShortInsteadOfEndingTheRun) {
    TempDir dir;
    std::filesystem::path big = dir.path() / "BIG.FNT";
    ChildResult child = run_child([&] {
        pc::install_ending_handlers();
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        std::string bytes(8192, 'x');
        ssize_t first = write(fd, bytes.data(), bytes.size());
        ssize_t second = write(fd, bytes.data(), bytes.size());
        std::printf("%zd %zd", first, second);
        std::fflush(stdout);
        _exit(7);
    });
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 7);
    EXPECT_EQ(child.output, "4096 -1");
}

TEST(TerminalSignals, ASignalTheShellIgnoresStaysIgnored) {
    // nohup leaves SIGHUP ignored; a shell without job control leaves Ctrl-Z ignored.
    for (int ignored : {SIGHUP, SIGTSTP}) {
        SCOPED_TRACE(strsignal(ignored));
        TempDir dir;
        dir.write_file("HALF.$$$", "partly");
        ChildResult child = run_child([&] {
            signal(ignored, SIG_IGN);
            pc::install_ending_handlers();
            register_file((dir.path() / "HALF.$$$").c_str());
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
    for (const auto& entry : endings) {
        // Named apart: clang 14 cannot capture a structured binding in the lambda below.
        const std::function<void()>& ending = entry.second;
        SCOPED_TRACE(entry.first);
        TempDir dir;
        dir.write_file("HALF.$$$", "partly");
        // noexcept: the exception must not reach the test framework in the child.
        ChildResult child = run_child([&]() noexcept {
            pc::install_ending_handlers();
            register_file((dir.path() / "HALF.$$$").c_str());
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
            pc::install_ending_handlers();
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
        pc::install_ending_handlers();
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
    dir.write_file("DONE.FNT", "3");
    EXPECT_TRUE(register_file("ONE.$$$")); // relative: made absolute now
    EXPECT_TRUE(register_file((dir.path() / "TWO.$$$").c_str()));
    EXPECT_TRUE(register_file((dir.path() / "DONE.FNT").c_str()));
    EXPECT_TRUE(register_file("ONE.$$$")) << "a second registration is no second slot";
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

TEST(ScratchFiles, ANameThatNowBelongsToAnotherFileIsLeftAlone) {
    // Another run may create a file of the same name once this one's has moved away.
    TempDir dir(true);
    ASSERT_TRUE(register_file("KIV$0000.TMP"));
    std::filesystem::rename(dir.path() / "KIV$0000.TMP", dir.path() / "A.FNT");
    dir.write_file("KIV$0000.TMP", "another run's");
    pc::remove_scratch_files();
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "KIV$0000.TMP"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "A.FNT"));
}

TEST(ScratchFiles, AFullTableOrAnOverlongPathIsRefusedNotOverrun) {
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::vector<std::string> names;
    for (size_t i = 0; i < pc::ScratchFileSlots; ++i) {
        names.push_back("/nonexistent/scratch-" + std::to_string(i));
        EXPECT_TRUE(pc::register_scratch_file(names.back().c_str(), fd));
    }
    EXPECT_FALSE(pc::register_scratch_file("/nonexistent/one-too-many", fd));
    std::string long_path = "/" + std::string(pc::ScratchPathMax, 'x');
    pc::forget_scratch_file(names[0].c_str());
    EXPECT_FALSE(pc::register_scratch_file(long_path.c_str(), fd));
    EXPECT_FALSE(pc::register_scratch_file("", fd));
    EXPECT_FALSE(pc::register_scratch_file(nullptr, fd));
    EXPECT_FALSE(pc::register_scratch_file("/nonexistent/closed", -1));
    for (const std::string& name : names) pc::forget_scratch_file(name.c_str());
    EXPECT_EQ(pc::scratch_file_count(), 0u);
    close(fd);
}

} // namespace
