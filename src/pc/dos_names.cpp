/*
 * Converts names between host UTF-8 and DOS bytes, tests and cuts them to 8.3, and matches them
 * against wildcard patterns. A host name is decoded to one byte per character first, so the length
 * checks in dos_short_name count characters, not UTF-8 bytes. Matching turns both the pattern and
 * the entry into eleven-character templates and compares them position by position. No state is
 * kept between calls.
 */
#include "pc/dos_names.h"

#include "pc/cp437.h"

namespace pc {

namespace {

char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The characters of an 8.3 name as find shows it: letters, digits, a few marks, and the code
// page's characters from 80h up.
bool allowed_in_name(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // The cast matters where char is signed: bytes from 80h up would otherwise be negative and
    // fail this test.
    if ((unsigned char)c >= 0x80) return true;
    for (char extra : std::string_view("!#$%&'()-@^_`{}~"))
        if (c == extra) return true;
    return false;
}

// Places `part` into `out` (width characters) the way DOS parses a name part.
void fill_part(std::string_view part, char* out, size_t width) {
    size_t at = 0;
    for (char c : part) {
        // Checked before the star, so one that follows a full part is dropped like any other
        // surplus character.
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

bool valid_dos_name(std::string_view name) {
    if (name.empty() || name[0] == ' ' || name[0] == '.') return false;
    for (char c : name) {
        auto b = (unsigned char)c;
        if (b < 0x20 || b == 0x7F) return false;
        // The dot is not in this list, so "A.B.C" passes here and is refused only by dos_8_3_form.
        if (std::string_view("\"*+,/:;<=>?[\\]|").find(c) != std::string_view::npos) return false;
    }
    return true;
}

std::optional<std::string> dos_8_3_form(std::string_view name) {
    size_t dot = name.find('.');
    // Without a dot, npos as the count takes the whole name.
    std::string_view base = name.substr(0, dot);
    std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    if (extension.find('.') != std::string_view::npos) return std::nullopt;
    std::string form(base.substr(0, 8));
    if (!extension.empty()) form += "." + std::string(extension.substr(0, 3));
    return form;
}

std::string host_name_of(std::string_view dos_name) {
    std::string host;
    for (char c : dos_name) {
        auto b = (unsigned char)c;
        if (b < 0x80)
            host.push_back(c);
        else
            append_utf8(host, cp437_to_unicode(b));
    }
    return host;
}

std::optional<std::string> dos_name_of_host(std::string_view host_name) {
    std::string dos;
    for (size_t at = 0; at < host_name.size();) {
        // The loop has no step of its own; it relies on next_utf8 moving `at` past the character
        // it read.
        std::optional<char32_t> c = next_utf8(host_name, at);
        if (!c || *c < 0x20 || *c == 0x7F) return std::nullopt;
        if (*c < 0x80) {
            dos.push_back(char(*c));
            continue;
        }
        int byte = unicode_to_cp437_strictly(*c);
        if (byte < 0) return std::nullopt;
        dos.push_back(char(byte));
    }
    return dos;
}

std::optional<std::string> dos_short_name(std::string_view host) {
    std::optional<std::string> dos = dos_name_of_host(host);
    if (!dos) return std::nullopt;
    std::string_view host_name = *dos;
    size_t dot = host_name.find('.');
    std::string_view base = host_name.substr(0, dot);
    std::string_view extension =
        dot == std::string_view::npos ? std::string_view() : host_name.substr(dot + 1);
    // An empty base also refuses "." and "..", as well as names with a leading dot.
    if (base.empty() || base.size() > 8 || extension.size() > 3) return std::nullopt;
    if (dot != std::string_view::npos && extension.empty()) return std::nullopt; // "NAME."
    for (char c : base)
        if (!allowed_in_name(c)) return std::nullopt;
    // This also catches a second dot: "A.B.C" leaves "B.C" as extension, which fits in three
    // characters but holds a dot, which is not allowed.
    for (char c : extension)
        if (!allowed_in_name(c)) return std::nullopt;
    return upper_case(host_name);
}

NameTemplate name_template(std::string_view pattern) {
    NameTemplate t = blank_template();
    // Split at the dot like other names, these two would both become all blanks.
    if (pattern == "." || pattern == "..") {
        for (size_t i = 0; i < pattern.size(); ++i) t[i] = '.';
        return t;
    }
    size_t dot = pattern.find('.');
    fill_part(pattern.substr(0, dot), t.data(), 8);
    if (dot != std::string_view::npos) {
        std::string_view extension = pattern.substr(dot + 1);
        // Text from a second dot on is ignored, so "A.B.C" gives the same template as "A.B".
        fill_part(extension.substr(0, extension.find('.')), t.data() + 8, 3);
    }
    return t;
}

bool template_matches(const NameTemplate& pattern, std::string_view dos_name) {
    // The entry gets the same padding and upper-casing as the pattern, so "*.*", eleven question
    // marks, matches "KIV" although its extension is blank.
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
