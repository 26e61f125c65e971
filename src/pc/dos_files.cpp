// INT 21h: files by handle, delete and rename.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/dos.h"

#include "pc/cleanup.h"
#include "pc/dos_attributes.h"
#include "pc/dos_errors.h"
#include "pc/dos_memory.h"
#include "pc/dos_paths.h"
#include "pc/dos_time.h"
#include "pc/machine.h"
#include "pc/test_hooks.h"

namespace pc {

namespace {

constexpr uint16_t AttributeVolumeOrDirectory = dos_attribute::Volume | dos_attribute::Directory;

// DOS's read-only attribute is the owner's write permission being off. It is checked here
// rather than left to the host, so that a read-only file stays read-only for root too.
bool read_only(const struct stat& info) {
    return (info.st_mode & S_IWUSR) == 0;
}

// A full disk and a file grown to the host's size limit are no failures to DOS: the write
// is short.
bool out_of_room(int host_errno) {
    return host_errno == ENOSPC || host_errno == EFBIG || host_errno == EDQUOT;
}

// Opens only regular files: a device or a pipe named by a DOS program would block the
// machine or answer nonsense. O_NONBLOCK keeps a pipe from blocking the open itself.
int open_regular_file(const std::string& path, int flags, mode_t mode, uint16_t& error) {
    int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0) {
        // Creating, a missing name is what is asked for: ENOENT means a directory on the
        // way has gone since the name was resolved.
        error = dos_error_from_errno(errno, !(flags & O_CREAT));
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        error = dos_error::AccessDenied;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool set_modification_time(int fd, std::time_t when) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = when;
    times[1].tv_nsec = 0;
    return futimens(fd, times) == 0;
}

// A file's data reaches the disk before it takes a name that may replace another: a power cut
// after the rename then finds the new contents, never an empty file under the old name.
bool flush_data(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ELOOP; // a link is renamed as itself: no data of ours
    struct stat info;
    bool flushed = fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fdatasync(fd) == 0 ||
                   errno == EINVAL; // a file system that keeps nothing to flush
    close(fd);
    return flushed;
}

// The directory that holds a resolved path's last component, opened and checked to lie inside
// its drive: a rename or a deletion then names the entry relative to it, so that a directory
// swapped for a link out of the drive after the walk leads nowhere.
class DirectoryInside {
  public:
    explicit DirectoryInside(const ResolvedPath& path)
        : fd_(open(path.directory_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0 && !opened_inside(path, fd_)) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~DirectoryInside() {
        if (fd_ >= 0) close(fd_);
    }
    DirectoryInside(const DirectoryInside&) = delete;
    DirectoryInside& operator=(const DirectoryInside&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// The directory's new entry reaches the disk too. A directory that cannot be flushed (some
// file systems refuse) does not undo the rename.
void flush_directory_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string directory = slash == 0 ? "/" : path.substr(0, slash);
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

Dos::Handle* Dos::handle_for(uint16_t number) {
    if (number >= HandleCount || handles_[number].kind == Handle::Closed) return nullptr;
    return &handles_[number];
}

int Dos::free_handle() const {
    for (int i = 0; i < HandleCount; ++i)
        if (handles_[i].kind == Handle::Closed) return i;
    return -1;
}

void Dos::create_file(Machine& m, Registers& r) {
    auto name = read_dos_name(m, r.ds, r.dx);
    if (!name) return fail(r, dos_error::PathNotFound);
    if (r.cx & AttributeVolumeOrDirectory) return fail(r, dos_error::AccessDenied);
    ResolvedPath path = resolve_dos_path(drives_, *name, PathUse::FileToCreate);
    if (path.error) return fail(r, path.error);
    if (path.image) return create_image_file(path, r.cx, r, false);
    if (path.read_only) return fail(r, dos_error::WriteProtected);
    if (path.exists) {
        // DOS knows no links: one under the name (planted in a directory others can write,
        // perhaps dangling) is never followed to create or cut a file elsewhere.
        struct stat info;
        if (lstat(path.path().c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || read_only(info)))
            return fail(r, dos_error::AccessDenied);
    }
    int slot = free_handle();
    if (slot < 0) return fail(r, dos_error::TooManyOpenFiles);
    // A file created read-only is still written through the handle that created it.
    mode_t mode = (r.cx & dos_attribute::ReadOnly) ? 0444 : 0666;
    uint16_t error = 0;
    EndingsHeld held; // created and registered as one step
    int fd = open_regular_file(path.path(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, mode, error);
    if (fd < 0) return fail(r, error);
    adopt_created_file(slot, fd, path.path(), false);
    r.ax = uint16_t(slot);
    succeed(r);
}

int Dos::create_unnamed_file(const std::string& host_directory) {
    int slot = free_handle();
    if (slot < 0) return -1;
    int fd = open(host_directory.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        // No O_TMPFILE here: a fresh name, gone again at once.
        char name[64];
        std::snprintf(name, sizeof name, "/.kivspool-%ld-%u", long(getpid()), attempt);
        std::string path = host_directory + name;
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            unlink(path.c_str());
        else if (errno != EEXIST)
            break;
    }
    if (fd < 0) return -1;
    handles_[slot] = Handle{.kind = Handle::File, .fd = fd, .access = 2};
    return slot;
}

void Dos::create_new_file(Machine& m, Registers& r) {
    auto name = read_dos_name(m, r.ds, r.dx);
    if (!name) return fail(r, dos_error::PathNotFound);
    if (r.cx & AttributeVolumeOrDirectory) return fail(r, dos_error::AccessDenied);
    ResolvedPath path = resolve_dos_path(drives_, *name, PathUse::FileToCreate);
    // A name that DOS would find, in any case and of any kind (a dangling link too), or
    // several of them, is taken.
    if (path.ambiguous) return fail(r, dos_error::FileExists);
    if (path.error) return fail(r, path.error);
    if (path.exists) return fail(r, dos_error::FileExists);
    if (path.image) return create_image_file(path, r.cx, r, true);
    if (path.read_only) return fail(r, dos_error::WriteProtected);
    int slot = free_handle();
    if (slot < 0) return fail(r, dos_error::TooManyOpenFiles);
    mode_t mode = (r.cx & dos_attribute::ReadOnly) ? 0444 : 0666;
    // Exclusive, and never through a symbolic link: a name that appeared since the look
    // above, or a link planted under it, makes the creation fail instead of being followed.
    EndingsHeld held; // created and registered as one step
    int fd = open(path.path().c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EEXIST) return fail(r, dos_error::FileExists);
        return fail(r, dos_error_from_errno(errno, false)); // as in open_regular_file
    }
    if (!opened_inside(path, fd)) {
        // A directory on the way was swapped for a link out of the drive after the walk: the
        // file just made there is ours to take back.
        unlink(path.path().c_str());
        close(fd);
        return fail(r, dos_error::PathNotFound);
    }
    adopt_created_file(slot, fd, path.path(), true);
    r.ax = uint16_t(slot);
    succeed(r);
}

void Dos::adopt_created_file(int slot, int fd, const std::string& host_path, bool work_file) {
    handles_[slot] = Handle{.kind = Handle::File,
                            .fd = fd,
                            .access = 2,
                            .created_path = host_path,
                            .work_file = work_file};
    register_scratch_file(host_path.c_str(), fd);
}

void Dos::create_temporary_file(Machine& m, Registers& r) {
    auto given = read_dos_name(m, r.ds, r.dx);
    if (!given) return fail(r, dos_error::PathNotFound);
    if (r.cx & AttributeVolumeOrDirectory) return fail(r, dos_error::AccessDenied);
    // DOS adds the name to the directory given; an empty one is the host's temporary
    // directory, whose whole DOS name then fills the buffer (TemporaryNameField bytes).
    std::string directory = *given;
    if (directory.empty()) {
        const char* tmpdir = std::getenv("TMPDIR");
        auto name = dos_name_of_host_directory(tmpdir && *tmpdir ? tmpdir : "/tmp");
        if (!name) return fail(r, dos_error::PathNotFound);
        directory = *name;
    } else if (directory.back() != '\\' && directory.back() != '/' && directory.back() != ':') {
        directory += '\\';
    }
    if (directory.size() + 13 > TemporaryNameField) return fail(r, dos_error::PathNotFound);
    int slot = free_handle();
    if (slot < 0) return fail(r, dos_error::TooManyOpenFiles);
    // Names of this process's own, so that runs side by side rarely meet; a name taken, by
    // a file or a planted link, makes the next one tried.
    static uint32_t serial = uint32_t(getpid()) * 7919u;
    for (int tries = 0; tries < 1000; ++tries) {
        char name[16];
        std::snprintf(name, sizeof name, "KIV%05u.TMP", unsigned(serial++ % 100000));
        std::string dos_name = directory + name;
        ResolvedPath path = resolve_dos_path(drives_, dos_name, PathUse::FileToCreate);
        if (path.error) return fail(r, path.error);
        if (path.exists || path.ambiguous) continue;
        if (path.image) {
            create_image_file(path, r.cx, r, true);
            if (r.flags & CarryFlag) return;
            uint8_t* out = memory_range(m, r.ds, r.dx, uint32_t(dos_name.size() + 1));
            if (out) {
                std::copy(dos_name.begin(), dos_name.end(), out);
                out[dos_name.size()] = 0;
            }
            return;
        }
        if (path.read_only) return fail(r, dos_error::WriteProtected);
        EndingsHeld held; // created and registered as one step
        // Readable by the user alone: the directory may be shared with everyone.
        int fd =
            open(path.path().c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return fail(r, dos_error_from_errno(errno, true));
        adopt_created_file(slot, fd, path.path(), true);
        uint8_t* out = memory_range(m, r.ds, r.dx, uint32_t(dos_name.size() + 1));
        if (out) {
            std::copy(dos_name.begin(), dos_name.end(), out);
            out[dos_name.size()] = 0;
        }
        r.ax = uint16_t(slot);
        return succeed(r);
    }
    fail(r, dos_error::FileExists);
}

void Dos::open_file(Machine& m, Registers& r) {
    uint8_t access = r.al() & 7; // the sharing and inheritance bits above mean nothing here
    if (access > 2) return fail(r, dos_error::InvalidAccessCode);
    auto name = read_dos_name(m, r.ds, r.dx);
    if (!name) return fail(r, dos_error::PathNotFound);
    ResolvedPath path = resolve_dos_path(drives_, *name, PathUse::ExistingFile);
    if (path.error) return fail(r, path.error);
    if (path.image) return open_image_file(path, access, r);
    if (access != 0 && path.read_only) return fail(r, dos_error::WriteProtected);
    struct stat info;
    if (stat(path.path().c_str(), &info) != 0) return fail(r, dos_error_from_errno(errno, true));
    if (!S_ISREG(info.st_mode) || (access != 0 && read_only(info)))
        return fail(r, dos_error::AccessDenied);
    int slot = free_handle();
    if (slot < 0) return fail(r, dos_error::TooManyOpenFiles);
    int flags = access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR;
    uint16_t error = 0;
    int fd = open_regular_file(path.path(), flags, 0, error);
    if (fd < 0) return fail(r, error);
    if (!opened_inside(path, fd)) {
        close(fd);
        return fail(r, dos_error::FileNotFound);
    }
    handles_[slot] =
        Handle{.kind = Handle::File, .fd = fd, .access = access, .read_only_drive = path.read_only};
    r.ax = uint16_t(slot);
    succeed(r);
}

void Dos::close_file(Registers& r) {
    Handle* h = handle_for(r.bx);
    if (!h) return fail(r, dos_error::InvalidHandle);
    bool closed_cleanly = true;
    if (h->kind == Handle::File) {
        // DOS writes the date and time into the directory when the file is closed.
        if (h->stamp) set_modification_time(h->fd, *h->stamp);
        closed_cleanly = close(h->fd) == 0;
        // A file made by 3Ch is complete once closed; a work file of 5Bh is not until it has
        // been renamed into place.
        if (!h->created_path.empty() && !h->work_file) forget_scratch_file(h->created_path.c_str());
    } else if (h->kind == Handle::ImageFile) {
        closed_cleanly = close_image_file(*h) == 0;
    }
    *h = Handle{};
    // The handle is gone either way; a host that could not finish writing says so.
    if (!closed_cleanly) return fail(r, dos_error::AccessDenied);
    succeed(r);
}

void Dos::read_file(Machine& m, Registers& r) {
    Handle* h = handle_for(r.bx);
    if (!h) return fail(r, dos_error::InvalidHandle);
    uint8_t* buffer = memory_range(m, r.ds, r.dx, r.cx);
    if (!buffer) return fail(r, dos_error::AccessDenied);
    int fd = h->fd;
    if (h->kind == Handle::Device) {
        if (!host_streams_ || r.bx != 0) {
            r.ax = 0; // the standard devices have no input for the program
            return succeed(r);
        }
        fd = STDIN_FILENO;
    } else if (h->access == 1) {
        return fail(r, dos_error::AccessDenied);
    }
    if (h->kind == Handle::ImageFile) return read_image_file(*h, buffer, r);
    uint32_t total = 0;
    while (total < r.cx) {
        ssize_t n = read(fd, buffer + total, r.cx - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (total == 0) return fail(r, dos_error_from_errno(errno, true));
            break;
        }
        if (n == 0) break;
        total += uint32_t(n);
    }
    r.ax = uint16_t(total);
    succeed(r);
}

void Dos::write_file(Machine& m, Registers& r) {
    Handle* h = handle_for(r.bx);
    if (!h) return fail(r, dos_error::InvalidHandle);
    // Nothing to write, nothing written: the file keeps its length.
    if (r.cx == 0) {
        r.ax = 0;
        return succeed(r);
    }
    const uint8_t* buffer = memory_range(m, r.ds, r.dx, r.cx);
    if (!buffer) return fail(r, dos_error::AccessDenied);
    int fd = h->fd;
    if (h->kind == Handle::Device) {
        // Standard output may be the host's own; otherwise what is written to a standard
        // handle is taken whole and shown nowhere, as by the NUL device.
        if (!host_streams_ || r.bx != 1) {
            r.ax = r.cx;
            return succeed(r);
        }
        fd = STDOUT_FILENO;
    } else if (h->access == 0) {
        return fail(r, dos_error::AccessDenied);
    }
    if (h->kind == Handle::ImageFile) return write_image_file(*h, buffer, r);
    uint32_t total = 0;
    while (total < r.cx) {
        ssize_t n = write(fd, buffer + total, r.cx - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (total == 0 && !out_of_room(errno))
                return fail(r, dos_error_from_errno(errno, true));
            break;
        }
        if (n == 0) break;
        total += uint32_t(n);
    }
    r.ax = uint16_t(total);
    succeed(r);
}

void Dos::delete_file(Machine& m, Registers& r) {
    auto name = read_dos_name(m, r.ds, r.dx);
    if (!name) return fail(r, dos_error::PathNotFound);
    ResolvedPath path = resolve_dos_path(drives_, *name, PathUse::ExistingFile);
    if (path.error) return fail(r, path.error);
    if (path.image) return delete_image_file(path, r);
    if (path.read_only) return fail(r, dos_error::WriteProtected);
    struct stat info;
    if (stat(path.path().c_str(), &info) == 0 && (S_ISDIR(info.st_mode) || read_only(info)))
        return fail(r, dos_error::AccessDenied);
    DirectoryInside directory(path);
    if (directory.fd() < 0) return fail(r, dos_error::PathNotFound);
    if (unlinkat(directory.fd(), path.name.c_str(), 0) != 0)
        return fail(r, dos_error_from_errno(errno, true));
    forget_scratch_file(path.path().c_str());
    succeed(r);
}

void Dos::seek_file(Registers& r) {
    Handle* h = handle_for(r.bx);
    if (!h) return fail(r, dos_error::InvalidHandle);
    uint8_t method = r.al();
    if (method > 2) return fail(r, dos_error::InvalidFunction);
    if (h->kind == Handle::Device) {
        r.ax = r.dx = 0;
        return succeed(r);
    }
    uint32_t raw = uint32_t(r.cx) << 16 | r.dx;
    // From the start the distance is a position; from elsewhere it may go back.
    int64_t distance = method == 0 ? int64_t(raw) : int64_t(int32_t(raw));
    int64_t base = 0;
    if (h->kind == Handle::ImageFile) {
        base = method == 1 ? h->position : method == 2 ? h->image_file.entry.size : 0;
    } else if (method == 1) {
        base = lseek(h->fd, 0, SEEK_CUR);
    } else if (method == 2) {
        struct stat info;
        base = fstat(h->fd, &info) == 0 ? int64_t(info.st_size) : -1;
    }
    if (base < 0) return fail(r, dos_error_from_errno(errno, true));
    int64_t target = base + distance;
    // Before the start, or beyond what DX:AX can say: the position stays where it was.
    if (target < 0 || target > int64_t(UINT32_MAX)) return fail(r, dos_error::SeekError);
    if (h->kind == Handle::ImageFile)
        h->position = uint32_t(target);
    else if (lseek(h->fd, off_t(target), SEEK_SET) < 0)
        return fail(r, dos_error_from_errno(errno, true));
    r.dx = uint16_t(uint64_t(target) >> 16);
    r.ax = uint16_t(target & 0xFFFF);
    succeed(r);
}

void Dos::file_date_time(Registers& r) {
    Handle* h = handle_for(r.bx);
    if (!h) return fail(r, dos_error::InvalidHandle);
    if (h->kind == Handle::ImageFile) {
        if (r.al() > 1) return fail(r, dos_error::InvalidFunction);
        if (r.al() == 1) return stamp_image_file(*h, r);
        r.cx = h->image_file.entry.time;
        r.dx = h->image_file.entry.date;
        return succeed(r);
    }
    if (r.al() == 0) {
        std::time_t when = 0;
        if (h->kind == Handle::File) {
            struct stat info;
            if (fstat(h->fd, &info) != 0) return fail(r, dos_error_from_errno(errno, true));
            when = h->stamp ? *h->stamp : info.st_mtime;
        } else {
            when = std::time(nullptr);
        }
        DosStamp stamp = dos_stamp_of(when);
        r.cx = stamp.time;
        r.dx = stamp.date;
        return succeed(r);
    }
    if (r.al() != 1) return fail(r, dos_error::InvalidFunction);
    if (h->kind == Handle::Device) return succeed(r);
    if (h->read_only_drive) return fail(r, dos_error::WriteProtected);
    std::time_t when = host_time_of({r.cx, r.dx});
    if (!set_modification_time(h->fd, when)) return fail(r, dos_error_from_errno(errno, true));
    h->stamp = when;
    succeed(r);
}

// The two names of a rename (DS:DX the file, ES:DI its new name), resolved; false after
// failing the call when either cannot be used.
bool Dos::resolve_rename(Machine& m, Registers& r, ResolvedPath& from, ResolvedPath& to) {
    test_pause_point("dos-rename");
    auto old_name = read_dos_name(m, r.ds, r.dx);
    auto new_name = read_dos_name(m, r.es, r.di);
    if (!old_name || !new_name) return fail(r, dos_error::PathNotFound), false;
    from = resolve_dos_path(drives_, *old_name, PathUse::ExistingFile);
    if (from.error) return fail(r, from.error), false;
    to = resolve_dos_path(drives_, *new_name, PathUse::FileToCreate);
    if (to.error) return fail(r, to.error), false;
    if (from.drive != to.drive) return fail(r, dos_error::NotSameDevice), false;
    return true;
}

void Dos::rename_file(Machine& m, Registers& r) {
    ResolvedPath from, to;
    if (!resolve_rename(m, r, from, to)) return;
    if (from.image) return rename_image_file(from, to, false, r);
    if (from.read_only) return fail(r, dos_error::WriteProtected);
    // DOS renames onto no existing name; the host is asked not to replace one either, so
    // that a file appearing in between is not lost.
    if (to.exists) return fail(r, dos_error::AccessDenied);
    std::string source = from.path(), target = to.path();
    DirectoryInside from_directory(from), to_directory(to);
    if (from_directory.fd() < 0 || to_directory.fd() < 0) return fail(r, dos_error::PathNotFound);
    if (!flush_data(source)) return fail(r, dos_error_from_errno(errno, true));
    if (renameat2(from_directory.fd(), from.name.c_str(), to_directory.fd(), to.name.c_str(),
                  RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return fail(r, dos_error_from_errno(errno, true));
        // A file system that cannot refuse to replace: look first.
        struct stat info;
        if (fstatat(to_directory.fd(), to.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            return fail(r, dos_error::AccessDenied);
        if (renameat(from_directory.fd(), from.name.c_str(), to_directory.fd(), to.name.c_str()) !=
            0)
            return fail(r, dos_error_from_errno(errno, true));
    }
    flush_directory_of(target);
    forget_scratch_file(source.c_str());
    succeed(r);
}

void Dos::replace_file(Machine& m, Registers& r) {
    ResolvedPath from, to;
    if (!resolve_rename(m, r, from, to)) return;
    if (from.image) return rename_image_file(from, to, true, r);
    if (from.read_only) return fail(r, dos_error::WriteProtected);
    std::string source = from.path(), target = to.path();
    // The file that moves must be an ordinary file, reached without following a link.
    int fd = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(r, dos_error_from_errno(errno, true));
    struct stat moving;
    if (fstat(fd, &moving) != 0 || !S_ISREG(moving.st_mode)) {
        close(fd);
        return fail(r, dos_error::AccessDenied);
    }
    struct stat old_file;
    if (to.exists && lstat(target.c_str(), &old_file) == 0 && !S_ISLNK(old_file.st_mode)) {
        // What DOS would refuse to replace stays: a directory, a device, a read-only file.
        if (!S_ISREG(old_file.st_mode) || read_only(old_file)) {
            close(fd);
            return fail(r, dos_error::AccessDenied);
        }
        // The new contents take the old file's permission bits along with its name.
        if (fchmod(fd, old_file.st_mode & 0777) != 0) {
            close(fd);
            return fail(r, dos_error_from_errno(errno, true));
        }
    }
    // The data first, so that the name never holds a file whose data is not on the disk.
    if (fdatasync(fd) != 0 && errno != EINVAL) {
        int error = errno;
        close(fd);
        return fail(r, dos_error_from_errno(error, true));
    }
    close(fd);
    DirectoryInside from_directory(from), to_directory(to);
    if (from_directory.fd() < 0 || to_directory.fd() < 0) return fail(r, dos_error::PathNotFound);
    // One host rename: the name always holds the old file or the new one, never nothing.
    if (renameat(from_directory.fd(), from.name.c_str(), to_directory.fd(), to.name.c_str()) != 0)
        return fail(r, dos_error_from_errno(errno, true));
    flush_directory_of(target);
    forget_scratch_file(source.c_str());
    succeed(r);
}

} // namespace pc
