// kivpak: packs, lists, tests and unpacks font archives from a shell, on the same emulated
// PC and with the same archive code as the installer.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_layout.h"
#include "archive/member_extraction.h"
#include "kivpak/output_funnel.h"

constexpr int StatusSound = 0;
constexpr int StatusFailure = 1;
constexpr int StatusUsage = 2;

// What the command line asked for.
struct Invocation {
    std::string command; // the command's full name ("list" for "l")
    // The archive, then the files (create) or the patterns (extract); for list the archives.
    std::vector<std::string> operands;
    std::vector<std::string> patterns; // list: the words after "--" that select members
    std::vector<std::string> excludes; // --exclude PATTERN
    std::vector<std::pair<std::string, std::string>> descriptions; // --describe NAME=TEXT
    std::string directory = ".";                                   // -C DIR
    bool force = false;                                            // -f
    bool keep_old = false;                                         // -k
    bool json = false;                                             // --json
    bool names_only = false;                                       // -1
    bool to_stdout = false;                                        // -p
    bool quiet = false;                                            // -q
    bool verbose = false;                                          // -v
    unsigned jobs = 0;     // -j N: members unpacked at once (test, extract); 0 for one per CPU
    std::string jobs_text; // -j as given
    std::vector<std::string> drives; // --drive X:=PATH
    std::string dosbox_conf;         // --dosbox-conf FILE
};

// Commands; each returns the exit status.
int command_create(const Invocation& call);
int command_list(const Invocation& call);
int command_test(const Invocation& call);
int command_extract(const Invocation& call);

// Installs the emulated PC (no screen, no keyboard) and takes the program-wide buffers.
void boot_kivpak_machine();
// Maps the drives of --drive and --dosbox-conf. 0, or the exit status after saying why a
// drive cannot be mapped.
int map_kivpak_drives(const Invocation& call);
// The letter of the drive that is the host's root directory, where an absolute host path is
// found: C:, unless --drive maps C:; then the first letter after it that no drive takes.
// 0 when every letter is taken.
extern char HostRootLetter;
// Removes the machine again: what it left half-written goes, and whatever DOS still holds
// open is closed.
void end_kivpak_machine();
// A DOS handle on a file without a name in the host directory, mode 600, for standard input's
// copy (pc::Dos::create_unnamed_file); -1 when none can be made there.
int16_t create_unnamed_spool(const std::string& host_directory);

// Host paths named in the messages of the error routine: the archive for errors 1 to 4, the
// output file for 7 to 9, each already in its shown form.
extern Shown MessageArchive;
extern Shown MessageFile;

// The DOS form of a host path as a shell user types it: /a/b is C:\a\b (or on the letter of
// HostRootLetter), a relative path stays relative, characters beyond ASCII become their code
// page 437 bytes. A path that begins with a drive letter and a colon is a DOS path already
// (a:\FONTS.PAK, c:kiv): it is taken as written, with / as \. Nothing when another path
// holds a character DOS would read otherwise (\ or :), is not UTF-8, or holds a character
// that code page 437 lacks.
std::optional<std::string> dos_path_of(const std::string& host_path);
// Whether the path begins with a drive letter and a colon.
bool is_drive_path(const std::string& path);
// Host text (UTF-8) in code page 437 as DOS names use it, character for character; nothing
// when it is not UTF-8 or a character has no byte from 80h up in the code page.
std::optional<std::string> dos_text_of_host(std::string_view host_text);
// The host path's last component.
std::string base_name_of(const std::string& host_path);
// Joins a host directory and a name.
std::string host_join(const std::string& directory, const std::string& name);
// Whether the DOS path names a directory.
bool is_dos_directory(const std::string& dos_path);
// Whether DOS can name every component of the host path: it refuses names with characters
// it does not allow (" * + , / : ; < = > ? [ \ ] | and the control range), a leading blank
// or nothing before the first dot, and cannot open such a file at all.
bool dos_can_name(const std::string& host_path);
// The message for such a path.
extern const char NameDosCannotOpen[];

// Whether a member name matches a pattern as DOS's DIR matches names: '*' and '?' within the
// name and within the extension, any case; a pattern without a dot that ends in '*' matches
// any extension too. The pattern is typed text, read in the locale's character set.
bool member_matches(std::string_view pattern, std::string_view member_name);
// Which rows the patterns select (all when there are none) less those an exclusion matches;
// each pattern that selects nothing is named in `unmatched`.
std::vector<bool> selected_rows(const std::vector<std::string>& patterns,
                                const std::vector<std::string>& excludes,
                                std::vector<std::string>* unmatched);

// The archive named on the command line, "-" for standard input (spooled to a temporary
// file, since reading an archive needs seeks).
bool is_standard_input(const std::string& archive);
// The file an archive operand names: the operand itself when it is there or has an
// extension, else the first of ARCHIVE.PAK and ARCHIVE.pak that is there (the operand when
// neither is).
std::string archive_file_of(const std::string& archive);
// Opens the archive (archive_file_of) and reads its catalogue; an archive may end right after
// the end marker. An archive that cannot be opened throws CannotOpen after its message; a
// damaged one throws DamagedArchive with the rows read before the damage in FontTable.
void open_and_scan(const std::string& archive);
struct CannotOpen {};
// Closes the archive, removing the spooled copy of standard input.
void close_archive();

// A catalogue that cannot be read to its end, as the error routine reports it.
struct DamagedArchive {
    Shown message;
};

// The member name of row `index`, as the installer uses it.
std::string member_name(uint16_t index);
// Reads the header of row `index` again, for the fields the catalogue does not keep.
bool read_member_header(uint16_t index, MemberHeader* header);
// The header's DOS date and time as YYYY-MM-DD, the separator, HH:MM:SS.
std::string date_time_text(const MemberHeader& header, char separator);

// One member's verdict as test prints it after the name: "OK" or what is wrong.
const char* test_verdict(UnpackResult result);
