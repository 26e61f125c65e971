// Drives the method-10 decoder over a whole member in pieces, as the member extraction does,
// checking the calling contract on every call. Shared by the decoder and packer tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "archive/decoder.h"

struct DecodeRun {
    std::vector<uint8_t> output;
    int16_t result = 0;          // of the last call
    size_t input_used = 0;       // summed over the calls
    std::vector<uint16_t> stops; // the resume point after each suspended call
    size_t calls = 0;
};

using PieceSize = std::function<size_t()>;
using WatchCall = std::function<void(const uint8_t* state)>;

inline PieceSize fixed_pieces(size_t n) {
    return [n] { return n; };
}

// Each call gets the next input_piece() bytes (fewer at the end; last_input set with the
// final byte) and room_piece() bytes of room. Input is copied into a buffer of exactly the
// size given and output lands in a buffer with guard bytes behind the room, so a read or
// write beyond the counts is caught. watch (if set) sees the block after each suspended call.
inline DecodeRun decode_in_pieces(const std::vector<uint8_t>& packed, const PieceSize& input_piece,
                                  const PieceSize& room_piece, const WatchCall& watch = {},
                                  size_t max_calls = 50'000'000) {
    constexpr size_t Guard = 16;
    constexpr uint8_t GuardByte = 0xA5;
    std::vector<uint8_t> state(decoder_state_size(), 0x5A); // init alone must be enough
    decoder_init(state.data());
    DecodeRun run;
    size_t pos = 0;
    while (run.calls < max_calls) {
        size_t given = std::min(input_piece(), packed.size() - pos);
        std::vector<uint8_t> input(packed.begin() + pos, packed.begin() + pos + given);
        size_t room = std::max<size_t>(1, std::min<size_t>(room_piece(), 65535));
        std::vector<uint8_t> out(room + Guard, GuardByte);
        uint16_t input_count = static_cast<uint16_t>(given);
        uint16_t output_count = static_cast<uint16_t>(room);
        uint8_t last_input = pos + given == packed.size() ? 1 : 0;
        run.result = decoder_step(input.data(), &input_count, out.data(), &output_count,
                                  state.data(), last_input);
        ++run.calls;
        EXPECT_LE(input_count, given);
        EXPECT_LE(output_count, room);
        for (size_t g = room; g < out.size(); ++g) {
            if (out[g] != GuardByte) {
                ADD_FAILURE() << "wrote beyond the room";
                break;
            }
        }
        pos += input_count;
        run.input_used += input_count;
        run.output.insert(run.output.end(), out.begin(), out.begin() + output_count);
        if (run.result == 1) {
            // A finished member counts every byte handed over as used.
            EXPECT_EQ(input_count, given);
            return run;
        }
        EXPECT_EQ(run.result, 0);
        if (input_count == 0 && output_count == 0) {
            ADD_FAILURE() << "a suspended call made no progress";
            return run;
        }
        run.stops.push_back(decoder_view(state.data()).resume_point);
        if (watch) watch(state.data());
    }
    ADD_FAILURE() << "the decoder did not finish within " << max_calls << " calls";
    return run;
}

inline DecodeRun decode_in_one_call(const std::vector<uint8_t>& packed) {
    return decode_in_pieces(packed, fixed_pieces(65535), fixed_pieces(65535));
}

// Values as the decoder holds them: a literal byte b is -1 - b, a code is its number, 0 ends.
inline int lit(uint8_t b) {
    return -1 - b;
}
constexpr int EndValue = 0;

// Packs values by hand in flagged mode, with the code width the decoder uses for each value
// while the dictionary grows: good for short streams (fewer than 375 codes, no replacement),
// and free to send codes that name no entry.
inline std::vector<uint8_t> flagged_stream(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    uint32_t pending = 0;
    unsigned pending_bits = 0;
    auto put = [&](unsigned v, unsigned width) {
        pending |= v << pending_bits;
        pending_bits += width;
        while (pending_bits >= 8) {
            bytes.push_back(static_cast<uint8_t>(pending));
            pending >>= 8;
            pending_bits -= 8;
        }
    };
    unsigned index = 0;
    for (int v : values) {
        unsigned highest = index == 0 ? 0 : index - 1;
        unsigned width = 1;
        while ((1u << width) <= highest) ++width;
        if (v < 0) {
            put(0, 1);
            put(static_cast<unsigned>(-1 - v), 8);
        } else {
            put(1, 1);
            put(static_cast<unsigned>(v), width);
        }
        ++index;
    }
    if (pending_bits > 0) bytes.push_back(static_cast<uint8_t>(pending));
    return bytes;
}
