#pragma once
// The method-10 dictionary's replacement search, over ages kept relative to it (part of the
// decoder; exposed for its tests).
//
// The search visits the entries in turn from the one after its position (where the last
// search stopped; 7,935 is followed by 1) and takes one from the age of each entry it
// visits, stopping at the first whose age runs out. Rather than writing every visited age,
// the block stores each age offset by the number of rounds the search has made (`lap`) and
// by one more for the entries it has passed in the current round (those up to its position):
//     real age = stored age - lap - (entry <= position), in 8-bit arithmetic.
// Moving the position on then ages the entries passed without touching them, and the search
// only reads: it looks for the first stored age equal to lap + 1 (a real age of 1).

#include <cstdint>

#include "archive/method10.h"

inline uint8_t stored_age(unsigned real_age, unsigned entry, unsigned position, unsigned lap) {
    return static_cast<uint8_t>(real_age + lap + (entry <= position ? 1 : 0));
}

inline unsigned real_age(uint8_t stored, unsigned entry, unsigned position, unsigned lap) {
    return static_cast<uint8_t>(stored - lap - (entry <= position ? 1 : 0));
}

// Chooses the entry that a new entry replaces once the dictionary is full: the first entry
// whose real age is 1, which becomes the new position; after a full round with none, the
// position stays and the victim is the first entry of the lowest age in round order (every
// age has gone down by one). age_of holds the stored ages at the entry numbers (index 0 is
// not used, nor anything past 7,935); every real age is at least 1, as always in a dictionary
// the decoder has filled. The caller then gives the victim its fresh age. Uses the paths of
// ActivePaths.
unsigned replacement_search(uint8_t* age_of, unsigned& position, uint8_t& lap);

// The same search on the paths chosen: 16 ages compared at a time (SSE2, vector) or 8.
unsigned search_victim(const uint8_t* age_of, unsigned& position, uint8_t& lap, bool vector);
