/*
 * Turns keys, terminfo capability names and typed characters into BIOS words, with 0 for input
 * that has no PC key. One table, indexed by PcKey, holds the four words of each key, and
 * bios_word_for_key picks among them by modifier. The capability list is generated through that
 * function at the first call of key_capabilities and shared by later calls, the lookup by name
 * included. Typed characters go by their value instead, either to the ASCII or Alt words or
 * through code page 437.
 */
#include "pc/terminal_keys.h"

#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/scan_codes.h"

namespace pc {

namespace {

// The PC's words for each key: plain, with Shift, with Ctrl, with Alt.
struct ModifiedWords {
    uint16_t plain, shift, ctrl, alt;
};
// Rows stand in PcKey's order because the key's value is the index. The assertion below checks
// only their number, so two swapped rows would still compile.
constexpr ModifiedWords KeyWords[] = {
    {key::Home, key::Home, 0x7700, 0x9700},
    {key::Up, key::Up, 0x8D00, 0x9800},
    {key::PgUp, key::PgUp, 0x8400, 0x9900},
    {key::Left, key::Left, key::CtrlLeft, 0x9B00},
    {0x4C00, 0x4C00, 0x8F00, 0},
    {key::Right, key::Right, key::CtrlRight, 0x9D00},
    {key::End, key::End, key::CtrlEnd, 0x9F00},
    {key::Down, key::Down, 0x9100, 0xA000},
    {key::PgDn, key::PgDn, 0x7600, 0xA100},
    {key::Ins, key::Ins, 0x9200, 0xA200},
    {key::Del, key::Del, 0x9300, 0xA300},
    {key::F1, 0x5400, 0x5E00, 0x6800},
    {key::F2, 0x5500, 0x5F00, 0x6900},
    {key::F3, 0x5600, 0x6000, 0x6A00},
    {key::F4, 0x5700, 0x6100, 0x6B00},
    {key::F5, 0x5800, 0x6200, 0x6C00},
    {key::F6, 0x5900, 0x6300, 0x6D00},
    {key::F7, 0x5A00, 0x6400, 0x6E00},
    {key::F8, 0x5B00, 0x6500, 0x6F00},
    {key::F9, 0x5C00, 0x6600, 0x7000},
    {key::F10, 0x5D00, 0x6700, 0x7100},
    {key::F11, 0x8700, 0x8900, 0x8B00},
    {key::F12, 0x8800, 0x8A00, 0x8C00},
};
static_assert(std::size(KeyWords) == size_t(PcKey::F12) + 1, "one row per PcKey");

// The name is a whole capability name in the plain and shifted tables, but only a stem in
// ModifiedStems.
struct NamedKey {
    const char* name;
    PcKey key;
};

// terminfo's standard names for the plain keys (the keypad's corners and centre as with
// NumLock off), then for the shifted ones.
constexpr NamedKey PlainCapabilities[] = {
    {"khome", PcKey::Home}, {"ka1", PcKey::Home},   {"kcuu1", PcKey::Up},   {"kpp", PcKey::PgUp},
    {"ka3", PcKey::PgUp},   {"kcub1", PcKey::Left}, {"kb2", PcKey::Centre}, {"kcuf1", PcKey::Right},
    {"kend", PcKey::End},   {"kc1", PcKey::End},    {"kcud1", PcKey::Down}, {"knp", PcKey::PgDn},
    {"kc3", PcKey::PgDn},   {"kich1", PcKey::Ins},  {"kdch1", PcKey::Del},
};
constexpr NamedKey ShiftedCapabilities[] = {
    {"kri", PcKey::Up},    {"kind", PcKey::Down}, {"kLFT", PcKey::Left}, {"kRIT", PcKey::Right},
    {"kHOM", PcKey::Home}, {"kEND", PcKey::End},  {"kPRV", PcKey::PgUp}, {"kNXT", PcKey::PgDn},
    {"kIC", PcKey::Ins},   {"kDC", PcKey::Del},   {"kUP", PcKey::Up},    {"kDN", PcKey::Down},
};
// The extended names for modified keys: the stem and a digit, 1 + the modifier bits
// (kLFT5 Ctrl-Left, kUP3 Alt-Up).
constexpr NamedKey ModifiedStems[] = {
    {"kUP", PcKey::Up},    {"kDN", PcKey::Down}, {"kLFT", PcKey::Left}, {"kRIT", PcKey::Right},
    {"kHOM", PcKey::Home}, {"kEND", PcKey::End}, {"kPRV", PcKey::PgUp}, {"kNXT", PcKey::PgDn},
    {"kIC", PcKey::Ins},   {"kDC", PcKey::Del},
};
// kf13 onwards are the function keys with modifiers, twelve to a modifier set.
constexpr int FunctionKeyModifiers[] = {0,
                                        modifier::Shift,
                                        modifier::Ctrl,
                                        modifier::Ctrl | modifier::Shift,
                                        modifier::Alt,
                                        modifier::Alt | modifier::Shift};
// The last one, kf63, falls in set 62 / 12 = 5, the final entry of FunctionKeyModifiers; a count
// above 72 would index past it.
constexpr int FunctionKeyCapabilities = 63;

// Each entry points into a string held by `names`. A deque leaves its elements in place as it
// grows at the end, whereas a growing vector would move short strings and leave those pointers
// dangling.
struct CapabilityTable {
    std::deque<std::string> names; // stable storage for the generated names
    std::vector<KeyCapability> entries;

    void add(std::string name, uint16_t word) {
        if (!word) return;
        names.push_back(std::move(name));
        // The pointer is taken from the stored string, since `name` has been moved from.
        entries.push_back({names.back().c_str(), word});
    }
    CapabilityTable() {
        for (const NamedKey& named : PlainCapabilities)
            add(named.name, bios_word_for_key(named.key, 0));
        for (const NamedKey& named : ShiftedCapabilities)
            add(named.name, bios_word_for_key(named.key, modifier::Shift));
        // The digit less 1 gives the modifier bits: kLFT5 is 4, Ctrl, and kLFT7 is 6, Alt with
        // Ctrl, which yields the Alt word.
        for (const NamedKey& stem : ModifiedStems)
            for (int digit = 2; digit <= 8; ++digit)
                add(stem.name + std::to_string(digit), bios_word_for_key(stem.key, digit - 1));
        // kf27 has index 26 % 12 = 2 and set 26 / 12 = 2, so it is F3 with Ctrl, 6000h.
        for (int n = 1; n <= FunctionKeyCapabilities; ++n) {
            int index = (n - 1) % 12, set = (n - 1) / 12;
            add("kf" + std::to_string(n),
                bios_word_for_key(PcKey(int(PcKey::F1) + index), FunctionKeyModifiers[set]));
        }
        add("kent", key::Enter);
        add("kcbt", 0x0F00); // Shift-Tab
    }
};

constexpr KeySequence CommonSequences[] = {
    // The Linux console's F1 to F5.
    {"\033[[A", key::F1},
    {"\033[[B", key::F2},
    {"\033[[C", key::F3},
    {"\033[[D", key::F4},
    {"\033[[E", key::F5},
    // The numeric keypad in application mode, as the PC's keypad gives it with NumLock.
    {"\033OM", key::Enter},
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
};

} // namespace

uint16_t bios_word_for_key(PcKey key, int modifiers) {
    const ModifiedWords& words = KeyWords[size_t(key)];
    // The first modifier that matches decides, even when its word is 0: Alt with Centre does not
    // fall back to 4C00h.
    if (modifiers & modifier::Alt) return words.alt;
    if (modifiers & modifier::Ctrl) return words.ctrl;
    if (modifiers & modifier::Shift) return words.shift;
    return words.plain;
}

std::span<const KeyCapability> key_capabilities() {
    // Built once and kept until the process exits, so the returned span and its names stay valid
    // for callers.
    static const CapabilityTable table;
    return table.entries;
}

uint16_t bios_word_for_capability(std::string_view name) {
    for (const KeyCapability& capability : key_capabilities())
        if (name == capability.name) return capability.bios_word;
    return 0;
}

std::span<const KeySequence> common_key_sequences() {
    return CommonSequences;
}

uint16_t bios_word_for_typed(char32_t c, uint8_t terminal_backspace, bool eight_bit_meta) {
    // Both codes lie below 80h, so they must be caught before the ASCII case.
    if (c == 0x08 || c == 0x7F)
        return c == terminal_backspace ? key::Backspace : key::CtrlBackspace;
    if (c == 0) return 0x0300; // Ctrl-@ (Ctrl-2 on the PC)
    if (c < 0x80) return bios_word_for_char(uint8_t(c));
    // E6h leaves 66h, 'f', and so gives Alt-F. A byte whose low bits are no letter or digit gives
    // 0 and is not tried as a code page character.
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
    // The ranges were checked on the full code point. Narrowing first would cut U+0161 down to 61h
    // and take it for 'a'.
    return bios_word_for_alt(char(c));
}

} // namespace pc
