// The decoder against the plain model of tests/archive/model_decoder.h, call by call, on the
// fast and the portable paths: packed data of several kinds, long enough that the dictionary
// fills and is replaced again and again and the reading mode switches, plus arbitrary bytes,
// each fed whole, one byte at a time, with one byte of room, and in random pieces.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "archive/chosen_paths.h"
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

class DecoderAgainstModel : public OnChosenPaths {};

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

INSTANTIATE_TEST_SUITE_P(Paths, DecoderAgainstModel, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "portable" : "fast";
                         });

} // namespace
