// The decoder against the plain model of tests/archive/model_decoder.h, call by call, on the
// fast and the portable paths, with the fast loop's first walk chosen by the data or fixed at
// 4 or 5 steps: packed data of several kinds, long enough that the dictionary fills and is
// replaced again and again and the reading mode switches, plus arbitrary bytes, each fed
// whole, one byte at a time, with one byte of room, and in random pieces. Then the first
// walk's choice itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/decoder.h"
#include "archive/decoder_block.h"
#include "archive/fast_paths.h"
#include "archive/model_decoder.h"
#include "pack/encoder.h"
#include "support/fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(size_t n, unsigned seed) {
    static const char* const words[] = {"font",  "width", "the",  "printer", "character",
                                        "table", "of",    "bold", "italic",  "pitch",
                                        "line",  "and",   "size", "kerning", "download"};
    std::mt19937 rng(seed);
    std::string t;
    while (t.size() < n) {
        t += words[rng() % std::size(words)];
        t += rng() % 9 == 0 ? ".\r\n" : " ";
    }
    t.resize(n);
    return Bytes(t.begin(), t.end());
}

// Glyph rows with runs of zeros and escape bytes: the run stage at work.
Bytes glyphs(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes d;
    while (d.size() < n) {
        for (int i = 0; i < 10; ++i) d.push_back(static_cast<uint8_t>(rng() % 3 ? 0 : rng()));
        d.push_back(0x90);
        d.insert(d.end(), rng() % 300, static_cast<uint8_t>(rng() % 2 ? 0 : 0x90));
    }
    d.resize(n);
    return d;
}

// Records of 5 bytes from a small set: most strings are 5 bytes long, and the fast loop's
// first walk takes 5 steps.
Bytes records(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes set(64 * 5);
    for (uint8_t& b : set) b = static_cast<uint8_t>(rng());
    Bytes d;
    while (d.size() < n) {
        const size_t at = 5 * (rng() % 64);
        d.insert(d.end(), set.begin() + at, set.begin() + at + 5);
    }
    d.resize(n);
    return d;
}

// A table of 16-bit numbers, a count and a small one in turn: strings of up to 4 bytes.
Bytes numbers(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes d;
    for (unsigned k = 0; d.size() < n; ++k) {
        const unsigned small = rng() % 300;
        d.insert(d.end(), {static_cast<uint8_t>(7 * k), static_cast<uint8_t>(7 * k >> 8),
                           static_cast<uint8_t>(small), static_cast<uint8_t>(small >> 8)});
    }
    d.resize(n);
    return d;
}

// Records, then numbers: the first walk goes to 5 steps and back to 4.
Bytes records_then_numbers() {
    Bytes d = records(300000, 9);
    Bytes t = numbers(600000, 10);
    d.insert(d.end(), t.begin(), t.end());
    return d;
}

Bytes noise(size_t n, unsigned seed, uint8_t set_bits = 0) {
    std::mt19937 rng(seed);
    Bytes d(n);
    for (uint8_t& b : d) b = static_cast<uint8_t>(rng() | set_bits);
    return d;
}

struct Member {
    const char* name;
    Bytes packed;
};

std::vector<Member> members() {
    std::vector<Member> all;
    all.push_back({"text", pack_method10(text(300000, 1).data(), 300000)});
    all.push_back({"glyphs", pack_method10(glyphs(200000, 2).data(), 200000)});
    all.push_back({"binary", pack_method10(noise(60000, 3).data(), 60000)});
    Bytes mixed = text(50000, 4);
    Bytes g = glyphs(50000, 5);
    mixed.insert(mixed.end(), g.begin(), g.end());
    all.push_back({"text then glyphs", pack_method10(mixed.data(), mixed.size())});
    const Bytes walks = records_then_numbers();
    all.push_back({"records then numbers", pack_method10(walks.data(), walks.size())});
    // Strings of "abab..." longer than 16 bytes while the dictionary fills: their chains hold
    // entry 1 ("ab"), and the last use of entry 1 before the dictionary is full is one of
    // them. Then bytes without 'a' or 'b' fill it, and the searches that follow meet the age
    // those long walks gave entry 1.
    Bytes abab;
    for (int k = 0; k < 3000; ++k) abab.push_back(k % 2 ? 'b' : 'a');
    Bytes rest = noise(120000, 8, 0x40);
    for (uint8_t& b : rest) b = b == 'a' || b == 'b' ? 'c' : b;
    abab.insert(abab.end(), rest.begin(), rest.end());
    all.push_back(
        {"long strings through entry 1 while filling", pack_method10(abab.data(), abab.size())});
    // Damaged data: codes that name no entry, chains that loop or leave the dictionary.
    all.push_back({"arbitrary bytes", noise(40000, 6)});
    all.push_back({"mostly codes", noise(40000, 7, 0x55)});
    // A real member too, when the fixtures are there.
    if (fixtures_missing().empty()) {
        std::ifstream file(fixture("real/license_crushed.pak"), std::ios::binary);
        Bytes pak((std::istreambuf_iterator<char>(file)), {});
        if (pak.size() > 29 + 5261)
            all.push_back({"real member", Bytes(pak.begin() + 29, pak.end())});
    }
    return all;
}

struct Walks {
    bool portable;
    unsigned first_steps; // 0: as the data chooses
    const char* name;
};

class DecoderAgainstModel : public ::testing::TestWithParam<Walks> {
  protected:
    void SetUp() override {
        saved = ActivePaths;
        use_portable_paths(GetParam().portable);
        ActivePaths.first_steps = GetParam().first_steps;
    }
    void TearDown() override { ActivePaths = saved; }
    FastPaths saved{};
};

TEST_P(DecoderAgainstModel, EveryCallAgrees) {
    auto model = std::make_unique<ModelDecoder>();
    Bytes state(decoder_state_size(), 0x3C);
    for (const Member& m : members()) {
        SCOPED_TRACE(m.name);
        struct Feeding {
            const char* name;
            size_t input, room; // 0: random pieces
        };
        const Feeding feedings[] = {
            {"whole", 65535, 65535}, {"one input byte", 1, 32700}, {"one byte of room", 32700, 1},
            {"one and one", 1, 1},   {"random pieces", 0, 0},
        };
        for (const Feeding& f : feedings) {
            // One byte of room over the long members makes millions of calls: a slice will do.
            size_t size = m.packed.size();
            if (f.room == 1 && size > 20000) size = 20000;
            std::mt19937 rng(static_cast<unsigned>(size));
            auto input = [&] { return f.input ? f.input : 1 + rng() % 300; };
            auto room = [&] { return f.room ? f.room : 1 + rng() % (rng() % 2 ? 40 : 4000); };
            EXPECT_STREQ(
                compare_with_model(m.packed.data(), size, input, room, state.data(), *model), "")
                << f.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, DecoderAgainstModel,
                         ::testing::Values(Walks{false, 0, "fast"}, Walks{true, 0, "portable"},
                                           Walks{false, 4, "fast_first_walk_4"},
                                           Walks{false, 5, "fast_first_walk_5"},
                                           Walks{true, 5, "portable_first_walk_5"}),
                         [](const ::testing::TestParamInfo<Walks>& info) {
                             return info.param.name;
                         });

// The first walk's steps as the data chooses them: 5 on the records, where most strings are
// of 5 bytes, and 4 again on the numbers after them; 4 throughout on numbers alone. The bytes
// out are the data's whichever it takes.
TEST(FirstWalk, FollowsTheData) {
    const FastPaths saved = ActivePaths;
    ActivePaths.first_steps = 0;
    struct Case {
        const char* name;
        Bytes raw;
        bool five_seen;
    };
    const Case cases[] = {{"records then numbers", records_then_numbers(), true},
                          {"numbers", numbers(600000, 11), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes packed = pack_method10(c.raw.data(), c.raw.size());
        Bytes state(decoder_state_size());
        decoder_init(state.data());
        Bytes out;
        uint8_t room[32700];
        bool five_seen = false;
        size_t at = 0;
        for (int done = 0; !done;) {
            uint16_t input = static_cast<uint16_t>(std::min<size_t>(32700, packed.size() - at));
            uint16_t written = sizeof room;
            done = decoder_step(packed.data() + at, &input, room, &written, state.data(),
                                at + input == packed.size());
            at += input;
            out.insert(out.end(), room, room + written);
            five_seen |= decoder_block::first_walk(state.data()).steps == 5;
        }
        EXPECT_EQ(five_seen, c.five_seen);
        EXPECT_EQ(decoder_block::first_walk(state.data()).steps, 4u);
        EXPECT_TRUE(out == c.raw);
    }
    ActivePaths = saved;
}

} // namespace
