// The decoder against the plain model of tests/archive/model_decoder.h, call by call: the
// result, the counts, the bytes written and the fields that have a meaning where each call
// stopped must agree, on arbitrary packed data and on data the packer made, on the fast or
// the portable paths, with the fast loop's first walk chosen by the data or fixed at 4 or 5
// steps. Any difference aborts.
//
// Layout of a fuzz input: byte 0 chooses the paths (bit 0), whether the rest is packed first
// (bit 1), the first walk (bits 2 and 3: 1 for 4 steps, 2 for 5, else by the data) and the
// largest input piece (the bits above); byte 1 the room pieces; the rest is the packed data
// (or the data to pack).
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 8192) return 0;
    static auto model = std::make_unique<ModelDecoder>();
    static std::vector<uint8_t> state(decoder_state_size());
    use_portable_paths(data[0] & 1);
    const unsigned walk = (data[0] >> 2) & 3;
    ActivePaths.first_steps = walk == 1 ? 4 : walk == 2 ? 5 : 0;
    Pieces input{data[0], 1u + (data[0] >> 4) * 6};
    Pieces room{data[1], data[1] < 16 ? 1u + data[1] : 32u * data[1]};
    std::vector<uint8_t> packed(data + 2, data + size);
    if (data[0] & 2) packed = pack_method10(data + 2, size - 2);
    const char* difference =
        compare_with_model(packed.data(), packed.size(), input, room, state.data(), *model);
    if (*difference) {
        std::fprintf(stderr, "decoder and model differ: %s\n", difference);
        std::abort();
    }
    return 0;
}
