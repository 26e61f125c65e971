// DOS file names: the 8.3 form of a host name, wildcard templates and their matching, and
// the case-blind comparison that lets upper-case DOS names find lower-case host files.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pc {

// A name as DOS compares it: eight characters of name and three of extension, blank padded
// ("FONT    FNT"); in a template '?' stands for any character, blanks included.
using NameTemplate = std::array<char, 11>;

// The upper-case 8.3 name under which DOS shows a host name ("font.fnt" -> "FONT.FNT"), or
// nothing when the host name has no such form (too long, two dots, a blank, a character DOS
// does not allow in names, a leading or trailing dot). "." and ".." are not names here.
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
