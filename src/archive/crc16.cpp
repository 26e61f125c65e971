#include "archive/crc16.h"

#include "archive/fast_paths.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Entry i is the CRC of the single byte i. A constant expression, so that the tables below
// can be derived from it when the program is compiled.
extern constexpr uint16_t Crc16Table[256] = {
    0x0000, 0xC0C1, 0xC181, 0x0140, 0xC301, 0x03C0, 0x0280, 0xC241, 0xC601, 0x06C0, 0x0780, 0xC741,
    0x0500, 0xC5C1, 0xC481, 0x0440, 0xCC01, 0x0CC0, 0x0D80, 0xCD41, 0x0F00, 0xCFC1, 0xCE81, 0x0E40,
    0x0A00, 0xCAC1, 0xCB81, 0x0B40, 0xC901, 0x09C0, 0x0880, 0xC841, 0xD801, 0x18C0, 0x1980, 0xD941,
    0x1B00, 0xDBC1, 0xDA81, 0x1A40, 0x1E00, 0xDEC1, 0xDF81, 0x1F40, 0xDD01, 0x1DC0, 0x1C80, 0xDC41,
    0x1400, 0xD4C1, 0xD581, 0x1540, 0xD701, 0x17C0, 0x1680, 0xD641, 0xD201, 0x12C0, 0x1380, 0xD341,
    0x1100, 0xD1C1, 0xD081, 0x1040, 0xF001, 0x30C0, 0x3180, 0xF141, 0x3300, 0xF3C1, 0xF281, 0x3240,
    0x3600, 0xF6C1, 0xF781, 0x3740, 0xF501, 0x35C0, 0x3480, 0xF441, 0x3C00, 0xFCC1, 0xFD81, 0x3D40,
    0xFF01, 0x3FC0, 0x3E80, 0xFE41, 0xFA01, 0x3AC0, 0x3B80, 0xFB41, 0x3900, 0xF9C1, 0xF881, 0x3840,
    0x2800, 0xE8C1, 0xE981, 0x2940, 0xEB01, 0x2BC0, 0x2A80, 0xEA41, 0xEE01, 0x2EC0, 0x2F80, 0xEF41,
    0x2D00, 0xEDC1, 0xEC81, 0x2C40, 0xE401, 0x24C0, 0x2580, 0xE541, 0x2700, 0xE7C1, 0xE681, 0x2640,
    0x2200, 0xE2C1, 0xE381, 0x2340, 0xE101, 0x21C0, 0x2080, 0xE041, 0xA001, 0x60C0, 0x6180, 0xA141,
    0x6300, 0xA3C1, 0xA281, 0x6240, 0x6600, 0xA6C1, 0xA781, 0x6740, 0xA501, 0x65C0, 0x6480, 0xA441,
    0x6C00, 0xACC1, 0xAD81, 0x6D40, 0xAF01, 0x6FC0, 0x6E80, 0xAE41, 0xAA01, 0x6AC0, 0x6B80, 0xAB41,
    0x6900, 0xA9C1, 0xA881, 0x6840, 0x7800, 0xB8C1, 0xB981, 0x7940, 0xBB01, 0x7BC0, 0x7A80, 0xBA41,
    0xBE01, 0x7EC0, 0x7F80, 0xBF41, 0x7D00, 0xBDC1, 0xBC81, 0x7C40, 0xB401, 0x74C0, 0x7580, 0xB541,
    0x7700, 0xB7C1, 0xB681, 0x7640, 0x7200, 0xB2C1, 0xB381, 0x7340, 0xB101, 0x71C0, 0x7080, 0xB041,
    0x5000, 0x90C1, 0x9181, 0x5140, 0x9301, 0x53C0, 0x5280, 0x9241, 0x9601, 0x56C0, 0x5780, 0x9741,
    0x5500, 0x95C1, 0x9481, 0x5440, 0x9C01, 0x5CC0, 0x5D80, 0x9D41, 0x5F00, 0x9FC1, 0x9E81, 0x5E40,
    0x5A00, 0x9AC1, 0x9B81, 0x5B40, 0x9901, 0x59C0, 0x5880, 0x9841, 0x8801, 0x48C0, 0x4980, 0x8941,
    0x4B00, 0x8BC1, 0x8A81, 0x4A40, 0x4E00, 0x8EC1, 0x8F81, 0x4F40, 0x8D01, 0x4DC0, 0x4C80, 0x8C41,
    0x4400, 0x84C1, 0x8581, 0x4540, 0x8701, 0x47C0, 0x4680, 0x8641, 0x8201, 0x42C0, 0x4380, 0x8341,
    0x4100, 0x81C1, 0x8081, 0x4040,
};

namespace {

// Table k gives the CRC of byte i followed by k zero bytes, derived from the one above when
// the program is compiled: with them eight bytes are folded in per step instead of one.
struct SliceTables {
    uint16_t t[8][256];
};

constexpr SliceTables make_slice_tables() {
    SliceTables s{};
    for (unsigned i = 0; i < 256; ++i) s.t[0][i] = Crc16Table[i];
    for (unsigned k = 1; k < 8; ++k)
        for (unsigned i = 0; i < 256; ++i)
            s.t[k][i] =
                static_cast<uint16_t>((s.t[k - 1][i] >> 8) ^ Crc16Table[s.t[k - 1][i] & 0xFF]);
    return s;
}

} // namespace

namespace {

uint16_t crc_by_slices(const uint8_t* bytes, size_t count, uint16_t crc) {
    static constexpr SliceTables slices = make_slice_tables();
    const auto& t = slices.t;
    size_t i = 0;
    for (; count - i >= 8; i += 8) {
        const uint8_t* b = bytes + i;
        unsigned low = (crc ^ b[0]) & 0xFF;
        unsigned high = ((crc >> 8) ^ b[1]) & 0xFF;
        crc = static_cast<uint16_t>(t[7][low] ^ t[6][high] ^ t[5][b[2]] ^ t[4][b[3]] ^ t[3][b[4]] ^
                                    t[2][b[5]] ^ t[1][b[6]] ^ t[0][b[7]]);
    }
    for (; i < count; ++i) {
        crc = static_cast<uint16_t>(Crc16Table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8));
    }
    return crc;
}

#if defined(__x86_64__)

// Folding with carry-less multiplication. The bytes are a polynomial whose first bit (the
// lowest of the first byte) has the highest degree, as the table CRC reads them. A 16-byte
// block A with k bits after it adds A * x^k to the message; splitting A into its halves
// H * x^64 + L, that is H * (x^(k+64) mod P) + L * (x^k mod P), at most 80 bits, which can
// be added into the block k bits further on instead. The products come out one degree too
// high in this bit order, so the constants are taken one degree lower; they are computed
// from the polynomial when the program is compiled.
constexpr uint64_t Polynomial = 0x18005; // x^16 + x^15 + x^2 + 1

constexpr uint64_t x_power_mod(unsigned n) {
    uint64_t r = 1; // x^0
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000) r ^= Polynomial;
    }
    return r;
}

constexpr uint64_t reversed64(uint64_t v) {
    uint64_t r = 0;
    for (int i = 0; i < 64; ++i) r |= ((v >> i) & 1) << (63 - i);
    return r;
}

struct FoldConstants {
    uint64_t high_half; // for H: x^(k+63) mod P
    uint64_t low_half;  // for L: x^(k-1) mod P
};

constexpr FoldConstants fold_by(unsigned k) {
    return {reversed64(x_power_mod(k + 63)), reversed64(x_power_mod(k - 1))};
}

constexpr FoldConstants Fold512 = fold_by(512);
constexpr FoldConstants Fold128 = fold_by(128);

__attribute__((target("pclmul,sse2"))) inline __m128i fold(__m128i block, __m128i constants) {
    return _mm_xor_si128(_mm_clmulepi64_si128(block, constants, 0x00),
                         _mm_clmulepi64_si128(block, constants, 0x11));
}

__attribute__((target("pclmul,sse2"))) uint16_t crc_by_folding(const uint8_t* bytes, size_t count,
                                                               uint16_t crc) {
    auto load = [](const uint8_t* p) __attribute__((target("pclmul,sse2"))) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    const __m128i by512 = _mm_set_epi64x(static_cast<long long>(Fold512.low_half),
                                         static_cast<long long>(Fold512.high_half));
    const __m128i by128 = _mm_set_epi64x(static_cast<long long>(Fold128.low_half),
                                         static_cast<long long>(Fold128.high_half));
    // The running CRC stands for its 16 bits added to the first bytes.
    __m128i x0 = _mm_xor_si128(load(bytes), _mm_cvtsi32_si128(crc));
    __m128i x1 = load(bytes + 16), x2 = load(bytes + 32), x3 = load(bytes + 48);
    size_t at = 64;
    for (; count - at >= 64; at += 64) {
        x0 = _mm_xor_si128(fold(x0, by512), load(bytes + at));
        x1 = _mm_xor_si128(fold(x1, by512), load(bytes + at + 16));
        x2 = _mm_xor_si128(fold(x2, by512), load(bytes + at + 32));
        x3 = _mm_xor_si128(fold(x3, by512), load(bytes + at + 48));
    }
    __m128i x = _mm_xor_si128(fold(x0, by128), x1);
    x = _mm_xor_si128(fold(x, by128), x2);
    x = _mm_xor_si128(fold(x, by128), x3);
    for (; count - at >= 16; at += 16) x = _mm_xor_si128(fold(x, by128), load(bytes + at));
    // What is left is the 16 bytes of x followed by the tail: the table finishes it.
    uint8_t last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), x);
    return crc_by_slices(bytes + at, count - at, crc_by_slices(last, 16, 0));
}

#endif

} // namespace

uint16_t crc16_update(const uint8_t* bytes, uint16_t count, uint16_t crc) {
#if defined(__x86_64__)
    if (count >= 64 && ActivePaths.folded_crc) return crc_by_folding(bytes, count, crc);
#endif
    return crc_by_slices(bytes, count, crc);
}
