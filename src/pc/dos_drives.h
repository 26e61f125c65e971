// The drives of the emulated DOS and their current directories.
//
// Drive C: is the host's root directory and its current directory is the host's working
// directory, so that what the process's working directory is, DOS sees as C:'s. Any letter,
// C: included, can instead be attached to a host directory or to a disk image; such a
// drive keeps its own current directory, starting at its root. Letters not attached (other
// than C:) are invalid.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pc {

// Drives are numbered as DOS numbers them for 0Eh and 19h: 0 for A, 2 for C.
constexpr int DriveC = 2;
constexpr int DriveCount = 26;

// A directory as the host names under a drive's root ({"home", "ann"}); on an image drive,
// the names as the disk holds them ({"FONTS"}).
using HostComponents = std::vector<std::string>;

class FatVolume;

class DriveTable {
  public:
    // A read-only drive answers every change with "write protected", as a read-only image
    // drive does.
    void attach(int drive, const std::string& host_directory, bool read_only = false);
    // The drive becomes the image; `image_path` names its file in messages. A hard disk's
    // image does not take the start of the run as a diskette's does.
    void attach_image(int drive, std::shared_ptr<FatVolume> image, const std::string& image_path,
                      bool hard_disk = false);
    void detach(int drive);
    bool valid(int drive) const;
    // The image of an image drive; nothing for a host drive.
    std::shared_ptr<FatVolume> image(int drive) const;
    // The host file of an image drive; the empty text for a host drive.
    std::string image_path(int drive) const;
    bool hard_disk(int drive) const;
    // Whether a host drive was attached read only (an image drive's image says for itself).
    bool read_only(int drive) const;
    // Attached drives, in the order of their letters.
    std::vector<int> attached() const;

    int current() const { return current_; }
    // An invalid drive leaves the current drive as it is, as DOS does.
    void select(int drive);

    // The host path of the drive's root: empty for the host root, so that appending
    // "/" + name gives an absolute host path in both cases.
    std::string root(int drive) const;
    // The drive's current directory, or nothing when the host cannot say (its working
    // directory was removed).
    std::optional<HostComponents> current_directory(int drive) const;
    // Makes `directory` (which must exist) the drive's current directory; for the host
    // drive C: the process's working directory changes. 0 or the host errno.
    int set_current_directory(int drive, const HostComponents& directory);

  private:
    struct Attached {
        std::string root;
        HostComponents current;
        std::shared_ptr<FatVolume> image;
        std::string image_path;
        bool hard_disk = false;
        bool read_only = false;
    };
    std::map<int, Attached> attached_;
    int current_ = DriveC;
};

// The host path of a directory given by its components under a root (see DriveTable::root).
std::string host_path(const std::string& root, const HostComponents& components);

// The drive a letter names: A or a is 0, Z or z 25; -1 for any other character.
int drive_of_letter(char letter);

} // namespace pc
