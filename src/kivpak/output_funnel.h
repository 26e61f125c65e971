// Everything kivpak writes to a terminal or a pipe passes here, built from pieces whose
// origin is known: bytes from an archive are code page 437, names from the host are in the
// locale's character set, and the rest are kivpak's own words. Each piece is made safe once,
// when it is added, the same way in every command; nothing else reaches the output.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "pc/host_text.h"

// Text in the form the terminal shows, never a control byte in it.
class Shown {
  public:
    Shown() = default;
    // kivpak's own words, as written in its source (ASCII).
    Shown(const char* ours) : bytes_(ours) {}
    const std::string& bytes() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }
    Shown& operator+=(const Shown& more) {
        bytes_ += more.bytes_;
        return *this;
    }
    friend Shown operator+(Shown a, const Shown& b) { return a += b; }

  private:
    friend Shown from_archive(std::string_view);
    friend Shown from_host(std::string_view);
    friend Shown ours(std::string_view);
    struct Made {};
    Shown(std::string bytes, Made) : bytes_(std::move(bytes)) {}
    std::string bytes_;
};

// Bytes from an archive (a member's name, a description): code page 437.
Shown from_archive(std::string_view cp437);
// A name the host gave (an archive's path, a directory, a pattern, a system message): the
// locale's character set; control characters and malformed bytes become '?'.
Shown from_host(std::string_view host_text);
// Words kivpak made at run time (numbers, dates, option names): ASCII, anything else '?'.
Shown ours(std::string_view text);

// A line on standard output, or on the stream given.
void say(const Shown& line, FILE* to = stdout);
// "kivpak: " and the text on standard error, after what standard output holds so far.
void complain(const Shown& text);
// A JSON document, UTF-8 whatever the locale (its strings made by json_string_of_*).
void say_json(std::string_view document);

// JSON strings: code page 437 through its glyphs (the control range included, so no string
// holds a control character); host text read in the locale's character set, a byte that is
// malformed there becoming U+FFFD.
std::string json_string_of_archive(std::string_view cp437);
std::string json_string_of_host(std::string_view host_text);
// A JSON string of UTF-8 text, escaped.
std::string json_string(std::string_view utf8);

// Host text made safe for the terminal: the printer kivfont uses too (pc/host_text.h).
using pc::printable_host;

// Text typed on the command line (a description, a member's name) in code page 437, read in
// the locale's character set; the reason when it cannot be.
struct TypedText {
    std::string cp437;
    const char* problem = nullptr; // nullptr when it converted
};
// Descriptions: the installer's own table, its look-alikes included (β for ß).
TypedText cp437_of_typed(std::string_view typed);
// Names: exactly the character, as DOS names use code page 437, no look-alikes.
TypedText cp437_name_of_typed(std::string_view typed);
