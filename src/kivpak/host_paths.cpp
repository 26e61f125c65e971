// Host paths as the shell gives them, and their DOS form.
#include "kivpak/kivpak.h"
#include "platform/file_services.h"

std::optional<std::string> dos_path_of(const std::string& host_path) {
    if (host_path.empty() || host_path.find_first_of("\\:") != std::string::npos)
        return std::nullopt;
    std::string dos = host_path[0] == '/' ? "C:" : "";
    for (char c : host_path) {
        char d = c == '/' ? '\\' : c;
        if (d == '\\' && !dos.empty() && dos.back() == '\\') continue;
        dos.push_back(d);
    }
    // "dir/" is the directory itself; the root stays "C:\".
    if (dos.size() > 1 && dos.back() == '\\' && dos != "C:\\") dos.pop_back();
    return dos;
}

std::string base_name_of(const std::string& host_path) {
    std::string path = host_path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string host_join(const std::string& directory, const std::string& name) {
    if (directory.empty() || directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

bool is_dos_directory(const std::string& dos_path) {
    DirEntry entry;
    std::string pattern = dos_path;
    if (pattern.back() != '\\') pattern += '\\';
    pattern += "*.*";
    // A directory lists at least its own entries "." and "..", or answers that it is empty.
    return find_files(AttributeDirectory, pattern.c_str(), &entry, 1) >= 0;
}
