#include "pack/encoder.h"

#include <array>

#include "archive/method10.h"
#include "archive/replacement_search.h"

namespace {

// The index from (value, next byte) to the entry that extends the value by that byte: open
// addressing over a table an eighth full (the fewer probes are worth the larger table), each
// slot holding its key above the entry's number (never 0, so 0 marks a free slot).
constexpr unsigned IndexBits = 16;
constexpr size_t IndexSlots = size_t{1} << IndexBits;
constexpr size_t IndexMask = IndexSlots - 1;

// Once this many bytes of the window lie behind the packing position, they are dropped.
constexpr size_t WindowKeep = 1 << 16;

uint32_t key_of(int value, uint8_t byte) {
    return (static_cast<uint32_t>(value + 256) << 8) | byte;
}

size_t slot_of(uint32_t key) {
    return (key * 2654435761u) >> (32 - IndexBits);
}

} // namespace

// The decoder's dictionary, ages, history and widths as the decoder will hold them after
// each value; the ages kept relative to the replacement search, as the decoder keeps them,
// so that the same search chooses the same victims.
struct Method10Packer::State {
    std::array<int16_t, LastEntry + 1> prefix_of{};
    std::array<uint8_t, LastEntry + 1> suffix_of{};
    std::array<uint8_t, LastEntry + 1> entry_age{};
    std::array<uint8_t, HistorySlots> history{};
    unsigned code_width = 1;
    unsigned width_limit = 2;
    unsigned flagged_mode = 1;
    unsigned highest_entry = 0;
    unsigned scan_position = 1;
    uint8_t lap = 0;
    unsigned code_count = 0;
    unsigned history_position = 0;
    int previous_value = 0; // 0 before the first value
    std::array<uint64_t, IndexSlots> index{};
    // Entries that extend a literal are looked up directly by the literal and the next byte,
    // without probing: each value's first step. Two entries can hold the same string after
    // a value is sent twice running, since the entry extending the first is defined only
    // after the second was matched; the place then names the newer, and only the entry it
    // names clears it.
    std::array<uint16_t, 256 * 256> literal_extension{};

    // Bits go out least significant first, each byte filled from its lowest bit up, as the
    // decoder takes them.
    uint64_t pending = 0;
    unsigned pending_bits = 0;

    // The run stage's output not yet packed, from window[position] on.
    RunEncoder runs;
    std::vector<uint8_t> window;
    size_t position = 0;

    static size_t literal_place(int literal, uint8_t byte) {
        return static_cast<size_t>(-1 - literal) << 8 | byte;
    }

    unsigned find_extension(int value, uint8_t byte) const {
        if (value < 0) return literal_extension[literal_place(value, byte)];
        const uint32_t key = key_of(value, byte);
        for (size_t s = slot_of(key);; s = (s + 1) & IndexMask) {
            uint64_t slot = index[s];
            if (slot == 0) return 0;
            if ((slot >> 16) == key) return static_cast<unsigned>(slot & 0xFFFF);
        }
    }

    void index_entry(unsigned entry) {
        if (prefix_of[entry] < 0) {
            literal_extension[literal_place(prefix_of[entry], suffix_of[entry])] =
                static_cast<uint16_t>(entry);
            return;
        }
        const uint32_t key = key_of(prefix_of[entry], suffix_of[entry]);
        size_t s = slot_of(key);
        while (index[s] != 0) s = (s + 1) & IndexMask;
        index[s] = (static_cast<uint64_t>(key) << 16) | entry;
    }

    // Removes the entry's slot and moves later slots of the same probe run back into the gap.
    void unindex_entry(unsigned entry) {
        if (prefix_of[entry] < 0) {
            uint16_t& place = literal_extension[literal_place(prefix_of[entry], suffix_of[entry])];
            if (place == entry) place = 0;
            return;
        }
        const uint64_t wanted =
            (static_cast<uint64_t>(key_of(prefix_of[entry], suffix_of[entry])) << 16) | entry;
        size_t gap = slot_of(static_cast<uint32_t>(wanted >> 16));
        while (index[gap] != wanted) {
            if (index[gap] == 0) return;
            gap = (gap + 1) & IndexMask;
        }
        index[gap] = 0;
        for (size_t s = (gap + 1) & IndexMask; index[s] != 0; s = (s + 1) & IndexMask) {
            size_t home = slot_of(static_cast<uint32_t>(index[s] >> 16));
            bool stays = gap <= s ? (gap < home && home <= s) : (gap < home || home <= s);
            if (stays) continue;
            index[gap] = index[s];
            index[s] = 0;
            gap = s;
        }
    }

    // Whole 32-bit words go out at a time.
    void put_bits(unsigned value, unsigned width, std::vector<uint8_t>& packed) {
        pending |= static_cast<uint64_t>(value) << pending_bits;
        pending_bits += width;
        if (pending_bits >= 32) {
            // Byte by byte: a range insert of four bytes costs more than the four appends.
            packed.push_back(static_cast<uint8_t>(pending));
            packed.push_back(static_cast<uint8_t>(pending >> 8));
            packed.push_back(static_cast<uint8_t>(pending >> 16));
            packed.push_back(static_cast<uint8_t>(pending >> 24));
            pending >>= 32;
            pending_bits -= 32;
        }
    }

    void write_value(int value, std::vector<uint8_t>& packed) {
        if (flagged_mode) {
            if (value < 0) {
                put_bits(static_cast<unsigned>(-1 - value) << 1, 9, packed);
            } else {
                put_bits((static_cast<unsigned>(value) << 1) | 1, 1 + code_width, packed);
            }
        } else {
            // Literals share the code space: byte b is 255 - b, the end 256, code c is c + 256.
            put_bits(static_cast<unsigned>(value + 256), code_width, packed);
        }
    }

    // What the decoder does once a value's string is out: record it in the history, switch
    // the mode if the history says so, and define (or redefine) one entry.
    void enter_value(int value, uint8_t first_byte) {
        if (previous_value != 0) {
            unsigned is_code = value > 0 ? 1 : 0;
            code_count = code_count + is_code - history[history_position];
            history[history_position] = static_cast<uint8_t>(is_code);
            if (++history_position == HistorySlots) history_position = 0;

            unsigned want_flagged = code_count < PlainModeCodes ? 1 : 0;
            if (want_flagged != flagged_mode) {
                flagged_mode = want_flagged;
                width_limit = limit_for(code_width, flagged_mode);
            }

            unsigned entry;
            if (highest_entry < LastEntry) {
                entry = ++highest_entry;
                if (highest_entry >= width_limit) {
                    ++code_width;
                    width_limit = limit_for(code_width, flagged_mode);
                }
            } else {
                entry = replacement_search(entry_age.data(), scan_position, lap);
                // The victim's old string is gone; entries that extend it now extend its new
                // string, exactly as in the decoder, since both go by entry number.
                unindex_entry(entry);
            }
            prefix_of[entry] = static_cast<int16_t>(previous_value);
            suffix_of[entry] = first_byte;
            entry_age[entry] = stored_age(FreshAge, entry, scan_position, lap);
            index_entry(entry);
        }
        previous_value = value;
    }

    // Sends one value from the packing position: the longest string the decoder knows
    // there. Following the index only ever reaches entries whose chain ends in a literal, so
    // every code sent is one the decoder can expand; and since an entry is defined only
    // after the next value is chosen, a code is never the entry about to be defined.
    void pack_value(std::vector<uint8_t>& packed) {
        const uint8_t* const bytes = window.data() + position;
        const size_t available = window.size() - position;
        int value = -1 - bytes[0];
        size_t length = 1;
        // The entries met on the way are the value's chain: each gets the age of a used
        // entry, as the decoder's walk down the chain gives it.
        while (length < available) {
            unsigned next = find_extension(value, bytes[length]);
            if (next == 0) break;
            entry_age[next] = stored_age(UsedAge, next, scan_position, lap);
            value = static_cast<int>(next);
            ++length;
        }
        write_value(value, packed);
        enter_value(value, bytes[0]);
        position += length;
    }

    // Packs while the longest string could not reach past the bytes held (all of them at
    // the end of the member), then drops what lies well behind.
    void pack_window(std::vector<uint8_t>& packed, bool last) {
        while (window.size() - position > (last ? 0 : LongestString)) pack_value(packed);
        if (position >= WindowKeep) {
            window.erase(window.begin(), window.begin() + static_cast<ptrdiff_t>(position));
            position = 0;
        }
    }
};

Method10Packer::Method10Packer() : state_(std::make_unique<State>()) {}

Method10Packer::~Method10Packer() = default;

void Method10Packer::feed(const uint8_t* data, size_t size, std::vector<uint8_t>& packed) {
    state_->runs.feed(data, size, state_->window);
    state_->pack_window(packed, false);
}

void Method10Packer::finish(std::vector<uint8_t>& packed) {
    state_->runs.finish(state_->window);
    state_->pack_window(packed, true);
    state_->write_value(0, packed);
    while (state_->pending_bits > 0) {
        packed.push_back(static_cast<uint8_t>(state_->pending));
        state_->pending >>= 8;
        state_->pending_bits = state_->pending_bits > 8 ? state_->pending_bits - 8 : 0;
    }
    state_->pending = 0;
    state_->pending_bits = 0;
}

std::vector<uint8_t> pack_method10(const uint8_t* data, size_t size) {
    Method10Packer packer;
    std::vector<uint8_t> packed;
    packed.reserve(size / 2 + 16);
    // In pieces, as a file is read, so that the window stays small.
    constexpr size_t Piece = 1 << 16;
    for (size_t at = 0; at < size; at += Piece)
        packer.feed(data + at, size - at < Piece ? size - at : Piece, packed);
    packer.finish(packed);
    return packed;
}
