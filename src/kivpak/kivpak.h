// kivpak: packs, lists, tests and unpacks font archives from a shell, on the same emulated
// PC and with the same archive code as the installer.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr int StatusSound = 0;
constexpr int StatusFailure = 1;
constexpr int StatusUsage = 2;

extern const char KivpakVersion[];

// What the command line asked for.
struct Invocation {
    std::string command;
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, std::string>> descriptions; // --describe NAME=TEXT
    bool force = false;
};

// Commands; each returns the exit status.
int command_create(const Invocation& call);
int command_list(const Invocation& call);
int command_test(const Invocation& call);
int command_extract(const Invocation& call);

// Installs the emulated PC (no screen, no keyboard) and takes the program-wide buffers.
void boot_kivpak_machine();
// Removes the machine again: what it left half-written goes, and whatever DOS still holds
// open is closed.
void end_kivpak_machine();

// A line on standard error: "kivpak: " and the text.
void complain(const std::string& text);
// Host paths named in the messages of the error routine: the archive for errors 1 to 4, the
// output file for 7 to 9.
extern std::string MessageArchive;
extern std::string MessageFile;

// The DOS form of a host path as a shell user types it: /a/b is C:\a\b, a relative path stays
// relative, characters beyond ASCII become their code page 437 bytes. Nothing when the path
// holds a character DOS would read otherwise (\ or :), is not UTF-8, or holds a character
// that code page 437 lacks.
std::optional<std::string> dos_path_of(const std::string& host_path);
// Host text (UTF-8) in code page 437 as DOS names use it, character for character; nothing
// when it is not UTF-8 or a character has no byte from 80h up in the code page.
std::optional<std::string> dos_text_of_host(std::string_view host_text);
// The host path's last component.
std::string base_name_of(const std::string& host_path);
// Joins a host directory and a name.
std::string host_join(const std::string& directory, const std::string& name);

// Text from an archive (code page 437) made safe for the terminal: UTF-8 in a UTF-8 locale,
// else printable ASCII with '?' for everything else. Never a control byte.
std::string printable(std::string_view cp437);
// The display width of printable()'s result, for lining up columns.
size_t printable_width(std::string_view cp437);
// Text from the command line in code page 437; nothing when a character has no form there.
std::optional<std::string> cp437_of(std::string_view typed);

// Opens the archive at the host path and reads its catalogue (an archive may end right after
// the end marker). A damaged archive ends the run through the error routine.
void open_and_scan(const std::string& archive_host_path);
// The member name of row `index`, as the installer uses it.
std::string member_name(uint16_t index);
