#include "pc/cleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/signal_lists.h"

namespace pc {

namespace {

// A slot's path is written completely before its flag is raised, and the flag is lowered
// before the path is reused, so a signal handler only ever sees whole paths.
struct ScratchSlot {
    volatile sig_atomic_t in_use = 0;
    dev_t device = 0;
    ino_t inode = 0;
    char path[ScratchPathMax] = {};
};
ScratchSlot slots[ScratchFileSlots];

// The absolute form of `path` in `out` (ScratchPathMax bytes); false when it does not fit.
bool absolute_path(const char* path, char* out) {
    size_t length = std::strlen(path);
    if (path[0] == '/') {
        if (length >= ScratchPathMax) return false;
        std::memcpy(out, path, length + 1);
        return true;
    }
    if (!getcwd(out, ScratchPathMax)) return false;
    size_t base = std::strlen(out);
    if (base + 1 + length >= ScratchPathMax) return false;
    out[base] = '/';
    std::memcpy(out + base + 1, path, length + 1);
    return true;
}

} // namespace

bool register_scratch_file(const char* host_path, int fd) {
    if (!host_path || !*host_path) return false;
    char full[ScratchPathMax];
    struct stat info;
    if (!absolute_path(host_path, full) || fstat(fd, &info) != 0) return false;
    forget_scratch_file(full);
    for (ScratchSlot& slot : slots) {
        if (slot.in_use) continue;
        slot.device = info.st_dev;
        slot.inode = info.st_ino;
        std::memcpy(slot.path, full, std::strlen(full) + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slot.in_use = 1;
        return true;
    }
    return false;
}

void forget_scratch_file(const char* host_path) {
    if (!host_path || !*host_path) return;
    char full[ScratchPathMax];
    if (!absolute_path(host_path, full)) return;
    for (ScratchSlot& slot : slots)
        if (slot.in_use && std::strcmp(slot.path, full) == 0) slot.in_use = 0;
}

void remove_scratch_files() {
    for (ScratchSlot& slot : slots) {
        if (!slot.in_use) continue;
        struct stat info;
        if (fstatat(AT_FDCWD, slot.path, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            info.st_dev == slot.device && info.st_ino == slot.inode)
            unlink(slot.path);
        slot.in_use = 0;
    }
}

EndingsHeld::EndingsHeld() {
    sigset_t all;
    sigfillset(&all);
    // A fault must still be delivered where it happens.
    for (int crash : CrashSignals) sigdelset(&all, crash);
    sigprocmask(SIG_BLOCK, &all, &saved_);
}

EndingsHeld::~EndingsHeld() {
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

size_t scratch_file_count() {
    size_t count = 0;
    for (const ScratchSlot& slot : slots) count += slot.in_use ? 1 : 0;
    return count;
}

} // namespace pc
