#include "archive/replacement_search.h"

#include "archive/fast_paths.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Entries from..to (inclusive) whose ages are stored offset by `offset`: the lowest real age
// among them (256 when there are none).
unsigned lowest_age(const uint8_t* age_of, unsigned from, unsigned to, uint8_t offset,
                    bool vector) {
    unsigned lowest = 256;
    unsigned k = from;
#if defined(__SSE2__)
    if (vector && k + 16 <= to + 1) {
        const __m128i shift = _mm_set1_epi8(static_cast<char>(offset));
        __m128i low = _mm_set1_epi8(-1);
        for (; k + 16 <= to + 1; k += 16) {
            const __m128i ages = _mm_loadu_si128(reinterpret_cast<const __m128i*>(age_of + k));
            low = _mm_min_epu8(low, _mm_sub_epi8(ages, shift));
        }
        alignas(16) uint8_t lanes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), low);
        for (uint8_t lane : lanes) lowest = lane < lowest ? lane : lowest;
    }
#else
    (void)vector;
#endif
    for (; k <= to; ++k) {
        const unsigned age = static_cast<uint8_t>(age_of[k] - offset);
        lowest = age < lowest ? age : lowest;
    }
    return lowest;
}

// The first of the entries from..to whose stored age is `stored`, or 0.
unsigned first_stored(const uint8_t* age_of, unsigned from, unsigned to, uint8_t stored,
                      bool vector) {
    unsigned k = from;
#if defined(__SSE2__)
    if (vector) {
        const __m128i wanted = _mm_set1_epi8(static_cast<char>(stored));
        for (; k + 16 <= to + 1; k += 16) {
            const __m128i ages = _mm_loadu_si128(reinterpret_cast<const __m128i*>(age_of + k));
            const unsigned hits =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(ages, wanted)));
            if (hits) return k + static_cast<unsigned>(std::countr_zero(hits));
        }
    }
#endif
    for (; k <= to; ++k)
        if (age_of[k] == stored) return k;
    return 0;
}

// After a full round in which no age ran out: the first entry of the lowest age in round
// order, from the one after the position. Every age went down by one, which keeps their
// order.
unsigned first_lowest(const uint8_t* age_of, unsigned position, bool vector) {
    const uint8_t after = static_cast<uint8_t>(0u - AgeBias);
    const uint8_t upto = static_cast<uint8_t>(after + 1);
    const unsigned low_after = lowest_age(age_of, position + 1, LastEntry, after, vector);
    const unsigned low_upto = lowest_age(age_of, 1, position, upto, vector);
    if (low_after <= low_upto)
        return first_stored(age_of, position + 1, LastEntry,
                            static_cast<uint8_t>(low_after + after), vector);
    return first_stored(age_of, 1, position, static_cast<uint8_t>(low_upto + upto), vector);
}

// A new round: every entry, passed in the round before, is after the position again.
void new_round(uint8_t* age_of, bool vector) {
    unsigned k = 1;
#if defined(__SSE2__)
    if (vector) {
        const __m128i one = _mm_set1_epi8(1);
        for (; k + 16 <= LastEntry + 1; k += 16) {
            __m128i* at = reinterpret_cast<__m128i*>(age_of + k);
            _mm_storeu_si128(at, _mm_sub_epi8(_mm_loadu_si128(at), one));
        }
    }
#else
    (void)vector;
#endif
    for (; k <= LastEntry; ++k) --age_of[k];
}

} // namespace

// Searches are mostly a few entries long and their length is hard to predict, so 16 ages
// (8 on the portable path) are compared at a time.
unsigned search_victim(uint8_t* age_of, unsigned& position, bool vector) {
    unsigned i = position; // the entry visited last
    unsigned visited = 0;
    while (visited < LastEntry) {
        if (i >= LastEntry) {
            i = 0;
            new_round(age_of, vector);
        }
        unsigned span = LastEntry - i;
        if (span > LastEntry - visited) span = LastEntry - visited;
        visited += span;
#if defined(__SSE2__)
        if (vector) {
            const __m128i wanted = _mm_set1_epi8(static_cast<char>(VictimStored));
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
#endif
        if constexpr (std::endian::native == std::endian::little) {
            const uint64_t wanted = LowBits * VictimStored;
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
            if (age_of[i] == VictimStored) {
                position = i;
                return i;
            }
        }
    }
    position = i;
    return first_lowest(age_of, position, vector);
}
