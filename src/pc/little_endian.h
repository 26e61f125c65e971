// 16- and 32-bit little-endian fields in bytes, as disks, diskette files and DOS's own
// records hold them.
#pragma once
#include <cstdint>

namespace pc {

inline uint16_t word_at(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

inline uint32_t long_at(const uint8_t* p) {
    return uint32_t(word_at(p)) | uint32_t(word_at(p + 2)) << 16;
}

inline void put_word(uint8_t* p, uint32_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

inline void put_long(uint8_t* p, uint32_t value) {
    put_word(p, value);
    put_word(p + 2, value >> 16);
}

} // namespace pc
