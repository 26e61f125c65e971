#include "pc/dos_paths.h"
#include "pc/dos_drives.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "pc/dos_errors.h"
#include "pc/dos_names.h"

namespace pc {

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

std::vector<std::string_view> split_components(std::string_view text) {
    std::vector<std::string_view> parts;
    if (text.empty()) return parts;
    size_t start = 0;
    for (;;) {
        size_t end = start;
        while (end < text.size() && !is_separator(text[end])) ++end;
        parts.push_back(text.substr(start, end - start));
        if (end == text.size()) break;
        start = end + 1;
    }
    return parts;
}

ResolvedPath failed(ResolvedPath r, uint16_t error) {
    r.error = error;
    return r;
}

const FatEntry* entry_named(const std::vector<FatEntry>& entries, std::string_view name) {
    for (const FatEntry& entry : entries)
        if (equal_ignoring_case(entry.name, name)) return &entry;
    return nullptr;
}

// The host path with every link in it followed, or nothing when it leads nowhere.
std::optional<std::string> real_path(const std::string& path) {
    char* real = realpath(path.empty() ? "/" : path.c_str(), nullptr);
    if (!real) return std::nullopt;
    std::string text(real);
    std::free(real);
    return text;
}

bool at_or_beneath(const std::string& root, const std::string& path) {
    if (root == "/") return true;
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// Whether the entry `path`, when it is a symbolic link, leads to a place inside the drive
// whose root is `root` (DriveTable::root): a link in a mapped drive is followed only as far as
// the drive reaches. The host root's drive reaches everything.
bool link_stays_inside(const std::string& root, const std::string& path) {
    if (root.empty()) return true;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    std::optional<std::string> target = real_path(path);
    std::optional<std::string> inside = real_path(root);
    return target && inside && at_or_beneath(*inside, *target);
}

// A directory component that is no host name as written, looked up as DOS cuts it to 8.3.
HostNameLookup find_8_3_form(const std::string& directory, const std::string& name) {
    std::optional<std::string> cut = dos_8_3_form(name);
    if (!cut || *cut == name) return {HostNameLookup::Missing, "", 0};
    return find_host_name(directory, *cut);
}

} // namespace

bool opened_inside(const ResolvedPath& path, int fd) {
    if (path.root.empty()) return true;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    ssize_t length = readlink(link, target, sizeof target - 1);
    std::optional<std::string> inside = real_path(path.root);
    if (length <= 0 || !inside) return true; // no /proc: the walk's checks stand alone
    return at_or_beneath(*inside, std::string(target, size_t(length)));
}

uint16_t image_directory_entry(FatVolume& image, const HostComponents& directory,
                               std::optional<FatEntry>& at) {
    at.reset(); // the root
    std::vector<FatEntry> entries;
    for (const std::string& name : directory) {
        if (uint16_t error = image.list(at ? &*at : nullptr, entries)) return error;
        const FatEntry* found = entry_named(entries, name);
        if (!found || !found->directory()) return dos_error::PathNotFound;
        at = *found;
    }
    return 0;
}

uint16_t list_image_directory(FatVolume& image, const HostComponents& directory,
                              std::vector<FatEntry>& entries) {
    std::optional<FatEntry> at;
    if (uint16_t error = image_directory_entry(image, directory, at)) return error;
    return image.list(at ? &*at : nullptr, entries);
}

std::string ResolvedPath::path() const {
    return name.empty() ? directory_path() : join_host_path(directory_path(), name);
}

HostNameLookup find_host_name(const std::string& directory, const std::string& name) {
    const std::string spelled = host_name_of(name);
    struct stat info;
    if (lstat(join_host_path(directory, spelled).c_str(), &info) == 0)
        return {HostNameLookup::Found, spelled, 0};
    if (errno != ENOENT) return {HostNameLookup::Failed, "", errno};
    // Only the letters A to Z are folded: a name without one has no other spelling, and the
    // look above was the whole answer.
    bool has_letter = false;
    for (char c : name) has_letter = has_letter || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!has_letter) return {HostNameLookup::Missing, "", 0};
    int listing = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return {HostNameLookup::Failed, "", errno};
    HostNameLookup result{HostNameLookup::Missing, "", 0};
    // A name of ASCII alone is met only by a host name of as many bytes that equals it but
    // for the case of its letters (any other character is a byte from 80h up in DOS's form):
    // most of a large directory is passed over without converting its names.
    bool ascii = true;
    for (char c : name) ascii = ascii && (unsigned char)c < 0x80;
    // Read in large pieces: the host's work per read of a large directory is much the same
    // whatever the piece, so fewer reads cost less (the library's readdir takes 32 KiB).
    constexpr size_t PieceBytes = 256 << 10;
    static const std::unique_ptr<char[]> pieces(new char[PieceBytes]); // touched as filled
    bool done = false;
    while (!done) {
        long got = syscall(SYS_getdents64, listing, pieces.get(), PieceBytes);
        if (got < 0) {
            int error = errno;
            close(listing);
            return {HostNameLookup::Failed, "", error};
        }
        if (got == 0) break;
        for (long at = 0; at < got && !done;) {
            const auto* entry = reinterpret_cast<const dirent64*>(pieces.get() + at);
            at += entry->d_reclen;
            std::string_view host_name = entry->d_name;
            if (host_name == "." || host_name == "..") continue;
            if (ascii && !equal_ignoring_case(host_name, name)) continue;
            std::optional<std::string> dos_name = dos_name_of_host(host_name);
            if (!dos_name || !equal_ignoring_case(*dos_name, name)) continue;
            if (result.outcome == HostNameLookup::Found) {
                result = {HostNameLookup::Ambiguous, "", 0};
                done = true;
                break;
            }
            result = {HostNameLookup::Found, std::string(host_name), 0};
        }
    }
    close(listing);
    return result;
}

ResolvedPath resolve_dos_path(const DriveTable& drives, std::string_view dos_path, PathUse use) {
    ResolvedPath r;
    std::string_view rest = dos_path;
    r.drive = drives.current();
    if (rest.size() >= 2 && rest[1] == ':') {
        int drive = drive_of_letter(rest[0]);
        if (drive < 0) return failed(r, dos_error::InvalidDrive);
        r.drive = drive;
        rest.remove_prefix(2);
    }
    if (!drives.valid(r.drive)) return failed(r, dos_error::InvalidDrive);
    r.root = drives.root(r.drive);
    r.image = drives.image(r.drive);
    r.read_only = drives.read_only(r.drive);
    if (r.image && r.image->status()) return failed(r, r.image->status());
    std::vector<FatEntry> entries; // an image directory's, as the walk goes

    // A drive alone names its current directory, never a file.
    if (rest.empty() && use != PathUse::Directory) return failed(r, dos_error::PathNotFound);
    HostComponents walked;
    if (!rest.empty() && is_separator(rest[0])) {
        rest.remove_prefix(1);
    } else {
        auto current = drives.current_directory(r.drive);
        if (!current) return failed(r, dos_error::PathNotFound);
        walked = *current;
    }
    bool trailing_separator = !rest.empty() && is_separator(rest.back());
    if (trailing_separator) rest.remove_suffix(1);
    std::vector<std::string_view> parts = split_components(rest);
    for (std::string_view part : parts)
        if (part.empty()) return failed(r, dos_error::PathNotFound); // a doubled separator

    // Whether the last component names something inside a directory rather than a directory
    // on the way.
    bool named = false;
    if (use == PathUse::SearchPattern) {
        if (trailing_separator || parts.empty()) return failed(r, dos_error::PathNotFound);
        named = true;
    } else if (use != PathUse::Directory) {
        named =
            !trailing_separator && !parts.empty() && parts.back() != "." && parts.back() != "..";
    }

    size_t directories = named ? parts.size() - 1 : parts.size();
    for (size_t i = 0; i < directories; ++i) {
        std::string part(parts[i]);
        if (part == ".") continue;
        if (part == "..") {
            if (walked.empty()) return failed(r, dos_error::PathNotFound);
            walked.pop_back();
            continue;
        }
        if (!valid_dos_name(part)) return failed(r, dos_error::PathNotFound);
        if (r.image) {
            if (uint16_t error = list_image_directory(*r.image, walked, entries))
                return failed(r, error);
            const FatEntry* found = entry_named(entries, part);
            if (!found) found = entry_named(entries, dos_8_3_form(part).value_or(""));
            if (!found || !found->directory()) return failed(r, dos_error::PathNotFound);
            walked.push_back(found->name);
            continue;
        }
        std::string here = host_path(r.root, walked);
        HostNameLookup found = find_host_name(here, part);
        if (found.outcome == HostNameLookup::Missing) found = find_8_3_form(here, part);
        if (found.outcome == HostNameLookup::Missing) return failed(r, dos_error::PathNotFound);
        if (found.outcome == HostNameLookup::Ambiguous) return failed(r, dos_error::AccessDenied);
        if (found.outcome == HostNameLookup::Failed)
            return failed(r, dos_error_from_errno(found.host_errno, false));
        const std::string entry = join_host_path(here, found.host_name);
        struct stat info;
        if (!link_stays_inside(r.root, entry) || stat(entry.c_str(), &info) != 0 ||
            !S_ISDIR(info.st_mode))
            return failed(r, dos_error::PathNotFound);
        walked.push_back(found.host_name);
    }
    r.directory = walked;
    if (r.image) {
        if (uint16_t error = image_directory_entry(*r.image, r.directory, r.image_directory))
            return failed(r, error);
    }

    if (!named) {
        r.exists = true;
        // A directory where a file is wanted: DOS opens, creates and deletes no directory.
        if (use != PathUse::Directory) r.error = dos_error::AccessDenied;
        return r;
    }
    std::string name(parts.back());
    if (use == PathUse::SearchPattern) {
        // '?' and '*' are the pattern's own; every other character must be one a name allows.
        std::string plain = name;
        for (char& c : plain)
            if (c == '?' || c == '*') c = 'X';
        if (name != "." && name != ".." && !valid_dos_name(plain))
            return failed(r, dos_error::PathNotFound);
        r.name = name;
        return r;
    }
    // A name DOS does not allow reaches no host file and makes none.
    if (!valid_dos_name(name)) return failed(r, dos_error::PathNotFound);
    if (r.image) {
        if (uint16_t error = list_image_directory(*r.image, r.directory, entries))
            return failed(r, error);
        const FatEntry* found = entry_named(entries, name);
        if (!found) found = entry_named(entries, dos_8_3_form(name).value_or(""));
        if (found) {
            r.name = found->name;
            r.entry = *found;
            r.exists = true;
            return r;
        }
        if (use == PathUse::ExistingFile) return failed(r, dos_error::FileNotFound);
        std::optional<std::string> cut = dos_8_3_form(name);
        if (!cut) return failed(r, dos_error::PathNotFound);
        r.name = *cut;
        return r;
    }
    HostNameLookup found = find_host_name(r.directory_path(), name);
    // A name that is no host name as written is what DOS makes of it: 8.3, cut.
    if (found.outcome == HostNameLookup::Missing) {
        std::optional<std::string> cut = dos_8_3_form(name);
        if (!cut) return failed(r, dos_error::PathNotFound);
        if (*cut != name) {
            name = *cut;
            found = find_host_name(r.directory_path(), name);
        }
    }
    switch (found.outcome) {
    case HostNameLookup::Found:
        r.name = found.host_name;
        r.exists = true;
        // A file reached through a link that leads out of the drive is not there for DOS; the
        // link itself may still be replaced or refused as a name that is taken.
        if (use == PathUse::ExistingFile && !link_stays_inside(r.root, r.path()))
            return failed(r, dos_error::FileNotFound);
        return r;
    case HostNameLookup::Missing:
        if (use == PathUse::ExistingFile) return failed(r, dos_error::FileNotFound);
        r.name = host_name_of(name); // a new file takes the name as the program wrote it
        return r;
    case HostNameLookup::Ambiguous:
        r.ambiguous = true;
        return failed(r, dos_error::AccessDenied);
    case HostNameLookup::Failed:
        break;
    }
    return failed(r, dos_error_from_errno(found.host_errno, true));
}

std::string join_host_path(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

} // namespace pc
