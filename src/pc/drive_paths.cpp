#include "pc/drive_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "pc/dos.h"

namespace pc {

namespace {

std::string home_of(const passwd* entry) {
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

// A lookup in the password database; the buffer is sized as the system suggests.
std::string password_home(const char* user) {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (user)
        getpwnam_r(user, &entry, buffer.data(), buffer.size(), &found);
    else
        getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    return home_of(found);
}

} // namespace

std::string home_directory() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    return password_home(nullptr);
}

std::string expand_tilde(const std::string& path) {
    if (path.empty() || path[0] != '~') return path;
    size_t end = path.find('/');
    std::string user = path.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    std::string home = user.empty() ? home_directory() : password_home(user.c_str());
    if (home.empty()) return path;
    std::string rest = end == std::string::npos ? "" : path.substr(end);
    // "~/x" with a home of "/" is "/x", not "//x".
    if (home.size() > 1 && home.back() == '/' && !rest.empty()) home.pop_back();
    if (home == "/" && !rest.empty()) return rest;
    return home + rest;
}

std::string check_drive_path(std::string& path) {
    path = expand_tilde(path);
    Dos probe; // the mapping as it will be made, on a DOS of its own
    return probe.map_drive('A', path);
}

} // namespace pc
