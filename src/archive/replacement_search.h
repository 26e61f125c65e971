#pragma once
// The method-10 dictionary's replacement search, over ages kept relative to it (part of the
// decoder; exposed for its tests).
//
// The search visits the entries in turn from the one after its position (where the last
// search stopped; 7,935 is followed by 1) and takes one from the age of each entry it
// visits, stopping at the first whose age runs out. Rather than writing every visited age,
// the block stores each age less AgeBias, and one more for the entries the search has
// passed in the current round (those up to its position):
//     real age = stored age + AgeBias - (entry <= position), in 8-bit arithmetic.
// Moving the position on then ages the entries passed without touching them, and the search
// only reads: it looks for the first stored age of VictimStored (a real age of 1). When the
// search goes on from 7,935 to 1, a new round, every entry is after the position again: one
// is taken from every stored age. The bias makes the stored ages of the common cases small
// constants: a used entry stores (entry <= position), 0 or 1, which a walk stores with one
// compare and no register; a victim just replaced stores FFh.

#include <bit>
#include <cstdint>
#include <cstring>

#include "archive/byte_words.h"
#include "archive/fast_paths.h"
#include "archive/method10.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr unsigned AgeBias = UsedAge;
inline constexpr uint8_t VictimStored = static_cast<uint8_t>(1 - AgeBias);

inline uint8_t stored_age(unsigned real_age, unsigned entry, unsigned position) {
    return static_cast<uint8_t>(real_age - AgeBias + (entry <= position ? 1 : 0));
}

inline unsigned real_age(uint8_t stored, unsigned entry, unsigned position) {
    return static_cast<uint8_t>(stored + AgeBias - (entry <= position ? 1 : 0));
}

// The same search on the paths chosen: 16 ages compared at a time (SSE2, vector) or 8.
unsigned search_victim(uint8_t* age_of, unsigned& position, bool vector);

// The stored age the search looks for, spread over the bytes of a compare.
struct VictimTarget {
#if defined(__SSE2__)
    __m128i ages16;
#endif
    uint64_t ages8;
};

inline VictimTarget victim_target() {
    VictimTarget spread;
#if defined(__SSE2__)
    spread.ages16 = _mm_set1_epi8(static_cast<char>(VictimStored));
#endif
    spread.ages8 = LowBits * VictimStored;
    return spread;
}

// The search's usual case: among the 16 stored ages at ages (8 on the portable path), the
// place of the first that is the target, counted from 1, or 0 when none is.
inline unsigned first_target(const uint8_t* ages, const VictimTarget& target, bool vector) {
#if defined(__SSE2__)
    if (vector) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ages));
        const unsigned hits =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, target.ages16)));
        return hits ? 1 + static_cast<unsigned>(std::countr_zero(hits)) : 0;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        uint64_t eight;
        std::memcpy(&eight, ages, 8);
        const uint64_t hits = zero_bytes(eight ^ target.ages8);
        return hits ? 1 + static_cast<unsigned>(std::countr_zero(hits)) / 8 : 0;
    }
    return 0;
}

// Chooses the entry that a new entry replaces once the dictionary is full: the first entry
// whose real age is 1, which becomes the new position; after a full round with none, the
// position stays and the victim is the first entry of the lowest age in round order (every
// age has gone down by one). age_of holds the stored ages at the entry numbers (index 0 is
// not used, nor anything past 7,935); every real age is at least 1, as always in a dictionary
// the decoder has filled. The caller then gives the victim its fresh age. Uses the paths of
// ActivePaths.
inline unsigned replacement_search(uint8_t* age_of, unsigned& position) {
    const bool vector = ActivePaths.vector_search;
    if (position + 16 <= LastEntry) {
        if (const unsigned k = first_target(age_of + position + 1, victim_target(), vector))
            return position += k;
    }
    return search_victim(age_of, position, vector);
}
