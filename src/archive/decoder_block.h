#pragma once
// The decoder's block as the decoder's own files see it: the scalar fields in their places,
// and behind them the dictionary as nodes. Nothing outside the decoder looks inside the block.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "archive/byte_words.h"
#include "archive/decoder.h"
#include "archive/method10.h"
#include "archive/replacement_search.h"

namespace decoder_block {

// The scalar fields: each one's place in the block follows from the list's order and sizes.
enum class Field : unsigned {
#define KIV_FIELD_NAME(name, type) name,
    KIV_DECODER_SCALARS(KIV_FIELD_NAME)
#undef KIV_FIELD_NAME
};

inline constexpr size_t FieldBytes[] = {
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

inline Scalars load_scalars(const uint8_t* state) {
    Scalars s;
#define KIV_LOAD_FIELD(name, type)                                                                 \
    s.name = static_cast<Working<type>>(read_field<type>(state + offset_of(Field::name)));
    KIV_DECODER_SCALARS(KIV_LOAD_FIELD)
#undef KIV_LOAD_FIELD
    return s;
}

inline void store_scalars(uint8_t* state, const Scalars& s) {
#define KIV_STORE_FIELD(name, type)                                                                \
    write_field<type>(state + offset_of(Field::name), static_cast<unsigned>(s.name));
    KIV_DECODER_SCALARS(KIV_STORE_FIELD)
#undef KIV_STORE_FIELD
}

// Behind the scalar fields, the dictionary as nodes numbered value + 256: literal byte b
// (value -1 - b) is node 255 - b, the end value node 256, entry c node c + 256, and the
// numbers 7,936 to 8,191, which a 13-bit code can carry but which name no entry, nodes
// 8,192 to 8,447. Each node has a link (the node it extends), a suffix and an age. Literals
// have their byte as suffix and link to the first of a row of pad nodes, each linking to the
// next, with suffix 0; the end value, the entries not yet defined and the nodes past the
// dictionary lead to a sentinel that links to itself. So every walk down a chain stays within
// the arrays, and a walk of k steps over a string of up to k bytes ends on pad k - length:
// the node number gives the length. A damaged chain ends on a sentinel, never on a pad.
inline constexpr size_t ResumePointAt = offset_of(Field::resume_point);
inline constexpr unsigned EndNode = 256;
inline constexpr unsigned FirstCodeNode = 257;
inline constexpr unsigned LastCodeNode = LastEntry + 256;
inline constexpr unsigned SentinelNode = LastCodeNode + 1;
inline constexpr unsigned PadNode = SentinelNode + 256; // the first pad
inline constexpr unsigned PadNodes = 18;                // the last links to itself
inline constexpr unsigned Nodes = PadNode + PadNodes;
inline constexpr size_t LinkAt = 64; // 16-bit node numbers
inline constexpr size_t SuffixAt = LinkAt + 2 * Nodes;
inline constexpr size_t AgeAt = SuffixAt + Nodes;
inline constexpr size_t HistoryAt = 39714;
static_assert(ResumePointAt + 2 <= LinkAt && AgeAt + Nodes <= HistoryAt);
static_assert(HistoryAt + HistorySlots == DecoderStateSize);

// Ages while the dictionary fills: the replacement search has not begun, so every entry is
// stored as after its position, and the walks of a filling dictionary store one constant age.
// Once the last entry is defined, entry 1, which the search's starting position has passed,
// takes its one more (see replacement_search.h).
inline constexpr uint8_t FillingUsedAge = static_cast<uint8_t>(UsedAge - AgeBias);
inline constexpr uint8_t FillingFreshAge = static_cast<uint8_t>(FreshAge - AgeBias);

// What the fast loop has seen of the member's strings, to choose how many steps its first walk
// takes once the dictionary is full (see decoder_fast_loop.cpp): kept in the block's free room
// behind the ages, since the choice outlives a call; it changes nothing the decoder gives.
struct FirstWalk {
    uint32_t values = 0; // values run since the choice was last made
    uint32_t longer = 0; // among them, with 4 steps first: strings longer than 4 bytes
    uint32_t fives = 0;  // and strings of 5 bytes
    uint32_t steps = 4;
};
inline constexpr size_t FirstWalkAt = AgeAt + Nodes;
static_assert(FirstWalkAt + sizeof(FirstWalk) <= HistoryAt);

inline FirstWalk first_walk(const uint8_t* state) {
    FirstWalk walk;
    std::memcpy(&walk, state + FirstWalkAt, sizeof walk);
    return walk;
}

inline void set_first_walk(uint8_t* state, const FirstWalk& walk) {
    std::memcpy(state + FirstWalkAt, &walk, sizeof walk);
}

inline unsigned age_position_node(unsigned highest_entry, unsigned scan_position) {
    return highest_entry == LastEntry ? scan_position + 256 : EndNode;
}

inline void dictionary_filled(uint8_t* state) {
    ++state[AgeAt + FirstCodeNode];
}

inline uint16_t link_of(const uint8_t* state, size_t node) {
    uint16_t next;
    std::memcpy(&next, state + LinkAt + 2 * node, 2);
    return next;
}

inline void set_link(uint8_t* state, size_t node, unsigned next) {
    const uint16_t value = static_cast<uint16_t>(next);
    std::memcpy(state + LinkAt + 2 * node, &value, 2);
}

} // namespace decoder_block
