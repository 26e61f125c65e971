#include "archive/decoder_fast_loop.h"

#include "archive/replacement_search.h"

#include <bit>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace decoder_block;

namespace {

// The room the run stage may need for length bytes holding at most runs counts: a count
// gives at most LongestRun - 1 copies, and the words stored reach 8 bytes past the end.
[[gnu::always_inline]] inline ptrdiff_t run_room(unsigned length, unsigned runs) {
    return static_cast<ptrdiff_t>(length + 8 + (LongestRun - 1) * runs);
}

// Whether a string of up to 8 bytes, first byte lowest and 0 above its end, holds the escape
// byte.
[[gnu::always_inline]] inline bool has_escape(uint64_t word) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(word));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(EscapeByte)))) !=
           0;
#else
    return zero_bytes(word ^ (LowBits * EscapeByte)) != 0;
#endif
}

// The escape bytes among the 8 bytes of word, one bit each, the first byte lowest.
[[gnu::always_inline]] inline unsigned escape_mask(uint64_t word) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_cvtsi64_si128(static_cast<long long>(word));
    return static_cast<unsigned>(_mm_movemask_epi8(
               _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(EscapeByte))))) &
           0xFF;
#else
    unsigned mask = 0;
    for (unsigned k = 0; k < 8; ++k)
        if (((word >> (8 * k)) & 0xFF) == EscapeByte) mask |= 1u << k;
    return mask;
#endif
}

// What the count byte after an escape emits, the last byte out being last: 0 the escape byte
// itself, 1 nothing, n the last byte n - 1 more times (stored 8 at a time, so the room must
// hold 8 bytes more).
[[gnu::always_inline]] inline uint8_t* run_of(uint8_t* out, unsigned count, unsigned last) {
    if (count == 0) {
        *out = EscapeByte;
        return out + 1;
    }
    const uint64_t copies = LowBits * static_cast<uint8_t>(last);
    for (unsigned k = 0; k + 1 < count; k += 8) store64(out + k, copies);
    return out + count - 1;
}

// Up to 8 bytes of a string, the first lowest in word, through the run stage from escape to
// escape: last is the last byte out, escape_pending whether a count is due first. The room
// must hold what run_room gives for the counts among them.
[[gnu::always_inline]] inline uint8_t* run_stage(uint8_t* out, uint64_t word, unsigned length,
                                                 unsigned& last, unsigned& escape_pending) {
    if (escape_pending) {
        out = run_of(out, static_cast<unsigned>(word & 0xFF), last);
        word >>= 8;
        --length;
        escape_pending = 0;
    }
    for (;;) {
        const unsigned escapes = escape_mask(word) & ((1u << length) - 1);
        store64(out, word);
        if (escapes == 0) {
            if (length) last = static_cast<unsigned>(word >> (8 * (length - 1))) & 0xFF;
            return out + length;
        }
        const unsigned at = static_cast<unsigned>(std::countr_zero(escapes));
        if (at) last = static_cast<unsigned>(word >> (8 * (at - 1))) & 0xFF;
        out += at;
        if (at + 1 == length) {
            // The count is the next string's first byte.
            escape_pending = 1;
            return out;
        }
        out = run_of(out, static_cast<unsigned>(word >> (8 * (at + 1))) & 0xFF, last);
        word = at + 2 < 8 ? word >> (8 * (at + 2)) : 0;
        length -= at + 2;
    }
}

// A string of 9 to 16 bytes through the run stage: its first bytes, then its last 8. Out of
// line, since the loop meets it rarely.
[[gnu::noinline]] uint8_t* run_stage_sixteen(uint8_t* out, uint64_t first_bytes,
                                             unsigned first_length, uint64_t last_eight,
                                             unsigned& last, unsigned& escape_pending) {
    out = run_stage(out, first_bytes, first_length, last, escape_pending);
    return run_stage(out, last_eight, 8, last, escape_pending);
}

// What a run of the loop walking 4 steps first saw, for the choice of the first walk.
struct WalkCounts {
    size_t values = 0;
    unsigned longer = 0; // strings longer than 4 bytes
    unsigned fives = 0;  // strings of 5 bytes
};

// The fast loop for one reading mode (Flagged) and one phase of the dictionary (Full: every
// entry defined, 13-bit codes, each new entry replacing an old one), on the search's 16-age
// compare (Vector) or its 8-age one. The value is read from the 8 bytes at its first byte;
// its string is walked in FirstSteps (4 or 5), 8 or 16 fixed steps and stored a word at a
// time. Only what changes from value to value lives in locals, so that it can stay in
// registers. A replacement search that the 16-age compare does not settle and the run stage of
// a string of 9 to 16 bytes are its calls, out of line; everything else uncommon leaves the
// loop (see FastEnd).
template <bool Flagged, bool Full, bool Vector, unsigned FirstSteps>
[[gnu::always_inline]] inline FastEnd
fast_loop(Scalars& s, const uint8_t*& in, const uint8_t* in_end, uint8_t*& out_field,
          uint8_t* out_end, uint8_t* const st, WalkCounts& counts) {
    static_assert(FirstSteps == 4 || FirstSteps == 5);
    // Node numbers are as wide as addresses, so that they index the arrays directly.
    using Node = size_t;
    uint8_t* const out_limit = out_end - FastRoom;
    // A used entry stores (entry <= position); an entry the search has just chosen, which
    // is the position, its fresh age as an entry up to the position.
    static_assert(UsedAge == AgeBias);
    constexpr uint8_t victim_fresh_age = static_cast<uint8_t>(FreshAge - AgeBias + 1);
    const VictimTarget target = victim_target();

    Node position_node = s.scan_position + 256;
    Node previous_node = static_cast<Node>(s.previous_value + 256);
    size_t history_position = s.history_position;
    unsigned code_count = s.code_count;
    Node highest_node = s.highest_entry + 256;
    unsigned code_width = Full ? WidestCode : s.code_width;
    unsigned code_mask = (1u << code_width) - 1;
    uint8_t* out = out_field;
    // The run stage. A string stored straight leaves its last byte as the last byte out, so
    // last_byte is read from the output when something went out after the last string that
    // went through the run stage (which ended at run_out).
    unsigned escape_pending = s.escape_pending;
    unsigned last_byte = s.last_byte;
    uint8_t* run_out = out;

    // The reading position in bits from the first input byte; a copy of in, since the
    // stores into the block could otherwise be taken to change the caller's pointer.
    const uint8_t* const from = in;
    size_t bit = s.bit_position;
    const size_t bit_limit = 8 * static_cast<size_t>(in_end - 8 - from);
    // The values that surely fit the input and the room, so that one test replaces the two
    // limit tests: a value takes at most 14 bits and, unless it goes through the run stage
    // (which counts afresh), at most 16 bytes of room; counted as 16 bits and 16 bytes. The
    // count also ends where the history ring wraps, so that the ring needs no test of its own,
    // and it is kept as the history position at which it ends, which the loop moves anyway.
    auto values_that_fit = [&]() __attribute__((always_inline)) {
        const size_t by_input = (bit_limit - bit) >> 4;
        const size_t by_room = static_cast<size_t>(out_limit - out) >> 4;
        const size_t by_limits = 1 + (by_input < by_room ? by_input : by_room);
        const size_t by_history = HistorySlots - history_position;
        return history_position + (by_limits < by_history ? by_limits : by_history);
    };
    size_t history_stop = values_that_fit();
    // The values run, from the history position's moves.
    const size_t history_start = history_position;
    size_t history_laps = 0;
    unsigned longer = 0;
    unsigned fives = 0;

    FastEnd end = FastEnd::boundary;
    Node node = 0;
    for (;;) {
        const uint64_t bits = load64(from + (bit >> 3)) >> (bit & 7);
        if constexpr (Flagged) {
            const unsigned code = static_cast<unsigned>(bits >> 1) & code_mask;
            const unsigned literal = static_cast<unsigned>(bits >> 1) & 0xFF;
            // Literal or code is as likely as not: chosen by mask rather than by branch.
            const unsigned is_code = 0u - static_cast<unsigned>(bits & 1);
            node = ((code + 256) & is_code) | ((255 - literal) & ~is_code);
            bit += 9 + ((code_width - 8) & is_code);
        } else {
            node = static_cast<unsigned>(bits) & code_mask;
            bit += code_width;
        }
        // The end value needs no test of its own: its node leads to a sentinel, so its walk
        // goes to the general path, which ends the data there.

        // A code that names no entry stands for the byte 0xFF: the literal's node 0.
        Node n = node;
        if (Flagged || !Full) n = node > highest_node ? 0 : node;
        uint64_t word = 0;
        auto step = [&]() __attribute__((always_inline)) {
            if constexpr (Full) {
                st[AgeAt + n] = static_cast<uint8_t>(n <= position_node ? 1u : 0u);
            } else {
                st[AgeAt + n] = FillingUsedAge;
            }
            // Past the literal the walk goes down the pads, shifting in zeros; a damaged
            // chain stays on a sentinel, never reaches a pad, and goes to the general path,
            // which finds the damage.
            word = (word << 8) | st[SuffixAt + n];
            n = link_of(st, n);
        };
        step();
        step();
        step();
        step();
        if constexpr (FirstSteps == 5) step();
        unsigned length;
        unsigned first_byte;
        // The pads walked past the string's end.
        unsigned pads;
        if (__builtin_expect(n >= PadNode, 1)) {
            pads = static_cast<unsigned>(n - PadNode);
            length = FirstSteps - pads;
        } else {
            if constexpr (FirstSteps == 4) step();
            step();
            step();
            step();
            if constexpr (FirstSteps == 4) ++longer;
            if (__builtin_expect(n < PadNode, 0)) {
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
                if (__builtin_expect(n < PadNode, 0)) {
                    end = FastEnd::general;
                    break;
                }
                pads = static_cast<unsigned>(n - PadNode);
                word >>= 8 * pads;
                length = 16 - pads;
                first_byte = static_cast<unsigned>(word & 0xFF);
                // One test for the three, without branches between them.
                const unsigned escapes = unsigned{escape_pending != 0} |
                                         unsigned{has_escape(word)} |
                                         unsigned{has_escape(last_eight)};
                if (__builtin_expect(escapes == 0, 1)) {
                    store64(out, word);
                    store64(out + length - 8, last_eight);
                    out += length;
                    goto emitted;
                }
                const unsigned runs = escape_pending +
                                      static_cast<unsigned>(std::popcount(escape_mask(word))) +
                                      static_cast<unsigned>(std::popcount(escape_mask(last_eight)));
                if (out_end - out < run_room(length, runs)) {
                    end = FastEnd::general;
                    break;
                }
                unsigned last = out != run_out ? out[-1] : last_byte;
                out = run_stage_sixteen(out, word, length - 8, last_eight, last, escape_pending);
                last_byte = last;
                run_out = out;
                history_stop =
                    bit > bit_limit || out > out_limit ? history_position + 1 : values_that_fit();
                goto emitted;
            }
            pads = static_cast<unsigned>(n - PadNode);
            length = 8 - pads;
            if constexpr (FirstSteps == 4) fives += pads == 3 ? 1 : 0;
        }
        word >>= 8 * pads;
        first_byte = static_cast<unsigned>(word & 0xFF);
        if (__builtin_expect((escape_pending != 0) | has_escape(word), 0)) {
            // Through the run stage, from escape to escape, when the room surely holds what
            // the counts give.
            const unsigned runs =
                escape_pending + static_cast<unsigned>(std::popcount(escape_mask(word)));
            if (out_end - out < run_room(length, runs)) {
                end = FastEnd::general;
                break;
            }
            unsigned last = out != run_out ? out[-1] : last_byte;
            out = run_stage(out, word, length, last, escape_pending);
            last_byte = last;
            run_out = out;
            history_stop =
                bit > bit_limit || out > out_limit ? history_position + 1 : values_that_fit();
        } else {
            store64(out, word);
            out += length;
        }
    emitted : {
        // The history ring holds only 0 and 1: the count follows without a branch.
        const unsigned is_code = node > EndNode ? 1 : 0;
        code_count = code_count + is_code - st[HistoryAt + history_position];
        st[HistoryAt + history_position] = static_cast<uint8_t>(is_code);
        ++history_position;
    }
        if (__builtin_expect((code_count < PlainModeCodes) != Flagged, 0)) {
            // The mode switches: the general path makes the entry.
            s.first_byte = first_byte;
            end = FastEnd::slot;
            break;
        }
        Node entry_node;
        unsigned entry_age;
        if constexpr (Full) {
            // The victim is mostly among the next 16 entries (8 on the portable path), and
            // the general path searches on when it is not. This is first_target written out,
            // without its test for the dictionary's end: the ages compared past the last
            // entry are the sentinels', which are never the target.
            {
                if constexpr (Vector) {
#if defined(__SSE2__)
                    const __m128i ages = _mm_loadu_si128(
                        reinterpret_cast<const __m128i*>(st + AgeAt + position_node + 1));
                    const unsigned hits = static_cast<unsigned>(
                        _mm_movemask_epi8(_mm_cmpeq_epi8(ages, target.ages16)));
                    if (__builtin_expect(hits != 0, 1)) {
                        position_node += 1 + static_cast<unsigned>(std::countr_zero(hits));
                        goto found;
                    }
#endif
                } else if constexpr (std::endian::native == std::endian::little) {
                    uint64_t ages;
                    std::memcpy(&ages, st + AgeAt + position_node + 1, 8);
                    const uint64_t hits = zero_bytes(ages ^ target.ages8);
                    if (__builtin_expect(hits != 0, 1)) {
                        position_node += 1 + static_cast<unsigned>(std::countr_zero(hits)) / 8;
                        goto found;
                    }
                }
            }
            {
                // A longer search, out of line.
                unsigned position = static_cast<unsigned>(position_node - 256);
                const unsigned victim = search_victim(st + AgeAt + 256, position, Vector);
                position_node = position + 256;
                entry_node = victim + 256;
                entry_age = stored_age(FreshAge, victim, position);
                goto define;
            }
        found:
            // The victim is the new position: its age is stored as for the entries up to it.
            entry_node = position_node;
            entry_age = victim_fresh_age;
        } else {
            entry_node = ++highest_node;
            entry_age = FillingFreshAge;
            if (__builtin_expect(highest_node - 256 >= s.width_limit, 0)) {
                ++code_width;
                s.width_limit = limit_for(code_width, Flagged);
                code_mask = (1u << code_width) - 1;
            }
        }
        [[maybe_unused]] define : set_link(st, entry_node, static_cast<unsigned>(previous_node));
        st[SuffixAt + entry_node] = static_cast<uint8_t>(first_byte);
        st[AgeAt + entry_node] = static_cast<uint8_t>(entry_age);
        previous_node = node;
        // Once the dictionary is full, the loop for the full dictionary takes over.
        if (!Full && __builtin_expect(highest_node == LastCodeNode, 0)) {
            dictionary_filled(st);
            break;
        }
        if (__builtin_expect(history_position == history_stop, 0)) {
            if (history_position == HistorySlots) {
                history_position = 0;
                history_laps += HistorySlots;
            }
            if (bit > bit_limit || out > out_limit) break;
            history_stop = values_that_fit();
        }
    }
    counts.values = history_laps + history_position - history_start;
    counts.longer = longer;
    counts.fives = fives;
    if (history_position == HistorySlots) history_position = 0;
    s.previous_value = static_cast<int>(previous_node) - 256;
    s.current_value = static_cast<int>(node) - 256;
    s.history_position = static_cast<unsigned>(history_position);
    s.code_count = code_count;
    s.highest_entry = static_cast<unsigned>(highest_node - 256);
    s.code_width = code_width;
    s.scan_position = static_cast<unsigned>(position_node - 256);
    s.escape_pending = escape_pending;
    s.last_byte = out != run_out ? out[-1] : last_byte;
    in = from + (bit >> 3);
    s.bit_position = static_cast<unsigned>(bit & 7);
    out_field = out;
    return end;
}

// The loop on the portable paths.
template <bool Flagged, bool Full, unsigned FirstSteps>
[[gnu::noinline]] FastEnd portable_run(Scalars& s, const uint8_t*& in, const uint8_t* in_end,
                                       uint8_t*& out, uint8_t* out_end, uint8_t* st,
                                       WalkCounts& counts) {
    return fast_loop<Flagged, Full, false, FirstSteps>(s, in, in_end, out, out_end, st, counts);
}

#if defined(__x86_64__) && defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
// The loop on the fast paths: the 16-age compare, and shifts by a count in any register (and
// the other bit instructions of the processors that have them), which spare the loop the
// moves into the count register that its variable shifts take otherwise.
template <bool Flagged, bool Full, unsigned FirstSteps>
[[gnu::noinline, gnu::target("bmi,bmi2,popcnt")]] FastEnd
vector_run(Scalars& s, const uint8_t*& in, const uint8_t* in_end, uint8_t*& out, uint8_t* out_end,
           uint8_t* st, WalkCounts& counts) {
    return fast_loop<Flagged, Full, true, FirstSteps>(s, in, in_end, out, out_end, st, counts);
}
#else
template <bool Flagged, bool Full, unsigned FirstSteps>
FastEnd vector_run(Scalars& s, const uint8_t*& in, const uint8_t* in_end, uint8_t*& out,
                   uint8_t* out_end, uint8_t* st, WalkCounts& counts) {
    return portable_run<Flagged, Full, FirstSteps>(s, in, in_end, out, out_end, st, counts);
}
#endif

template <bool Flagged, bool Full, unsigned FirstSteps>
FastEnd run_on(bool vector_loop, Scalars& s, const uint8_t*& in, const uint8_t* in_end,
               uint8_t*& out, uint8_t* out_end, uint8_t* st, WalkCounts& counts) {
    if (vector_loop)
        return vector_run<Flagged, Full, FirstSteps>(s, in, in_end, out, out_end, st, counts);
    return portable_run<Flagged, Full, FirstSteps>(s, in, in_end, out, out_end, st, counts);
}

template <bool Flagged>
FastEnd run_full(bool vector_loop, unsigned first_steps, Scalars& s, const uint8_t*& in,
                 const uint8_t* in_end, uint8_t*& out, uint8_t* out_end, uint8_t* st,
                 WalkCounts& counts) {
    if (first_steps == 5)
        return run_on<Flagged, true, 5>(vector_loop, s, in, in_end, out, out_end, st, counts);
    return run_on<Flagged, true, 4>(vector_loop, s, in, in_end, out, out_end, st, counts);
}

// The first walk's length once the dictionary is full. A walk of 4 steps suits most data, but
// where strings of 5 bytes are common (programs, tables) the branch on the length goes the
// wrong way often enough that a fifth step for every string costs less. Runs with 4 steps
// count the strings of 5 bytes and those longer than 4 (on the longer walk's path, so at no
// cost to the common one); after ChoiceValues values the choice is made from them, and after
// a stretch of 5-step runs a stretch of 4 looks again.
constexpr uint32_t ChoiceValues = 4096;
constexpr uint32_t FiveStepValues = 16 * ChoiceValues;

// Whether a fifth step would cost less than the length branch's wrong turns: a step costs
// about an eighth of a wrong turn, and it is taken by every string of up to 4 bytes, while
// strings of 5 bytes are those whose wrong turn it saves.
bool five_steps_pay(const FirstWalk& walk) {
    return 8 * static_cast<uint64_t>(walk.fives) > walk.values - walk.longer;
}

void count_walks(FirstWalk& walk, const WalkCounts& counts) {
    walk.values += static_cast<uint32_t>(counts.values);
    if (walk.steps == 5) {
        if (walk.values >= FiveStepValues) walk = FirstWalk{};
        return;
    }
    walk.longer += counts.longer;
    walk.fives += counts.fives;
    if (walk.values >= ChoiceValues) {
        const bool five = five_steps_pay(walk);
        walk = FirstWalk{};
        if (five) walk.steps = 5;
    }
}

} // namespace

FastEnd fast_values(Scalars& s, const uint8_t*& in, const uint8_t* in_end, uint8_t*& out,
                    uint8_t* out_end, uint8_t* state, const FastPaths& paths) {
    if (s.previous_value == 0) return FastEnd::declined;
    WalkCounts counts;
    if (s.highest_entry != LastEntry) {
        if (s.flagged_mode)
            return run_on<true, false, 4>(paths.vector_loop, s, in, in_end, out, out_end, state,
                                          counts);
        return run_on<false, false, 4>(paths.vector_loop, s, in, in_end, out, out_end, state,
                                       counts);
    }
    FirstWalk walk = first_walk(state);
    const unsigned steps = paths.first_steps ? paths.first_steps : walk.steps;
    const FastEnd end =
        s.flagged_mode
            ? run_full<true>(paths.vector_loop, steps, s, in, in_end, out, out_end, state, counts)
            : run_full<false>(paths.vector_loop, steps, s, in, in_end, out, out_end, state, counts);
    if (!paths.first_steps) {
        count_walks(walk, counts);
        set_first_walk(state, walk);
    }
    return end;
}
