// Patterns as DOS's DIR matches names, typed in the locale.
#include <gtest/gtest.h>

#include "kivpak/kivpak.h"
#include "locale_switch.h"

namespace {

// Checks member_matches, which takes a pattern in the locale's encoding and a name in code page
// 437, so both sides must be brought together before they are compared. Each test sets the locale
// first.
TEST(MemberPatterns, MatchAsDirDoes) {
    LocaleSwitch locale("C.UTF-8");
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"roman.fnt", "ROMAN.FNT", true},
        {"ROMAN?.FNT", "ROMAN.FNT", true},
        {"ROMAN?.FNT", "ROMANB.FNT", true},
        {"ROMAN?.FNT", "ROMANBC.FNT", false},
        {"DRAFT*", "DRAFT12.FNT", true},
        {"DRAFT", "DRAFT.FNT", false},
        {"LICENSE", "LICENSE", true},
        {"D*X.FNT", "DRAFT.FNT", true},
        {"*.T?T", "README.TXT", true},
        {"*.T?T", "README.FNT", false},
        {"*", "LICENSE", true},
        {"*.*", "LICENSE", true},
        {"café.fnt", "CAF\x82.FNT", true},
        {"CAF?.FNT", "CAF\x82.FNT", true},
        {"CAFÉ.FNT", "CAF\x82.FNT", false},
        {"", "ROMAN.FNT", false},
        {"5€.FNT", "5.FNT", false},
    };
    // A '?' stands for one character or none before the dot: ROMAN?.FNT takes ROMAN and ROMANB but
    // not ROMANBC. Case is ignored for ASCII letters only, so É does not match é.
    for (const auto& c : cases)
        EXPECT_EQ(member_matches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(MemberPatterns, APatternTheLocaleCannotHoldMatchesNothing) {
    LocaleSwitch locale("C");
    // C3 A9 is é only in UTF-8, so "C" gives the pattern no such character.
    EXPECT_FALSE(member_matches("caf\xc3\xa9.fnt", "CAF\x82.FNT"));
    EXPECT_TRUE(member_matches("CAF?.FNT", "CAF\x82.FNT"));
}

} // namespace
