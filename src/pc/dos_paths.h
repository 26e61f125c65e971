// From a DOS path ("C:\KIV\FONT.FNT", "fonts/new", "..\X") to the host file it names.
//
// Both "\" and "/" separate components; "." and ".." work as in DOS (".." at a drive's root is
// "path not found"). Each component is matched against the host's names: an exact match
// first, then the one name that differs only in the case of its letters. When several host
// names differ from the component only in case and none matches exactly, DOS cannot tell
// which is meant and the name is refused with "access denied" rather than guessed. Names are
// code page 437 on the DOS side and UTF-8 on the host's (pc/dos_names.h); a component DOS does
// not allow as a name is "path not found".
//
// On an image drive the components are matched against the names on the disk, without
// regard to case; the result names the entry instead of a host file.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos_drives.h"
#include "pc/fat_volume.h"

namespace pc {

enum class PathUse {
    ExistingFile,  // open, delete, the old name of a rename: the file must be there
    FileToCreate,  // create, the new name of a rename: the last component may be new
    Directory,     // change directory: the whole path names a directory
    SearchPattern, // find first: the last component is a pattern and may hold wildcards
};

struct ResolvedPath {
    uint16_t error = 0; // 0, or the DOS error code that the function answers
    int drive = 0;
    std::string root;         // the drive's root, as DriveTable::root gives it
    HostComponents directory; // the directory named, or the one that holds the last component
    // The last component: its host name when it exists, the name as written when it is to
    // be created, the pattern for a search; empty for PathUse::Directory.
    std::string name;
    bool exists = false;
    // On an image drive: the image, and the entry of the last component when it exists.
    std::shared_ptr<FatVolume> image;
    FatEntry entry{};
    // On an image drive: the entry of the directory named or holding the last component;
    // nothing for the root.
    std::optional<FatEntry> image_directory;
    // The last component matched several host names that differ only in case.
    bool ambiguous = false;
    // On a host drive attached read only: every change answers "write protected".
    bool read_only = false;

    std::string directory_path() const { return host_path(root, directory); }
    std::string path() const;
};

// On a drive attached to a host directory, a symbolic link is followed only when where it
// leads (with every further link) lies inside the drive: one that leads out is "path not
// found" on the way and "file not found" as the file named.
ResolvedPath resolve_dos_path(const DriveTable& drives, std::string_view dos_path, PathUse use);

// Whether the file opened as `fd` for the resolved path lies inside its drive: checked again
// after the open, so that a link swapped in after the walk leads nowhere either.
bool opened_inside(const ResolvedPath& path, int fd);

// The entries of the image directory named by `directory` (names from the root); 0 or the
// DOS error.
uint16_t list_image_directory(FatVolume& image, const HostComponents& directory,
                              std::vector<FatEntry>& entries);
// The entry of that directory (nothing for the root); 0 or the DOS error.
uint16_t image_directory_entry(FatVolume& image, const HostComponents& directory,
                               std::optional<FatEntry>& entry);

// The host name in `directory` that the DOS name `name` stands for, as resolve_dos_path
// matches components.
struct HostNameLookup {
    enum Outcome { Found, Missing, Ambiguous, Failed } outcome;
    std::string host_name;
    int host_errno = 0; // for Failed
};
HostNameLookup find_host_name(const std::string& directory, const std::string& name);

// A host path: `name` in the host directory `directory` ("/" and "a" give "/a").
std::string join_host_path(const std::string& directory, const std::string& name);

} // namespace pc
