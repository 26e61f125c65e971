#include "pack/encoder.h"

#include <array>

#include "archive/byte_words.h"
#include "archive/method10.h"
#include "archive/replacement_search.h"

namespace {

// The index from (value, next byte) to the entry that extends the value by that byte: open
// addressing over a table an eighth full (the fewer probes are worth the larger table). A
// slot holds an entry's number, never 0, so 0 marks a free slot.
constexpr unsigned IndexBits = 16;
constexpr size_t IndexSlots = size_t{1} << IndexBits;
constexpr size_t IndexMask = IndexSlots - 1;

// Once this many bytes of the window lie behind the packing position, they are dropped.
constexpr size_t WindowKeep = 1 << 16;

uint32_t key_of(int value, uint8_t byte) {
    return (static_cast<uint32_t>(value + 256) << 8) | byte;
}

// A key is value + 256 above the byte: 21 bits, mixed by a multiplication that loses none
// of them. The slot a key starts from is the top of its hash; a slot holds the entry's number
// below the rest of the hash, which with the starting slot gives back the whole key: an
// entry lies at most 7,935 slots past its starting one, fewer than the starting slots that
// share the rest.
constexpr unsigned KeyBits = 21;
constexpr unsigned EntryBits = 13;
constexpr uint32_t EntryMask = (1u << EntryBits) - 1;
constexpr unsigned CheckBits = 32 - EntryBits;
static_assert(LastEntry <= EntryMask);
static_assert((size_t{1} << (CheckBits - (KeyBits - IndexBits))) > LastEntry);

uint32_t hash_of(uint32_t key) {
    return (key * 2654435761u) & ((1u << KeyBits) - 1);
}

size_t home_of(uint32_t hash) {
    return hash >> (KeyBits - IndexBits);
}

uint32_t check_of(uint32_t hash) {
    return (hash & ((1u << CheckBits) - 1)) << EntryBits;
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
    unsigned code_count = 0;
    unsigned history_position = 0;
    int previous_value = 0; // 0 before the first value
    std::array<uint32_t, IndexSlots> index{};
    // Per entry in the index: its starting slot and its slot, so that a replaced entry
    // leaves the index without a probe.
    std::array<uint16_t, LastEntry + 1> home_of_entry{};
    std::array<uint16_t, LastEntry + 1> slot_of_entry{};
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
        const uint32_t hash = hash_of(key_of(value, byte));
        const uint32_t check = check_of(hash);
        for (size_t s = home_of(hash);; s = (s + 1) & IndexMask) {
            const uint32_t slot = index[s];
            if (slot == 0) return 0;
            if ((slot & ~EntryMask) == check) return slot & EntryMask;
        }
    }

    void index_entry(unsigned entry) {
        if (prefix_of[entry] < 0) {
            literal_extension[literal_place(prefix_of[entry], suffix_of[entry])] =
                static_cast<uint16_t>(entry);
            return;
        }
        const uint32_t hash = hash_of(key_of(prefix_of[entry], suffix_of[entry]));
        size_t s = home_of(hash);
        while (index[s] != 0) s = (s + 1) & IndexMask;
        index[s] = check_of(hash) | entry;
        home_of_entry[entry] = static_cast<uint16_t>(home_of(hash));
        slot_of_entry[entry] = static_cast<uint16_t>(s);
    }

    // Removes the entry's slot and moves later slots of the same probe run back into the gap.
    void unindex_entry(unsigned entry) {
        if (prefix_of[entry] < 0) {
            uint16_t& place = literal_extension[literal_place(prefix_of[entry], suffix_of[entry])];
            if (place == entry) place = 0;
            return;
        }
        size_t gap = slot_of_entry[entry];
        if ((index[gap] & EntryMask) != entry) return;
        index[gap] = 0;
        for (size_t s = (gap + 1) & IndexMask; index[s] != 0; s = (s + 1) & IndexMask) {
            const unsigned moved = index[s] & EntryMask;
            size_t home = home_of_entry[moved];
            bool stays = gap <= s ? (gap < home && home <= s) : (gap < home || home <= s);
            if (stays) continue;
            index[gap] = index[s];
            slot_of_entry[moved] = static_cast<uint16_t>(gap);
            index[s] = 0;
            gap = s;
        }
    }

    // Each value's bits are stored as a word at out, which then passes the bytes completed:
    // no branch on whether a byte is full. The room reserved keeps a word past them.
    static void put_bits(unsigned value, unsigned width, uint64_t& pending, unsigned& pending_bits,
                         uint8_t*& out) {
        pending |= static_cast<uint64_t>(value) << pending_bits;
        pending_bits += width;
        store64(out, pending);
        const unsigned whole = pending_bits >> 3;
        out += whole;
        pending >>= 8 * whole;
        pending_bits &= 7;
    }

    void write_value(int value, uint8_t*& out) {
        if (flagged_mode) {
            if (value < 0) {
                put_bits(static_cast<unsigned>(-1 - value) << 1, 9, pending, pending_bits, out);
            } else {
                put_bits((static_cast<unsigned>(value) << 1) | 1, 1 + code_width, pending,
                         pending_bits, out);
            }
        } else {
            // Literals share the code space: byte b is 255 - b, the end 256, code c is c + 256.
            put_bits(static_cast<unsigned>(value + 256), code_width, pending, pending_bits, out);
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
                entry = replacement_search(entry_age.data(), scan_position);
                // The victim's old string is gone; entries that extend it now extend its new
                // string, exactly as in the decoder, since both go by entry number.
                unindex_entry(entry);
            }
            prefix_of[entry] = static_cast<int16_t>(previous_value);
            suffix_of[entry] = first_byte;
            entry_age[entry] = stored_age(FreshAge, entry, scan_position);
            index_entry(entry);
        }
        previous_value = value;
    }

    // Sends one value from the packing position: the longest string the decoder knows
    // there. Following the index only ever reaches entries whose chain ends in a literal, so
    // every code sent is one the decoder can expand; and since an entry is defined only
    // after the next value is chosen, a code is never the entry about to be defined.
    void pack_value(uint8_t*& out) {
        const uint8_t* const bytes = window.data() + position;
        const size_t available = window.size() - position;
        int value = -1 - bytes[0];
        size_t length = 1;
        // The entries met on the way are the value's chain: each gets the age of a used
        // entry, as the decoder's walk down the chain gives it.
        while (length < available) {
            unsigned next = find_extension(value, bytes[length]);
            if (next == 0) break;
            entry_age[next] = stored_age(UsedAge, next, scan_position);
            value = static_cast<int>(next);
            ++length;
        }
        write_value(value, out);
        enter_value(value, bytes[0]);
        position += length;
        // The next value's entry extends this one by the next byte: its first slot is fetched
        // while the next value is matched.
        if (value > 0 && length < available)
            __builtin_prefetch(&index[home_of(hash_of(key_of(value, bytes[length])))]);
    }

    // Packs while the longest string could not reach past the bytes held (all of them at
    // the end of the member, which then gets its end value and last bits), then drops what
    // lies well behind.
    void pack_window(std::vector<uint8_t>& packed, bool last) {
        // A value takes at most 14 bits and at least one byte of the window.
        const size_t start = packed.size();
        packed.resize(start + 2 * (window.size() - position + 1) + 8);
        uint8_t* out = packed.data() + start;
        while (window.size() - position > (last ? 0 : LongestString)) pack_value(out);
        if (last) {
            write_value(0, out);
            if (pending_bits > 0) *out++ = static_cast<uint8_t>(pending);
            pending = 0;
            pending_bits = 0;
        }
        packed.resize(static_cast<size_t>(out - packed.data()));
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
