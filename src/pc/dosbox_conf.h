// The drives a DOSBox configuration mounts: the `mount` and `imgmount` lines of its
// [autoexec] section, read as DOSBox reads them, so that `--dosbox-conf FILE` maps the
// drives its user has written down already.
//
// Understood: `mount X PATH [-t dir|floppy]` (other options with their values are passed
// over), `mount -u X`, `imgmount X FILE [-t floppy|hdd] [-ro] [-fs fat]`; the command in any
// case, with or without `.com`, after an `@`; words in double quotes; `~`, `~/...` and
// `~user/...` as home directories; a relative path from the directory DOSBox is started in;
// an image FILE on a drive that an earlier `mount` line made (`c:\disks\fonts.img`). What
// cannot be mapped (CD-ROM images, several images to swap, a drive number, a drive mounted
// twice, `mount -ro` of a directory, an unknown `~user`) is said in a note, and the line
// counts for nothing.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct ConfDrive {
    char letter;      // upper case, A to Z
    std::string path; // the host path, as DOSBox would open it
    bool read_only;   // -ro
    int line;         // the line in the file, from 1
};

struct ConfReading {
    std::vector<ConfDrive> drives; // in the order of the lines; one per letter
    // One for each mount or imgmount line that maps nothing: "line 12: imgmount d
    // game.iso -t iso: CD-ROM images are not read".
    std::vector<std::string> notes;
};

// Where the paths of the file are resolved from.
struct ConfPlaces {
    std::string home;            // for ~
    std::string start_directory; // for relative paths: where DOSBox would have been started
    // "~user/..." as that user's home; the text unchanged for an unknown user. Without it,
    // no ~user is known.
    std::function<std::string(const std::string&)> home_of_user;
};

// Reads the text of a configuration file. Pure: nothing on the host is looked at.
ConfReading read_dosbox_conf(std::string_view text, const ConfPlaces& places);

class Dos;

// Maps the drives of the file on DOS, leaving out the letters in `taken` (those the command
// line's --drive maps). Returns the notes of the reading, and one for each drive that could
// not be mapped ("line 3: C:=/home/ann/dos: No such file or directory").
std::vector<std::string> map_conf_drives(Dos& dos, const ConfReading& reading,
                                         std::string_view taken);

// Reads the file FILE names, with ~ as $HOME (or the user's entry) and relative paths from
// the working directory. An empty `failure` when the file could be read.
ConfReading read_dosbox_conf_file(const std::string& file, std::string& failure);

} // namespace pc
