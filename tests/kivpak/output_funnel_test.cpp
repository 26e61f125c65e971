// The output funnel: each origin of text shown one way per locale, never a control byte.
#include <gtest/gtest.h>

#include "kivpak/output_funnel.h"
#include "locale_switch.h"

namespace {

// Checks that text from an archive, from the host or of the program's own becomes a Shown whose
// bytes suit the current locale. The table test picks the maker by origin; the others join pieces,
// send every byte value through two makers and try a Latin-1 locale. LocaleSwitch must be alive
// during the conversion, since it restores LC_CTYPE when its scope ends.
struct ShownCase {
    const char* locale;
    enum { Archive, Host, Ours } origin;
    std::string text, shown;
};

TEST(OutputFunnel, EachOriginIsShownOneWayPerLocale) {
    const ShownCase cases[] = {
        // Code page 437: the glyphs in UTF-8, the locale's look-alikes elsewhere.
        {"C.UTF-8", ShownCase::Archive, "CAF\xe9.FNT", "CAFΘ.FNT"},
        {"C.UTF-8", ShownCase::Archive, "CAF\x82.FNT", "CAFé.FNT"},
        {"C", ShownCase::Archive, "CAF\x82.FNT", "CAFe.FNT"},
        {"C", ShownCase::Archive, "CAF\xe9.FNT", "CAFO.FNT"},
        {"C.UTF-8", ShownCase::Archive, "\x1b[2J\x07\x9b", "←[2J•¢"},
        {"C", ShownCase::Archive, "\x1b[2J\x07\xc4\xb3", "<[2Jo-|"},
        {"C", ShownCase::Archive, std::string("a\0b", 3), "a b"},
        // Host text: what the locale prints stays, controls and malformed bytes are '?'.
        {"C.UTF-8", ShownCase::Host, "café/ok", "café/ok"},
        {"C.UTF-8", ShownCase::Host, "evil\x1b]0;x\x07\xc2\x9b\xff.pak", "evil?]0;x???.pak"},
        {"C", ShownCase::Host, "café", "caf??"},
        {"C", ShownCase::Host, "tab\there\x7f", "tab?here?"},
        // Words of kivpak's own are ASCII.
        {"C.UTF-8", ShownCase::Ours, "12 bytes", "12 bytes"},
        {"C.UTF-8", ShownCase::Ours, "x\ny\xc3\xa9", "x?y??"},
    };
    for (const ShownCase& c : cases) {
        LocaleSwitch locale(c.locale);
        // A failed setlocale leaves the old locale in force, so without this stop the text would
        // be compared with what another locale should show.
        ASSERT_TRUE(locale.taken) << c.locale;
        Shown shown = c.origin == ShownCase::Archive ? from_archive(c.text)
                      : c.origin == ShownCase::Host  ? from_host(c.text)
                                                     : ours(c.text);
        EXPECT_EQ(shown.bytes(), c.shown) << c.locale << " " << c.text;
    }
}

TEST(OutputFunnel, PiecesJoinWithoutChange) {
    LocaleSwitch locale("C.UTF-8");
    // Each piece is converted by its own maker before the join: 82h is é to from_archive, but a
    // malformed byte to from_host in UTF-8.
    Shown line = from_host("dir/") + from_archive("CAF\x82.FNT") + ": " + ours("1 bytes");
    EXPECT_EQ(line.bytes(), "dir/CAFé.FNT: 1 bytes");
}

TEST(OutputFunnel, NoLocaleLetsAControlByteThrough) {
    for (const char* name : {"C.UTF-8", "C"}) {
        LocaleSwitch locale(name);
        std::string every;
        for (int b = 0; b < 256; ++b) every.push_back(char(b));
        for (const std::string& shown : {from_archive(every).bytes(), from_host(every).bytes()})
            for (size_t at = 0; at < shown.size(); ++at) {
                unsigned char b = (unsigned char)shown[at];
                EXPECT_FALSE(b < 0x20 || b == 0x7F) << name << " at " << at;
                // UTF-8 writes the controls U+0080 to U+009F as C2 80 to C2 9F, so they pass the
                // test above and show only as a pair of bytes.
                if (b == 0xC2 && at + 1 < shown.size()) {
                    EXPECT_FALSE((unsigned char)shown[at + 1] < 0xA0) << name << " C1 at " << at;
                }
            }
    }
}

TEST(OutputFunnel, Latin1ShowsItsOwnLettersWhereTheLocaleIsThere) {
    LocaleSwitch locale("en_US.ISO-8859-1");
    if (!locale.taken)
        GTEST_SKIP() << "no en_US.ISO-8859-1 locale (tests/e2e/locales.sh makes one)";
    // Latin-1 has è (E8h) and ½ (BDh) as single bytes, but no Θ, which falls back to O.
    EXPECT_EQ(from_archive("Cr\x8ame \xab \xe9").bytes(), "Cr\xe8me \xbd O");
    // 85h is a control in Latin-1, so it becomes '?' while é stays.
    EXPECT_EQ(from_host("caf\xe9\x85").bytes(), "caf\xe9?");
}

} // namespace
