// Files the program is half-way through writing, so that no ending of the run (the normal
// end, a fatal error, an exception, a terminating signal) leaves one behind.
//
// The table is fixed-size and lock-free so that a signal handler can walk it. DOS registers
// a file as soon as it creates it and forgets it once it is complete: a file made with 3Ch
// when it is closed, a work file made with 5Bh only when it has been renamed into place or
// deleted. Whatever is still registered when the machine ends (Machine::shutdown, or the
// ending handlers of pc/terminal_signals.h) is removed.
//
// Each entry keeps the file's identity (device and inode) with its path: a name that by then
// belongs to another file (another run's, after this one's moved away) is left alone.
#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>

namespace pc {

// How many files can be half-written at the same time, and the longest host path kept.
constexpr size_t ScratchFileSlots = 16;
constexpr size_t ScratchPathMax = 4096;

// Notes the file open as `fd` under the host path (made absolute from the working directory
// when it is relative). Returns false when the table is full, the path too long or the file
// cannot be looked at; the file is then not protected, and the caller goes on.
bool register_scratch_file(const char* host_path, int fd);
// Drops a path from the table (the same text as registered, or its absolute form); a path
// that is not registered is ignored.
void forget_scratch_file(const char* host_path);
// Removes every registered file that is still the file registered, and empties the table.
// The same for the work files on disk images below. Async-signal-safe.
void remove_scratch_files();

// A work file in a disk image that holds no cluster yet: its directory entry, at byte
// `entry_offset` of the image file open as `fd`, is all there is of it, and removing it is
// marking that entry deleted (one byte). Registered while the file is being written; a file
// whose contents are on the disk is forgotten, since removing it would leave its clusters
// lost (it stays as a whole file instead). False when the table is full.
bool register_image_scratch(int fd, uint64_t entry_offset);
void forget_image_scratch(int fd, uint64_t entry_offset);
size_t image_scratch_count();
// How many files are registered now (for tests).
size_t scratch_file_count();

// While one lives, the signals that end a run wait: a file that has just been created is
// registered before an ending can look at the table, so none is left behind unregistered.
class EndingsHeld {
  public:
    EndingsHeld();
    ~EndingsHeld();
    EndingsHeld(const EndingsHeld&) = delete;
    EndingsHeld& operator=(const EndingsHeld&) = delete;

  private:
    sigset_t saved_;
};

} // namespace pc
