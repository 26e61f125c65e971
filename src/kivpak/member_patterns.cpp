// Patterns that select members, matched as DOS's DIR matches file names: the emulated DOS's
// own templates, with DIR's rule that a pattern without a dot ending in '*' takes any
// extension.
#include "kivpak/kivpak.h"
#include "pc/dos_names.h"

bool member_matches(std::string_view pattern, std::string_view member_name) {
    // A name without wildcards is compared whole: a template keeps only 8 and 3 characters.
    if (!pc::has_wildcards(pattern)) return pc::equal_ignoring_case(pattern, member_name);
    std::string wanted(pattern);
    if (wanted.find('.') == std::string::npos && wanted.back() == '*') wanted += ".*";
    return pc::template_matches(pc::name_template(wanted), pc::upper_case(member_name));
}
