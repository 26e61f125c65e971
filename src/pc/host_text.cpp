#include "pc/host_text.h"

#include <cctype>
#include <clocale>
#include <optional>

#include "pc/cp437.h"

namespace pc {

bool host_text_is_utf8() {
    static const bool utf8 = [] {
        const char* name = std::setlocale(LC_CTYPE, "");
        if (!name) return false;
        std::string lower;
        for (const char* p = name; *p; ++p) lower.push_back(char(std::tolower((unsigned char)*p)));
        return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
    }();
    return utf8;
}

std::string printable_host(std::string_view text) {
    const bool utf8 = host_text_is_utf8();
    std::string out;
    for (size_t at = 0; at < text.size();) {
        size_t start = at;
        std::optional<char32_t> c = next_utf8(text, at);
        // C0, DEL and C1 would reach the terminal as controls.
        bool shown = c && *c >= 0x20 && !(*c >= 0x7F && *c < 0xA0) && (utf8 || *c < 0x80);
        if (shown)
            out.append(text.substr(start, at - start));
        else
            out.push_back('?');
        if (!c) at = start + 1;
    }
    return out;
}

} // namespace pc
