#include "pc/terminal_keys.h"

#include <cstring>

#include "pc/cp437.h"
#include "pc/scan_codes.h"

namespace pc {

namespace {

struct NamedKey {
    const char* name;
    uint16_t bios_word;
};

// Names as the terminal library gives them for its standard keys, then terminfo's extended
// capability names for modified keys (5: Ctrl, 2: Shift, 3: Alt).
constexpr NamedKey NamedKeys[] = {
    {"KEY_F(1)", key::F1},
    {"KEY_F(2)", key::F2},
    {"KEY_F(3)", key::F3},
    {"KEY_F(4)", key::F4},
    {"KEY_F(5)", key::F5},
    {"KEY_F(6)", key::F6},
    {"KEY_F(7)", key::F7},
    {"KEY_F(8)", key::F8},
    {"KEY_F(9)", key::F9},
    {"KEY_F(10)", key::F10},
    {"KEY_F(11)", key::F11},
    {"KEY_F(12)", key::F12},
    // xterm numbers Shift-F1 as F13, Ctrl-F1 as F25 and Alt-F1 as F49.
    {"KEY_F(13)", 0x5400},
    {"KEY_F(14)", 0x5500},
    {"KEY_F(15)", 0x5600},
    {"KEY_F(16)", 0x5700},
    {"KEY_F(17)", 0x5800},
    {"KEY_F(18)", 0x5900},
    {"KEY_F(19)", 0x5A00},
    {"KEY_F(20)", 0x5B00},
    {"KEY_F(21)", 0x5C00},
    {"KEY_F(22)", 0x5D00},
    {"KEY_F(23)", 0x8700},
    {"KEY_F(24)", 0x8800},
    {"KEY_F(25)", 0x5E00},
    {"KEY_F(26)", 0x5F00},
    {"KEY_F(27)", 0x6000},
    {"KEY_F(28)", 0x6100},
    {"KEY_F(29)", 0x6200},
    {"KEY_F(30)", 0x6300},
    {"KEY_F(31)", 0x6400},
    {"KEY_F(32)", 0x6500},
    {"KEY_F(33)", 0x6600},
    {"KEY_F(34)", 0x6700},
    {"KEY_F(35)", 0x8900},
    {"KEY_F(36)", 0x8A00},
    {"KEY_F(49)", 0x6800},
    {"KEY_F(50)", 0x6900},
    {"KEY_F(51)", 0x6A00},
    {"KEY_F(52)", 0x6B00},
    {"KEY_F(53)", 0x6C00},
    {"KEY_F(54)", 0x6D00},
    {"KEY_F(55)", 0x6E00},
    {"KEY_F(56)", 0x6F00},
    {"KEY_F(57)", 0x7000},
    {"KEY_F(58)", 0x7100},
    {"KEY_F(59)", 0x8B00},
    {"KEY_F(60)", 0x8C00},
    {"KEY_HOME", key::Home},
    {"KEY_A1", key::Home}, // keypad 7
    {"KEY_UP", key::Up},
    {"KEY_PPAGE", key::PgUp},
    {"KEY_A3", key::PgUp}, // keypad 9
    {"KEY_LEFT", key::Left},
    {"KEY_B2", 0x4C00}, // keypad 5
    {"KEY_RIGHT", key::Right},
    {"KEY_END", key::End},
    {"KEY_C1", key::End}, // keypad 1
    {"KEY_DOWN", key::Down},
    {"KEY_NPAGE", key::PgDn},
    {"KEY_C3", key::PgDn}, // keypad 3
    {"KEY_IC", key::Ins},
    {"KEY_DC", key::Del},
    {"KEY_BACKSPACE", key::Backspace},
    {"KEY_ENTER", key::Enter},
    {"KEY_BTAB", 0x0F00}, // Shift-Tab
    {"kLFT5", key::CtrlLeft},
    {"kRIT5", key::CtrlRight},
    {"kEND5", key::CtrlEnd},
    {"kHOM5", 0x7700},
    {"kPRV5", 0x8400},
    {"kNXT5", 0x7600},
    {"kUP5", 0x8D00},
    {"kDN5", 0x9100},
    {"kIC5", 0x9200},
    {"kDC5", 0x9300},
    {"kLFT3", 0x9B00},
    {"kRIT3", 0x9D00},
    {"kUP3", 0x9800},
    {"kDN3", 0xA000},
    {"kHOM3", 0x9700},
    {"kEND3", 0x9F00},
    {"kPRV3", 0x9900},
    {"kNXT3", 0xA100},
};

constexpr KeySequence CommonSequences[] = {
    // Cursor keys in normal and application mode.
    {"\033[A", key::Up},
    {"\033[B", key::Down},
    {"\033[C", key::Right},
    {"\033[D", key::Left},
    {"\033OA", key::Up},
    {"\033OB", key::Down},
    {"\033OC", key::Right},
    {"\033OD", key::Left},
    {"\033[H", key::Home},
    {"\033[F", key::End},
    {"\033OH", key::Home},
    {"\033OF", key::End},
    {"\033[1~", key::Home},
    {"\033[4~", key::End},
    {"\033[7~", key::Home},
    {"\033[8~", key::End},
    {"\033[2~", key::Ins},
    {"\033[3~", key::Del},
    {"\033[5~", key::PgUp},
    {"\033[6~", key::PgDn},
    {"\033OM", key::Enter},
    {"\033[Z", 0x0F00},
    // The numeric keypad in application mode, as the PC's keypad gives it with NumLock.
    {"\033Op", 0x5230},
    {"\033Oq", 0x4F31},
    {"\033Or", 0x5032},
    {"\033Os", 0x5133},
    {"\033Ot", 0x4B34},
    {"\033Ou", 0x4C35},
    {"\033Ov", 0x4D36},
    {"\033Ow", 0x4737},
    {"\033Ox", 0x4838},
    {"\033Oy", 0x4939},
    {"\033On", 0x532E},
    {"\033Ok", 0x4E2B},
    {"\033Om", 0x4A2D},
    {"\033Oj", 0x372A},
    {"\033Oo", 0x352F},
    // Function keys: xterm, VT220 and the Linux console.
    {"\033OP", key::F1},
    {"\033OQ", key::F2},
    {"\033OR", key::F3},
    {"\033OS", key::F4},
    {"\033[11~", key::F1},
    {"\033[12~", key::F2},
    {"\033[13~", key::F3},
    {"\033[14~", key::F4},
    {"\033[[A", key::F1},
    {"\033[[B", key::F2},
    {"\033[[C", key::F3},
    {"\033[[D", key::F4},
    {"\033[[E", key::F5},
    {"\033[15~", key::F5},
    {"\033[17~", key::F6},
    {"\033[18~", key::F7},
    {"\033[19~", key::F8},
    {"\033[20~", key::F9},
    {"\033[21~", key::F10},
    {"\033[23~", key::F11},
    {"\033[24~", key::F12},
    // Ctrl with the cursor keys: xterm's modifier parameter 5, the older bare 5, rxvt.
    {"\033[1;5D", key::CtrlLeft},
    {"\033[1;5C", key::CtrlRight},
    {"\033[1;5F", key::CtrlEnd},
    {"\033[1;5H", 0x7700},
    {"\033[1;5A", 0x8D00},
    {"\033[1;5B", 0x9100},
    {"\033[5;5~", 0x8400},
    {"\033[6;5~", 0x7600},
    {"\033[4;5~", key::CtrlEnd},
    {"\033[5D", key::CtrlLeft},
    {"\033[5C", key::CtrlRight},
    {"\033[5F", key::CtrlEnd},
    {"\033Od", key::CtrlLeft},
    {"\033Oc", key::CtrlRight},
    {"\033[8^", key::CtrlEnd},
    {"\033[7^", 0x7700},
};

} // namespace

uint16_t bios_word_for_key_name(const char* name) {
    if (!name) return 0;
    for (const NamedKey& key : NamedKeys)
        if (std::strcmp(key.name, name) == 0) return key.bios_word;
    return 0;
}

std::span<const KeySequence> common_key_sequences() {
    return CommonSequences;
}

uint16_t bios_word_for_typed(char32_t c, uint8_t terminal_backspace, bool eight_bit_meta) {
    if (c == 0x08 || c == 0x7F)
        return c == terminal_backspace ? key::Backspace : key::CtrlBackspace;
    if (c == 0) return 0x0300; // Ctrl-@ (Ctrl-2 on the PC)
    if (c < 0x80) return bios_word_for_char(uint8_t(c));
    if (eight_bit_meta && c < 0x100) return bios_word_for_alt_typed(c & 0x7F);
    int byte = unicode_to_cp437(c);
    // Only the code page's upper half: a typed symbol must not act as a control key.
    if (byte < 0x80) return 0;
    return uint16_t(byte);
}

uint16_t bios_word_for_alt_typed(char32_t c) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    if (!letter && !digit) return 0;
    return bios_word_for_alt(char(c));
}

} // namespace pc
