#pragma once
// The method-10 dictionary's replacement scan (part of the decoder; exposed for its tests).

#include <cstdint>

// Dictionary entries are numbered 1 to 7,935.
inline constexpr unsigned DictionaryEntries = 7935;

// Chooses the entry that a new entry replaces once the dictionary is full. The scan visits
// the entries in turn from the one after scan_position (the entry at which the last scan
// stopped; 7,935 is followed by 1), ages each visited entry by one (an 8-bit count, so 0 goes
// to 255), and stops at the first entry whose age has now reached 0, or after one full round
// at scan_position itself; scan_position becomes the entry where it stopped. The victim is the
// first visited entry of the lowest age. entry_age holds the ages at the entry numbers (index
// 0 is not used); every age is at least 1, as always in a dictionary the decoder has filled.
unsigned replacement_scan(uint8_t* entry_age, unsigned& scan_position);
