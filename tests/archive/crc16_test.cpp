/*
 * Checks crc16_update and Crc16Table against fixed values and against bitwise_crc, which works
 * without the table. The value returned by one call is the start of the next, so data can be cut
 * into pieces, and the tests compare one call with several. The last test runs the same comparison
 * with the fast and then the portable paths selected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "archive/crc16.h"
#include "archive/fast_paths.h"

namespace {

// The CRC one bit at a time, straight from the polynomial, to check the table against.
uint16_t bitwise_crc(const uint8_t* bytes, size_t count, uint16_t crc) {
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        // The low bit leaves first, so the polynomial is 0x8005 with its bits reversed. Byte 0x01
        // from a start of 0 goes through A001, F001, D801, CC01, C601, C301 and C181 to C0C1,
        // which is entry 1 of the table.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

uint16_t crc_of(const std::string& text, uint16_t crc = 0) {
    return crc16_update(reinterpret_cast<const uint8_t*>(text.data()),
                        static_cast<uint16_t>(text.size()), crc);
}

TEST(Crc16, KnownValuesAndChunking) {
    struct Case {
        std::vector<std::string> chunks;
        uint16_t start;
        uint16_t expected;
    };
    const Case cases[] = {
        {{""}, 0x0000, 0x0000},
        {{""}, 0x1234, 0x1234}, // a count of 0 leaves the running value alone
        {{"abc"}, 0, 0x9738},
        {{"ab", "c"}, 0, 0x9738},
        {{"123456789"}, 0, 0xBB3D},
        {{"1", "2345", "", "6789"}, 0, 0xBB3D},
    };
    for (const Case& c : cases) {
        uint16_t crc = c.start;
        std::string all;
        for (const std::string& chunk : c.chunks) {
            crc = crc_of(chunk, crc);
            all += chunk;
        }
        EXPECT_EQ(crc, c.expected) << all;
    }
}

TEST(Crc16, TableHoldsTheCrcOfEachSingleByte) {
    // Literal entries from both ends of the table, so that the check does not rest on bitwise_crc
    // alone.
    const uint16_t head[] = {0x0000, 0xC0C1, 0xC181, 0x0140, 0xC301, 0x03C0, 0x0280, 0xC241};
    const uint16_t tail[] = {0x4100, 0x81C1, 0x8081, 0x4040};
    EXPECT_EQ(0, std::memcmp(Crc16Table, head, sizeof head));
    EXPECT_EQ(0, std::memcmp(Crc16Table + 252, tail, sizeof tail));
    for (unsigned i = 0; i < 256; ++i) {
        uint8_t byte = static_cast<uint8_t>(i);
        EXPECT_EQ(Crc16Table[i], bitwise_crc(&byte, 1, 0)) << i;
    }
}

TEST(Crc16, LongInputMatchesTheBitwiseCrcInOneCallAndInPieces) {
    // The largest count that fits the uint16_t parameter; 65536 would be cast to 0.
    std::vector<uint8_t> data(65535);
    // The shifted term keeps the data from repeating every 256 bytes.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
    uint16_t whole = crc16_update(data.data(), static_cast<uint16_t>(data.size()), 0);
    uint16_t pieces = 0;
    for (size_t at = 0; at < data.size(); at += 1000) {
        // Gives 65 pieces of 1000 bytes and a last one of 535.
        size_t n = std::min<size_t>(1000, data.size() - at);
        pieces = crc16_update(data.data() + at, static_cast<uint16_t>(n), pieces);
    }
    EXPECT_EQ(whole, bitwise_crc(data.data(), data.size(), 0));
    EXPECT_EQ(whole, pieces);
}

TEST(Crc16, EveryLengthAlignmentAndStartMatchesTheBitwiseCrcOnBothPaths) {
    // Lengths across the folded path's 64- and 16-byte blocks and the table's 8-byte steps,
    // from every alignment of a 16-byte load and several running values.
    std::vector<uint8_t> data(3100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + (i >> 5) + 11);
    const uint16_t starts[] = {0x0000, 0xFFFF, 0x90A5};
    const FastPaths saved = ActivePaths;
    for (bool portable : {false, true}) {
        use_portable_paths(portable);
        // Sixteen offsets in a row meet each address modulo 16 once, wherever the vector begins.
        for (uint16_t start : starts)
            for (size_t offset = 0; offset < 16; ++offset) {
                uint16_t expected = start; // the bitwise CRC, one byte further each length
                for (size_t length = 0; length + offset <= data.size(); ++length) {
                    ASSERT_EQ(
                        crc16_update(data.data() + offset, static_cast<uint16_t>(length), start),
                        expected)
                        << "start " << start << " offset " << offset << " length " << length
                        << " portable " << portable;
                    // At the last length no byte is left to add, and reading one would run past
                    // the data.
                    if (length + offset < data.size())
                        expected = bitwise_crc(data.data() + offset + length, 1, expected);
                }
            }
    }
    ActivePaths = saved;
}

} // namespace
