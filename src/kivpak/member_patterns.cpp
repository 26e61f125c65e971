// Patterns that select members, matched as DOS's DIR matches file names: the emulated DOS's
// own templates, with DIR's rule that a pattern without a dot ending in '*' takes any
// extension.
#include "archive/installer_buffers.h"
#include "kivpak/kivpak.h"
#include "pc/dos_names.h"

bool member_matches(std::string_view typed, std::string_view member_name) {
    // The pattern as DOS holds names: code page 437. One that has no such form names no
    // member.
    TypedText pattern = cp437_name_of_typed(typed);
    if (pattern.problem || pattern.cp437.empty()) return false;
    // A name without wildcards is compared whole: a template keeps only 8 and 3 characters.
    if (!pc::has_wildcards(pattern.cp437))
        return pc::equal_ignoring_case(pattern.cp437, member_name);
    std::string wanted = pattern.cp437;
    if (wanted.find('.') == std::string::npos && wanted.back() == '*') wanted += ".*";
    return pc::template_matches(pc::name_template(wanted), pc::upper_case(member_name));
}

std::vector<bool> selected_rows(const std::vector<std::string>& patterns,
                                const std::vector<std::string>& excludes,
                                std::vector<std::string>* unmatched) {
    std::vector<bool> wanted(FontCount, patterns.empty());
    for (const std::string& pattern : patterns) {
        bool found = false;
        for (uint16_t i = 0; i < FontCount; ++i)
            if (member_matches(pattern, member_name(i))) wanted[i] = found = true;
        if (!found) unmatched->push_back(pattern);
    }
    for (const std::string& pattern : excludes)
        for (uint16_t i = 0; i < FontCount; ++i)
            if (member_matches(pattern, member_name(i))) wanted[i] = false;
    return wanted;
}
