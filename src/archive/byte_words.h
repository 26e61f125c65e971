#pragma once
// Eight bytes as one 64-bit word, the first byte lowest on any processor, and the bytes of a
// word that are 0: the decoder and the replacement search work on bytes eight at a time.

#include <bit>
#include <cstdint>
#include <cstring>

// Eight bytes as one word, the first byte lowest, on any processor.
inline uint64_t load64(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

inline void store64(uint8_t* p, uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(p, &word, 8);
}

inline constexpr uint64_t LowBits = 0x0101010101010101ull;
inline constexpr uint64_t HighBits = 0x8080808080808080ull;

// Not 0 exactly when some byte of w is 0; the lowest flagged byte is the first such byte
// (flags above it may be wrong).
inline uint64_t zero_bytes(uint64_t w) {
    return (w - LowBits) & ~w & HighBits;
}
