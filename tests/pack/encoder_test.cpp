#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archive/decoder.h"
#include "archive/decoding_driver.h"
#include "pack/encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes data(n);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    return data;
}

// Text from a small vocabulary: long repeated strings, as in font descriptions and manuals.
Bytes word_text(size_t n, unsigned seed) {
    static const char* const words[] = {"font",         "width",   "height", "the",     "printer",
                                        "character",    "table",   "of",     "escape",  "bold",
                                        "italic",       "pitch",   "line",   "spacing", "and",
                                        "proportional", "kerning", "symbol", "set",     "download",
                                        "cartridge",    "point",   "size",   "to"};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
    std::string text;
    while (text.size() < n) {
        text += words[pick(rng)];
        text += (rng() % 11 == 0) ? ".\r\n" : " ";
    }
    text.resize(n);
    return bytes_of(text);
}

// Rows of character widths and glyph bits, with runs of zeros, as in font description data.
Bytes font_like(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes data;
    while (data.size() < n) {
        for (int i = 0; i < 12; ++i) data.push_back(static_cast<uint8_t>(rng() % 4 ? 0 : rng()));
        data.push_back(static_cast<uint8_t>(10 + rng() % 20));
        data.push_back(0x90);
        data.insert(data.end(), rng() % 40, 0);
    }
    data.resize(n);
    return data;
}

Bytes this_program() {
    std::ifstream file("/proc/self/exe", std::ios::binary);
    Bytes data(std::istreambuf_iterator<char>(file), {});
    if (data.size() > 400000) data.resize(400000);
    return data;
}

Bytes decode_all(const Bytes& packed) {
    DecodeRun run = decode_in_pieces(packed, fixed_pieces(32700), fixed_pieces(32700));
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.input_used, packed.size());
    return run.output;
}

TEST(RunStage, RunsAndEscapes) {
    struct Case {
        Bytes data;
        Bytes expected;
    };
    const uint8_t e = 0x90;
    const Case cases[] = {
        {{}, {}},
        {bytes_of("abc"), bytes_of("abc")},
        {bytes_of("aab"), bytes_of("aab")},
        {bytes_of("aaab"), {'a', e, 3, 'b'}},
        {{e}, {e, 0}},
        {{e, e, e}, {e, 0, e, 0, e, 0}}, // an escaped 0x90 is no byte a run can repeat
        {Bytes(255, 'a'), {'a', e, 255}},
        {Bytes(256, 'a'), {'a', e, 255, 'a'}},
        {Bytes(300, 'a'), {'a', e, 255, e, 46}}, // the run goes on from the same byte
        // long enough to send its whole counts before it ends
        {Bytes(1200, 'a'), {'a', e, 255, e, 255, e, 255, e, 255, e, 184}},
        {Bytes(1272, 'a'), {'a', e, 255, e, 255, e, 255, e, 255, e, 255, 'a'}},
        {{'x', e, 'b', 'b', 'b', 'b'}, {'x', e, 0, 'b', e, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode_runs(c.data.data(), c.data.size()), c.expected);
    }
}

struct RoundTripCase {
    const char* name;
    Bytes data;
};

std::vector<RoundTripCase> round_trip_cases() {
    Bytes mixed = word_text(20000, 3);
    for (size_t i = 0; i < mixed.size(); i += 7) mixed[i] = 0x90;
    Bytes runs;
    for (int i = 0; i < 200; ++i)
        runs.insert(runs.end(), static_cast<size_t>(i * 37 % 700), static_cast<uint8_t>(i));
    return {
        {"empty", {}},
        {"one byte", {'k'}},
        {"one escape byte", {0x90}},
        {"a run at the start", Bytes(1000, 'r')},
        {"a run of zeros", Bytes(70000, 0)},
        {"runs of every length", runs},
        {"all escape bytes", Bytes(5000, 0x90)},
        {"text full of escape bytes", mixed},
        {"random bytes", random_bytes(100000, 1)},
        {"text", word_text(300000, 2)},
        {"font-like data", font_like(200000, 4)},
        {"a program", this_program()},
    };
}

TEST(Packer, RoundTripsThroughTheDecoder) {
    for (const RoundTripCase& c : round_trip_cases()) {
        SCOPED_TRACE(c.name);
        Bytes packed = pack_method10(c.data.data(), c.data.size());
        EXPECT_EQ(decode_all(packed), c.data);
    }
}

// The packer fed as a file is read, in pieces of any size, packs the very bytes it packs
// from one piece: runs and strings that cross the pieces' edges come out the same.
TEST(Packer, FedInPiecesPacksTheSameBytes) {
    unsigned seed = 11;
    for (const RoundTripCase& c : round_trip_cases()) {
        SCOPED_TRACE(c.name);
        const Bytes whole = pack_method10(c.data.data(), c.data.size());
        for (size_t largest : {1u, 7u, 300u, 40000u}) {
            std::mt19937 rng(seed++);
            Method10Packer packer;
            Bytes packed;
            for (size_t at = 0; at < c.data.size();) {
                size_t n = std::min<size_t>(1 + rng() % largest, c.data.size() - at);
                packer.feed(c.data.data() + at, n, packed);
                at += n;
            }
            packer.finish(packed);
            ASSERT_EQ(packed, whole) << "pieces of at most " << largest;
        }
    }
}

TEST(Packer, RoundTripsUnderRandomChunking) {
    unsigned seed = 1;
    for (const RoundTripCase& c : round_trip_cases()) {
        SCOPED_TRACE(c.name);
        Bytes packed = pack_method10(c.data.data(), c.data.size());
        std::mt19937 rng(seed++);
        std::uniform_int_distribution<size_t> in_piece(1, 3000), room_piece(1, 5000);
        DecodeRun run = decode_in_pieces(
            packed, [&] { return in_piece(rng); }, [&] { return room_piece(rng); });
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.input_used, packed.size());
        EXPECT_EQ(run.output, c.data);
    }
}

TEST(Packer, RepetitiveTextPacksWell) {
    Bytes text = word_text(200000, 9);
    Bytes packed = pack_method10(text.data(), text.size());
    EXPECT_LT(packed.size(), text.size() * 45 / 100);
    Bytes zeros(100000, 0);
    EXPECT_LT(pack_method10(zeros.data(), zeros.size()).size(), 2000u);
}

// Long enough for the dictionary to fill and the replacement scan to come round many times;
// stretches of repeated text (mostly codes) and random bytes (mostly literals) drive the
// mode to plain and back again.
Bytes long_mixed_input() {
    Bytes data;
    for (unsigned part = 0; part < 6; ++part) {
        Bytes text = word_text(250000, 100 + part);
        Bytes noise = random_bytes(30000, 200 + part);
        data.insert(data.end(), text.begin(), text.end());
        data.insert(data.end(), noise.begin(), noise.end());
    }
    return data;
}

uint64_t fnv1a(const Bytes& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

// An input packs to the same archive from version to version: the same strings are chosen
// and the same entries replaced. An index that lost an entry would still round-trip, but
// would pack to other, longer bytes.
TEST(Packer, PacksTheSameBytesFromVersionToVersion) {
    struct Golden {
        const char* name;
        Bytes data;
        size_t size;
        uint64_t hash;
    };
    const Golden cases[] = {
        {"text", word_text(300000, 2), 56045, 16441576602706563443ull},
        {"font-like data", font_like(200000, 4), 43697, 15391643587099077ull},
        {"random bytes", random_bytes(100000, 1), 107984, 18345451802277707096ull},
        {"text and noise, the dictionary full", long_mixed_input(), 483292, 6101000984439095171ull},
    };
    for (const Golden& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes packed = pack_method10(c.data.data(), c.data.size());
        EXPECT_EQ(packed.size(), c.size);
        EXPECT_EQ(fnv1a(packed), c.hash);
    }
}

TEST(Packer, LongInputsReachEveryDecoderState) {
    const Bytes data = long_mixed_input();
    Bytes packed = pack_method10(data.data(), data.size());

    unsigned highest = 0, widest = 0, scan_rounds = 0, to_plain = 0, to_flagged = 0;
    unsigned last_scan = 1, last_flagged = 1;
    std::mt19937 rng(77);
    std::uniform_int_distribution<size_t> room_piece(1, 2000);
    DecodeRun run = decode_in_pieces(
        packed, fixed_pieces(32700), [&] { return room_piece(rng); },
        [&](const uint8_t* state) {
            DecoderView v = decoder_view(state);
            highest = std::max<unsigned>(highest, v.highest_entry);
            widest = std::max<unsigned>(widest, v.code_width);
            if (v.scan_position < last_scan) ++scan_rounds;
            last_scan = v.scan_position;
            if (v.flagged_mode != last_flagged) ++(v.flagged_mode ? to_flagged : to_plain);
            last_flagged = v.flagged_mode;
            EXPECT_EQ(v.flagged_mode, v.code_count < 375 ? 1 : 0);
        });
    EXPECT_EQ(run.output, data);
    EXPECT_EQ(highest, 7935u);
    EXPECT_EQ(widest, 13u);
    EXPECT_GE(scan_rounds, 10u);
    EXPECT_GE(to_plain, 3u);
    EXPECT_GE(to_flagged, 3u);
}

} // namespace
