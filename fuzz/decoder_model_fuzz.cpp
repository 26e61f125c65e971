// The decoder against the plain model of tests/archive/model_decoder.h, call by call: the
// result, the counts, the bytes written and the fields that have a meaning where each call
// stopped must agree, on arbitrary packed data and on data the packer made, on the fast or
// the portable paths, with the fast loop's first walk chosen by the data or fixed at 4 or 5
// steps. Any difference aborts.
//
// Layout of a fuzz input: byte 0 chooses the paths (bit 0), whether the rest is packed first
// (bit 1), whether a prelude that fills the dictionary comes first (bit 2: the loops for a
// full dictionary are reached only after 7,935 values, more than an input holds), the first
// walk (bits 3 and 4: 1 for 4 steps, 2 for 5, else by the data) and the largest input piece
// (the bits above); byte 1 the room pieces; the rest is the packed data (or the data to
// pack).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../tests/archive/model_decoder.h"
#include "archive/fast_paths.h"
#include "pack/encoder.h"

namespace {

struct Pieces {
    uint32_t state;
    uint32_t largest;
    size_t operator()() {
        state = state * 1103515245u + 12345u;
        return 1 + (state >> 16) % largest;
    }
};

// Bytes with no repeats to speak of: packed, nearly every one is a value of its own.
std::vector<uint8_t> prelude_bytes() {
    std::vector<uint8_t> bytes(9000);
    uint32_t x = 2463534242u;
    for (uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x);
    }
    return bytes;
}

// The prelude's values packed, without their end: arbitrary bytes after them are read with
// the dictionary full.
std::vector<uint8_t> packed_prelude() {
    const std::vector<uint8_t> bytes = prelude_bytes();
    std::vector<uint8_t> packed = pack_method10(bytes.data(), bytes.size());
    packed.resize(packed.size() - 8);
    return packed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 8192) return 0;
    static auto model = std::make_unique<ModelDecoder>();
    static std::vector<uint8_t> state(decoder_state_size());
    use_portable_paths(data[0] & 1);
    const unsigned walk = (data[0] >> 3) & 3;
    ActivePaths.first_steps = walk == 1 ? 4 : walk == 2 ? 5 : 0;
    Pieces input{data[0], 1u + (data[0] >> 5) * 14};
    Pieces room{data[1], data[1] < 16 ? 1u + data[1] : 32u * data[1]};
    const bool prelude = data[0] & 4;
    std::vector<uint8_t> packed;
    if (data[0] & 2) {
        std::vector<uint8_t> raw = prelude ? prelude_bytes() : std::vector<uint8_t>{};
        raw.insert(raw.end(), data + 2, data + size);
        packed = pack_method10(raw.data(), raw.size());
    } else {
        static const std::vector<uint8_t> packed_values = packed_prelude();
        if (prelude) packed = packed_values;
        packed.insert(packed.end(), data + 2, data + size);
    }
    const char* difference =
        compare_with_model(packed.data(), packed.size(), input, room, state.data(), *model);
    if (*difference) {
        std::fprintf(stderr, "decoder and model differ: %s\n", difference);
        std::abort();
    }
    return 0;
}
