// Host paths as the shell gives them (UTF-8), and their DOS form (code page 437).
#include <algorithm>
#include <cstring>

#include "kivpak/kivpak.h"
#include "pc/cp437.h"
#include "pc/dos_names.h"
#include "platform/file_services.h"

// The DOS drive that stands for the host's root: with 'C', "/fonts" becomes "C:\fonts". When it is
// 0, paths from the root have no DOS form.
char HostRootLetter = 'C';

// One character that is bad UTF-8 or has no exact code page 437 equivalent refuses the whole text,
// since a substitute would name another file.
std::optional<std::string> dos_text_of_host(std::string_view host_text) {
    std::string dos;
    for (size_t at = 0; at < host_text.size();) {
        std::optional<char32_t> c = pc::next_utf8(host_text, at);
        if (!c) return std::nullopt;
        int byte = *c < 0x80 ? int(*c) : pc::unicode_to_cp437_strictly(*c);
        if (byte < 0) return std::nullopt;
        dos.push_back(char(byte));
    }
    return dos;
}

bool is_drive_path(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// A path on a drive only has its slashes turned, so "a:/FONTS/X.PAK" gives "a:\FONTS\X.PAK". A
// host path is also tidied: "/a//b/" gives "C:\a\b".
std::optional<std::string> dos_path_of(const std::string& host_path) {
    if (is_drive_path(host_path)) {
        std::optional<std::string> dos = dos_text_of_host(host_path);
        if (!dos) return std::nullopt;
        std::replace(dos->begin(), dos->end(), '/', '\\');
        return dos;
    }
    // Both characters can be part of a host name, but in the DOS form they would read as a
    // separator or a drive.
    if (host_path.empty() || host_path.find_first_of("\\:") != std::string::npos)
        return std::nullopt;
    std::optional<std::string> text = dos_text_of_host(host_path);
    if (!text) return std::nullopt;
    if (host_path[0] == '/' && !HostRootLetter) return std::nullopt;
    std::string dos = host_path[0] == '/' ? std::string(1, HostRootLetter) + ":" : "";
    for (char c : *text) {
        char d = c == '/' ? '\\' : c;
        if (d == '\\' && !dos.empty() && dos.back() == '\\') continue;
        dos.push_back(d);
    }
    // "dir/" is the directory itself; the root stays "C:\".
    if (dos.size() > 1 && dos.back() == '\\' && !(dos.size() == 3 && dos[1] == ':')) dos.pop_back();
    return dos;
}

// On a drive the colon separates too, so "a:FONT.FNT" gives "FONT.FNT". Trailing separators go
// first, so "dir/" gives "dir".
std::string base_name_of(const std::string& host_path) {
    std::string path = host_path;
    const char* separators = is_drive_path(path) ? "/\\:" : "/";
    while (path.size() > 1 && std::strchr(separators, path.back())) path.pop_back();
    size_t slash = path.find_last_of(separators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "a:" gets no separator, because "a:\X" would mean the root and not the drive's current
// directory. An empty name just adds the separator, as shown_path relies on.
std::string host_join(const std::string& directory, const std::string& name) {
    bool on_drive = is_drive_path(directory);
    if (directory.empty() || directory.back() == '/' || (on_drive && directory.back() == '\\') ||
        (directory.size() == 2 && on_drive))
        return directory + name;
    return directory + (on_drive ? "\\" : "/") + name;
}

// The path must not be empty, since its last character is read. "C:\out" is looked up as
// "C:\out\.".
bool is_dos_directory(const std::string& dos_path) {
    DirEntry entry;
    std::string pattern = dos_path;
    if (pattern.back() != '\\') pattern += '\\';
    pattern += ".";
    // A directory's own entry answers, or (at a drive's root) there is none to find; a path
    // that is no directory is "path not found". The directory's other names are not read.
    return find_files(AttributeDirectory, pattern.c_str(), &entry, 1) >= 0;
}

const char NameDosCannotOpen[] =
    "a name DOS cannot open (it allows no \" * + , / : ; < = > ? [ \\ ] |, no control "
    "character, no blank at the start, and needs something before the dot)";

bool dos_can_name(const std::string& host_path) {
    std::optional<std::string> dos = dos_path_of(host_path);
    if (!dos) return false;
    // Starts after the drive's colon, as a colon is not allowed in a name.
    size_t start = dos->rfind(':') == std::string::npos ? 0 : dos->rfind(':') + 1;
    while (start <= dos->size()) {
        size_t end = dos->find('\\', start);
        if (end == std::string::npos) end = dos->size();
        std::string part = dos->substr(start, end - start);
        // An empty part comes from the root's backslash or a trailing one; "." and ".." are steps
        // between directories. None of these is a name to check.
        if (!part.empty() && part != "." && part != ".." && !pc::valid_dos_name(part)) return false;
        start = end + 1;
    }
    return true;
}
