/*
 * Builds a CamelCase identifier from a free-text description, dropping everything but letters and
 * digits.
 */
#include "support/case_names.h"

#include <cctype>

std::string case_name(const char* what) {
    std::string name;
    bool word_start = true;
    for (const char* c = what; *c; ++c) {
        unsigned char ch = static_cast<unsigned char>(*c);
        if (!std::isalnum(ch)) {
            word_start = true;
        } else {
            // Later letters keep their case: "CRC wrong" gives "CRCWrong".
            name += word_start ? char(std::toupper(ch)) : char(ch);
            word_start = false;
        }
    }
    return name.empty() ? "Unnamed" : name;
}
