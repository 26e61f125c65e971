#include "pc/dos_paths.h"

#include <cerrno>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>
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

std::string join(const std::string& directory, const std::string& name) {
    return directory == "/" ? "/" + name : directory + "/" + name;
}

const FatEntry* entry_named(const std::vector<FatEntry>& entries, std::string_view name) {
    for (const FatEntry& entry : entries)
        if (equal_ignoring_case(entry.name, name)) return &entry;
    return nullptr;
}

} // namespace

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
    return name.empty() ? directory_path() : join(directory_path(), name);
}

HostNameLookup find_host_name(const std::string& directory, const std::string& name) {
    const std::string spelled = host_name_of(name);
    struct stat info;
    if (lstat(join(directory, spelled).c_str(), &info) == 0)
        return {HostNameLookup::Found, spelled, 0};
    if (errno != ENOENT) return {HostNameLookup::Failed, "", errno};
    DIR* listing = opendir(directory.c_str());
    if (!listing) return {HostNameLookup::Failed, "", errno};
    HostNameLookup result{HostNameLookup::Missing, "", 0};
    while (dirent* entry = readdir(listing)) {
        std::string_view host_name = entry->d_name;
        if (host_name == "." || host_name == "..") continue;
        std::optional<std::string> dos_name = dos_name_of_host(host_name);
        if (!dos_name || !equal_ignoring_case(*dos_name, name)) continue;
        if (result.outcome == HostNameLookup::Found) {
            result = {HostNameLookup::Ambiguous, "", 0};
            break;
        }
        result = {HostNameLookup::Found, std::string(host_name), 0};
    }
    closedir(listing);
    return result;
}

ResolvedPath resolve_dos_path(const DriveTable& drives, std::string_view dos_path, PathUse use) {
    ResolvedPath r;
    std::string_view rest = dos_path;
    r.drive = drives.current();
    if (rest.size() >= 2 && rest[1] == ':') {
        char letter = upper_case(rest.substr(0, 1))[0];
        if (letter < 'A' || letter > 'Z') return failed(r, dos_error::InvalidDrive);
        r.drive = letter - 'A';
        rest.remove_prefix(2);
    }
    if (!drives.valid(r.drive)) return failed(r, dos_error::InvalidDrive);
    r.root = drives.root(r.drive);
    r.image = drives.image(r.drive);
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
            if (!found || !found->directory()) return failed(r, dos_error::PathNotFound);
            walked.push_back(found->name);
            continue;
        }
        std::string here = host_path(r.root, walked);
        HostNameLookup found = find_host_name(here, part);
        if (found.outcome == HostNameLookup::Missing) return failed(r, dos_error::PathNotFound);
        if (found.outcome == HostNameLookup::Ambiguous) return failed(r, dos_error::AccessDenied);
        if (found.outcome == HostNameLookup::Failed)
            return failed(r, dos_error_from_errno(found.host_errno, false));
        struct stat info;
        if (stat(join(here, found.host_name).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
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
        if (const FatEntry* found = entry_named(entries, name)) {
            r.name = found->name;
            r.entry = *found;
            r.exists = true;
            return r;
        }
        if (use == PathUse::ExistingFile) return failed(r, dos_error::FileNotFound);
        r.name = name;
        return r;
    }
    HostNameLookup found = find_host_name(r.directory_path(), name);
    switch (found.outcome) {
    case HostNameLookup::Found:
        r.name = found.host_name;
        r.exists = true;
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

} // namespace pc
