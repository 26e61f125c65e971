#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/crc16.h"
#include "archive/decoder.h"
#include "archive/decoding_driver.h"
#include "archive/fast_paths.h"
#include "archive/replacement_search.h"
#include "support/case_names.h"
#include "support/fixtures.h"
#include "support/test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes repeat(uint8_t b, size_t n) {
    return Bytes(n, b);
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes read_fixture(const std::string& name) {
    std::string contents = read_host_file(fixture(name));
    return Bytes(contents.begin(), contents.end());
}

TEST(DecoderState, InitSetsTheFieldsAtTheirOffsetsAndTouchesNothingElse) {
    EXPECT_EQ(decoder_state_size(), 40214);
    Bytes state(decoder_state_size(), 0xEE);
    decoder_init(state.data());

    DecoderView v = decoder_view(state.data());
    EXPECT_EQ(v.code_width, 1);
    EXPECT_EQ(v.width_limit, 2);
    EXPECT_EQ(v.flagged_mode, 1);
    EXPECT_EQ(v.highest_entry, 0);
    EXPECT_EQ(v.previous_value, 0);
    EXPECT_EQ(v.scan_position, 1);
    EXPECT_EQ(v.stack_depth, 0);
    EXPECT_EQ(v.code_count, 0);
    EXPECT_EQ(v.history_position, 0);
    EXPECT_EQ(v.escape_pending, 0);
    EXPECT_EQ(v.last_byte, 0);
    EXPECT_EQ(v.bit_position, 0);
    EXPECT_EQ(v.resume_point, at_boundary);

    // Raw layout: byte, word, byte, then words, little-endian; the arrays behind.
    EXPECT_EQ(state[0], 1);
    EXPECT_EQ(state[1], 2);
    EXPECT_EQ(state[2], 0);
    EXPECT_EQ(state[3], 1);
    EXPECT_EQ(state[12], 1);
    EXPECT_EQ(state[13], 0);
    EXPECT_EQ(state[32], 0);
    EXPECT_EQ(state[33], 0);
    for (size_t i = 39714; i < 40214; ++i) ASSERT_EQ(state[i], 0) << i;
    // Fields and arrays that init leaves alone keep what they held.
    for (size_t at : {6u, 7u, 10u, 22u, 28u, 30u, 34u, 7969u, 7970u, 23842u, 31778u, 39713u})
        EXPECT_EQ(state[at], 0xEE) << at;
}

struct StreamCase {
    const char* name;
    Bytes packed;
    Bytes expected;
    std::optional<std::vector<uint16_t>> stops_with_room_1; // resume points, one byte of room
    size_t trailing = 0; // bytes after the end value, never handed over when fed in pieces

    size_t used_in_pieces() const { return packed.size() - trailing; }
};

std::vector<StreamCase> short_streams() {
    const uint8_t a = 0x61, b = 0x62;
    return {
        {"empty member", {0x01}, {}, std::vector<uint16_t>{}},
        {"one literal", {0xC2, 0x02}, {a}, std::vector<uint16_t>{0}},
        {"a code after two literals",
         {0xC2, 0x88, 0x1D},
         {a, b, a, b},
         std::vector<uint16_t>{0, 0, 3, 0}},
        {"a run", {0xC2, 0x40, 0x32, 0x08}, repeat(a, 6), std::vector<uint16_t>{0, 4, 4, 4, 4, 0}},
        {"an escaped 0x90", {0x20, 0x01, 0x04}, {0x90}, std::vector<uint16_t>{0}},
        {"a run, then a literal",
         {0xC2, 0x40, 0x2A, 0x20, 0x16},
         join({repeat(a, 5), {b}}),
         std::vector<uint16_t>{0, 4, 4, 4, 0, 0}},
        {"end value followed by more bytes",
         {0xC2, 0x02, 0xFF, 0x00, 0x17},
         {a},
         std::vector<uint16_t>{0},
         3},
        {"a code as the first value names no entry",
         flagged_stream({1, EndValue}),
         {0xFF},
         std::nullopt},
        {"an escaped 0x90 keeps the byte that runs repeat",
         flagged_stream({lit('q'), lit(0x90), lit(0), lit(0x90), lit(5), EndValue}),
         join({{'q', 0x90}, repeat('q', 4)}), std::nullopt},
        // Entry 1 is "q" 0x90: its escape takes its count from the next string.
        {"an escape ending a string takes the next string's first byte as its count",
         flagged_stream({lit('q'), lit(0x90), lit(0), 1, lit(3), EndValue}),
         join({{'q', 0x90}, repeat('q', 3)}), std::nullopt},
        // Code 3 names the entry that its own value defines: 0xFF. Entry 4 extends 3,
        // which by then is "c" 0xFF.
        {"a code naming no entry is still a value that entries extend",
         flagged_stream({lit('a'), lit('b'), lit('c'), 3, lit('d'), 4, EndValue}),
         {'a', 'b', 'c', 0xFF, 'd', 'c', 0xFF, 'd'},
         std::nullopt},
        {"a count of 1 repeats nothing",
         flagged_stream({lit('z'), lit(0x90), lit(1), lit('y'), EndValue}),
         {'z', 'y'},
         std::nullopt},
    };
}

TEST(Decoder, ShortStreamsInOneCall) {
    for (const StreamCase& c : short_streams()) {
        SCOPED_TRACE(c.name);
        DecodeRun run = decode_in_one_call(c.packed);
        EXPECT_EQ(run.calls, 1u);
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.input_used, c.packed.size());
        EXPECT_EQ(run.output, c.expected);
    }
}

TEST(Decoder, ShortStreamsOneInputByteAtATime) {
    for (const StreamCase& c : short_streams()) {
        SCOPED_TRACE(c.name);
        DecodeRun run = decode_in_pieces(
            c.packed, fixed_pieces(1), fixed_pieces(32700), [](const uint8_t* state) {
                // Starved of input: all of it used, stopped
                // within or before a value.
                DecoderView v = decoder_view(state);
                EXPECT_TRUE(v.resume_point == at_flag_bit || v.resume_point == at_value_start ||
                            v.resume_point == at_value_middle || v.resume_point == at_value_end)
                    << v.resume_point;
                if (v.resume_point <= at_value_start) {
                    EXPECT_EQ(v.bit_position, 0);
                }
            });
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.input_used, c.used_in_pieces());
        EXPECT_EQ(run.output, c.expected);
    }
}

TEST(Decoder, ShortStreamsOneByteOfRoomAtATime) {
    for (const StreamCase& c : short_streams()) {
        SCOPED_TRACE(c.name);
        DecodeRun run = decode_in_pieces(c.packed, fixed_pieces(32700), fixed_pieces(1));
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.input_used, c.packed.size());
        EXPECT_EQ(run.output, c.expected);
        if (c.stops_with_room_1) {
            EXPECT_EQ(run.stops, *c.stops_with_room_1);
        }
        for (uint16_t stop : run.stops) EXPECT_LE(stop, in_run_output);

        DecodeRun both = decode_in_pieces(c.packed, fixed_pieces(1), fixed_pieces(1));
        EXPECT_EQ(both.input_used, c.used_in_pieces());
        EXPECT_EQ(both.output, c.expected);
    }
}

// The literals 0x61, 0x90, 0x05 and 0x62: five bytes 0x61, then 0x62.
const Bytes RunThenLiteral = {0xC2, 0x40, 0x2A, 0x20, 0x16};

// A run met with room for all of it or for part: the first call stops at the room, and the
// next gives what is left. The count value enters the dictionary only once its run is out.
struct RunRoomCase {
    const char* what;
    uint16_t room;          // of the first call
    uint16_t resume_point;  // after it
    uint16_t run_remaining; // copies still owed after it
    uint16_t highest_entry; // after it
    Bytes rest;             // what the second call writes
};

class RunRoom : public ::testing::TestWithParam<RunRoomCase> {};

TEST_P(RunRoom, TheNextCallGoesOnWhereTheRoomEnded) {
    const RunRoomCase& c = GetParam();
    Bytes state(decoder_state_size());
    decoder_init(state.data());
    Bytes out(8);
    uint16_t in_count = 5, out_count = c.room;
    EXPECT_EQ(
        decoder_step(RunThenLiteral.data(), &in_count, out.data(), &out_count, state.data(), 1), 0);
    EXPECT_EQ(out_count, c.room);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + out_count), repeat(0x61, c.room));
    DecoderView v = decoder_view(state.data());
    EXPECT_EQ(v.resume_point, c.resume_point);
    EXPECT_EQ(v.run_remaining, c.run_remaining);
    EXPECT_EQ(v.highest_entry, c.highest_entry);
    EXPECT_EQ(in_count, 3); // three values of 9 bits: the fourth byte is part-read
    EXPECT_EQ(v.bit_position, 3);

    uint16_t rest = static_cast<uint16_t>(5 - in_count);
    out_count = 8;
    EXPECT_EQ(decoder_step(RunThenLiteral.data() + in_count, &rest, out.data(), &out_count,
                           state.data(), 1),
              1);
    EXPECT_EQ(rest, 5 - 3);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + out_count), c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Decoder, RunRoom,
    ::testing::Values(RunRoomCase{"room for the whole run", 5, at_boundary, 0, 2, {0x62}},
                      RunRoomCase{
                          "room for part of the run", 3, in_run_output, 2, 1, {0x61, 0x61, 0x62}}),
    NamedByWhat{});

TEST(Decoder, InputEndingInsideAValue) {
    // Eight literals "a" take 72 bits: 7 of them and the next flag fill 8 bytes exactly.
    const Bytes eight = flagged_stream(
        {lit('a'), lit('a'), lit('a'), lit('a'), lit('a'), lit('a'), lit('a'), lit('a'), EndValue});
    struct Case {
        Bytes packed;
        uint8_t last_input;
        int16_t result;
        Bytes output;
        uint16_t resume_point;
        uint16_t bit_position;
    };
    const Case cases[] = {
        // 0xC2 0x88 is "a", then a literal with 2 of its 8 bits still to come.
        {{0xC2, 0x88}, 1, 1, {0x61}, 0, 0},
        {{0xC2, 0x88}, 0, 0, {0x61}, at_value_end, 2},
        // The flag and 7 bits of the first literal.
        {{0xC2}, 1, 1, {}, 0, 0},
        {{0xC2}, 0, 0, {}, at_value_end, 1},
        {Bytes(eight.begin(), eight.begin() + 8), 0, 0, repeat('a', 7), at_value_start, 0},
        {Bytes(eight.begin(), eight.begin() + 9), 0, 0, repeat('a', 8), at_flag_bit, 0},
        {Bytes(eight.begin(), eight.begin() + 9), 1, 1, repeat('a', 8), 0, 0},
    };
    for (const Case& c : cases) {
        Bytes state(decoder_state_size());
        decoder_init(state.data());
        Bytes out(16);
        uint16_t in_count = static_cast<uint16_t>(c.packed.size()), out_count = 16;
        int16_t result = decoder_step(c.packed.data(), &in_count, out.data(), &out_count,
                                      state.data(), c.last_input);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(in_count, c.packed.size()); // every byte given is used
        EXPECT_EQ(Bytes(out.begin(), out.begin() + out_count), c.output);
        if (result == 0) {
            DecoderView v = decoder_view(state.data());
            EXPECT_EQ(v.resume_point, c.resume_point);
            EXPECT_EQ(v.bit_position, c.bit_position);
        }
    }
}

Bytes decode_member(uint8_t* state, const Bytes& packed) {
    decoder_init(state);
    Bytes out(64);
    uint16_t in_count = static_cast<uint16_t>(packed.size()), out_count = 64;
    EXPECT_EQ(decoder_step(packed.data(), &in_count, out.data(), &out_count, state, 1), 1);
    out.resize(out_count);
    return out;
}

TEST(Decoder, RunAtTheStartOfAMemberRepeatsZeroNotALeftoverByte) {
    Bytes state(decoder_state_size());
    EXPECT_EQ(decode_member(state.data(), flagged_stream({lit('z'), EndValue})), Bytes{'z'});
    EXPECT_EQ(decode_member(state.data(), flagged_stream({lit(0x90), lit(4), EndValue})),
              repeat(0, 3));
}

TEST(Decoder, DamagedChainsEndTheDataSafely) {
    struct Case {
        const char* name;
        Bytes packed;
        Bytes output_before;
    };
    const Bytes trailing = {0x5A, 0xC3, 0x96, 0xFF, 0x00, 0x11};
    const Case cases[] = {
        // A first value of code 1 makes entry 1 extend itself: walking it never ends.
        {"an entry that is its own prefix",
         join({flagged_stream({1, lit('a'), 1}), trailing}),
         {0xFF, 'a'}},
        // Code 7 names no entry and entry 6 then extends 7, which is still undefined.
        {"a chain leading to an undefined entry",
         join({flagged_stream({lit('a'), lit('b'), lit('c'), lit('d'), lit('e'), 7, lit('z'), 6}),
               trailing}),
         {'a', 'b', 'c', 'd', 'e', 0xFF, 'z'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeRun run = decode_in_one_call(c.packed);
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.input_used, c.packed.size());
        EXPECT_EQ(run.output, c.output_before);
        // Fed in pieces, the call that meets the damage also reports all its input used.
        DecodeRun pieces = decode_in_pieces(c.packed, fixed_pieces(1), fixed_pieces(3));
        EXPECT_EQ(pieces.result, 1);
        EXPECT_EQ(pieces.output, c.output_before);
    }
}

TEST(Decoder, ArbitraryBytesAlwaysEndWithinTheContract) {
    std::mt19937 rng(20240601);
    for (int round = 0; round < 300; ++round) {
        Bytes packed(std::uniform_int_distribution<size_t>(0, 3000)(rng));
        for (uint8_t& byte : packed) byte = static_cast<uint8_t>(rng());
        // Mostly-code streams reach the long chains and plain mode.
        if (round % 3 == 0)
            for (uint8_t& byte : packed) byte |= 0x55;
        std::uniform_int_distribution<size_t> in_piece(1, 40), room_piece(1, 300);
        DecodeRun run = decode_in_pieces(
            packed, [&] { return in_piece(rng); }, [&] { return room_piece(rng); }, {},
            packed.size() * 8 + 100000);
        EXPECT_EQ(run.result, 1);
        EXPECT_LE(run.input_used, packed.size());
    }
}

const size_t LicensePackedAt = 29;
const size_t LicensePackedSize = 5261;

Bytes license_member() {
    Bytes pak = read_fixture("real/license_crushed.pak");
    if (pak.size() < LicensePackedAt + LicensePackedSize)
        throw std::runtime_error("real/license_crushed.pak is shorter than its member");
    return Bytes(pak.begin() + LicensePackedAt, pak.begin() + LicensePackedAt + LicensePackedSize);
}

TEST(Decoder, RealMemberDecodesToTheLicenseInOneCall) {
    REQUIRE_FIXTURES();
    Bytes packed = license_member();
    Bytes expected = read_fixture("real/LICENSE.expected");
    ASSERT_EQ(expected.size(), 11357u);
    DecodeRun run = decode_in_one_call(packed);
    EXPECT_EQ(run.calls, 1u);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.input_used, packed.size());
    ASSERT_EQ(run.output, expected);
    EXPECT_EQ(crc16_update(run.output.data(), static_cast<uint16_t>(run.output.size()), 0), 0xB065);
}

TEST(Decoder, RealMemberUnderChunking) {
    REQUIRE_FIXTURES();
    Bytes packed = license_member();
    Bytes expected = read_fixture("real/LICENSE.expected");

    // Starved one byte at a time, the decoder stops at every point within a value; with one
    // byte of room, at every output point.
    DecodeRun by_input = decode_in_pieces(packed, fixed_pieces(1), fixed_pieces(32700));
    EXPECT_EQ(by_input.output, expected);
    EXPECT_EQ(std::set<uint16_t>(by_input.stops.begin(), by_input.stops.end()),
              (std::set<uint16_t>{at_flag_bit, at_value_start, at_value_middle, at_value_end}));
    DecodeRun by_room = decode_in_pieces(packed, fixed_pieces(32700), fixed_pieces(1));
    EXPECT_EQ(by_room.output, expected);
    EXPECT_EQ(std::set<uint16_t>(by_room.stops.begin(), by_room.stops.end()),
              (std::set<uint16_t>{at_boundary, in_string_output, in_run_output}));

    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<size_t> in_piece(1, seed * 40), room_piece(1, seed * 80);
        DecodeRun run = decode_in_pieces(
            packed, [&] { return in_piece(rng); }, [&] { return room_piece(rng); });
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.input_used, packed.size());
        ASSERT_EQ(run.output, expected) << "seed " << seed;
    }
}

// The scan visit by visit, over real ages: from the entry after the last stop, take the first
// entry of the lowest age as the victim, age each visited entry by one, stop where an age
// runs out or after a full round.
unsigned scan_one_by_one(std::vector<uint8_t>& age, unsigned& scan_position) {
    unsigned i = scan_position, best = 257, victim = 0;
    do {
        i = i >= LastEntry ? 1 : i + 1;
        if (age[i] < best) {
            victim = i;
            best = age[i];
        }
        --age[i];
    } while (age[i] != 0 && i != scan_position);
    scan_position = i;
    return victim;
}

TEST(ReplacementSearch, ChoosesAndAgesAsVisitingOneByOne) {
    struct Shape {
        const char* name;
        unsigned low, high; // ages drawn from low..high
        double ones;        // share of entries given age 1
    };
    // Ages are never 0 when a scan starts: entries start at 2 and the entry a scan takes to 0
    // is replaced at once.
    const Shape shapes[] = {
        {"a dictionary just filled: a full round", 2, 4, 0.0},
        {"a few ages about to run out", 2, 4, 0.001},
        {"many ages about to run out", 1, 4, 0.2},
        {"long scans", 2, 9, 0.0005},
        {"any ages", 1, 255, 0.0},
    };
    const FastPaths saved = ActivePaths;
    for (bool portable : {false, true}) {
        use_portable_paths(portable);
        std::mt19937 rng(5);
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(shape.name);
            std::uniform_int_distribution<unsigned> pick(shape.low, shape.high);
            std::uniform_real_distribution<double> chance(0, 1);
            for (unsigned start : {1u, 2u, 4000u, 7919u, 7920u, 7930u, 7934u, 7935u}) {
                std::vector<uint8_t> expected_age(LastEntry + 1);
                for (unsigned k = 1; k <= LastEntry; ++k) {
                    double r = chance(rng);
                    expected_age[k] = static_cast<uint8_t>(r < shape.ones ? 1 : pick(rng));
                }
                unsigned position = start, expected_position = start;
                std::vector<uint8_t> stored(LastEntry + 1);
                for (unsigned k = 1; k <= LastEntry; ++k)
                    stored[k] = stored_age(expected_age[k], k, position);
                for (int round = 0; round < 200; ++round) {
                    unsigned expected = scan_one_by_one(expected_age, expected_position);
                    unsigned victim = replacement_search(stored.data(), position);
                    ASSERT_EQ(victim, expected)
                        << "start " << start << " round " << round << " portable " << portable;
                    ASSERT_EQ(position, expected_position);
                    for (unsigned k = 1; k <= LastEntry; ++k)
                        ASSERT_EQ(real_age(stored[k], k, position), expected_age[k]) << k;
                    // The victim takes a fresh age, as a newly defined entry does.
                    expected_age[victim] = 2;
                    stored[victim] = stored_age(2, victim, position);
                }
            }
        }
    }
    ActivePaths = saved;
}

} // namespace
