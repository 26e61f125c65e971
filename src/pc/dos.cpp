// INT 21h: the dispatch, the drives and directories, the disk transfer area.
#include "pc/dos.h"
#include "pc/dos_drives.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/dos_errors.h"
#include "pc/dos_memory.h"
#include "pc/dos_names.h"
#include "pc/dos_paths.h"
#include "pc/drive_paths.h"
#include "pc/machine.h"

namespace pc {

namespace {

// What 47h can hand back: DOS's current directory field holds 64 bytes, NUL included.
constexpr size_t CurrentDirectoryField = 64;

} // namespace

Dos::Dos() : dta_segment_(ProgramSegment), dta_offset_(0x80) {
    // A write beyond the host's file size limit must come back as a short write, as a full
    // disk does, not end the process. A program's ending handlers (pc/terminal_signals.h)
    // see to that themselves.
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGXFSZ, SIG_IGN);
    for (int i = 0; i < StandardHandles; ++i) handles_[i].kind = Handle::Device;
}

Dos::~Dos() {
    // The machine has removed what its run left half-written by now (Machine::shutdown).
    for (Handle& h : handles_)
        if (h.kind == Handle::File) close(h.fd);
}

void Dos::attach_drive(char letter, const std::string& host_directory) {
    int drive = drive_of_letter(letter);
    if (drive >= 0 && drive < DriveCount) drives_.attach(drive, host_directory);
}

void Dos::detach_drive(char letter) {
    int drive = drive_of_letter(letter);
    if (drive >= 0) drives_.detach(drive);
}

int Dos::open_files() const {
    int count = 0;
    for (int i = 0; i < HandleCount; ++i)
        if (handles_[i].kind == Handle::File || handles_[i].kind == Handle::ImageFile) ++count;
    return count;
}

void Dos::interrupt(Machine& m, Registers& r) {
    switch (r.ah()) {
    case 0x0E:
        return select_disk(r);
    case 0x19:
        r.set_al(uint8_t(drives_.current()));
        return succeed(r);
    case 0x1A:
        return set_disk_transfer_area(r);
    case 0x2F:
        return get_disk_transfer_area(r);
    case 0x39:
        return make_directory(m, r);
    case 0x3A:
        return remove_directory(m, r);
    case 0x3B:
        return change_directory(m, r);
    case 0x3C:
        return create_file(m, r);
    case 0x3D:
        return open_file(m, r);
    case 0x3E:
        return close_file(r);
    case 0x3F:
        return read_file(m, r);
    case 0x40:
        return write_file(m, r);
    case 0x41:
        return delete_file(m, r);
    case 0x42:
        return seek_file(r);
    case 0x47:
        return current_directory(m, r);
    case 0x4E:
        return find_first(m, r);
    case 0x4F:
        return find_next(m, r);
    case 0x56:
        return r.al() == 0x01 ? replace_file(m, r) : rename_file(m, r);
    case 0x57:
        return file_date_time(r);
    case 0x60:
        return true_name(m, r);
    case 0x5A:
        return create_temporary_file(m, r);
    case 0x5B:
        return create_new_file(m, r);
    default:
        return fail(r, dos_error::InvalidFunction);
    }
}

void Dos::get_disk_transfer_area(Registers& r) {
    r.es = dta_segment_;
    r.bx = dta_offset_;
    succeed(r);
}

void Dos::set_disk_transfer_area(Registers& r) {
    dta_segment_ = r.ds;
    dta_offset_ = r.dx;
    succeed(r);
}

void Dos::select_disk(Registers& r) {
    drives_.select(r.dl());
    r.set_al(DriveCount); // the drives there can be, A to Z
    succeed(r);
}

void Dos::change_directory(Machine& m, Registers& r) {
    auto name = read_dos_name(m, r.ds, r.dx);
    if (!name) return fail(r, dos_error::PathNotFound);
    ResolvedPath path = resolve_dos_path(drives_, *name, PathUse::Directory);
    if (path.error) return fail(r, path.error);
    if (drives_.set_current_directory(path.drive, path.directory) != 0)
        return fail(r, dos_error::PathNotFound);
    succeed(r);
}

void Dos::make_directory(Machine& m, Registers& r) {
    auto name = read_dos_name(m, r.ds, r.dx);
    if (!name) return fail(r, dos_error::PathNotFound);
    ResolvedPath path = resolve_dos_path(drives_, *name, PathUse::FileToCreate);
    if (path.error) return fail(r, path.error);
    // DOS answers "access denied" for a name that is taken, whatever holds it.
    if (path.exists) return fail(r, dos_error::AccessDenied);
    if (path.image) return make_image_directory(path, r);
    if (path.read_only) return fail(r, dos_error::WriteProtected);
    if (mkdir(path.path().c_str(), 0777) != 0) return fail(r, dos_error_from_errno(errno, false));
    succeed(r);
}

void Dos::remove_directory(Machine& m, Registers& r) {
    auto name = read_dos_name(m, r.ds, r.dx);
    if (!name) return fail(r, dos_error::PathNotFound);
    ResolvedPath path = resolve_dos_path(drives_, *name, PathUse::ExistingFile);
    // A path that ends in a separator, "." or "..", names no directory that can go.
    if (path.error == dos_error::AccessDenied && path.name.empty())
        return fail(r, dos_error::PathNotFound);
    if (path.error)
        return fail(r,
                    path.error == dos_error::FileNotFound ? dos_error::PathNotFound : path.error);
    if (path.image) return remove_image_directory(path, r);
    if (path.read_only) return fail(r, dos_error::WriteProtected);
    struct stat info;
    if (lstat(path.path().c_str(), &info) != 0) return fail(r, dos_error_from_errno(errno, false));
    if (!S_ISDIR(info.st_mode)) return fail(r, dos_error::PathNotFound);
    // The drive's current directory, or one holding it, stays.
    auto current = drives_.current_directory(path.drive);
    HostComponents removed = path.directory;
    removed.push_back(path.name);
    if (current && current->size() >= removed.size() &&
        std::equal(removed.begin(), removed.end(), current->begin()))
        return fail(r, dos_error::RemoveCurrentDirectory);
    if (rmdir(path.path().c_str()) != 0) {
        // A directory that still holds something: DOS answers "access denied".
        if (errno == ENOTEMPTY || errno == EEXIST) return fail(r, dos_error::AccessDenied);
        return fail(r, dos_error_from_errno(errno, false));
    }
    succeed(r);
}

void Dos::true_name(Machine& m, Registers& r) {
    auto name = read_dos_name(m, r.ds, r.si);
    if (!name) return fail(r, dos_error::PathNotFound);
    std::string text;
    if (!name->empty() && (*name)[0] == '~' &&
        (name->size() == 1 || (*name)[1] == '\\' || (*name)[1] == '/')) {
        // This DOS's own: a leading ~ is the user's home directory, on the drive whose
        // directory holds it most closely.
        std::string home = home_directory();
        auto directory = home.empty() ? std::nullopt : dos_name_of_host_directory(home);
        if (!directory) return fail(r, dos_error::PathNotFound);
        text = *directory + upper_case(name->substr(name->size() > 1 ? 2 : 1));
    } else {
        ResolvedPath path = resolve_dos_path(drives_, *name, PathUse::FileToCreate);
        if (path.error) return fail(r, path.error);
        text = std::string(1, char('A' + path.drive)) + ":\\";
        for (const std::string& part : path.directory) text += upper_case(part) + "\\";
        text += upper_case(path.name);
    }
    std::replace(text.begin(), text.end(), '/', '\\');
    if (text.size() + 1 > TrueNameField) return fail(r, dos_error::PathNotFound);
    uint8_t* out = memory_range(m, r.es, r.di, uint32_t(text.size() + 1));
    if (!out) return fail(r, dos_error::AccessDenied);
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    succeed(r);
}

void Dos::current_directory(Machine& m, Registers& r) {
    int drive = r.dl() == 0 ? drives_.current() : r.dl() - 1;
    if (!drives_.valid(drive)) return fail(r, dos_error::InvalidDrive);
    auto directory = drives_.current_directory(drive);
    if (!directory) return fail(r, dos_error::InvalidDrive);
    std::string text;
    for (const std::string& name : *directory) {
        // A host name DOS cannot hold (a backslash, which DOS would read as two names, another
        // character DOS refuses, one that code page 437 lacks) has no DOS form.
        std::optional<std::string> dos_name = dos_name_of_host(name);
        if (!dos_name || !valid_dos_name(*dos_name)) return fail(r, dos_error::InvalidDrive);
        if (!text.empty()) text += '\\';
        text += upper_case(*dos_name);
    }
    // A directory deeper than DOS can show is answered as DOS answers a drive it cannot
    // read: the program's buffer holds 64 bytes and nothing longer may be written into it.
    if (text.size() + 1 > CurrentDirectoryField) return fail(r, dos_error::InvalidDrive);
    uint8_t* out = memory_range(m, r.ds, r.si, uint32_t(text.size() + 1));
    if (!out) return fail(r, dos_error::AccessDenied);
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    succeed(r);
}

} // namespace pc
