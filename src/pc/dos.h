// DOS (INT 21h) over the host file system.
//
// The functions a DOS program of the installer's kind uses: the current drive and directory,
// the disk transfer area, files by handle (create, open, close, read, write, seek, date and
// time), delete, rename, and find first/next; and three functions for replacing a file
// safely: 5Bh (create a new file, never over an existing name), 5Ah (create a temporary
// file; given an empty directory, this DOS makes it in the host's temporary directory) and
// this DOS's own 56h/01h (rename onto an existing file in one step); 60h names a path in full,
// and takes a leading ~ for the user's home directory. Names, patterns and buffers
// are read from and written to the machine's memory at the segment:offset addresses in the
// registers; failures set the carry flag with the DOS error code in AX. docs/emulated-pc.md tells
// how DOS's drives, names and limits map onto the host.
#pragma once
#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos_drives.h"
#include "pc/fat_volume.h"

namespace pc {

class Machine;
struct Registers;
struct ResolvedPath;

class Dos {
  public:
    Dos();
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    void interrupt(Machine& machine, Registers& r);

    // Attaches a drive letter (A to Z) to a host directory; C: is the host root by default.
    // An attached drive's current directory starts at its root.
    void attach_drive(char letter, const std::string& host_directory);
    // The drive becomes the disk image (written when its device is writable).
    void attach_image(char letter, std::shared_ptr<FatVolume> image, const std::string& image_path,
                      bool hard_disk = false);
    // What the user's --drive X:=VALUE asks (pc/drive_value.h): the host directory, or the
    // disk image in the file, with its options. The empty text, or why VALUE cannot be the
    // drive. `notice` receives what the user should be told although the drive is mapped (an
    // image that another program holds, so the drive is read only); the empty text otherwise.
    std::string map_drive(char letter, const std::string& value, std::string* notice = nullptr);
    // Where the run starts: at the root of the first image drive; otherwise in the host's
    // working directory, on the drive whose directory holds it most closely. When C: is
    // mapped elsewhere, the host root takes the first letter after C: that is free, so the
    // working directory stays reachable.
    // A host program (kivpak) names host files relative to its working directory whatever
    // drives it maps: for it an image drive does not take the start.
    void start_in_working_directory(bool image_takes_start = true);
    // The DOS name of a host directory ("C:\TMP\"), on the drive whose directory holds it
    // most closely; nothing when no drive reaches it or DOS cannot name a component.
    std::optional<std::string> dos_name_of_host_directory(const std::string& host) const;
    // The letter of a drive that is the host's root directory (C: unless it is mapped
    // elsewhere); 0 when none is.
    char host_root_letter() const;
    // A DOS name's directory in both forms for messages: "C:\HOME\ANN\ (/home/ann)".
    std::string describe_directory_of(std::string_view dos_name) const;
    // The letter becomes an invalid drive again (C: the host root again).
    void detach_drive(char letter);

    // Handles 0 and 1 become the host's own standard input and output, read and written
    // byte for byte, as a DOS program started with its input and output redirected sees
    // them (kivpak reads an archive from a pipe and unpacks to one). Otherwise standard input
    // has nothing for the program and standard output is the console.
    void connect_host_streams() { host_streams_ = true; }

    // A file for the program's scratch data that has no name from the start (O_TMPFILE; where
    // the file system cannot, one made under a fresh name and unlinked at once), mode 600, in
    // the host directory: nothing can open it, and no ending, SIGKILL included, leaves it
    // behind. The handle (read and write), or -1.
    int create_unnamed_file(const std::string& host_directory);

    // How many handles are open beyond the five standard ones that are open from the start:
    // tests see from it that an operation closes what it opened.
    int open_files() const;

    // Handles the machine has, as DOS's default of 20; 0 to 4 are the standard devices.
    static constexpr int HandleCount = 20;
    static constexpr int StandardHandles = 5;
    // Find searches kept for find next; the oldest is forgotten beyond this, and its find
    // next answers "no more files".
    static constexpr size_t KeptSearches = 64;
    // What 5Ah, given an empty directory, may write back: the temporary file's whole name.
    static constexpr size_t TemporaryNameField = 128;
    // What 60h writes at most: a whole DOS name and its NUL.
    static constexpr size_t TrueNameField = 128;

  private:
    struct Handle {
        enum Kind { Closed, Device, File, ImageFile } kind = Closed;
        int fd = -1;
        uint8_t access = 0; // 0 read, 1 write, 2 both
        // A date and time set through 57h/01h, applied again when the file is closed so
        // that writes after it do not change it.
        std::optional<std::time_t> stamp{};
        // The host path of a file this handle created: until it is closed the file is
        // half-written, and an ending of the machine removes it (pc/cleanup.h).
        std::string created_path{};
        // Made by 5Bh: a work file that stays registered past its close, until it is renamed
        // or deleted.
        bool work_file = false;
        // Opened on a host drive attached read only: its date stays too.
        bool read_only_drive = false;
        // A file on an image drive, and, when it is open for writing, the chain it builds.
        std::shared_ptr<FatVolume> image{};
        FatFile image_file{};
        uint32_t position = 0;
    };
    struct FoundName {
        std::string host_name; // "." and ".." for the directory's own entries
        std::string dos_name;
        // On an image drive the entry as listed: nothing more is asked of the host.
        std::optional<FatEntry> entry;
    };
    struct Search {
        std::string directory; // host path
        std::string parent;    // host path of the directory's parent, for ".."
        std::vector<FoundName> names;
        size_t next = 0;
        uint16_t attribute = 0;
        int drive = 0;
        std::array<char, 11> pattern{}; // the template, as DOS compares names
    };

    // Function handlers; each leaves its answer (or the error and carry) in r.
    void get_disk_transfer_area(Registers& r);
    void set_disk_transfer_area(Registers& r);
    void select_disk(Registers& r);
    void change_directory(Machine& m, Registers& r);
    void make_directory(Machine& m, Registers& r);
    void current_directory(Machine& m, Registers& r);
    void true_name(Machine& m, Registers& r);
    void create_file(Machine& m, Registers& r);
    void create_new_file(Machine& m, Registers& r);
    void create_temporary_file(Machine& m, Registers& r);
    void open_file(Machine& m, Registers& r);
    void close_file(Registers& r);
    void read_file(Machine& m, Registers& r);
    void write_file(Machine& m, Registers& r);
    void delete_file(Machine& m, Registers& r);
    void seek_file(Registers& r);
    void file_date_time(Registers& r);
    void find_first(Machine& m, Registers& r);
    void find_next(Machine& m, Registers& r);
    void rename_file(Machine& m, Registers& r);
    // A host file just created read and write becomes the handle in `slot`; it is registered
    // as half-written until it is closed (or, as a work file, renamed or deleted).
    void adopt_created_file(int slot, int fd, const std::string& host_path, bool work_file);
    // The same on an image drive (dos_image.cpp).
    void open_image_file(const ResolvedPath& path, uint8_t access, Registers& r);
    void read_image_file(Handle& h, uint8_t* buffer, Registers& r);
    void write_image_file(Handle& h, const uint8_t* buffer, Registers& r);
    void create_image_file(const ResolvedPath& path, uint16_t attribute, Registers& r,
                           bool work_file);
    uint16_t close_image_file(Handle& h);
    void stamp_image_file(Handle& h, Registers& r);
    void delete_image_file(const ResolvedPath& path, Registers& r);
    void rename_image_file(const ResolvedPath& from, const ResolvedPath& to, bool replace,
                           Registers& r);
    void make_image_directory(const ResolvedPath& path, Registers& r);
    void remove_image_directory(const ResolvedPath& path, Registers& r);
    void remove_directory(Machine& m, Registers& r);
    void list_image_search(const ResolvedPath& path, Search& search, uint16_t& error);
    void replace_file(Machine& m, Registers& r);
    bool resolve_rename(Machine& m, Registers& r, ResolvedPath& from, ResolvedPath& to);

    Handle* handle_for(uint16_t number);
    int free_handle() const;
    // Fills the find record in the disk transfer area with the search's next entry that the
    // attribute admits; false when there is none left.
    bool deliver_next(Machine& m, uint32_t search_id, Search& search, uint16_t& error);
    void write_find_record(Machine& m, uint32_t search_id, const Search& search, uint8_t attribute,
                           uint16_t time, uint16_t date, uint32_t size, const std::string& dos_name,
                           uint16_t& error);

    DriveTable drives_;
    std::array<Handle, HandleCount> handles_{};
    uint16_t dta_segment_, dta_offset_;
    std::map<uint32_t, Search> searches_;
    uint32_t next_search_id_ = 1;
    bool host_streams_ = false;
};

} // namespace pc
