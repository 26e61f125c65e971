// The output funnel: each piece of text by its origin into the terminal's form (the ways out
// are in output_streams.cpp).
#include "kivpak/output_funnel.h"

#include <cstdio>

#include "pc/cp437.h"
#include "pc/host_charset.h"
#include "pc/host_text.h"

namespace {

// Goes through UTF-8 whatever the locale, then one character at a time through byte_of, the table
// the caller picks. It converts the whole text or none of it: the first failure drops what was
// built and returns only the reason, with cp437 empty.
TypedText cp437_of(std::string_view typed, int (*byte_of)(char32_t)) {
    std::optional<std::string> utf8 = pc::utf8_of_host(typed);
    if (!utf8)
        return {{},
                pc::host_charset() == pc::HostCharset::Ascii
                    ? "bytes beyond ASCII, which this locale (LC_CTYPE) does not have; set a "
                      "UTF-8 locale to type them"
                    : "text that is not valid in this locale's character set (LC_CTYPE)"};
    TypedText out;
    for (size_t at = 0; at < utf8->size();) {
        std::optional<char32_t> c = pc::next_utf8(*utf8, at);
        // ASCII stands for itself and doesn't reach byte_of; a malformed sequence gives -1.
        int byte = !c ? -1 : *c < 0x80 ? int(*c) : byte_of(*c);
        // Zero is refused along with the negatives, so the converted text holds no NUL.
        if (byte <= 0) return {{}, "characters outside code page 437"};
        out.cp437.push_back(char(byte));
    }
    return out;
}

} // namespace

Shown from_archive(std::string_view cp437) {
    return Shown(pc::host_text_of_cp437(cp437), Shown::Made{});
}

Shown from_host(std::string_view host_text) {
    return Shown(pc::printable_host(host_text), Shown::Made{});
}

Shown ours(std::string_view text) {
    std::string out;
    // Holds for signed and unsigned char alike: byte 0xE1 is either negative, failing the first
    // test, or 225, failing the second.
    for (char c : text) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    return Shown(out, Shown::Made{});
}

// Bytes from 0x80 up pass through unchanged, so the caller must hand in valid UTF-8.
std::string json_string(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        unsigned char b = (unsigned char)c;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string json_string_of_archive(std::string_view cp437) {
    std::string utf8;
    for (char ch : cp437) pc::append_utf8(utf8, pc::cp437_to_unicode((unsigned char)ch));
    return json_string(utf8);
}

std::string json_string_of_host(std::string_view host_text) {
    return json_string(pc::utf8_of_host_text(host_text, 0xFFFD));
}

TypedText cp437_of_typed(std::string_view typed) {
    return cp437_of(typed, pc::unicode_to_cp437);
}

TypedText cp437_name_of_typed(std::string_view typed) {
    return cp437_of(typed, pc::unicode_to_cp437_strictly);
}
