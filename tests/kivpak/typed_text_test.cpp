// Text typed on the command line into code page 437: descriptions with the installer's
// look-alikes, names exactly; refused, with the reason, where the locale or the code page
// lacks a character.
#include <gtest/gtest.h>

#include "kivpak/output_funnel.h"
#include "locale_switch.h"

namespace {

struct TypedCase {
    const char* locale;
    bool name; // a member's name rather than a description
    std::string typed;
    std::string cp437;   // when it converts
    const char* problem; // a word of the reason when it does not
};

TEST(TypedText, ConvertsOrSaysWhy) {
    const TypedCase cases[] = {
        {"C.UTF-8", false, "Crème ½ β", "Cr\x8ame \xab \xe1", nullptr},
        {"C.UTF-8", false, "ASCII only", "ASCII only", nullptr},
        {"C.UTF-8", false, "5 €", "", "outside code page 437"},
        {"C.UTF-8", false, "bad \xff", "", "not valid"},
        {"C.UTF-8", true, "café.fnt", "caf\x82.fnt", nullptr},
        {"C.UTF-8", true, "CAFÉ.FNT", "CAF\x90.FNT", nullptr},
        // A name takes no look-alike: β is not the sharp s in a file name.
        {"C.UTF-8", true, "β.FNT", "", "outside code page 437"},
        {"C", false, "Crème", "", "beyond ASCII"},
        {"C", true, "ROMAN.FNT", "ROMAN.FNT", nullptr},
        {"C", true, "café", "", "beyond ASCII"},
    };
    for (const TypedCase& c : cases) {
        LocaleSwitch locale(c.locale);
        TypedText got = c.name ? cp437_name_of_typed(c.typed) : cp437_of_typed(c.typed);
        if (c.problem) {
            ASSERT_NE(got.problem, nullptr) << c.locale << " " << c.typed;
            EXPECT_NE(std::string(got.problem).find(c.problem), std::string::npos) << got.problem;
        } else {
            EXPECT_EQ(got.problem, nullptr) << c.locale << " " << c.typed;
            EXPECT_EQ(got.cp437, c.cp437) << c.locale << " " << c.typed;
        }
    }
}

TEST(TypedText, Latin9TextIsReadAsLatin9) {
    LocaleSwitch locale("fr_FR.ISO-8859-15");
    if (!locale.taken)
        GTEST_SKIP() << "no fr_FR.ISO-8859-15 locale (tests/e2e/locales.sh makes one)";
    EXPECT_EQ(cp437_of_typed("Cr\xe8me").cp437, "Cr\x8ame");
    EXPECT_NE(cp437_of_typed("5 \xa4").problem, nullptr); // the euro sign
}

} // namespace
