// JSON strings: escapes, code page 437 through its glyphs, host bytes through the locale.
#include <gtest/gtest.h>

#include "kivpak/output_funnel.h"
#include "locale_switch.h"

namespace {

// Compares what three makers of JSON strings return, quotes included, for UTF-8 text, archive
// bytes and host bytes. The archive and host cases hold a LocaleSwitch while they convert.
TEST(JsonText, StringsAreEscapedAsJsonWants) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "\"plain\""},
        {"quote \" and \\", "\"quote \\\" and \\\\\""},
        {"\n\t\x01\x1f\x7f", "\"\\u000a\\u0009\\u0001\\u001f\\u007f\""},
        {"é/€", "\"é/€\""},
        {"", "\"\""},
    };
    for (const auto& [text, json] : cases) EXPECT_EQ(json_string(text), json) << text;
}

TEST(JsonText, ArchiveTextIsItsGlyphsWhateverTheLocale) {
    for (const char* name : {"C.UTF-8", "C"}) {
        LocaleSwitch locale(name);
        // Bytes 82h, 1Bh, 07h and E9h come out as é, ←, • and Θ even in "C", so JSON taken from an
        // archive does not vary with the locale.
        EXPECT_EQ(json_string_of_archive("CAF\x82\x1b\x07\xe9\""), "\"CAFé←•Θ\\\"\"") << name;
        EXPECT_EQ(json_string_of_archive(std::string("\0", 1)), "\" \"") << name;
    }
}

TEST(JsonText, HostTextIsReadInTheLocale) {
    LocaleSwitch locale("C.UTF-8");
    EXPECT_EQ(json_string_of_host("café.pak"), "\"café.pak\"");
    // FFh is malformed in UTF-8 and becomes U+FFFD (EF BF BD), while 1Bh is a valid character and
    // is escaped.
    EXPECT_EQ(json_string_of_host("bad\xff\x1b.pak"), "\"bad\xef\xbf\xbd\\u001b.pak\"");
}

} // namespace
