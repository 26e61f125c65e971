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

// A work file in a disk image, as a signal handler can remove it with pread and pwrite
// alone: where its directory entry and the FATs lie in the image file. The image's sectors
// are written through (pc/sector_device.h) and every change runs with the endings held, so
// between two changes the file holds the volume as it is. Removing marks the entry deleted,
// then frees its chain in every FAT copy and adds the clusters to the FSInfo sector's free
// count: what deleting it through the volume does.
struct ImageScratch {
    int fd = -1;
    uint64_t entry = 0;     // the directory entry's byte in the image file
    uint64_t fat = 0;       // the first FAT's byte
    uint64_t fat_bytes = 0; // one FAT's size
    uint32_t fats = 0;
    uint32_t width = 16;   // FAT entry bits: 12, 16 or 32
    uint32_t clusters = 0; // the highest cluster number + 1
    uint64_t fsinfo = 0;   // the FSInfo sector's byte, or 0
    // The bytes above are the disk's. In a dynamic VHD (pc/vhd_sectors.h) the disk's bytes lie
    // in the blocks its table names; without a table they are the file's own.
    const uint32_t* blocks = nullptr; // each block's first sector in the file, or FFFFFFFFh
    uint64_t block_count = 0;
    uint64_t block_bytes = 0;  // the disk's bytes in a block
    uint64_t bitmap_bytes = 0; // the bytes of a block's bitmap, before its data
};
// Registered from its creation until it is renamed into place or deleted. False when the
// table is full.
bool register_image_scratch(const ImageScratch& file);
void forget_image_scratch(int fd, uint64_t entry);
// Every work file of the image open as `fd`: before the descriptor is closed, so that no
// ending writes through a number the host may give to another file.
void forget_image_scratch_of(int fd);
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
