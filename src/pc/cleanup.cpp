/*
 * Keeps two fixed tables, one of host files and one of files inside disk images, which normal code
 * fills and remove_scratch_files empties, possibly from a signal handler. Registering fills a free
 * slot and raises its flag last; forgetting only lowers the flag. Removal deals with the image
 * files through their open descriptors, then unlinks the host paths that still name the same file.
 * Nothing on the removal path allocates or takes a lock, and that must stay so.
 */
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
    // A signal handler can read this type whole, and volatile keeps the compiler from holding it
    // in a register.
    volatile sig_atomic_t in_use = 0;
    dev_t device = 0;
    ino_t inode = 0;
    char path[ScratchPathMax] = {};
};
ScratchSlot slots[ScratchFileSlots];

struct ImageScratchSlot {
    // The same order of writing holds here. The copied record only points to its block table, so
    // that table must live as long as the registration.
    volatile sig_atomic_t in_use = 0;
    ImageScratch file;
};
ImageScratchSlot image_slots[ScratchFileSlots];

// Low byte first: 34h 12h gives 1234h. At most four bytes fit the result.
uint32_t little(const unsigned char* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

void put_little(unsigned char* p, int bytes, uint32_t value) {
    for (int i = 0; i < bytes; ++i) p[i] = (unsigned char)(value >> (8 * i));
}

// The entry of `cluster` in FAT copy `copy`: its byte and the bytes that hold it.
uint64_t fat_byte(const ImageScratch& f, uint32_t cluster, uint32_t copy) {
    // A 12-bit entry takes one and a half bytes: cluster 4 starts at byte 6, cluster 5 at byte 7,
    // in the middle of it.
    uint64_t within = f.width == 12 ? uint64_t(cluster) * 3 / 2 : uint64_t(cluster) * f.width / 8;
    return f.fat + uint64_t(copy) * f.fat_bytes + within;
}

// `bytes` of the disk from its byte `at`, read from (written to) the image file: piece by piece
// where a dynamic VHD's blocks part them. False when any piece fails or lies in no block.
bool disk_bytes(const ImageScratch& f, uint64_t at, unsigned char* data, size_t bytes,
                bool writing) {
    while (bytes > 0) {
        uint64_t in_file = at;
        size_t piece = bytes;
        if (f.blocks) {
            uint64_t block = at / f.block_bytes, within = at % f.block_bytes;
            // A block marked FFFFFFFFh has no place in the file, so there is nothing to read or
            // write.
            if (block >= f.block_count || f.blocks[block] == 0xFFFFFFFF) return false;
            in_file = uint64_t(f.blocks[block]) * 512 + f.bitmap_bytes + within;
            // Cuts the piece at the block's end, as the next block may lie anywhere: with blocks
            // of 2097152 bytes, 4 bytes at 2097150 go as 2 and 2.
            if (piece > f.block_bytes - within) piece = size_t(f.block_bytes - within);
        }
        ssize_t done = writing ? pwrite(f.fd, data, piece, off_t(in_file))
                               : pread(f.fd, data, piece, off_t(in_file));
        if (done != ssize_t(piece)) return false;
        at += piece;
        data += piece;
        bytes -= piece;
    }
    return true;
}

// Async-signal-safe: pread and pwrite only.
void remove_image_file(const ImageScratch& f) {
    unsigned char entry[32];
    // A first byte of 0 marks an entry never used and E5h a deleted one: either way there is no
    // file to remove.
    if (!disk_bytes(f, f.entry, entry, 32, false) || entry[0] == 0 || entry[0] == 0xE5) return;
    // The start cluster's low word is at byte 26; only FAT32 keeps a high word, at byte 20.
    uint32_t cluster = little(entry + 26, 2);
    if (f.width == 32) cluster |= little(entry + 20, 2) << 16;
    unsigned char deleted = 0xE5;
    // The entry goes before its chain: if the work stops in between, clusters stay allocated
    // without a file, but no live entry points at free ones.
    if (!disk_bytes(f, f.entry, &deleted, 1, true)) return;
    int bytes = f.width == 32 ? 4 : 2;
    uint32_t freed = 0;
    // Cluster numbers start at 2, and end-of-chain marks lie above the highest cluster, so both
    // end the walk. The count of freed clusters bounds it on a damaged chain.
    while (cluster >= 2 && cluster < f.clusters && freed < f.clusters) {
        unsigned char raw[4];
        if (!disk_bytes(f, fat_byte(f, cluster, 0), raw, size_t(bytes), false)) break;
        uint32_t stored = little(raw, bytes), next, kept;
        // Two 12-bit entries share a byte, so the neighbour's four bits are kept: from ABCDh an
        // odd cluster takes ABCh and keeps Dh, an even one takes BCDh and keeps A000h.
        if (f.width == 12) {
            next = (cluster & 1) ? stored >> 4 : stored & 0x0FFF;
            kept = (cluster & 1) ? stored & 0x000F : stored & 0xF000;
        } else {
            next = f.width == 32 ? stored & 0x0FFFFFFF : stored;
            // The top four bits of a FAT32 entry are reserved and go back unchanged.
            kept = f.width == 32 ? stored & 0xF0000000 : 0;
        }
        if (next == 0) break; // already free: the chain was cut here
        put_little(raw, bytes, kept);
        // A copy that cannot be written does not stop the others.
        for (uint32_t copy = 0; copy < f.fats; ++copy)
            (void)!disk_bytes(f, fat_byte(f, cluster, copy), raw, size_t(bytes), true);
        ++freed;
        cluster = next;
    }
    if (f.fsinfo && freed) {
        unsigned char count[4];
        // The free count lies at byte 488 of the sector; FFFFFFFFh means it is unknown, and adding
        // to it would make a false number.
        if (disk_bytes(f, f.fsinfo + 488, count, 4, false) && little(count, 4) != 0xFFFFFFFF) {
            put_little(count, 4, little(count, 4) + freed);
            (void)!disk_bytes(f, f.fsinfo + 488, count, 4, true);
        }
    }
}

// The absolute form of `path` in `out` (ScratchPathMax bytes); false when it does not fit.
bool absolute_path(const char* path, char* out) {
    // Only puts the working directory in front; links and ".." stay as they are. Paths are
    // compared as text, so a file must be forgotten under the spelling it was registered with, and
    // a relative one from the same directory.
    size_t length = std::strlen(path);
    if (path[0] == '/') {
        if (length >= ScratchPathMax) return false;
        std::memcpy(out, path, length + 1);
        return true;
    }
    if (!getcwd(out, ScratchPathMax)) return false;
    size_t base = std::strlen(out);
    // Leaves room for the slash and the closing zero.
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
    // A path created anew takes the new file's identity, and never fills two slots.
    forget_scratch_file(full);
    for (ScratchSlot& slot : slots) {
        if (slot.in_use) continue;
        slot.device = info.st_dev;
        slot.inode = info.st_ino;
        std::memcpy(slot.path, full, std::strlen(full) + 1);
        // Keeps the compiler from moving the writes above past the flag, which a handler in this
        // thread could otherwise see raised too early.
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

bool register_image_scratch(const ImageScratch& file) {
    for (ImageScratchSlot& slot : image_slots) {
        if (slot.in_use) continue;
        slot.file = file;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slot.in_use = 1;
        return true;
    }
    return false;
}

void forget_image_scratch(int fd, uint64_t entry) {
    // Files on one image share its descriptor, so the entry's place is needed to tell them apart.
    for (ImageScratchSlot& slot : image_slots)
        if (slot.in_use && slot.file.fd == fd && slot.file.entry == entry) slot.in_use = 0;
}

void forget_image_scratch_of(int fd) {
    for (ImageScratchSlot& slot : image_slots)
        if (slot.in_use && slot.file.fd == fd) slot.in_use = 0;
}

size_t image_scratch_count() {
    size_t count = 0;
    for (const ImageScratchSlot& slot : image_slots) count += slot.in_use ? 1 : 0;
    return count;
}

void remove_scratch_files() {
    for (ImageScratchSlot& slot : image_slots) {
        if (!slot.in_use) continue;
        remove_image_file(slot.file);
        slot.in_use = 0;
    }
    for (ScratchSlot& slot : slots) {
        if (!slot.in_use) continue;
        struct stat info;
        // Links are not followed: a symbolic link now at the path has an inode of its own, fails
        // the match and stays.
        if (fstatat(AT_FDCWD, slot.path, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            info.st_dev == slot.device && info.st_ino == slot.inode)
            unlink(slot.path);
        slot.in_use = 0;
    }
}

// The former mask is saved, so these can nest: an inner one restores a mask that still blocks.
EndingsHeld::EndingsHeld() {
    sigset_t all;
    sigfillset(&all);
    // A fault must still be delivered where it happens.
    for (int crash : CrashSignals) sigdelset(&all, crash);
    sigprocmask(SIG_BLOCK, &all, &saved_);
}

EndingsHeld::~EndingsHeld() {
    // Signals that came meanwhile are delivered once unblocked here, when the table is up to date.
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
}

size_t scratch_file_count() {
    size_t count = 0;
    for (const ScratchSlot& slot : slots) count += slot.in_use ? 1 : 0;
    return count;
}

} // namespace pc
