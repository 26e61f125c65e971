#include "pc/dos_names.h"

namespace pc {

namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

bool allowed_in_name(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    for (char extra : std::string_view("!#$%&'()-@^_`{}~"))
        if (c == extra) return true;
    return false;
}

// Places `part` into `out` (width characters) the way DOS parses a name part.
void fill_part(std::string_view part, char* out, size_t width) {
    size_t at = 0;
    for (char c : part) {
        if (at == width) break;
        if (c == '*') {
            while (at < width) out[at++] = '?';
            break;
        }
        out[at++] = upper(c);
    }
}

NameTemplate blank_template() {
    NameTemplate t;
    t.fill(' ');
    return t;
}

} // namespace

std::optional<std::string> dos_short_name(std::string_view host_name) {
    size_t dot = host_name.find('.');
    std::string_view base = host_name.substr(0, dot);
    std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : host_name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return std::nullopt;
    if (dot != std::string_view::npos && extension.empty()) return std::nullopt; // "NAME."
    for (char c : base)
        if (!allowed_in_name(c)) return std::nullopt;
    for (char c : extension)
        if (!allowed_in_name(c)) return std::nullopt;
    return upper_case(host_name);
}

NameTemplate name_template(std::string_view pattern) {
    NameTemplate t = blank_template();
    if (pattern == "." || pattern == "..") {
        for (size_t i = 0; i < pattern.size(); ++i) t[i] = '.';
        return t;
    }
    size_t dot = pattern.find('.');
    fill_part(pattern.substr(0, dot), t.data(), 8);
    if (dot != std::string_view::npos) {
        std::string_view extension = pattern.substr(dot + 1);
        fill_part(extension.substr(0, extension.find('.')), t.data() + 8, 3);
    }
    return t;
}

bool template_matches(const NameTemplate& pattern, std::string_view dos_name) {
    NameTemplate entry = name_template(dos_name);
    for (size_t i = 0; i < entry.size(); ++i)
        if (pattern[i] != '?' && pattern[i] != entry[i]) return false;
    return true;
}

bool has_wildcards(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

std::string upper_case(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = upper(c);
    return result;
}

} // namespace pc
