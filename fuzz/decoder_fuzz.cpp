// Feeds arbitrary bytes through decoder_init / decoder_step in pieces, checking the calling
// contract on every call: never more input used than given, never more output than the room,
// a finished member counts all its input as used, and every suspended call makes progress,
// so decoding ends. Inputs whose first byte is odd are instead packed with the packer and
// must decode back to themselves under the same piecewise feeding.
//
// Layout of a fuzz input: byte 0 chooses the mode and the input piece sizes, byte 1 the room
// sizes; the rest is the packed data (or the data to pack).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/decoder.h"
#include "pack/encoder.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

// A small generator, so that piece sizes vary from call to call but follow from the input.
struct Pieces {
    uint32_t state;
    uint32_t largest;
    size_t next() {
        state = state * 1103515245u + 12345u;
        return 1 + (state >> 16) % largest;
    }
};

std::vector<uint8_t> decode_in_pieces(const uint8_t* packed, size_t size, Pieces input,
                                      Pieces room) {
    std::vector<uint8_t> state(decoder_state_size(), 0xC3);
    decoder_init(state.data());
    std::vector<uint8_t> output;
    size_t pos = 0;
    for (;;) {
        size_t given = std::min(input.next(), size - pos);
        size_t space = room.next();
        // Exactly sized copies: reading or writing past the counts is caught by the sanitizer.
        std::vector<uint8_t> in(packed + pos, packed + pos + given);
        std::vector<uint8_t> out(space);
        uint16_t in_count = static_cast<uint16_t>(given);
        uint16_t out_count = static_cast<uint16_t>(space);
        uint8_t last_input = pos + given == size ? 1 : 0;
        int16_t result =
            decoder_step(in.data(), &in_count, out.data(), &out_count, state.data(), last_input);
        check(result == 0 || result == 1);
        check(in_count <= given);
        check(out_count <= space);
        output.insert(output.end(), out.begin(), out.begin() + out_count);
        pos += in_count;
        if (result == 1) {
            check(in_count == given);
            return output;
        }
        check(in_count > 0 || out_count > 0);
        // A string is at most 7,936 bytes and each byte at most 255 out: bounded output.
        check(output.size() <= (size * 4 + 2) * 7936 * 255);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 8192) return 0;
    const bool round_trip = data[0] & 1;
    Pieces input{data[0], 1u + (data[0] >> 1) % 97};
    Pieces room{data[1], data[1] < 16 ? 1u + data[1] : 32u * data[1]};
    const uint8_t* body = data + 2;
    const size_t body_size = size - 2;
    if (round_trip) {
        std::vector<uint8_t> packed = pack_method10(body, body_size);
        std::vector<uint8_t> back = decode_in_pieces(packed.data(), packed.size(), input, room);
        // An empty body gives an empty vector, whose data() may be null: memcmp must not see it.
        check(back.size() == body_size &&
              (body_size == 0 || std::memcmp(back.data(), body, body_size) == 0));
    } else {
        decode_in_pieces(body, body_size, input, room);
    }
    return 0;
}
