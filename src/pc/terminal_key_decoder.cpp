#include "pc/terminal_key_decoder.h"

#include <algorithm>
#include <string_view>

#include "pc/scan_codes.h"
#include "pc/terminal_keys.h"

namespace pc {

namespace {

constexpr int32_t Esc = 0x1B;
// Longer than any key's sequence; what goes on beyond it is no key.
constexpr size_t SequenceMax = 32;

struct Match {
    uint16_t exact = 0;  // the word bound to the sequence itself
    bool longer = false; // a longer bound sequence begins with it
};

Match match(const KeyDecoding& decoding, std::string_view sequence) {
    Match found;
    for (const BoundSequence& bound : decoding.sequences) {
        std::string_view text = bound.sequence;
        if (text.size() < sequence.size() || text.substr(0, sequence.size()) != sequence) continue;
        if (text.size() == sequence.size()) {
            if (!found.exact) found.exact = bound.bios_word;
        } else {
            found.longer = true;
        }
    }
    return found;
}

bool parameter_or_intermediate(char c) {
    return c >= 0x20 && c <= 0x3F;
}

// Whether a CSI (Esc [) or SS3 (Esc O) sequence still waits for its final character.
bool still_open(std::string_view sequence) {
    if (sequence[1] != '[' && sequence[1] != 'O') return false;
    if (sequence.size() == 2) return true;
    // rxvt ends its shifted keys with '$', elsewhere an intermediate: after a number alone
    // it is their final character.
    if (sequence[1] == '[' && sequence.back() == '$' &&
        sequence.find_first_not_of("0123456789", 2) == sequence.size() - 1)
        return false;
    return parameter_or_intermediate(sequence.back());
}

// The cursor keys' final characters, as both CSI and SS3 give them.
bool cursor_key_for(char final_character, PcKey& key) {
    switch (final_character) {
    case 'A':
        key = PcKey::Up;
        return true;
    case 'B':
        key = PcKey::Down;
        return true;
    case 'C':
        key = PcKey::Right;
        return true;
    case 'D':
        key = PcKey::Left;
        return true;
    case 'E':
        key = PcKey::Centre;
        return true;
    case 'H':
        key = PcKey::Home;
        return true;
    case 'F':
        key = PcKey::End;
        return true;
    case 'P':
        key = PcKey::F1;
        return true;
    case 'Q':
        key = PcKey::F2;
        return true;
    case 'R':
        key = PcKey::F3;
        return true;
    case 'S':
        key = PcKey::F4;
        return true;
    default:
        return false;
    }
}

// The VT220 numbers of CSI n ~ (and rxvt's CSI n ^, $ and @).
bool numbered_key_for(int number, PcKey& key) {
    switch (number) {
    case 1:
    case 7:
        key = PcKey::Home;
        return true;
    case 2:
        key = PcKey::Ins;
        return true;
    case 3:
        key = PcKey::Del;
        return true;
    case 4:
    case 8:
        key = PcKey::End;
        return true;
    case 5:
        key = PcKey::PgUp;
        return true;
    case 6:
        key = PcKey::PgDn;
        return true;
    case 23:
        key = PcKey::F11;
        return true;
    case 24:
        key = PcKey::F12;
        return true;
    default:
        break;
    }
    if (number >= 11 && number <= 15) {
        key = PcKey(int(PcKey::F1) + number - 11);
        return true;
    }
    if (number >= 17 && number <= 21) {
        key = PcKey(int(PcKey::F6) + number - 17);
        return true;
    }
    return false;
}

// rxvt's lower-case finals: Shift with the arrows after CSI, Ctrl after SS3.
bool rxvt_arrow_for(char final_character, PcKey& key) {
    switch (final_character) {
    case 'a':
        key = PcKey::Up;
        return true;
    case 'b':
        key = PcKey::Down;
        return true;
    case 'c':
        key = PcKey::Right;
        return true;
    case 'd':
        key = PcKey::Left;
        return true;
    default:
        return false;
    }
}

// The modifier bits of xterm's parameter (1 + the bits; 9 and above add Meta, read as Alt).
int modifiers_of(int parameter) {
    if (parameter <= 1) return 0;
    int bits = parameter - 1;
    return (bits & 7) | ((bits & 8) ? modifier::Alt : 0);
}

// A complete CSI or SS3 sequence by its form: Esc [ or Esc O, numbers separated by ';',
// and the final character. 0 when it is no key.
uint16_t word_by_form(std::string_view sequence) {
    bool csi = sequence[1] == '[';
    char final_character = sequence.back();
    std::string_view text = sequence.substr(2, sequence.size() - 3);
    int parameters[2] = {0, 0};
    int count = text.empty() ? 0 : 1;
    for (char c : text) {
        if (c == ';') {
            if (++count > 2) return 0;
        } else if (c >= '0' && c <= '9') {
            int& parameter = parameters[count - 1];
            if (parameter < 1000) parameter = parameter * 10 + (c - '0');
        } else {
            return 0; // a private marker or an intermediate: a report, not a key
        }
    }
    PcKey key;
    if (cursor_key_for(final_character, key)) {
        // xterm's Esc [ 1 ; m A, the older Esc [ m A, and SS3's Esc O m A.
        int parameter = count == 2 ? parameters[1] : parameters[0];
        if (count == 2 && parameters[0] > 1) return 0;
        return bios_word_for_key(key, modifiers_of(parameter));
    }
    if (rxvt_arrow_for(final_character, key) && count == 0)
        return bios_word_for_key(key, csi ? modifier::Shift : modifier::Ctrl);
    if (!csi) return 0;
    if (final_character == 'Z' && count == 0) return 0x0F00; // Shift-Tab
    int modifiers;
    switch (final_character) {
    case '~':
        modifiers = modifiers_of(parameters[1]);
        break;
    case '$':
        modifiers = modifier::Shift;
        break;
    case '^':
        modifiers = modifier::Ctrl;
        break;
    case '@':
        modifiers = modifier::Ctrl | modifier::Shift;
        break;
    default:
        return 0;
    }
    if (count == 0 || (final_character != '~' && count != 1)) return 0;
    if (!numbered_key_for(parameters[0], key)) return 0;
    return bios_word_for_key(key, modifiers);
}

// SGR's report, Esc [ < b ; x ; y M (a press) or m (a release), coordinates from 1.
bool sgr_mouse_report(std::string_view sequence, MouseReport& report) {
    if (sequence.size() < 8 || sequence.substr(0, 3) != "\033[<") return false;
    char final_character = sequence.back();
    if (final_character != 'M' && final_character != 'm') return false;
    int numbers[3] = {0, 0, 0};
    int count = 0;
    bool digit_seen = false;
    for (char c : sequence.substr(3, sequence.size() - 4)) {
        if (c >= '0' && c <= '9') {
            if (count >= 3) return false;
            numbers[count] = std::min(numbers[count] * 10 + (c - '0'), 100000);
            digit_seen = true;
        } else if (c == ';' && digit_seen && count < 2) {
            ++count;
            digit_seen = false;
        } else {
            return false;
        }
    }
    if (count != 2 || !digit_seen || numbers[1] < 1 || numbers[2] < 1) return false;
    report = {true, numbers[0], numbers[2] - 1, numbers[1] - 1, final_character == 'm'};
    return true;
}

// The older report: Esc [ M and three characters, each 32 + the value (coordinates from 1).
DecodedKey legacy_mouse_report(const InputSource& next, const KeyDecoding& decoding) {
    int32_t values[3];
    for (int32_t& value : values) {
        value = next(decoding.esc_delay_ms);
        if (value == NoInput || value < 32) return {0, value};
    }
    MouseReport report{true, values[0] - 32, values[2] - 33, values[1] - 33, false};
    if ((report.button & 3) == 3 && report.button < 64) { // X10's release names no button
        report.release = true;
        report.button &= ~3;
    }
    DecodedKey key;
    key.mouse = report;
    return key;
}

DecodedKey decode_sequence(std::string sequence, const InputSource& next,
                           const KeyDecoding& decoding) {
    for (;;) {
        Match found = match(decoding, sequence);
        bool open = still_open(sequence);
        if (found.exact && !found.longer) return {found.exact};
        if (!found.longer && !open) {
            DecodedKey key;
            if (sgr_mouse_report(sequence, key.mouse)) return key;
            if (sequence == "\033[M") return legacy_mouse_report(next, decoding);
            return {word_by_form(sequence)};
        }
        int32_t c = next(decoding.esc_delay_ms);
        if (sequence.size() >= SequenceMax) {
            // No key is this long: the rest of the sequence is read and dropped.
            while (c != NoInput && c <= 0x7F && parameter_or_intermediate(char(c)))
                c = next(decoding.esc_delay_ms);
            return {0, c >= 0x40 && c <= 0x7E ? NoInput : c};
        }
        if (c == NoInput || c < 0x20 || c > 0x7E) {
            // Cut off: what came is a key only when it is bound as it stands.
            if (found.exact) return {found.exact, c};
            if (sequence == "\033O") return {bios_word_for_alt('o'), c};
            return {0, c};
        }
        sequence.push_back(char(c));
    }
}

} // namespace

KeyDecoding key_decoding_for(const std::function<std::string(const char*)>& lookup) {
    KeyDecoding decoding;
    for (const KeyCapability& capability : key_capabilities()) {
        std::string sequence = lookup(capability.name);
        if (sequence.size() >= 2 && sequence[0] == '\033')
            decoding.sequences.push_back({std::move(sequence), capability.bios_word});
    }
    for (const KeySequence& common : common_key_sequences())
        decoding.sequences.push_back({common.sequence, common.bios_word});
    return decoding;
}

DecodedKey decode_key(int32_t first, const InputSource& next, const KeyDecoding& decoding) {
    if (first != Esc)
        return {bios_word_for_typed(char32_t(first), decoding.backspace, decoding.eight_bit_meta)};
    int32_t second = next(decoding.esc_delay_ms);
    if (second == NoInput) return {key::Esc};
    std::string sequence = {char(Esc), char(second)};
    Match bound = second >= 0x20 && second <= 0x7E ? match(decoding, sequence) : Match{};
    if (second == '[' || second == 'O' || bound.exact || bound.longer)
        return decode_sequence(std::move(sequence), next, decoding);
    if (uint16_t alt = bios_word_for_alt_typed(char32_t(second))) return {alt};
    return {key::Esc, second};
}

} // namespace pc
