// The training run of the profile-guided build (cmake/ProfileGuided.cmake): packs data of the
// kinds the archives hold, made here from a fixed seed and from this program's own bytes,
// then unpacks it as the member extraction does, in 32,700-byte chunks with the CRC over the
// output, plus a few members in small pieces for the resumable edges. Prints nothing unless
// an unpacked member differs from its source.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archive/crc16.h"
#include "archive/decoder.h"
#include "pack/encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes prose(std::mt19937& rng, size_t n) {
    std::vector<std::string> words;
    for (int w = 0; w < 1500; ++w) {
        std::string word;
        for (unsigned k = 0, len = 2 + rng() % 9; k < len; ++k)
            word += "aeiounrtslcdmhpgbfywkvxzjq"[rng() % (rng() % 3 ? 10 : 26)];
        words.push_back(word);
    }
    std::string t;
    while (t.size() < n) {
        t += words[rng() % (rng() % 4 ? 200 : words.size())];
        t += rng() % 11 == 0 ? ".\r\n" : " ";
    }
    t.resize(n);
    return Bytes(t.begin(), t.end());
}

// This program's own code and data, from a few places.
Bytes own_bytes(std::mt19937& rng, size_t n) {
    std::ifstream file("/proc/self/exe", std::ios::binary);
    Bytes exe((std::istreambuf_iterator<char>(file)), {});
    if (exe.size() < 4096) exe.assign(65536, 0);
    Bytes d;
    while (d.size() < n) {
        size_t from = rng() % (exe.size() - 1024), len = 1024 + rng() % 16384;
        if (from + len > exe.size()) len = exe.size() - from;
        d.insert(d.end(), exe.begin() + static_cast<long>(from),
                 exe.begin() + static_cast<long>(from + len));
    }
    d.resize(n);
    return d;
}

// Character widths and kerning pairs in rows of numbers.
Bytes table(std::mt19937& rng, size_t n) {
    std::string t;
    for (unsigned row = 0; t.size() < n; ++row) {
        t += "CHAR " + std::to_string(32 + row % 224) + " WIDTH " + std::to_string(rng() % 40);
        t += " KERN " + std::to_string(rng() % 7) + "\r\n";
    }
    t.resize(n);
    return Bytes(t.begin(), t.end());
}

// Glyph rows: mostly blank, some set bits, escape bytes among them.
Bytes glyphs(std::mt19937& rng, size_t n) {
    Bytes d;
    while (d.size() < n) {
        unsigned blank = rng() % 40;
        d.insert(d.end(), blank, 0);
        for (unsigned k = 0, len = 4 + rng() % 24; k < len; ++k)
            d.push_back(static_cast<uint8_t>(rng() % 5 == 0 ? 0x90 : rng() % 3 ? rng() : 0xFF));
    }
    d.resize(n);
    return d;
}

// Unpacks one member, input and room in pieces of the sizes given; true when it matches.
bool unpack(const Bytes& packed, const Bytes& raw, uint8_t* state, size_t input_piece,
            size_t room_piece) {
    static uint8_t out[32700];
    decoder_init(state);
    size_t pos = 0, made = 0;
    uint16_t crc = 0;
    bool same = true;
    for (;;) {
        size_t given = packed.size() - pos < input_piece ? packed.size() - pos : input_piece;
        uint16_t input_count = static_cast<uint16_t>(given);
        uint16_t output_count = static_cast<uint16_t>(room_piece);
        const uint8_t last = pos + given == packed.size() ? 1 : 0;
        const int16_t done =
            decoder_step(packed.data() + pos, &input_count, out, &output_count, state, last);
        crc = crc16_update(out, output_count, crc);
        same = same && made + output_count <= raw.size() &&
               std::memcmp(out, raw.data() + made, output_count) == 0;
        made += output_count;
        pos += input_count;
        if (done) break;
    }
    uint16_t expected = 0;
    for (size_t at = 0; at < raw.size(); at += 32700) {
        const size_t count = raw.size() - at < 32700 ? raw.size() - at : 32700;
        expected = crc16_update(raw.data() + at, static_cast<uint16_t>(count), expected);
    }
    return same && made == raw.size() && crc == expected;
}

} // namespace

int main() {
    std::mt19937 rng(1991);
    Bytes (*const kinds[])(std::mt19937&, size_t) = {prose, own_bytes, table, glyphs};
    std::vector<Bytes> raws;
    // Small members, as on a font diskette, and a few large ones whose dictionary fills and
    // is replaced again and again; one mixing every kind.
    for (int k = 0; k < 24; ++k) raws.push_back(kinds[k % 4](rng, 16384 + rng() % 32768));
    for (int k = 0; k < 4; ++k) raws.push_back(kinds[k](rng, 1 << 20));
    Bytes mixed;
    for (int k = 0; k < 16; ++k) {
        Bytes part = kinds[k % 4](rng, 65536);
        mixed.insert(mixed.end(), part.begin(), part.end());
    }
    raws.push_back(mixed);

    std::vector<uint8_t> state(decoder_state_size());
    int failures = 0;
    for (size_t m = 0; m < raws.size(); ++m) {
        const Bytes packed = pack_method10(raws[m].data(), raws[m].size());
        bool same = true;
        for (int round = 0; round < 3; ++round)
            same = same && unpack(packed, raws[m], state.data(), 32700, 32700);
        if (m % 8 == 0) same = same && unpack(packed, raws[m], state.data(), 37, 61);
        if (!same) {
            std::fprintf(stderr, "member %zu unpacked differently\n", m);
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
