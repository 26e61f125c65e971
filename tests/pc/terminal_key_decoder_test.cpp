// Escape decoding: what a terminal sends for a key, read into the PC keyboard's BIOS words.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pc/terminal_key_decoder.h"

namespace {

using Words = std::vector<uint16_t>;

// Decodes all of `input` as one burst from the terminal: its end is the terminal sending
// nothing more in time.
Words decode_all(const std::u32string& input, const pc::KeyDecoding& decoding,
                 std::vector<int>* waits = nullptr) {
    size_t at = 0;
    pc::InputSource next = [&](int wait_ms) -> int32_t {
        if (waits) waits->push_back(wait_ms);
        return at < input.size() ? int32_t(input[at++]) : pc::NoInput;
    };
    Words words;
    int32_t unread = pc::NoInput;
    for (;;) {
        int32_t first = unread != pc::NoInput ? std::exchange(unread, pc::NoInput) : next(0);
        if (first == pc::NoInput) return words;
        pc::DecodedKey key = pc::decode_key(first, next, decoding);
        unread = key.unread;
        if (key.word) words.push_back(key.word);
    }
}

// A terminal whose entry names no keys: the forms and the common sequences only.
pc::KeyDecoding no_entry() {
    return pc::key_decoding_for([](const char*) { return std::string(); });
}

struct Case {
    const char* name;
    std::u32string input;
    Words words;
};

const Case Cases[] = {
    // Esc, Alt and what follows an Esc.
    {"Esc", U"\x1b", {0x011B}},
    {"Alt-F",
     U"\x1b"
     "f",
     {0x2100}},
    {"Alt-F with Shift",
     U"\x1b"
     "F",
     {0x2100}},
    {"Alt-1",
     U"\x1b"
     "1",
     {0x7800}},
    {"Alt-O, not a cut SS3", U"\x1bO", {0x1800}},
    {"Esc twice", U"\x1b\x1b", {0x011B, 0x011B}},
    {"Esc, then Up", U"\x1b\x1b[A", {0x011B, 0x4800}},
    {"Esc, then Space", U"\x1b ", {0x011B, 0x3920}},
    {"Esc, then e acute", U"\x1b\u00e9", {0x011B, 0x0082}},
    {"typed keys", U"a\r\x7f\x08", {0x1E61, 0x1C0D, 0x0E08, 0x0E7F}},
    // Typed in an 8-bit locale, each byte arrives as the locale's character (the terminal
    // library reads it by the locale's set): ISO-8859-1 and -15 both have E9h e acute, C4h
    // A umlaut and DFh sharp s; BDh is one half in ISO-8859-1 but oe in ISO-8859-15, A4h
    // the currency sign or the euro sign, which the code page lacks.
    {"e acute, E9h", U"\u00e9", {0x0082}},
    {"A umlaut and sharp s", U"\u00c4\u00df", {0x008E, 0x00E1}},
    {"one half, BDh in ISO-8859-1", U"\u00bd", {0x00AB}},
    {"oe, BDh in ISO-8859-15, is no key", U"\u0153q", {0x1071}},
    {"currency and euro signs, A4h, are no key", U"\u00a4\u20acq", {0x1071}},
    // Cursor and editing keys, normal and application mode, VT220 and rxvt numbers.
    {"Up", U"\x1b[A", {0x4800}},
    {"Up, application mode", U"\x1bOA", {0x4800}},
    {"Down", U"\x1b[B", {0x5000}},
    {"Right", U"\x1bOC", {0x4D00}},
    {"Left", U"\x1b[D", {0x4B00}},
    {"keypad 5", U"\x1b[E", {0x4C00}},
    {"Home", U"\x1b[H", {0x4700}},
    {"Home, application mode", U"\x1bOH", {0x4700}},
    {"Home, VT220", U"\x1b[1~", {0x4700}},
    {"Home, rxvt", U"\x1b[7~", {0x4700}},
    {"End", U"\x1b[F", {0x4F00}},
    {"End, VT220", U"\x1b[4~", {0x4F00}},
    {"End, rxvt", U"\x1b[8~", {0x4F00}},
    {"Ins", U"\x1b[2~", {0x5200}},
    {"Del", U"\x1b[3~", {0x5300}},
    {"PgUp", U"\x1b[5~", {0x4900}},
    {"PgDn", U"\x1b[6~", {0x5100}},
    {"Shift-Tab", U"\x1b[Z", {0x0F00}},
    // Function keys.
    {"F1", U"\x1bOP", {0x3B00}},
    {"F1, VT220", U"\x1b[11~", {0x3B00}},
    {"F1, Linux console", U"\x1b[[A", {0x3B00}},
    {"F4", U"\x1bOS", {0x3E00}},
    {"F5", U"\x1b[15~", {0x3F00}},
    {"F5, Linux console", U"\x1b[[E", {0x3F00}},
    {"F6", U"\x1b[17~", {0x4000}},
    {"F10", U"\x1b[21~", {0x4400}},
    {"F11", U"\x1b[23~", {0x8500}},
    {"F12", U"\x1b[24~", {0x8600}},
    // The numeric keypad in application mode, as with NumLock.
    {"keypad Enter", U"\x1bOM", {0x1C0D}},
    {"keypad 0", U"\x1bOp", {0x5230}},
    {"keypad 9", U"\x1bOy", {0x4939}},
    {"keypad +", U"\x1bOk", {0x4E2B}},
    // Shift: the plain navigation keys, as a PC gives them; the function keys' own words.
    {"Shift-Up", U"\x1b[1;2A", {0x4800}},
    {"Shift-Down", U"\x1b[1;2B", {0x5000}},
    {"Shift-Right", U"\x1b[1;2C", {0x4D00}},
    {"Shift-Left", U"\x1b[1;2D", {0x4B00}},
    {"Shift-Home", U"\x1b[1;2H", {0x4700}},
    {"Shift-End", U"\x1b[1;2F", {0x4F00}},
    {"Shift-PgUp", U"\x1b[5;2~", {0x4900}},
    {"Shift-PgDn", U"\x1b[6;2~", {0x5100}},
    {"Shift-Ins", U"\x1b[2;2~", {0x5200}},
    {"Shift-Del", U"\x1b[3;2~", {0x5300}},
    {"Shift-Up, rxvt", U"\x1b[a", {0x4800}},
    {"Shift-Left, rxvt", U"\x1b[d", {0x4B00}},
    {"Shift-Home, rxvt", U"\x1b[7$", {0x4700}},
    {"Shift-End, rxvt", U"\x1b[8$", {0x4F00}},
    {"Shift-PgDn, rxvt", U"\x1b[6$", {0x5100}},
    {"Shift-F1", U"\x1b[1;2P", {0x5400}},
    {"Shift-F5", U"\x1b[15;2~", {0x5800}},
    {"Shift-F11, rxvt", U"\x1b[23$", {0x8700}},
    {"Shift-F12", U"\x1b[24;2~", {0x8800}},
    // Ctrl, and Ctrl-Shift as Ctrl.
    {"Ctrl-Left", U"\x1b[1;5D", {0x7300}},
    {"Ctrl-Right", U"\x1b[1;5C", {0x7400}},
    {"Ctrl-End", U"\x1b[1;5F", {0x7500}},
    {"Ctrl-Home", U"\x1b[1;5H", {0x7700}},
    {"Ctrl-Up", U"\x1b[1;5A", {0x8D00}},
    {"Ctrl-Down", U"\x1b[1;5B", {0x9100}},
    {"Ctrl-PgUp", U"\x1b[5;5~", {0x8400}},
    {"Ctrl-PgDn", U"\x1b[6;5~", {0x7600}},
    {"Ctrl-End, VT220", U"\x1b[4;5~", {0x7500}},
    {"Ctrl-Ins", U"\x1b[2;5~", {0x9200}},
    {"Ctrl-Del", U"\x1b[3;5~", {0x9300}},
    {"Ctrl-Left, older xterm", U"\x1b[5D", {0x7300}},
    {"Ctrl-Right, SS3 form", U"\x1bO5C", {0x7400}},
    {"Ctrl-Left, rxvt", U"\x1bOd", {0x7300}},
    {"Ctrl-Up, rxvt", U"\x1bOa", {0x8D00}},
    {"Ctrl-Home, rxvt", U"\x1b[7^", {0x7700}},
    {"Ctrl-End, rxvt", U"\x1b[8^", {0x7500}},
    {"Ctrl-PgUp, rxvt", U"\x1b[5^", {0x8400}},
    {"Ctrl-F1", U"\x1b[1;5P", {0x5E00}},
    {"Ctrl-F10", U"\x1b[21;5~", {0x6700}},
    {"Ctrl-Shift-Left", U"\x1b[1;6D", {0x7300}},
    {"Ctrl-Shift-End, rxvt", U"\x1b[8@", {0x7500}},
    // Alt, and Ctrl-Alt as Alt.
    {"Alt-Up", U"\x1b[1;3A", {0x9800}},
    {"Alt-Left", U"\x1b[1;3D", {0x9B00}},
    {"Alt-PgDn", U"\x1b[6;3~", {0xA100}},
    {"Alt-F1", U"\x1b[1;3P", {0x6800}},
    {"Alt-F12", U"\x1b[24;3~", {0x8C00}},
    {"Ctrl-Alt-Left", U"\x1b[1;7D", {0x9B00}},
    {"Meta-Up", U"\x1b[1;9A", {0x9800}},
    // What is no key is dropped, never typed, and what follows it is read on.
    {"bracketed paste mark", U"\x1b[200~", {}},
    {"device attributes report", U"\x1b[?1;2c", {}},
    {"mouse report", U"\x1b[<0;10;5M", {}},
    {"unknown final", U"\x1b[1;5z", {}},
    {"three parameters", U"\x1b[1;2;3A", {}},
    {"a cursor key with a count", U"\x1b[2;5A", {}},
    {"CSI alone", U"\x1b[", {}},
    {"unknown, then a typed q", U"\x1b[99zq", {0x1071}},
    {"cut off by the next sequence", U"\x1b[1;\x1b[B", {0x5000}},
    {"cut off by a typed character", U"\x1b[1\u00e9", {0x0082}},
    {"SS3, then Enter", U"\x1bO\r", {0x1800, 0x1C0D}},
    {"back to back", U"\x1b[A\x1b[1;5B\x1bOP", {0x4800, 0x9100, 0x3B00}},
    {"overlong", U"\x1b[" + std::u32string(40, U'1') + U"Aq", {0x1071}},
};

TEST(KeyDecoder, SequencesGiveThePcKeyboardsWords) {
    pc::KeyDecoding decoding = no_entry();
    for (const Case& c : Cases) EXPECT_EQ(decode_all(c.input, decoding), c.words) << c.name;
}

TEST(KeyDecoder, TheTerminalsOwnSequencesComeFirst) {
    // The Linux console: Shift-F1 is its F13, and its F1 to F5 have their own sequences.
    const std::map<std::string, std::string> entry = {
        {"kf1", "\x1b[[A"}, {"kf13", "\x1b[25~"}, {"kf6", "\x1b[17~"}, {"kbs", "\x7f"}};
    pc::KeyDecoding decoding = pc::key_decoding_for([&](const char* name) {
        auto found = entry.find(name);
        return found == entry.end() ? std::string() : found->second;
    });
    EXPECT_EQ(decode_all(U"\x1b[25~", decoding), (Words{0x5400}));
    EXPECT_EQ(decode_all(U"\x1b[25~", no_entry()), Words{}) << "no standard form";
    EXPECT_EQ(decode_all(U"\x1b[[A\x1b[17~\x1b[1;5D", decoding), (Words{0x3B00, 0x4000, 0x7300}));
    // A single-byte capability (Backspace) is a typed character, not a sequence.
    EXPECT_EQ(decode_all(U"\x7f", decoding), (Words{0x0E08}));
}

TEST(KeyDecoder, AnEscWaitsTheEscDelayForTheRestOfItsSequence) {
    pc::KeyDecoding decoding = no_entry();
    decoding.esc_delay_ms = 35;
    std::vector<int> waits;
    EXPECT_EQ(decode_all(U"\x1b", decoding, &waits), (Words{0x011B}));
    EXPECT_EQ(waits, (std::vector<int>{0, 35, 0}));
    waits.clear();
    EXPECT_EQ(decode_all(U"q", decoding, &waits), (Words{0x1071}));
    EXPECT_EQ(waits, (std::vector<int>{0, 0})) << "a typed character waits for nothing";
}

TEST(KeyDecoder, EightBitMetaAndTheTerminalsBackspace) {
    pc::KeyDecoding decoding = no_entry();
    decoding.eight_bit_meta = true;
    decoding.backspace = 0x08;
    EXPECT_EQ(decode_all(U"\u00e6\x08\x7f", decoding), (Words{0x2100, 0x0E08, 0x0E7F}));
}

} // namespace

namespace {

// Mouse reports are read whole, give no key, and leave what follows for the next key.
TEST(MouseReports, SgrAndTheOlderFormAreReadAndNothingOfThemIsTyped) {
    struct Report {
        const char* name;
        std::u32string input;
        bool present;
        int button, line, column;
        bool release;
    };
    const Report reports[] = {
        {"SGR press", U"\x1b[<0;12;5M", true, 0, 4, 11, false},
        {"SGR release", U"\x1b[<0;12;5m", true, 0, 4, 11, true},
        {"SGR wheel down", U"\x1b[<65;1;1M", true, 65, 0, 0, false},
        {"SGR with Ctrl", U"\x1b[<16;80;25M", true, 16, 24, 79, false},
        {"older press", U"\x1b[M +%", true, 0, 4, 10, false},
        {"older release", U"\x1b[M#+%", true, 0, 4, 10, true},
        {"older wheel up", U"\x1b[M`!!", true, 64, 0, 0, false},
        {"SGR without a coordinate", U"\x1b[<0;12M", false, 0, 0, 0, false},
        {"SGR at column 0", U"\x1b[<0;0;5M", false, 0, 0, 0, false},
    };
    for (const Report& r : reports) {
        SCOPED_TRACE(r.name);
        std::u32string input = r.input + U"x";
        size_t at = 0;
        pc::InputSource next = [&](int) -> int32_t {
            return at < input.size() ? int32_t(input[at++]) : pc::NoInput;
        };
        pc::DecodedKey key = pc::decode_key(next(0), next, no_entry());
        EXPECT_EQ(key.word, 0);
        EXPECT_EQ(key.mouse.present, r.present);
        if (r.present) {
            EXPECT_EQ(key.mouse.button, r.button);
            EXPECT_EQ(key.mouse.line, r.line);
            EXPECT_EQ(key.mouse.column, r.column);
            EXPECT_EQ(key.mouse.release, r.release);
        }
        // The x after the report is the next key, typed.
        int32_t following = key.unread != pc::NoInput ? key.unread : next(0);
        EXPECT_EQ(following, U'x');
    }
}

} // namespace
