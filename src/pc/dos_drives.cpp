/*
 * Keeps a table of attached drives beside one built-in case: C: without an entry is the host's
 * root directory, and its current directory is the process's own. Lookups try the table first, so
 * an entry for C: hides that case until it is detached. Drive roots and component lists meet in
 * host_path, which joins them into the absolute path handed to the host.
 */
#include "pc/dos_drives.h"

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace pc {

namespace {

// Empty parts between slashes are dropped, so "/home//ann/" gives {"home", "ann"} and "/" gives an
// empty list.
HostComponents split_host_path(const std::string& path) {
    HostComponents components;
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) components.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return components;
}

} // namespace

void DriveTable::attach(int drive, const std::string& host_directory, bool read_only) {
    std::error_code ignored;
    // Made absolute now, since a later chdir through C: would otherwise move a relative root. With
    // trailing slashes cut, "/srv/x/../dos/" becomes "/srv/dos" and "/" becomes the empty text.
    std::string root =
        std::filesystem::absolute(host_directory, ignored).lexically_normal().string();
    while (!root.empty() && root.back() == '/') root.pop_back();
    attached_[drive] = Attached{root, {}, nullptr, "", false, read_only};
}

void DriveTable::attach_image(int drive, std::shared_ptr<FatVolume> image,
                              const std::string& image_path, bool hard_disk) {
    // The root stays empty, just as for the host root, so image() must be asked before root() is
    // used as a host path.
    attached_[drive] = Attached{"", {}, std::move(image), image_path, hard_disk};
}

bool DriveTable::hard_disk(int drive) const {
    auto it = attached_.find(drive);
    return it != attached_.end() && it->second.hard_disk;
}

bool DriveTable::read_only(int drive) const {
    auto it = attached_.find(drive);
    return it != attached_.end() && it->second.read_only;
}

std::shared_ptr<FatVolume> DriveTable::image(int drive) const {
    auto it = attached_.find(drive);
    return it == attached_.end() ? nullptr : it->second.image;
}

std::string DriveTable::image_path(int drive) const {
    auto it = attached_.find(drive);
    return it == attached_.end() ? std::string() : it->second.image_path;
}

std::vector<int> DriveTable::attached() const {
    std::vector<int> drives;
    for (const auto& [drive, attached] : attached_) drives.push_back(drive);
    return drives;
}

void DriveTable::detach(int drive) {
    attached_.erase(drive);
    // C: is valid even without an entry, so the current drive can fall back to it.
    if (!valid(current_)) current_ = DriveC;
}

bool DriveTable::valid(int drive) const {
    return drive == DriveC || attached_.count(drive) != 0;
}

void DriveTable::select(int drive) {
    if (valid(drive)) current_ = drive;
}

std::string DriveTable::root(int drive) const {
    auto it = attached_.find(drive);
    return it == attached_.end() ? std::string() : it->second.root;
}

std::optional<HostComponents> DriveTable::current_directory(int drive) const {
    auto it = attached_.find(drive);
    if (it != attached_.end()) return it->second.current;
    if (drive != DriveC) return std::nullopt;
    std::error_code error;
    std::filesystem::path cwd = std::filesystem::current_path(error);
    if (error) return std::nullopt;
    return split_host_path(cwd.string());
}

int DriveTable::set_current_directory(int drive, const HostComponents& directory) {
    auto it = attached_.find(drive);
    if (it != attached_.end()) {
        it->second.current = directory;
        return 0;
    }
    // Any drive without an entry ends here, so the caller must pass a valid one. An empty list
    // becomes "/".
    return chdir(host_path("", directory).c_str()) == 0 ? 0 : errno;
}

std::string host_path(const std::string& root, const HostComponents& components) {
    std::string path = root;
    for (const std::string& name : components) path += "/" + name;
    return path.empty() ? "/" : path;
}

int drive_of_letter(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

} // namespace pc
