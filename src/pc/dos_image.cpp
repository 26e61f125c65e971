// INT 21h on image drives, and the user's drives: --drive X:=PATH, where the run starts, and
// how a DOS directory is named in messages.
//
// An image drive is read only: opening for writing, creating, deleting, renaming and setting
// a date answer "write protected" (19), as DOS does for a diskette with its notch covered,
// and the image file is never opened for writing.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/dos.h"
#include "pc/dos_errors.h"
#include "pc/dos_memory.h"
#include "pc/dos_names.h"
#include "pc/dos_paths.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr uint8_t AttributeHidden = 0x02;
constexpr uint8_t AttributeSystem = 0x04;
constexpr uint8_t AttributeDirectory = 0x10;

int drive_of(char letter) {
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    return -1;
}

// The whole file, or the host's errno.
int read_whole_file(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    bytes.clear();
    uint8_t chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            close(fd);
            return error;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (bytes.size() > limit) break;
    }
    close(fd);
    return 0;
}

HostComponents components_of(const std::filesystem::path& path) {
    HostComponents parts;
    for (const auto& part : path)
        if (part != "/" && !part.empty()) parts.push_back(part.string());
    return parts;
}

// The host directory a drive's root stands for, without links or "..", as components.
std::optional<HostComponents> canonical_components(const std::string& root) {
    std::error_code error;
    auto canonical = std::filesystem::canonical(root.empty() ? "/" : root, error);
    if (error) return std::nullopt;
    return components_of(canonical);
}

std::string dos_directory_text(int drive, const HostComponents& directory) {
    std::string text(1, char('A' + drive));
    text += ":\\";
    for (const std::string& name : directory) text += upper_case(name) + "\\";
    return text;
}

// The host drive whose directory holds `here` most closely, the lowest letter among equals,
// with the depth of its root; -1 when none does.
int closest_drive(const DriveTable& drives, const HostComponents& here, size_t& depth) {
    int best = -1;
    for (int drive = 0; drive < DriveCount; ++drive) {
        if (!drives.valid(drive) || drives.image(drive)) continue;
        auto root = canonical_components(drives.root(drive));
        if (!root || root->size() > here.size() ||
            !std::equal(root->begin(), root->end(), here.begin()))
            continue;
        if (best < 0 || root->size() > depth) {
            best = drive;
            depth = root->size();
        }
    }
    return best;
}

const char* reason_for(uint16_t error) {
    switch (error) {
    case dos_error::InvalidDrive:
        return "no such drive";
    case dos_error::UnknownMedia:
        return "not a FAT diskette image";
    case dos_error::SectorNotFound:
    case dos_error::ReadFault:
        return "the diskette image is damaged";
    default:
        return "no such directory";
    }
}

} // namespace

void Dos::attach_image(char letter, std::shared_ptr<const FatImage> image,
                       const std::string& image_path) {
    int drive = drive_of(letter);
    if (drive >= 0) drives_.attach_image(drive, std::move(image), image_path);
}

std::string Dos::map_drive(char letter, const std::string& path) {
    int drive = drive_of(letter);
    if (drive < 0) return "not a drive letter";
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) {
        drives_.attach(drive, path);
        return "";
    }
    if (!S_ISREG(info.st_mode)) return "neither a directory nor a diskette image file";
    if (uint64_t(info.st_size) > FatImage::MaxImageBytes) return "too large for a diskette image";
    std::vector<uint8_t> bytes;
    if (int error = read_whole_file(path, FatImage::MaxImageBytes, bytes))
        return std::strerror(error);
    if (bytes.size() > FatImage::MaxImageBytes) return "too large for a diskette image";
    auto image = std::make_shared<const FatImage>(std::move(bytes));
    // A file with no FAT layout at all is no diskette image: the user named the wrong file.
    if (image->status() != 0) return "neither a directory nor a FAT diskette image";
    std::error_code ignored;
    std::string shown = std::filesystem::absolute(path, ignored).lexically_normal().string();
    drives_.attach_image(drive, std::move(image), shown);
    return "";
}

void Dos::start_in_working_directory() {
    std::vector<int> attached = drives_.attached();
    bool c_mapped = std::count(attached.begin(), attached.end(), DriveC) != 0;
    if (c_mapped) {
        for (int drive = DriveC + 1; drive < DriveCount; ++drive) {
            if (drives_.valid(drive)) continue;
            drives_.attach(drive, "/");
            break;
        }
    }
    for (int drive : attached) {
        if (drives_.image(drive)) {
            drives_.select(drive); // at its root, as when started from the diskette
            return;
        }
    }
    std::error_code error;
    std::filesystem::path cwd = std::filesystem::current_path(error);
    if (error) return;
    HostComponents here = components_of(cwd);
    size_t best_depth = 0;
    int best = closest_drive(drives_, here, best_depth);
    if (best < 0) return;
    drives_.select(best);
    // C: as the host root follows the working directory by itself.
    if (best != DriveC || c_mapped)
        drives_.set_current_directory(best,
                                      HostComponents(here.begin() + long(best_depth), here.end()));
}

std::optional<std::string> Dos::dos_name_of_host_directory(const std::string& host) const {
    auto here = canonical_components(host);
    if (!here) return std::nullopt;
    size_t depth = 0;
    int drive = closest_drive(drives_, *here, depth);
    if (drive < 0) return std::nullopt;
    std::string text(1, char('A' + drive));
    text += ":\\";
    for (size_t i = depth; i < here->size(); ++i) {
        std::optional<std::string> name = dos_name_of_host((*here)[i]);
        if (!name || !valid_dos_name(*name)) return std::nullopt;
        text += upper_case(*name) + "\\";
    }
    return text;
}

std::string Dos::describe_directory_of(std::string_view dos_name) const {
    ResolvedPath path = resolve_dos_path(drives_, dos_name, PathUse::FileToCreate);
    size_t cut = dos_name.find_last_of("\\/:");
    std::string_view written = cut == std::string_view::npos ? "" : dos_name.substr(0, cut + 1);
    if (path.error) {
        // The name may be what DOS refused (".PAK" of "SUB2\.PAK"): a directory that exists
        // is named as existing.
        std::string directory(written.empty() ? "." : written);
        if (directory.size() == 2 && directory[1] == ':') directory += '.';
        ResolvedPath holder = resolve_dos_path(drives_, directory, PathUse::Directory);
        if (!holder.error) path = holder;
    }
    if (path.error) {
        // The directory as written, completed from the drive's current directory where it
        // is relative, since DOS cannot say more of it.
        bool has_drive = written.size() >= 2 && written[1] == ':';
        std::string_view rest = has_drive ? written.substr(2) : written;
        std::string text = std::string(1, char('A' + path.drive)) + ":";
        auto current = drives_.current_directory(path.drive);
        if (path.error == dos_error::InvalidDrive || !current)
            text = upper_case(written.empty() ? "." : written);
        else if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/'))
            text += upper_case(rest);
        else
            text = dos_directory_text(path.drive, *current) + upper_case(rest);
        // DOS shows its own separator, also where "/" was typed.
        std::replace(text.begin(), text.end(), '/', '\\');
        return text + " (" + reason_for(path.error) + ")";
    }
    std::string text = dos_directory_text(path.drive, path.directory);
    if (path.image) {
        std::string inside;
        for (const std::string& name : path.directory) inside += "\\" + name;
        return text + " (" + (inside.empty() ? "" : inside + " in ") + "the diskette image " +
               drives_.image_path(path.drive) + ")";
    }
    return text + " (host directory " + path.directory_path() + ")";
}

void Dos::open_image_file(const ResolvedPath& path, uint8_t access, Registers& r) {
    if (path.entry.directory()) return fail(r, dos_error::AccessDenied);
    if (access != 0) return fail(r, dos_error::WriteProtected);
    int slot = free_handle();
    if (slot < 0) return fail(r, dos_error::TooManyOpenFiles);
    Handle& h = handles_[slot];
    h = Handle{};
    h.kind = Handle::ImageFile;
    h.access = 0;
    h.image = path.image;
    h.image_file = path.image->open(path.entry);
    r.ax = uint16_t(slot);
    succeed(r);
}

void Dos::read_image_file(Handle& h, uint8_t* buffer, Registers& r) {
    uint32_t size = h.image_file.entry.size;
    uint32_t count = h.position >= size ? 0 : std::min<uint32_t>(r.cx, size - h.position);
    if (count > 0) {
        if (uint16_t error = h.image->read(h.image_file, h.position, buffer, count))
            return fail(r, error);
    }
    h.position += count;
    r.ax = uint16_t(count);
    succeed(r);
}

void Dos::list_image_search(const ResolvedPath& path, Search& search, uint16_t& error) {
    std::vector<FatEntry> entries;
    error = list_image_directory(*path.image, path.directory, entries);
    if (error) return;
    for (const FatEntry& entry : entries) {
        // Hidden and system entries, and directories, only for a search that asks for them.
        uint8_t wanted_only =
            entry.attribute & (AttributeHidden | AttributeSystem | AttributeDirectory);
        if ((wanted_only & search.attribute) != wanted_only) continue;
        if (template_matches(search.pattern, entry.name))
            search.names.push_back({entry.name, entry.name, entry});
    }
}

} // namespace pc
