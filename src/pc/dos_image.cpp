// INT 21h on image drives, and the user's drives: --drive X:=VALUE, where the run starts, and
// how a DOS directory is named in messages.
//
// An image drive whose image cannot be written (marked read only, not writable for the user,
// or held by another program) answers every change with "write protected" (19), as DOS does
// for a diskette with its notch covered. A writable one takes every change a host directory
// takes, made by the volume (pc/fat_volume.h) in an order that never puts an earlier file at
// risk. Each change runs with the ending signals held, so that a termination comes between
// two changes and never inside one.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/cleanup.h"
#include "pc/diskette_formats.h"
#include "pc/dos.h"
#include "pc/dos_attributes.h"
#include "pc/dos_drives.h"
#include "pc/dos_errors.h"
#include "pc/dos_memory.h"
#include "pc/dos_names.h"
#include "pc/dos_paths.h"
#include "pc/dos_time.h"
#include "pc/drive_value.h"
#include "pc/machine.h"
#include "pc/partitions.h"
#include "pc/vhd_sectors.h"

namespace pc {

namespace {

// The largest diskette: an image without a partition table up to this size takes the start
// of the run, as the installer's distribution diskette did.
constexpr uint64_t LargestDiskette = 2949120;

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
        return "not a FAT disk image";
    case dos_error::SectorNotFound:
    case dos_error::ReadFault:
        return "the disk image is damaged";
    default:
        return "no such directory";
    }
}

// The whole-file lock of a writer: F_WRLCK for writing, F_RDLCK for a reader. An
// open-file-description lock belongs to this descriptor alone and lasts until it is closed.
bool lock_image(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Whether the user may change the file: write permission for the user, and for root a file
// whose mode has a write bit, so that a file marked read-only stays so for root too.
bool user_may_write(const std::string& path, const struct stat& info) {
    if (access(path.c_str(), W_OK) != 0) return false;
    return geteuid() != 0 || (info.st_mode & 0222) != 0;
}

} // namespace

void Dos::attach_image(char letter, std::shared_ptr<FatVolume> image, const std::string& image_path,
                       bool hard_disk) {
    int drive = drive_of_letter(letter);
    if (drive >= 0) drives_.attach_image(drive, std::move(image), image_path, hard_disk);
}

std::string Dos::map_drive(char letter, const std::string& value, std::string* notice) {
    if (notice) notice->clear();
    int drive = drive_of_letter(letter);
    if (drive < 0) return "not a drive letter";
    DriveValue wanted = parse_drive_value(value);
    if (!wanted.error.empty()) return wanted.error;
    const std::string& path = wanted.path;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) {
        if (wanted.partition) return "a directory takes no partition";
        drives_.attach(drive, path, wanted.read_only);
        return "";
    }
    if (!S_ISREG(info.st_mode)) return "neither a directory nor a disk image file";
    std::error_code ignored;
    std::string shown = std::filesystem::absolute(path, ignored).lexically_normal().string();

    // An archived diskette (ImageDisk, TeleDisk, CopyQM, CFI, LDBS) is read by libdsk into
    // sectors held in memory, read only: its file is never opened for writing.
    std::shared_ptr<SectorDevice> archived;
    DisketteFormat format;
    if (std::string why = read_archived_diskette(path, archived, format); !why.empty()) return why;
    if (archived) {
        if (wanted.partition) return "a diskette image takes no partition";
        auto volume = std::make_shared<FatVolume>(archived);
        if (volume->status()) return "neither a directory nor a FAT disk image";
        drives_.attach_image(drive, std::move(volume), shown, false);
        return "";
    }

    // The file is read first: one that holds no FAT volume is never opened for writing.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    if (fstat(fd, &info) != 0) {
        int error = errno;
        close(fd);
        return std::strerror(error);
    }
    uint64_t file_bytes = uint64_t(info.st_size);
    uint8_t footer[SectorDevice::SectorBytes] = {};
    if (file_bytes >= sizeof footer &&
        pread(fd, footer, sizeof footer, off_t(file_bytes - sizeof footer)) != off_t(sizeof footer))
        file_bytes = 0;
    std::shared_ptr<SectorDevice> device;
    if (std::string why = open_image_sectors(fd, file_bytes, footer, false, device); !why.empty())
        return why;
    const uint64_t disk_bytes = device->sector_count() * SectorDevice::SectorBytes;
    uint64_t first = 0, count = 0;
    bool partitioned = false;
    std::string why = find_volume(*device, wanted.partition, first, count, partitioned);
    if (!why.empty()) return why;
    auto volume = std::make_shared<FatVolume>(device, first, count);
    // A file with no FAT layout at all is no disk image: the user named the wrong file.
    if (volume->status())
        return partitioned ? reason_for(volume->status())
                           : "neither a directory nor a FAT disk image";

    bool writing = false;
    if (!wanted.read_only && user_may_write(path, info)) {
        int writer = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (writer >= 0 && lock_image(writer, F_WRLCK)) {
            // The file just read, so it opens as it did (the call takes the descriptor).
            std::shared_ptr<SectorDevice> written;
            if (open_image_sectors(writer, file_bytes, footer, true, written).empty()) {
                writing = true;
                device = std::move(written);
                volume = std::make_shared<FatVolume>(device, first, count);
            }
        } else if (writer >= 0) {
            // Another program holds the image: this run only reads it.
            close(writer);
            if (notice)
                *notice = std::string("drive ") + char('A' + drive) + ": is read only: " + shown +
                          " is in use by another program";
        }
    }
    if (!writing) lock_image(fd, F_RDLCK); // a reader keeps writers away where it can
    drives_.attach_image(drive, std::move(volume), shown,
                         partitioned || disk_bytes > LargestDiskette);
    return "";
}

char Dos::host_root_letter() const {
    for (int drive = 0; drive < DriveCount; ++drive)
        if (drives_.valid(drive) && !drives_.image(drive) && drives_.root(drive).empty())
            return char('A' + drive);
    return 0;
}

void Dos::start_in_working_directory(bool image_takes_start) {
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
        if (image_takes_start && drives_.image(drive) && !drives_.hard_disk(drive)) {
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
        return text + " (" + (inside.empty() ? "" : inside + " in ") + "the disk image " +
               drives_.image_path(path.drive) + ")";
    }
    return text + " (host directory " + path.directory_path() + ")";
}

void Dos::open_image_file(const ResolvedPath& path, uint8_t access, Registers& r) {
    if (path.entry.directory()) return fail(r, dos_error::AccessDenied);
    if (access != 0 && !path.image->writable()) return fail(r, dos_error::WriteProtected);
    if (access != 0 && (path.entry.attribute & dos_attribute::ReadOnly))
        return fail(r, dos_error::AccessDenied);
    int slot = free_handle();
    if (slot < 0) return fail(r, dos_error::TooManyOpenFiles);
    Handle& h = handles_[slot];
    h = Handle{};
    h.kind = Handle::ImageFile;
    h.access = access;
    h.image = path.image;
    h.image_file = access == 0 ? path.image->open(path.entry)
                               : path.image->open_for_writing(path.entry, false);
    r.ax = uint16_t(slot);
    succeed(r);
}

namespace {

DosStamp now() {
    return dos_stamp_of(std::time(nullptr));
}

// An 8.3 name, as a directory entry holds it: at most eight characters, a dot and three.
bool fits_entry(const std::string& name) {
    size_t dot = name.find('.');
    if (dot == std::string::npos) return name.size() <= 8;
    return dot <= 8 && name.size() - dot - 1 <= 3 && name.find('.', dot + 1) == std::string::npos;
}

} // namespace

namespace {

// The image file's descriptor, for a volume on one; -1 otherwise.
int image_fd(FatVolume& volume) {
    if (auto* file = dynamic_cast<FileSectors*>(&volume.device())) return file->fd();
    if (auto* vhd = dynamic_cast<DynamicVhdSectors*>(&volume.device())) return vhd->fd();
    return -1;
}

// A work file as an ending removes it: where its entry and the FATs lie in the image file.
ImageScratch scratch_of(FatVolume& volume, const FatEntry& entry, int fd) {
    ImageScratch f = volume.scratch_of(entry, fd);
    if (auto* vhd = dynamic_cast<DynamicVhdSectors*>(&volume.device())) vhd->locate_blocks(f);
    return f;
}

} // namespace

void Dos::create_image_file(const ResolvedPath& path, uint16_t attribute, Registers& r,
                            bool work_file) {
    FatVolume& volume = *path.image;
    if (!volume.writable()) return fail(r, dos_error::WriteProtected);
    if (path.exists && (path.entry.directory() || (path.entry.attribute & dos_attribute::ReadOnly)))
        return fail(r, dos_error::AccessDenied);
    if (!path.exists && !fits_entry(path.name)) return fail(r, dos_error::PathNotFound);
    int slot = free_handle();
    if (slot < 0) return fail(r, dos_error::TooManyOpenFiles);
    EndingsHeld held;
    FatEntry entry = path.entry;
    if (!path.exists) {
        DosStamp stamp = now();
        // DOS keeps the read-only, hidden and system bits asked for and marks the file for
        // backup.
        uint8_t kept = uint8_t(attribute & (dos_attribute::ReadOnly | dos_attribute::Hidden |
                                            dos_attribute::System)) |
                       dos_attribute::Archive;
        const FatEntry* directory = path.image_directory ? &*path.image_directory : nullptr;
        if (uint16_t error =
                volume.create_entry(directory, path.name, kept, stamp.time, stamp.date, entry))
            return fail(r, error);
    }
    Handle& h = handles_[slot];
    h = Handle{};
    h.kind = Handle::ImageFile;
    h.access = 2;
    h.image = path.image;
    h.image_file = volume.open_for_writing(entry, true);
    int fd = image_fd(volume);
    if (work_file && fd >= 0) register_image_scratch(scratch_of(volume, entry, fd));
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

void Dos::write_image_file(Handle& h, const uint8_t* buffer, Registers& r) {
    if (!h.image_file.writing) return fail(r, dos_error::AccessDenied);
    EndingsHeld held;
    uint32_t written = 0;
    uint16_t error = h.image->write(h.image_file, h.position, buffer, r.cx, written);
    if (error && written == 0) return fail(r, error);
    // A full disk is no failure to DOS: the write is short.
    h.position += written;
    r.ax = uint16_t(written);
    succeed(r);
}

uint16_t Dos::close_image_file(Handle& h) {
    if (!h.image_file.writing) return 0;
    EndingsHeld held;
    DosStamp stamp = now();
    uint16_t error = h.image->commit(h.image_file, stamp.time, stamp.date);
    if (error) h.image->abandon(h.image_file);
    return error;
}

void Dos::stamp_image_file(Handle& h, Registers& r) {
    if (!h.image->writable()) return fail(r, dos_error::WriteProtected);
    if (!h.image_file.writing) {
        // A file open for reading takes a new date too; only its entry is written.
        h.image_file.writing = true;
        h.image_file.fresh.assign(h.image_file.clusters.size(), false);
    }
    h.image->stamp(h.image_file, r.cx, r.dx);
    succeed(r);
}

void Dos::delete_image_file(const ResolvedPath& path, Registers& r) {
    if (!path.image->writable()) return fail(r, dos_error::WriteProtected);
    if (path.entry.directory() || (path.entry.attribute & dos_attribute::ReadOnly))
        return fail(r, dos_error::AccessDenied);
    EndingsHeld held;
    if (uint16_t error = path.image->remove(path.entry)) return fail(r, error);
    int fd = image_fd(*path.image);
    if (fd >= 0) forget_image_scratch(fd, path.image->device_byte(path.entry.location));
    succeed(r);
}

void Dos::rename_image_file(const ResolvedPath& from, const ResolvedPath& to, bool replace,
                            Registers& r) {
    if (!from.image->writable()) return fail(r, dos_error::WriteProtected);
    // The volume label, and a file that DOS would not let go: what 56h refuses.
    if (from.entry.attribute & (dos_attribute::Volume)) return fail(r, dos_error::AccessDenied);
    const FatEntry* replaced = nullptr;
    if (to.exists) {
        // 56h/00h never takes a name that is there; 56h/01h replaces an ordinary file only.
        if (!replace || to.entry.location == from.entry.location)
            return fail(r, dos_error::AccessDenied);
        if (from.entry.directory() || to.entry.directory() ||
            (to.entry.attribute & dos_attribute::ReadOnly))
            return fail(r, dos_error::AccessDenied);
        replaced = &to.entry;
    } else if (!fits_entry(to.name)) {
        return fail(r, dos_error::PathNotFound);
    }
    EndingsHeld held;
    const FatEntry* directory = to.image_directory ? &*to.image_directory : nullptr;
    if (uint16_t error = from.image->rename(from.entry, directory, to.name, replaced))
        return fail(r, error);
    int fd = image_fd(*from.image);
    if (fd >= 0) forget_image_scratch(fd, from.image->device_byte(from.entry.location));
    succeed(r);
}

void Dos::make_image_directory(const ResolvedPath& path, Registers& r) {
    if (!path.image->writable()) return fail(r, dos_error::WriteProtected);
    if (!fits_entry(path.name)) return fail(r, dos_error::PathNotFound);
    EndingsHeld held;
    DosStamp stamp = now();
    FatEntry made;
    const FatEntry* parent = path.image_directory ? &*path.image_directory : nullptr;
    if (uint16_t error =
            path.image->make_directory(parent, path.name, stamp.time, stamp.date, made))
        return fail(r, error);
    succeed(r);
}

void Dos::remove_image_directory(const ResolvedPath& path, Registers& r) {
    if (!path.image->writable()) return fail(r, dos_error::WriteProtected);
    if (!path.entry.directory()) return fail(r, dos_error::PathNotFound);
    // The drive's current directory, or one holding it, stays.
    auto current = drives_.current_directory(path.drive);
    HostComponents removed = path.directory;
    removed.push_back(path.entry.name);
    if (current && current->size() >= removed.size() &&
        std::equal(
            removed.begin(), removed.end(), current->begin(),
            [](const std::string& a, const std::string& b) { return equal_ignoring_case(a, b); }))
        return fail(r, dos_error::RemoveCurrentDirectory);
    EndingsHeld held;
    if (uint16_t error = path.image->remove_directory(path.entry)) return fail(r, error);
    succeed(r);
}

void Dos::list_image_search(const ResolvedPath& path, Search& search, uint16_t& error) {
    std::vector<FatEntry> entries;
    error = list_image_directory(*path.image, path.directory, entries);
    if (error) return;
    for (const FatEntry& entry : entries) {
        // Hidden and system entries, and directories, only for a search that asks for them.
        uint8_t wanted_only = entry.attribute & (dos_attribute::Hidden | dos_attribute::System |
                                                 dos_attribute::Directory);
        if ((wanted_only & search.attribute) != wanted_only) continue;
        if (template_matches(search.pattern, entry.name))
            search.names.push_back({entry.name, entry.name, entry});
    }
}

} // namespace pc
