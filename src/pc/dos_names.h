// DOS file names: which names DOS allows, how a name's bytes map to the host's UTF-8 names
// and back (code page 437), the 8.3 form of a host name, wildcard templates and their
// matching, and the case-blind comparison that lets upper-case DOS names find lower-case
// host files.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// A name as DOS compares it: eight characters of name and three of extension, blank padded
// ("FONT    FNT"); in a template '?' stands for any character, blanks included.
using NameTemplate = std::array<char, 11>;

// Whether DOS allows `name` (one component of a path, in code page 437) as the name of a
// file or directory: no byte below 20h, no 7Fh, none of " * + , / : ; < = > ? [ \ ] |, no
// blank at the start and something before the first dot. Wildcards are refused too; "." and
// ".." are not names here.
bool valid_dos_name(std::string_view name);

// A valid name as DOS takes it when it makes or looks up a file: the part before the dot cut
// to 8 characters, the extension to 3, a dot with nothing after it dropped ("ABCDEFGHIJKL" ->
// "ABCDEFGH", "FONT.FNTX" -> "FONT.FNT", "NAME." -> "NAME"). Nothing for a name with a
// second dot ("A.B.C"), which DOS calls invalid.
std::optional<std::string> dos_8_3_form(std::string_view name);

// The host spelling of a DOS name: bytes 80h to FFh become their code page 437 characters in
// UTF-8, whatever the host's locale; ASCII stays as it is.
std::string host_name_of(std::string_view dos_name);
// The DOS bytes of a host name, the reverse of host_name_of: nothing when the host name is
// not valid UTF-8, holds a control character, or holds a character that code page 437 does
// not have.
std::optional<std::string> dos_name_of_host(std::string_view host_name);

// The upper-case 8.3 name under which DOS shows a host name ("font.fnt" -> "FONT.FNT",
// "café" -> "CAF" 82h), or nothing when the host name has no such form (too long, two dots,
// a blank, a character DOS does not allow in names, a leading or trailing dot, a name that
// does not map to code page 437). "." and ".." are not names here.
std::optional<std::string> dos_short_name(std::string_view host_name);

// The template of a search pattern ("*.*", "FONT?.F*", "KIV"), as DOS builds it: '*' fills the
// rest of its part with '?', characters beyond eight (or three) are dropped, letters are
// upper-cased. "." and ".." give the templates of the directory's own entries.
NameTemplate name_template(std::string_view pattern);

// Whether an entry shown as `dos_name` (an 8.3 name, "." or "..") matches the template.
bool template_matches(const NameTemplate& pattern, std::string_view dos_name);

bool has_wildcards(std::string_view name);

// Equal when only the case of the letters A to Z differs.
bool equal_ignoring_case(std::string_view a, std::string_view b);

// Letters a to z upper-cased; every other byte kept.
std::string upper_case(std::string_view text);

} // namespace pc
