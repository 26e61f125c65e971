#include "pack/encoder.h"

#include <array>
#include <memory>

namespace {

constexpr unsigned LastEntry = 7935;
constexpr unsigned HistorySlots = 500;
constexpr unsigned PlainModeCodes = 375;
constexpr unsigned IndexBits = 13;
constexpr size_t IndexBuckets = size_t{1} << IndexBits;
constexpr uint8_t FreshAge = 2;
constexpr uint8_t UsedAge = 4;
constexpr size_t MinimumGain = 3; // bytes of reach for which a shorter string is taken
// Shorter strings tried, counted back from the longest: bounds the work on data whose
// strings grow very long, where looking further back never pays anyway.
constexpr size_t LookaheadSpan = 32;

// Bits go out least significant first, each byte filled from its lowest bit up, as the
// decoder takes them.
struct BitWriter {
    std::vector<uint8_t> bytes;
    uint32_t pending = 0;
    unsigned pending_bits = 0;

    void put(unsigned value, unsigned width) {
        pending |= value << pending_bits;
        pending_bits += width;
        while (pending_bits >= 8) {
            bytes.push_back(static_cast<uint8_t>(pending));
            pending >>= 8;
            pending_bits -= 8;
        }
    }
    void flush() {
        if (pending_bits > 0) bytes.push_back(static_cast<uint8_t>(pending));
        pending = 0;
        pending_bits = 0;
    }
};

// The decoder's dictionary, ages, history and widths as the decoder will hold them after
// each value, plus an index from (value, next byte) to the entry that extends the value by
// that byte, so that the longest string the decoder knows can be found.
struct Mirror {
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
    // The index: a hash of (value, byte) chains the entries whose prefix and suffix they
    // are now; 0 ends a chain.
    std::array<uint16_t, IndexBuckets> bucket{};
    std::array<uint16_t, LastEntry + 1> next_in_bucket{};
};

size_t bucket_of(int value, uint8_t byte) {
    uint32_t key = static_cast<uint32_t>(value + 256) * 256 + byte;
    return (key * 2654435761u) >> (32 - IndexBits);
}

// The entry that extends value by byte, or 0.
unsigned find_extension(const Mirror& m, int value, uint8_t byte) {
    for (unsigned e = m.bucket[bucket_of(value, byte)]; e != 0; e = m.next_in_bucket[e]) {
        if (m.prefix_of[e] == value && m.suffix_of[e] == byte) return e;
    }
    return 0;
}

void index_entry(Mirror& m, unsigned entry) {
    size_t b = bucket_of(m.prefix_of[entry], m.suffix_of[entry]);
    m.next_in_bucket[entry] = m.bucket[b];
    m.bucket[b] = static_cast<uint16_t>(entry);
}

void unindex_entry(Mirror& m, unsigned entry) {
    uint16_t* link = &m.bucket[bucket_of(m.prefix_of[entry], m.suffix_of[entry])];
    while (*link != 0 && *link != entry) link = &m.next_in_bucket[*link];
    if (*link == entry) *link = m.next_in_bucket[entry];
}

unsigned limit_for(unsigned code_width, unsigned flagged_mode) {
    unsigned limit = 1u << code_width;
    return static_cast<uint16_t>(flagged_mode ? limit : limit - 256);
}

// The same choice of victim as the decoder makes, ageing the same entries.
unsigned replacement_scan(Mirror& m) {
    unsigned i = m.scan_position;
    unsigned best = 257;
    unsigned victim = 1;
    do {
        i = (i >= LastEntry) ? 1 : i + 1;
        if (m.entry_age[i] < best) {
            victim = i;
            best = m.entry_age[i];
        }
        --m.entry_age[i];
    } while (m.entry_age[i] != 0 && i != m.scan_position);
    m.scan_position = i;
    return victim;
}

void write_value(Mirror& m, BitWriter& bits, int value) {
    if (m.flagged_mode) {
        if (value < 0) {
            bits.put(0, 1);
            bits.put(static_cast<unsigned>(-1 - value), 8);
        } else {
            bits.put(1, 1);
            bits.put(static_cast<unsigned>(value), m.code_width);
        }
    } else {
        // Literals share the code space: byte b is 255 - b, the end 256, code c is c + 256.
        bits.put(static_cast<unsigned>(value + 256), m.code_width);
    }
}

// What the decoder does once a value's string is out: record it in the history, switch the
// mode if the history says so, and define (or redefine) one entry.
void enter_value(Mirror& m, int value, uint8_t first_byte) {
    if (m.previous_value != 0) {
        if (m.history[m.history_position] == 1) --m.code_count;
        uint8_t is_code = value > 0 ? 1 : 0;
        m.history[m.history_position] = is_code;
        m.code_count += is_code;
        if (++m.history_position == HistorySlots) m.history_position = 0;

        unsigned want_flagged = m.code_count < PlainModeCodes ? 1 : 0;
        if (want_flagged != m.flagged_mode) {
            m.flagged_mode = want_flagged;
            m.width_limit = limit_for(m.code_width, m.flagged_mode);
        }

        unsigned entry;
        if (m.highest_entry < LastEntry) {
            entry = ++m.highest_entry;
            if (m.highest_entry >= m.width_limit) {
                ++m.code_width;
                m.width_limit = limit_for(m.code_width, m.flagged_mode);
            }
        } else {
            entry = replacement_scan(m);
            // The victim's old string is gone; entries that extend it now extend its new
            // string, exactly as in the decoder, since both go by entry number.
            unindex_entry(m, entry);
        }
        m.prefix_of[entry] = static_cast<int16_t>(m.previous_value);
        m.suffix_of[entry] = first_byte;
        m.entry_age[entry] = FreshAge;
        index_entry(m, entry);
    }
    m.previous_value = value;
}

// The values naming the strings the decoder knows from pos, one per length, longest last.
// Following the index only ever reaches entries whose chain ends in a literal, so every code
// found is one the decoder can expand; and since an entry is defined only after the next
// value is chosen, a code is never the entry about to be defined.
void longest_match(const Mirror& m, const std::vector<uint8_t>& runs, size_t pos,
                   std::vector<int>& path) {
    path.clear();
    int value = -1 - runs[pos];
    path.push_back(value);
    for (size_t at = pos + 1; at < runs.size(); ++at) {
        unsigned next = find_extension(m, value, runs[at]);
        if (next == 0) break;
        value = static_cast<int>(next);
        path.push_back(value);
    }
}

size_t match_length(const Mirror& m, const std::vector<uint8_t>& runs, size_t pos) {
    if (pos >= runs.size()) return 0;
    int value = -1 - runs[pos];
    size_t length = 1;
    for (size_t at = pos + 1; at < runs.size(); ++at) {
        unsigned next = find_extension(m, value, runs[at]);
        if (next == 0) break;
        value = static_cast<int>(next);
        ++length;
    }
    return length;
}

// Looks one value ahead: a shorter string now pays when the string after it reaches well
// beyond the one after the longest. A shorter string costs a value more in the end, and each
// value defines an entry the dictionary might have used better, so a small gain in reach is
// not worth it: measured on text and programs, 3 bytes or more is.
size_t choose_length(const Mirror& m, const std::vector<uint8_t>& runs, size_t pos,
                     const std::vector<int>& path) {
    size_t best = path.size();
    size_t best_reach = best + match_length(m, runs, pos + best);
    size_t shortest = path.size() > LookaheadSpan ? path.size() - LookaheadSpan : 1;
    for (size_t k = path.size() - 1; k >= shortest; --k) {
        size_t reach = k + match_length(m, runs, pos + k);
        if (reach >= best_reach + MinimumGain) {
            best = k;
            best_reach = reach;
        }
    }
    return best;
}

} // namespace

std::vector<uint8_t> pack_method10(const uint8_t* data, size_t size) {
    std::vector<uint8_t> runs = encode_runs(data, size);
    auto mirror = std::make_unique<Mirror>();
    Mirror& m = *mirror;
    BitWriter bits;
    bits.bytes.reserve(runs.size() / 2 + 16);

    size_t pos = 0;
    const size_t end = runs.size();
    std::vector<int> path; // path[k - 1]: the value naming the k bytes from pos
    while (pos < end) {
        longest_match(m, runs, pos, path);
        size_t length = choose_length(m, runs, pos, path);
        int value = path[length - 1];
        write_value(m, bits, value);
        for (int c = value; c > 0; c = m.prefix_of[c]) m.entry_age[c] = UsedAge;
        enter_value(m, value, runs[pos]);
        pos += length;
    }
    write_value(m, bits, 0);
    bits.flush();
    return std::move(bits.bytes);
}
