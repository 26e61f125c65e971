// Host paths and text between the shell and the archive.
#include <cctype>
#include <clocale>
#include <cstring>

#include "kivpak/kivpak.h"
#include "pc/cp437.h"

namespace {

// Converts text between the archive's code page 437, the terminal and host paths. Output and typed
// words follow the locale, which is looked up once and kept, while host paths are read as UTF-8
// whatever the locale. The conversions to code page 437 are all or nothing: one character that
// does not fit gives no result.
bool output_is_utf8() {
    static const bool utf8 = [] {
        const char* name = std::setlocale(LC_CTYPE, "");
        if (!name) return false;
        std::string lower;
        for (const char* p = name; *p; ++p) lower.push_back(char(std::tolower((unsigned char)*p)));
        return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
    }();
    return utf8;
}

} // namespace

std::string printable(std::string_view cp437) {
    std::string out;
    const bool utf8 = output_is_utf8();
    for (char ch : cp437) {
        unsigned char b = (unsigned char)ch;
        if (utf8)
            pc::append_utf8(out, pc::cp437_to_unicode(b));
        else
            out.push_back(b >= 0x20 && b < 0x7F ? char(b) : '?');
    }
    return out;
}

// One column per byte, because printable turns each byte into exactly one character, even where
// that takes several UTF-8 bytes.
size_t printable_width(std::string_view cp437) {
    return cp437.size();
}

std::optional<std::string> cp437_of(std::string_view typed) {
    // Outside a UTF-8 locale the typed bytes pass through unchecked.
    if (!output_is_utf8()) return std::string(typed);
    std::string out;
    for (size_t at = 0; at < typed.size();) {
        std::optional<char32_t> c = pc::next_utf8(typed, at);
        if (!c) return std::nullopt;
        int byte = pc::unicode_to_cp437(*c);
        // Zero is refused along with the negative results, so a NUL never enters the text.
        if (byte <= 0) return std::nullopt;
        out.push_back(char(byte));
    }
    return out;
}

std::optional<std::string> dos_text_of_host(std::string_view host_text) {
    std::string dos;
    for (size_t at = 0; at < host_text.size();) {
        std::optional<char32_t> c = pc::next_utf8(host_text, at);
        if (!c) return std::nullopt;
        // ASCII keeps its value, control characters included; only the rest goes through the
        // table.
        int byte = *c < 0x80 ? int(*c) : pc::unicode_to_cp437_strictly(*c);
        if (byte < 0) return std::nullopt;
        dos.push_back(char(byte));
    }
    return dos;
}

std::optional<std::string> dos_path_of(const std::string& host_path) {
    if (host_path.empty() || host_path.find_first_of("\\:") != std::string::npos)
        return std::nullopt;
    std::optional<std::string> text = dos_text_of_host(host_path);
    if (!text) return std::nullopt;
    // Only the drive is added here, as the path's own leading slash becomes the backslash:
    // "/a//b/" grows to "C:\a\b\" and ends as "C:\a\b".
    std::string dos = host_path[0] == '/' ? "C:" : "";
    for (char c : *text) {
        char d = c == '/' ? '\\' : c;
        if (d == '\\' && !dos.empty() && dos.back() == '\\') continue;
        dos.push_back(d);
    }
    // "dir/" is the directory itself; the root stays "C:\".
    if (dos.size() > 1 && dos.back() == '\\' && dos != "C:\\") dos.pop_back();
    return dos;
}

// Trailing slashes are dropped first, so "/a/b//" gives "b"; "/" gives an empty name.
std::string base_name_of(const std::string& host_path) {
    std::string path = host_path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string host_join(const std::string& directory, const std::string& name) {
    // An empty directory adds no slash, which would make a relative name absolute.
    if (directory.empty() || directory.back() == '/') return directory + name;
    return directory + "/" + name;
}
