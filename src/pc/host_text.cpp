/*
 * Makes host text fit to print by way of UTF-8: utf8_of_host_text decodes it, printable_host
 * replaces controls by code point, and host_of_utf8 writes the rest back, so one control test
 * serves every locale.
 */
#include "pc/host_text.h"

#include <optional>

#include "pc/cp437.h"
#include "pc/host_charset.h"

namespace pc {

namespace {

// C0, DEL and C1 would reach the terminal as controls.
bool is_control(char32_t c) {
    // Tab and newline count as controls too, so printed text stays on one line.
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

} // namespace

std::string utf8_of_host_text(std::string_view text, char32_t stand_in) {
    if (std::optional<std::string> whole = utf8_of_host(text)) return *whole;
    std::string out;
    if (host_is_utf8()) {
        for (size_t at = 0; at < text.size();) {
            size_t start = at;
            if (next_utf8(text, at)) {
                out.append(text.substr(start, at - start));
            } else {
                append_utf8(out, stand_in);
                at = start + 1;
            }
        }
        return out;
    }
    for (char c : text) {
        // Reading single bytes keeps the good ones around a bad one, which the failed whole
        // conversion would have lost.
        std::optional<std::string> one = utf8_of_host(std::string_view(&c, 1));
        if (one)
            out += *one;
        else
            append_utf8(out, stand_in);
    }
    return out;
}

std::string printable_host(std::string_view text) {
    std::string utf8 = utf8_of_host_text(text, U'?');
    std::string safe;
    for (size_t at = 0; at < utf8.size();) {
        size_t start = at;
        std::optional<char32_t> c = next_utf8(utf8, at);
        if (c && !is_control(*c))
            safe.append(utf8.substr(start, at - start));
        else
            safe.push_back('?');
        if (!c) at = start + 1;
    }
    return host_of_utf8(safe);
}

} // namespace pc
