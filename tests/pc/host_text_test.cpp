// The one printer of host text: what a terminal would take as a control never passes.
#include <gtest/gtest.h>

#include <clocale>

#include "pc/host_text.h"

namespace {

// Runs printable_host over a table under a UTF-8 locale and compares the whole result. A control
// gives one question mark whether it is one byte (1Bh) or the two bytes of a C1 code (C2h 9Bh),
// and the malformed bytes give one each.
TEST(HostText, ControlsDelAndC1ShowAsQuestionMarks) {
    // Asserted, because without a UTF-8 locale the multi-byte cases would have no meaning.
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "C.UTF-8"));
    struct Case {
        const char* what;
        std::string text, shown;
    };
    const Case cases[] = {
        {"plain", "fonts/A.PAK", "fonts/A.PAK"},
        {"a title and a clear", "\x1b]0;PWNED\a\x1b[2J.pak", "?]0;PWNED??[2J.pak"},
        {"newline and tab", "a\nb\tc", "a?b?c"},
        {"DEL",
         "a\x7f"
         "b",
         "a?b"},
        {"C1: CSI and NEL",
         "a\xc2\x9b"
         "2J\xc2\x85",
         "a?2J?"},
        {"the first letters past C1 stay", "caf\xc3\xa9 \xc2\xa0", "caf\xc3\xa9 \xc2\xa0"},
        {"a malformed byte",
         "a\xff"
         "b\xc3",
         "a?b?"},
    };
    for (const Case& c : cases) EXPECT_EQ(pc::printable_host(c.text), c.shown) << c.what;
}

} // namespace
