#include "archive/decoder.h"

#include "archive/fast_paths.h"
#include "archive/method10.h"
#include "archive/replacement_search.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The scalar fields: each one's place in the block follows from the list's order and sizes.
enum class Field : unsigned {
#define KIV_FIELD_NAME(name, type) name,
    KIV_DECODER_SCALARS(KIV_FIELD_NAME)
#undef KIV_FIELD_NAME
};

constexpr size_t FieldBytes[] = {
#define KIV_FIELD_SIZE(name, type) sizeof(type),
    KIV_DECODER_SCALARS(KIV_FIELD_SIZE)
#undef KIV_FIELD_SIZE
};

constexpr size_t offset_of(Field field) {
    size_t at = 0;
    for (unsigned k = 0; k < static_cast<unsigned>(field); ++k) at += FieldBytes[k];
    return at;
}

template <typename T> T read_field(const uint8_t* p) {
    if constexpr (sizeof(T) == 1) {
        return static_cast<T>(p[0]);
    } else {
        return static_cast<T>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    }
}

template <typename T> void write_field(uint8_t* p, unsigned value) {
    p[0] = static_cast<uint8_t>(value);
    if constexpr (sizeof(T) == 2) p[1] = static_cast<uint8_t>(value >> 8);
}

// The fields as the step works on them: signed ones as int, the others as unsigned.
template <typename T> using Working = std::conditional_t<std::is_signed_v<T>, int, unsigned>;

struct Scalars {
#define KIV_WORKING_FIELD(name, type) Working<type> name;
    KIV_DECODER_SCALARS(KIV_WORKING_FIELD)
#undef KIV_WORKING_FIELD
};

Scalars load_scalars(const uint8_t* state) {
    Scalars s;
#define KIV_LOAD_FIELD(name, type)                                                                 \
    s.name = static_cast<Working<type>>(read_field<type>(state + offset_of(Field::name)));
    KIV_DECODER_SCALARS(KIV_LOAD_FIELD)
#undef KIV_LOAD_FIELD
    return s;
}

void store_scalars(uint8_t* state, const Scalars& s) {
#define KIV_STORE_FIELD(name, type)                                                                \
    write_field<type>(state + offset_of(Field::name), static_cast<unsigned>(s.name));
    KIV_DECODER_SCALARS(KIV_STORE_FIELD)
#undef KIV_STORE_FIELD
}

// Behind the scalar fields, the dictionary as nodes numbered value + 256: literal byte b
// (value -1 - b) is node 255 - b, the end value node 256, entry c node c + 256, and the
// numbers 7,936 to 8,191, which a 13-bit code can carry but which name no entry, nodes
// 8,192 to 8,447. Each node has a link (the node it extends), a suffix and an age. Literals
// link to themselves with their byte as suffix; the end value, the entries not yet defined
// and the nodes past the dictionary lead to a sentinel that links to itself. So every walk
// down a chain stays within the arrays and settles on a literal or a sentinel.
constexpr size_t ResumePointAt = offset_of(Field::resume_point);
constexpr size_t LapAt = ResumePointAt + 2; // rounds of the replacement search, one byte
constexpr unsigned FirstCodeNode = 257;
constexpr unsigned SentinelNode = LastEntry + 1 + 256;
constexpr unsigned Nodes = SentinelNode + 256;
constexpr size_t LinkAt = 64; // 16-bit node numbers
constexpr size_t SuffixAt = LinkAt + 2 * Nodes;
constexpr size_t AgeAt = SuffixAt + Nodes;
constexpr size_t HistoryAt = 39714;
static_assert(ResumePointAt == 32 && LapAt < LinkAt && AgeAt + Nodes <= HistoryAt);
static_assert(HistoryAt + HistorySlots == DecoderStateSize);

constexpr unsigned ScratchBytes = LongestString + 16; // room to copy whole 16-byte blocks
constexpr unsigned CopyBlock = 16;
// The fast loop runs while a whole value and its bytes out fit without checks.
constexpr ptrdiff_t FastInput = 16;
constexpr ptrdiff_t FastRoom = 16;

bool is_code_node(unsigned node) {
    return node - FirstCodeNode < LastEntry;
}

uint16_t link_of(const uint8_t* links, size_t node) {
    uint16_t next;
    std::memcpy(&next, links + 2 * node, 2);
    return next;
}

void set_link(uint8_t* links, unsigned node, unsigned next) {
    uint16_t value = static_cast<uint16_t>(next);
    std::memcpy(links + 2 * node, &value, 2);
}

uint64_t load64(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

void store64(uint8_t* p, uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(p, &word, 8);
}

constexpr uint64_t LowBits = 0x0101010101010101ull;
constexpr uint64_t HighBits = 0x8080808080808080ull;

// The lowest flagged byte marks the first byte of w that is 0; a flag is set only if some
// byte is 0.
uint64_t zero_bytes(uint64_t w) {
    return (w - LowBits) & ~w & HighBits;
}

// The nodes that stay the same for the whole member, written before its first value.
void prepare_nodes(uint8_t* state) {
    uint8_t* links = state + LinkAt;
    uint8_t* suffix = state + SuffixAt;
    for (unsigned node = 0; node < FirstCodeNode - 1; ++node) {
        set_link(links, node, node);
        suffix[node] = static_cast<uint8_t>(255 - node);
    }
    for (unsigned node = FirstCodeNode - 1; node < SentinelNode; ++node)
        set_link(links, node, SentinelNode);
    for (unsigned node = SentinelNode; node < Nodes; ++node) set_link(links, node, node);
}

// After a full round in which no age ran out: the first entry of the lowest age in round
// order. Every age went down by one, which keeps their order.
unsigned first_lowest(const uint8_t* age_of, unsigned position, unsigned lap) {
    unsigned lowest = 256, victim = position;
    unsigned k = position;
    for (unsigned n = 0; n < LastEntry; ++n) {
        k = k >= LastEntry ? 1 : k + 1;
        unsigned age = real_age(age_of[k], k, position, lap);
        if (age < lowest) {
            lowest = age;
            victim = k;
        }
    }
    return victim;
}

// See replacement_search. Searches are mostly a few entries long and their length is hard
// to predict, so 16 ages (8 on the portable path) are compared at a time.
[[gnu::noinline]] unsigned search_victim(uint8_t* age_of, unsigned& position, unsigned& lap,
                                         bool vector) {
    const unsigned start = position;
    unsigned i = start; // the entry visited last
    unsigned visited = 0;
    while (visited < LastEntry) {
        if (i >= LastEntry) {
            // A new round: every entry has been passed once more.
            i = 0;
            lap = (lap + 1) & 0xFF;
        }
        const uint8_t target = static_cast<uint8_t>(lap + 1);
        unsigned span = LastEntry - i;
        if (span > LastEntry - visited) span = LastEntry - visited;
        visited += span;
#if defined(__SSE2__)
        if (vector) {
            const __m128i wanted = _mm_set1_epi8(static_cast<char>(target));
            for (; span >= 16; span -= 16, i += 16) {
                __m128i ages = _mm_loadu_si128(reinterpret_cast<const __m128i*>(age_of + i + 1));
                unsigned hits =
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(ages, wanted)));
                if (hits) {
                    position = i + 1 + static_cast<unsigned>(std::countr_zero(hits));
                    return position;
                }
            }
        }
#else
        (void)vector;
#endif
        if constexpr (std::endian::native == std::endian::little) {
            const uint64_t wanted = LowBits * target;
            for (; span >= 8; span -= 8, i += 8) {
                uint64_t ages;
                std::memcpy(&ages, age_of + i + 1, 8);
                uint64_t hits = zero_bytes(ages ^ wanted);
                if (hits) {
                    position = i + 1 + static_cast<unsigned>(std::countr_zero(hits)) / 8;
                    return position;
                }
            }
        }
        for (; span > 0; --span) {
            ++i;
            if (age_of[i] == target) {
                position = i;
                return i;
            }
        }
    }
    position = i;
    return first_lowest(age_of, position, lap);
}

// The search's usual case in line: the victim among the next 16 (or 8) entries.
[[gnu::always_inline]] inline unsigned search_victim_quickly(uint8_t* age_of, unsigned& position,
                                                             unsigned& lap, bool vector) {
    const unsigned i = position;
    if (i + 16 <= LastEntry) {
        const uint8_t target = static_cast<uint8_t>(lap + 1);
#if defined(__SSE2__)
        if (vector) {
            __m128i ages = _mm_loadu_si128(reinterpret_cast<const __m128i*>(age_of + i + 1));
            unsigned hits = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(ages, _mm_set1_epi8(static_cast<char>(target)))));
            if (hits) {
                position = i + 1 + static_cast<unsigned>(std::countr_zero(hits));
                return position;
            }
        }
#endif
        if constexpr (std::endian::native == std::endian::little) {
            if (!vector) {
                uint64_t ages;
                std::memcpy(&ages, age_of + i + 1, 8);
                uint64_t hits = zero_bytes(ages ^ (LowBits * target));
                if (hits) {
                    position = i + 1 + static_cast<unsigned>(std::countr_zero(hits)) / 8;
                    return position;
                }
            }
        }
    }
    unsigned out_position = position, out_lap = lap;
    unsigned victim = search_victim(age_of, out_position, out_lap, vector);
    position = out_position;
    lap = out_lap;
    return victim;
}

// A string walked into scratch: its first byte at first (none when the chain is damaged),
// and the complement of the value that ended its chain.
struct Walked {
    uint8_t* first;
    unsigned first_byte;
};

// Walks the value's chain into scratch, its last byte just below top. Every entry on the
// chain gets the age of a used entry. first is null when the chain leaves the defined
// entries or is longer than any the dictionary can hold (damage).
Walked walk_string(int value, unsigned highest_entry, uint8_t* state, unsigned age_base,
                   unsigned position_node, uint8_t* top) {
    const uint8_t* links = state + LinkAt;
    const uint8_t* suffix = state + SuffixAt;
    uint8_t* age = state + AgeAt;
    if (value > static_cast<int>(highest_entry)) {
        // Names no entry: the byte 0xFF.
        top[-1] = 0xFF;
        return {top - 1, 0xFFFF};
    }
    unsigned node = static_cast<unsigned>(value + 256);
    uint8_t* p = top;
    unsigned codes = 0;
    while (is_code_node(node)) {
        if (codes == LastEntry) return {nullptr, 0}; // a chain that has run into a loop
        age[node] = static_cast<uint8_t>(age_base + (node <= position_node));
        *--p = suffix[node];
        ++codes;
        node = link_of(links, node);
    }
    if (node >= FirstCodeNode - 1) return {nullptr, 0};
    *--p = suffix[node];
    return {p, 255 - node};
}

// The run stage's state as it passes from string to string.
struct RunStage {
    unsigned escape_pending;
    unsigned last_byte;
};

// Emits a whole string, first to just below top, at out: straight when it fits the room and
// holds no escape byte, through the run stage in place when the room holds it even if every
// byte were a run. Returns the new output position, or null (nothing done) when the room may
// not hold it: the string then goes out byte by byte.
[[gnu::noinline]] uint8_t* emit_whole(const uint8_t* first, const uint8_t* top, uint8_t* out,
                                      uint8_t* out_end, RunStage& run) {
    const unsigned length = static_cast<unsigned>(top - first);
    const size_t room_left = static_cast<size_t>(out_end - out);
    bool escape_seen = false;
    for (const uint8_t* q = first; q < top; ++q) escape_seen |= *q == EscapeByte;
    if (!run.escape_pending && !escape_seen && length <= room_left) {
        // Whole blocks store faster than the exact count; the bytes past the string lie
        // within the room and are overwritten by what follows.
        if (room_left >= length + CopyBlock) {
            for (unsigned k = 0; k < length; k += CopyBlock)
                std::memcpy(out + k, first + k, CopyBlock);
        } else {
            std::memcpy(out, first, length);
        }
        run.last_byte = top[-1];
        return out + length;
    }
    if (room_left < length * LongestRun) return nullptr;
    for (const uint8_t* q = first; q < top; ++q) {
        unsigned byte = *q;
        if (!run.escape_pending) {
            if (byte == EscapeByte) {
                run.escape_pending = 1;
            } else {
                *out++ = static_cast<uint8_t>(byte);
                run.last_byte = byte;
            }
        } else {
            if (byte == 0) {
                *out++ = EscapeByte;
            } else {
                std::memset(out, static_cast<int>(run.last_byte), byte - 1);
                out += byte - 1;
            }
            run.escape_pending = 0;
        }
    }
    return out;
}

// The second half of entering a value, once the history has recorded it: switch the mode if
// the history says so, then define (or redefine) one entry. current_value is the value,
// first_byte its string's first byte.
void enter_slot(Scalars& s, unsigned& lap, uint8_t* state, bool vector) {
    unsigned want_flagged = s.code_count < PlainModeCodes ? 1 : 0;
    if (want_flagged != s.flagged_mode) {
        s.flagged_mode = want_flagged;
        s.width_limit = limit_for(s.code_width, s.flagged_mode);
    }
    uint8_t* const age = state + AgeAt;
    unsigned entry;
    if (s.highest_entry < LastEntry) {
        entry = ++s.highest_entry;
        if (s.highest_entry >= s.width_limit) {
            ++s.code_width;
            s.width_limit = limit_for(s.code_width, s.flagged_mode);
        }
    } else {
        entry = search_victim_quickly(age + 256, s.scan_position, lap, vector);
    }
    const unsigned node = entry + 256;
    set_link(state + LinkAt, node, static_cast<unsigned>(s.previous_value + 256));
    state[SuffixAt + node] = static_cast<uint8_t>(s.first_byte);
    age[node] = stored_age(FreshAge, entry, s.scan_position, lap);
    s.previous_value = s.current_value;
}

// The history ring holds only 0 and 1: the count follows without a branch.
[[gnu::always_inline]] inline void record_history(uint8_t* history, unsigned& position,
                                                  unsigned& code_count, unsigned is_code) {
    uint8_t* const slot = history + position;
    code_count = code_count + is_code - *slot;
    *slot = static_cast<uint8_t>(is_code);
    position = position + 1 == HistorySlots ? 0 : position + 1;
}

// What a value does once its string is out: record it in the history, switch the mode if
// the history says so, and define (or redefine) one entry. The member's first value defines
// nothing.
void enter_value(Scalars& s, unsigned& lap, uint8_t* state, bool vector) {
    if (s.previous_value == 0) {
        s.previous_value = s.current_value;
        return;
    }
    record_history(state + HistoryAt, s.history_position, s.code_count,
                   s.current_value > 0 ? 1 : 0);
    enter_slot(s, lap, state, vector);
}

// How the fast loop stopped: not started (the member's first value), at a value boundary,
// with a value read for the general path to expand, at the member's end, or with a value out
// and recorded in the history whose entry the general entering must make.
enum class FastEnd { declined, boundary, general, end, slot };

// A string that the fast loop does not store itself (longer than 8 bytes, holding an escape
// byte, or meeting a pending one), emitted whole when the room allows. The string of up to 8
// bytes is in word (first byte lowest, length bytes); a longer one is walked again in full
// (its ages come out the same). Returns the new output position, or null when the general
// path must take the value over.
[[gnu::noinline]] uint8_t* emit_aside(int value, uint64_t word, unsigned length,
                                      const Scalars& s, unsigned lap, uint8_t* state,
                                      uint8_t* out, uint8_t* out_end, RunStage& run,
                                      unsigned& first_byte) {
    uint8_t scratch[ScratchBytes];
    uint8_t* top;
    uint8_t* first;
    if (length <= 8) {
        top = scratch + 8;
        first = top - length;
        store64(scratch, word << (8 * (8 - length)));
        first_byte = static_cast<unsigned>(word & 0xFF);
    } else {
        top = scratch + LongestString;
        Walked walked =
            walk_string(value, s.highest_entry, state, UsedAge + lap, s.scan_position + 256, top);
        if (!walked.first) return nullptr;
        first = walked.first;
        first_byte = walked.first_byte;
    }
    RunStage changed = run;
    uint8_t* const emitted = emit_whole(first, top, out, out_end, changed);
    if (emitted) run = changed;
    return emitted;
}

// Whether a string of up to 8 bytes, first byte lowest and 0 above its end, holds the escape
// byte.
[[gnu::always_inline]] inline bool has_escape(uint64_t word) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(word));
    return _mm_movemask_epi8(
               _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(EscapeByte)))) != 0;
#else
    return zero_bytes(word ^ (LowBits * EscapeByte)) != 0;
#endif
}

// The escape bytes among the 8 bytes of word, one bit each, lowest byte lowest.
[[gnu::always_inline]] inline unsigned escape_mask(uint64_t word) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(word));
    return static_cast<unsigned>(_mm_movemask_epi8(
               _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(EscapeByte))))) & 0xFF;
#else
    uint64_t flags = zero_bytes(word ^ (LowBits * EscapeByte));
    // zero_bytes may flag a byte above a true zero wrongly; only the lowest flag is sure.
    unsigned mask = 0;
    for (unsigned k = 0; k < 8; ++k)
        if (((word >> (8 * k)) & 0xFF) == EscapeByte) mask |= 1u << k;
    (void)flags;
    return mask;
#endif
}

// What the count byte after an escape emits, the last byte out being last: 0 is the escape
// byte itself, 1 nothing, and n the last byte n - 1 more times. The room holds 254 bytes.
[[gnu::always_inline]] inline uint8_t* run_of(uint8_t* out, unsigned count, unsigned last) {
    if (count == 0) {
        *out = EscapeByte;
        return out + 1;
    }
    const uint64_t copies = LowBits * static_cast<uint8_t>(last);
    for (unsigned k = 0; k + 1 < count; k += 8) store64(out + k, copies);
    return out + count - 1;
}

// The fast loop for one reading mode (Flagged) and one phase of the dictionary (Full: every
// entry defined, 13-bit codes, each new entry replacing an old one), from a value boundary:
// a 64-bit bit buffer refilled from the byte at p, and strings of up to 8 bytes walked in a
// fixed number of steps and stored as one word. Only what changes from value to value is
// kept in locals, so that it stays in registers. It stops at a value boundary while a value
// and its bytes out surely fit, or where the mode switches or the dictionary fills
// (boundary); at the member's end (end); or with a value read that the general path must
// expand (general: current_value holds it).
template <bool Flagged, bool Full, bool Vector>
[[gnu::noinline]] FastEnd fast_run(Scalars& s, unsigned& lap_field, const uint8_t*& in,
                                   const uint8_t* in_end, uint8_t*& out_field, uint8_t* out_end,
                                   uint8_t* const st) {
    // Node numbers are kept as wide as addresses, so that they index the arrays directly.
    using Node = size_t;
    const uint8_t* const in_limit = in_end - 8;
    uint8_t* const out_limit = out_end - FastRoom;

    unsigned lap = lap_field;
    Node position_node = s.scan_position + 256;
    Node previous_node = static_cast<Node>(s.previous_value + 256);
    uint16_t previous_link = static_cast<uint16_t>(previous_node);
    unsigned history_position = s.history_position;
    unsigned code_count = s.code_count;
    Node highest_node = s.highest_entry + 256;
    unsigned code_width = s.code_width;
    unsigned code_mask = (1u << code_width) - 1;
    if constexpr (Full) code_mask = (1u << WidestCode) - 1;
    uint8_t* out = out_field;
    // The run stage's state. Strings stored straight leave their last byte as the last byte
    // out: last_byte is taken from the output once something went out after the last string
    // that went through the run stage (run_out marks where that one ended).
    unsigned escape_pending = s.escape_pending;
    unsigned last_byte = s.last_byte;
    uint8_t* run_out = out;
    // What the search looks for (a real age of 1, stored as lap + 1), ready for the compare.
#if defined(__SSE2__)
    __m128i wanted = _mm_set1_epi8(static_cast<char>(lap + 1));
#endif
    uint64_t wanted_word = LowBits * static_cast<uint8_t>(lap + 1);

    // The bit buffer holds `held` bits from the reading position; the bits above them are
    // 0 or the bytes that the next refill brings again.
    const uint8_t* p = in + 7;
    uint64_t bits = load64(in) >> s.bit_position;
    unsigned held = 56 - s.bit_position;

    FastEnd end = FastEnd::boundary;
    Node node = 0;
    for (;;) {
        bits |= load64(p) << held;
        p += (63 - held) >> 3;
        held |= 56;

        unsigned width;
        if constexpr (Flagged) {
            const unsigned flag = static_cast<unsigned>(bits & 1);
            const unsigned code = static_cast<unsigned>(bits >> 1) & code_mask;
            const unsigned literal = static_cast<unsigned>(bits >> 1) & 0xFF;
            node = flag ? code + 256 : 255 - literal;
            width = flag ? (Full ? WidestCode : code_width) + 1 : 9;
        } else {
            node = static_cast<unsigned>(bits) & code_mask;
            width = Full ? WidestCode : code_width;
        }
        bits >>= width;
        held -= width;
        if (__builtin_expect(node == 256, 0)) {
            end = FastEnd::end;
            break;
        }

        // A code that names no entry stands for the byte 0xFF: the literal's node 0.
        Node n = node;
        if (Flagged || !Full) n = node > highest_node ? 0 : node;
        const unsigned age_past = UsedAge + 1 + lap; // entries up to the search position
        uint64_t word = 0;
        unsigned literals = 0;
        auto step = [&]() __attribute__((always_inline)) {
            st[AgeAt + n] = static_cast<uint8_t>(age_past - (position_node < n ? 1 : 0));
            word = (word << 8) | st[SuffixAt + n];
            // A literal links to itself: once the walk reaches one, every further step
            // repeats its byte. Sentinels link to themselves too but count as codes, so a
            // damaged chain fills the steps and goes to the full walk, which finds the damage.
            literals += n < 256 ? 1 : 0;
            n = link_of(st + LinkAt, n);
        };
        step();
        step();
        step();
        step();
        unsigned length;
        unsigned first_byte;
        if (__builtin_expect(literals != 0, 1)) {
            length = 5 - literals;
        } else {
            step();
            step();
            step();
            step();
            if (__builtin_expect(literals == 0, 0)) {
                // 9 to 16 bytes: the first ones in a second word, stored before the last 8.
                const uint64_t last_eight = word;
                word = 0;
                step();
                step();
                step();
                step();
                step();
                step();
                step();
                step();
                if (__builtin_expect((literals == 0) | (escape_pending != 0) |
                                         has_escape(word) | has_escape(last_eight),
                                     0)) {
                    end = FastEnd::general;
                    break;
                }
                word >>= 8 * (literals - 1);
                length = 17 - literals;
                store64(out, word);
                store64(out + length - 8, last_eight);
                out += length;
                first_byte = static_cast<unsigned>(word & 0xFF);
                goto stored;
            }
            length = 9 - literals;
        }
        word >>= 8 * (literals - 1);
        first_byte = static_cast<unsigned>(word & 0xFF);
        if (__builtin_expect((escape_pending != 0) | has_escape(word), 0)) {
            // Through the run stage, from escape to escape, when the room holds the string
            // even if every byte were a run.
            if (out_end - out < static_cast<ptrdiff_t>(LongestRun * 8 + 8)) {
                end = FastEnd::general;
                break;
            }
            unsigned last = out != run_out ? out[-1] : last_byte;
            if (escape_pending) {
                const unsigned count = static_cast<unsigned>(word & 0xFF);
                word >>= 8;
                --length;
                out = run_of(out, count, last);
                escape_pending = 0;
            }
            for (;;) {
                const unsigned escapes = escape_mask(word) & ((1u << length) - 1);
                store64(out, word);
                if (escapes == 0) {
                    if (length) last = static_cast<unsigned>(word >> (8 * (length - 1))) & 0xFF;
                    out += length;
                    break;
                }
                const unsigned at = static_cast<unsigned>(std::countr_zero(escapes));
                if (at) last = static_cast<unsigned>(word >> (8 * (at - 1))) & 0xFF;
                out += at;
                if (at + 1 == length) {
                    escape_pending = 1;
                    break;
                }
                out = run_of(out, static_cast<unsigned>(word >> (8 * (at + 1))) & 0xFF, last);
                word = at + 2 < 8 ? word >> (8 * (at + 2)) : 0;
                length -= at + 2;
            }
            last_byte = last;
            run_out = out;
        } else {
            store64(out, word);
            out += length;
        }
    stored:
        {
            // The history ring holds only 0 and 1: the count follows without a branch.
            uint8_t* const slot = st + HistoryAt + history_position;
            const unsigned is_code = node > 256 ? 1 : 0;
            code_count = code_count + is_code - *slot;
            *slot = static_cast<uint8_t>(is_code);
            if (__builtin_expect(++history_position == HistorySlots, 0)) history_position = 0;
        }
        if (__builtin_expect((code_count < PlainModeCodes) != Flagged, 0)) {
            // The mode switches: the general entering takes it from here.
            s.first_byte = first_byte;
            end = FastEnd::slot;
            break;
        }
        Node entry_node;
        if constexpr (Full) {
            if (__builtin_expect(position_node + 16 <= LastEntry + 256, 1)) {
                if constexpr (Vector) {
#if defined(__SSE2__)
                    const __m128i ages = _mm_loadu_si128(
                        reinterpret_cast<const __m128i*>(st + AgeAt + position_node + 1));
                    const unsigned hits = static_cast<unsigned>(
                        _mm_movemask_epi8(_mm_cmpeq_epi8(ages, wanted)));
                    if (__builtin_expect(hits != 0, 1)) {
                        position_node += 1 + static_cast<unsigned>(std::countr_zero(hits));
                        entry_node = position_node;
                        goto found;
                    }
#endif
                } else if constexpr (std::endian::native == std::endian::little) {
                    uint64_t ages;
                    std::memcpy(&ages, st + AgeAt + position_node + 1, 8);
                    const uint64_t hits = zero_bytes(ages ^ wanted_word);
                    if (__builtin_expect(hits != 0, 1)) {
                        position_node += 1 + static_cast<unsigned>(std::countr_zero(hits)) / 8;
                        entry_node = position_node;
                        goto found;
                    }
                }
            }
            // A longer search: the general entering takes it.
            s.first_byte = first_byte;
            end = FastEnd::slot;
            break;
        found:;
        } else {
            entry_node = ++highest_node;
            if (__builtin_expect(highest_node - 256 >= s.width_limit, 0)) {
                ++code_width;
                s.width_limit = limit_for(code_width, Flagged);
                code_mask = (1u << code_width) - 1;
            }
        }
        std::memcpy(st + LinkAt + 2 * entry_node, &previous_link, 2);
        st[SuffixAt + entry_node] = static_cast<uint8_t>(first_byte);
        st[AgeAt + entry_node] =
            static_cast<uint8_t>(FreshAge + lap + (entry_node <= position_node ? 1 : 0));
        previous_node = node;
        previous_link = static_cast<uint16_t>(node);
        if (!Full && __builtin_expect(highest_node == LastEntry + 256, 0)) break;
        if (__builtin_expect(p > in_limit || out > out_limit, 0)) break;
    }
    s.previous_value = static_cast<int>(previous_node) - 256;
    s.current_value = static_cast<int>(node) - 256;
    s.history_position = history_position;
    s.code_count = code_count;
    s.highest_entry = static_cast<unsigned>(highest_node - 256);
    s.code_width = code_width;
    s.scan_position = static_cast<unsigned>(position_node - 256);
    s.escape_pending = escape_pending;
    s.last_byte = out != run_out ? out[-1] : last_byte;
    size_t used = 8 * static_cast<size_t>(p - in) - held;
    in += used >> 3;
    s.bit_position = used & 7;
    lap_field = lap;
    out_field = out;
    return end;
}

// The fast loop for the mode and phase the member is in, again after each change of either.
FastEnd fast_run_once(Scalars& s, unsigned& lap, const uint8_t*& in, const uint8_t* in_end,
                      uint8_t*& out, uint8_t* out_end, uint8_t* state, bool vector) {
    const bool full = s.highest_entry == LastEntry;
    if (s.flagged_mode) {
        if (!full) return fast_run<true, false, false>(s, lap, in, in_end, out, out_end, state);
        if (vector) return fast_run<true, true, true>(s, lap, in, in_end, out, out_end, state);
        return fast_run<true, true, false>(s, lap, in, in_end, out, out_end, state);
    }
    if (!full) return fast_run<false, false, false>(s, lap, in, in_end, out, out_end, state);
    if (vector) return fast_run<false, true, true>(s, lap, in, in_end, out, out_end, state);
    return fast_run<false, true, false>(s, lap, in, in_end, out, out_end, state);
}

FastEnd fast_values(Scalars& s, unsigned& lap, const uint8_t*& in, const uint8_t* in_end,
                    uint8_t*& out, uint8_t* out_end, uint8_t* state, bool vector) {
    if (s.previous_value == 0) return FastEnd::declined;
    for (;;) {
        const FastEnd end = fast_run_once(s, lap, in, in_end, out, out_end, state, vector);
        if (end == FastEnd::slot) {
            enter_slot(s, lap, state, vector);
        } else if (end != FastEnd::boundary) {
            return end;
        }
        if (in_end - in < FastInput || out_end - out < FastRoom) return FastEnd::boundary;
    }
}

} // namespace

unsigned replacement_search(uint8_t* age_of, unsigned& position, uint8_t& lap) {
    unsigned working_lap = lap;
    unsigned victim =
        search_victim_quickly(age_of, position, working_lap, ActivePaths.vector_search);
    lap = static_cast<uint8_t>(working_lap);
    return victim;
}

uint16_t decoder_state_size() {
    return DecoderStateSize;
}

void decoder_init(uint8_t* state) {
    Scalars s = load_scalars(state);
    s.code_width = 1;
    s.width_limit = 2;
    s.flagged_mode = 1;
    s.highest_entry = 0;
    s.previous_value = 0;
    s.scan_position = 1;
    s.stack_depth = 0;
    s.code_count = 0;
    s.history_position = 0;
    s.escape_pending = 0;
    // A member whose data begins with a run repeats 0, never a byte left by another member.
    s.last_byte = 0;
    s.bit_position = 0;
    s.resume_point = at_boundary;
    store_scalars(state, s);
    std::memset(state + HistoryAt, 0, HistorySlots);
}

int16_t decoder_step(const uint8_t* input, uint16_t* input_count, uint8_t* output,
                     uint16_t* output_count, uint8_t* state, uint8_t last_input) {
    // mask[n] keeps the low n bits of a byte.
    uint8_t mask[9];
    mask[8] = 255;
    for (int n = 8; n > 0; --n) mask[n - 1] = static_cast<uint8_t>(mask[n] >> 1);

    // The scalar fields live in working storage for the call; the arrays are used in place.
    Scalars s = load_scalars(state);
    if (s.previous_value == 0) {
        // Nothing is defined before the member's first value.
        prepare_nodes(state);
        state[LapAt] = 0;
    }
    unsigned lap = state[LapAt];
    const bool vector_search = ActivePaths.vector_search;

    // The bytes left are in_end - in, the room left out_end - out.
    const uint8_t* in = input;
    const uint8_t* const in_end = input + *input_count;
    uint8_t* out = output;
    uint8_t* const out_end = output + *output_count;
    int16_t result = 0;
    unsigned x = 0;
    // The string being emitted: its first byte at first, its last just below top. The block
    // keeps only how many of its bytes are still to go (stack_depth); a call that resumes
    // inside a string walks its chain again, since the dictionary does not change while a
    // string goes out.
    uint8_t scratch[ScratchBytes];
    uint8_t* const top = scratch + LongestString;
    uint8_t* first = top;

    switch (s.resume_point) {
    case at_flag_bit:
        goto flag_bit_point;
    case at_value_start:
        goto value_start_point;
    case in_string_output:
    case in_run_output:
        if (s.stack_depth > 0)
            first = walk_string(s.current_value, s.highest_entry, state, UsedAge + lap,
                                s.scan_position + 256, top)
                        .first;
        if (s.resume_point == in_run_output) goto run_output_point;
        goto string_output_point;
    case at_value_middle:
        goto value_middle_point;
    case at_value_end:
        goto value_end_point;
    default:
        goto value_boundary;
    }

value_boundary:
    if (out == out_end) {
        if (in == in_end && last_input) {
            result = 1;
            goto finish;
        }
        s.resume_point = at_boundary;
        goto suspend;
    }
    if (in_end - in >= FastInput && out_end - out >= FastRoom) {
        switch (fast_values(s, lap, in, in_end, out, out_end, state, vector_search)) {
        case FastEnd::declined:
        case FastEnd::slot:
            break;
        case FastEnd::boundary:
            goto value_boundary;
        case FastEnd::general:
            goto expand_value;
        case FastEnd::end:
            in = in_end;
            result = 1;
            goto finish;
        }
    }
    if (in_end - in >= 4) {
        // A whole value (flag and at most 13 bits from any bit position) lies within the next
        // three bytes: take it in one piece. Leaves the bit position and the bytes used as the
        // byte-by-byte reader below would.
        uint32_t window =
            (static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
             (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24)) >>
            s.bit_position;
        unsigned width = s.code_width;
        if (s.flagged_mode) {
            s.flag_bit = window & 1;
            if (s.flag_bit == 0) width = 8;
            window >>= 1;
            s.bit_position += 1;
        }
        s.current_value = static_cast<int>(window & ((1u << width) - 1));
        s.bit_position += width;
        in += s.bit_position >> 3;
        s.bit_position &= 7;
        goto value_complete;
    }
    s.bits_wanted = s.code_width;
    if (!s.flagged_mode) goto value_start_point;

flag_bit_point:
    if (in == in_end) {
        s.resume_point = at_flag_bit;
        goto out_of_input;
    }
    s.flag_bit = *in & (1u << s.bit_position);
    if (s.flag_bit == 0) s.bits_wanted = 8;
    if (++s.bit_position == 8) {
        s.bit_position = 0;
        ++in;
    }

value_start_point:
    if (in == in_end) {
        s.resume_point = at_value_start;
        goto out_of_input;
    }
    {
        unsigned available = 8 - s.bit_position;
        if (available > s.bits_wanted) {
            s.current_value = (*in >> s.bit_position) & mask[s.bits_wanted];
            s.bit_position += s.bits_wanted;
            goto value_complete;
        }
        s.current_value = *in >> s.bit_position;
        ++in;
        // From here bit_position counts the bits still to read and bits_wanted the bits
        // assembled, until the value is complete.
        s.bit_position = s.bits_wanted - available;
        s.bits_wanted = available;
        if (s.bit_position == 0) goto value_complete;
        if (s.bit_position < 8) goto value_end_point;
    }

value_middle_point:
    if (in == in_end) {
        s.resume_point = at_value_middle;
        goto out_of_input;
    }
    s.current_value |= *in << s.bits_wanted;
    ++in;
    s.bits_wanted += 8;
    s.bit_position -= 8;
    if (s.bit_position == 0) goto value_complete;

value_end_point:
    if (in == in_end) {
        s.resume_point = at_value_end;
        goto out_of_input;
    }
    // The byte stays the current one; the bits just read make its bit position.
    s.current_value |= (*in & mask[s.bit_position]) << s.bits_wanted;

value_complete:
    if (!s.flagged_mode) {
        s.current_value -= 256;
    } else if (s.flag_bit == 0) {
        s.current_value = -1 - s.current_value;
    }
    if (s.current_value == 0) {
        // The end of the member's data: whatever follows in the input counts as used.
        in = in_end;
        result = 1;
        goto finish;
    }

expand_value:
    // The string goes straight out when it fits the room and holds no escape byte; through
    // the run stage in place when the room holds it even if every byte were a run; else
    // byte by byte from string_output_point, which can stop and resume anywhere.
    {
        Walked walked = walk_string(s.current_value, s.highest_entry, state, UsedAge + lap,
                                    s.scan_position + 256, top);
        if (!walked.first) goto damaged;
        first = walked.first;
        s.first_byte = walked.first_byte;
        RunStage run{s.escape_pending, s.last_byte};
        uint8_t* const emitted = emit_whole(first, top, out, out_end, run);
        if (emitted) {
            out = emitted;
            s.escape_pending = run.escape_pending;
            s.last_byte = run.last_byte;
            s.stack_depth = 0;
        } else {
            s.stack_depth = static_cast<unsigned>(top - first);
        }
    }

string_output_point:
    while (s.stack_depth > 0) {
        if (out == out_end) {
            s.resume_point = in_string_output;
            goto suspend;
        }
        x = top[-static_cast<int>(s.stack_depth)];
        --s.stack_depth;
        if (!s.escape_pending) {
            if (x == EscapeByte) {
                s.escape_pending = 1;
            } else {
                *out++ = static_cast<uint8_t>(x);
                s.last_byte = x;
            }
        } else if (x == 0) {
            *out++ = EscapeByte;
            s.escape_pending = 0;
        } else {
            s.run_remaining = x - 1;
        run_output_point:
            const unsigned room = static_cast<unsigned>(out_end - out);
            if (s.run_remaining <= room) {
                std::memset(out, static_cast<int>(s.last_byte), s.run_remaining);
                out += s.run_remaining;
                s.run_remaining = 0;
                s.escape_pending = 0;
            } else {
                std::memset(out, static_cast<int>(s.last_byte), room);
                out = out_end;
                s.run_remaining -= room;
                s.resume_point = in_run_output;
                goto suspend;
            }
        }
    }

    enter_value(s, lap, state, vector_search);
    goto value_boundary;

out_of_input:
    // Without more input to come, a partly read value is dropped and the data ends here.
    if (last_input) {
        result = 1;
        goto finish;
    }
    goto suspend;

damaged:
    // Treat the data as complete: the CRC comparison then rejects the member.
    in = in_end;
    result = 1;
    goto finish;

suspend:
    result = 0;

finish:
    // After a result of 1 the block serves again only after decoder_init; storing the
    // fields anyway keeps the view meaningful.
    store_scalars(state, s);
    state[LapAt] = static_cast<uint8_t>(lap);
    *input_count = static_cast<uint16_t>(in - input);
    *output_count = static_cast<uint16_t>(out - output);
    return result;
}

DecoderView decoder_view(const uint8_t* state) {
    DecoderView view{};
#define KIV_VIEW_FIELD(name, type) view.name = read_field<type>(state + offset_of(Field::name));
    KIV_DECODER_SCALARS(KIV_VIEW_FIELD)
#undef KIV_VIEW_FIELD
    return view;
}
