// Text between the archive (code page 437) and the terminal or the command line.
#include "kivpak/kivpak.h"
#include "pc/cp437.h"
#include "pc/host_text.h"

namespace {

bool output_is_utf8() {
    return pc::host_text_is_utf8();
}

} // namespace

std::string utf8_of_cp437(std::string_view cp437) {
    std::string out;
    for (char ch : cp437) pc::append_utf8(out, pc::cp437_to_unicode((unsigned char)ch));
    return out;
}

std::string printable(std::string_view cp437) {
    // Without UTF-8 each byte outside 0x20 to 0x7E becomes one '?', so the text keeps its length
    // in bytes.
    if (output_is_utf8()) return utf8_of_cp437(cp437);
    std::string out;
    for (char ch : cp437) {
        unsigned char b = (unsigned char)ch;
        out.push_back(b >= 0x20 && b < 0x7F ? char(b) : '?');
    }
    return out;
}

// Well-formed sequences are copied as they are. After a malformed one, reading resumes one byte
// past its start, so a good character right behind it isn't lost: 41 FF 42 gives A, U+FFFD, B.
std::string valid_utf8(std::string_view text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        size_t start = at;
        if (pc::next_utf8(text, at)) {
            out.append(text.substr(start, at - start));
        } else {
            pc::append_utf8(out, 0xFFFD);
            at = start + 1;
        }
    }
    return out;
}

// In a locale that isn't UTF-8 the typed bytes are returned as they stand. Otherwise one malformed
// sequence, or one character the table has no byte for, gives nullopt for the whole text.
std::optional<std::string> cp437_of(std::string_view typed) {
    if (!output_is_utf8()) return std::string(typed);
    std::string out;
    for (size_t at = 0; at < typed.size();) {
        std::optional<char32_t> c = pc::next_utf8(typed, at);
        if (!c) return std::nullopt;
        // The installer's own table, the look-alikes people type included (β for ß).
        int byte = pc::unicode_to_cp437(*c);
        // A result of 0 counts as a failure too, so no NUL is added.
        if (byte <= 0) return std::nullopt;
        out.push_back(char(byte));
    }
    return out;
}
