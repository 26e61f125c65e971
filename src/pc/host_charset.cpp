/*
 * Carries code page 437 bytes and host text to and from the locale's character set. In UTF-8 the
 * code point is encoded directly; elsewhere terminal_glyph reads a static table of 256 glyphs that
 * glyph_in fills through iconv. host_text_of_cp437 joins those glyphs into a stream. Of the two
 * text conversions, utf8_of_host refuses malformed input whole, while host_of_utf8 replaces what
 * fails and goes on.
 */
#include "pc/host_charset.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

#include "pc/cp437.h"

namespace pc {

namespace {

std::string codeset() {
    const char* name = nl_langinfo(CODESET);
    return name ? name : "";
}

// One conversion through iconv; nothing when the text cannot be converted whole.
std::optional<std::string> convert(const std::string& to, const std::string& from,
                                   std::string_view text) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == iconv_t(-1)) return std::nullopt;
    // Four output bytes for each input byte plus 8 spare, so one byte gets 12; a result that still
    // does not fit makes iconv fail and gives nothing.
    std::string in(text), out(text.size() * 4 + 8, '\0');
    char* in_at = in.data();
    size_t in_left = in.size();
    char* out_at = out.data();
    size_t out_left = out.size();
    size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
    // The call without input writes the closing shift sequence that a stateful character set
    // needs.
    if (done != size_t(-1)) done = iconv(cd, nullptr, nullptr, &out_at, &out_left);
    iconv_close(cd);
    if (done == size_t(-1) || in_left != 0) return std::nullopt;
    out.resize(size_t(out_at - out.data()));
    return out;
}

// The line-drawing letters as ASCII, for streams.
char ascii_of_line_drawing(char letter) {
    switch (letter) {
    case 'q':
    case 'o':
    case 'p':
    case 'r':
    case 's':
        return '-';
    case 'x':
        return '|';
    case 'a':
    case '0':
    case 'h':
    case 'g':
        return '#';
    case '`':
    case 'f':
        return '+';
    case '~':
        return 'o';
    case '+':
        return '>';
    case ',':
        return '<';
    case '-':
        return '^';
    case '.':
        return 'v';
    // Corners, tees and crossings, such as 'l' or 'n', end up here.
    default:
        return '+';
    }
}

TerminalGlyph glyph_in(const std::string& charset, uint8_t byte) {
    if (byte >= 0x20 && byte < 0x7F) return {0, std::string(1, char(byte))};
    PlainGlyph plain = cp437_plain_glyph(byte);
    std::string utf8;
    append_utf8(utf8, cp437_to_unicode(byte));
    // 00h and FFh are blanks whatever the character set.
    if (byte == 0 || byte == 0xFF) return {0, " "};
    if (std::optional<std::string> own = convert(charset, "UTF-8", utf8)) return {0, *own};
    // Comes before transliteration, so a byte that has a line-drawing letter is never
    // transliterated.
    if (plain.line_drawing) return {plain.character, {}};
    std::optional<std::string> near = convert(charset + "//TRANSLIT", "UTF-8", utf8);
    // One cell: a single printable ASCII character ("->" and "EUR" do not fit).
    if (near && near->size() == 1 && (*near)[0] > 0x20 && (*near)[0] < 0x7F && *near != "?")
        return {0, *near};
    return {0, std::string(1, plain.character)};
}

struct GlyphTable {
    std::string charset;
    std::array<TerminalGlyph, 256> glyphs;
};

const TerminalGlyph& cached_glyph(uint8_t byte) {
    static GlyphTable table;
    std::string charset = codeset();
    // The name alone cannot show that the table is filled, since an empty codeset equals the
    // initial charset; 'A' has text in any filled table. A changed locale rebuilds all 256
    // entries.
    if (table.charset != charset || table.glyphs[0x41].text.empty()) {
        table.charset = charset;
        for (int b = 0; b < 256; ++b) table.glyphs[size_t(b)] = glyph_in(charset, uint8_t(b));
    }
    return table.glyphs[byte];
}

} // namespace

HostCharset host_charset() {
    std::string name = codeset();
    if (name == "UTF-8" || name == "utf8") return HostCharset::Utf8;
    if (name == "ANSI_X3.4-1968" || name.empty()) return HostCharset::Ascii;
    return HostCharset::Other;
}

TerminalGlyph terminal_glyph(uint8_t cp437) {
    if (host_is_utf8()) {
        TerminalGlyph glyph{0, {}};
        append_utf8(glyph.text, cp437_to_unicode(cp437));
        return glyph;
    }
    return cached_glyph(cp437);
}

std::string host_text_of_cp437(std::string_view cp437) {
    std::string out;
    for (char c : cp437) {
        TerminalGlyph glyph = terminal_glyph(uint8_t(c));
        if (glyph.line_drawing)
            out.push_back(ascii_of_line_drawing(glyph.line_drawing));
        else
            out += glyph.text;
    }
    return out;
}

std::optional<std::string> utf8_of_host(std::string_view host_text) {
    switch (host_charset()) {
    case HostCharset::Utf8: {
        // The loop only validates: next_utf8 moves `at` past each good character, and the first
        // bad one rejects the whole text.
        for (size_t at = 0; at < host_text.size();)
            if (!next_utf8(host_text, at)) return std::nullopt;
        return std::string(host_text);
    }
    case HostCharset::Ascii:
        for (char c : host_text)
            if ((unsigned char)c >= 0x80) return std::nullopt;
        return std::string(host_text);
    case HostCharset::Other:
        break;
    }
    return convert("UTF-8", codeset(), host_text);
}

std::string host_of_utf8(std::string_view utf8) {
    if (host_is_utf8()) return std::string(utf8);
    const std::string charset = codeset();
    std::string out;
    for (size_t at = 0; at < utf8.size();) {
        size_t start = at;
        if (!next_utf8(utf8, at)) {
            out.push_back('?');
            // Resumes one byte after the bad start, wherever next_utf8 left `at`, so a stray byte
            // between a and b gives "a?b".
            at = start + 1;
            continue;
        }
        std::string_view character = utf8.substr(start, at - start);
        if (character.size() == 1) {
            out.push_back(character[0]);
            continue;
        }
        std::optional<std::string> own = convert(charset, "UTF-8", character);
        if (!own) own = convert(charset + "//TRANSLIT", "UTF-8", character);
        // Only a one-byte result is kept, whichever conversion gave it: a euro sign turned into
        // "EUR" is written as '?', so one character never widens to several.
        out += own && own->size() == 1 && *own != "?" ? *own : "?";
    }
    return out;
}

} // namespace pc
