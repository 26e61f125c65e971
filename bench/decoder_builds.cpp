// The decoders of several builds in one process: each build's decoder is a shared object, and
// the builds unpack the same archive in turn, so that a machine whose speed wanders from
// minute to minute slows them alike. Used by bench/decoder_builds.sh.
//
//   decoder_builds time ROUNDS ARCHIVE DECODER.so...   best CPU time of each, in seconds
//   decoder_builds values ARCHIVE                       the values the members hold (model)
//   decoder_builds unpack ARCHIVE DECODER.so            one unpacking (under callgrind)
//
// The archive's members are unpacked from memory in the extraction's 32,700-byte chunks; the
// bytes are not checked (the tests do that).
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../tests/archive/model_decoder.h"
#include "archive/archive_layout.h"
#include "archive/decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Init = void (*)(uint8_t*);
using Step = int16_t (*)(const uint8_t*, uint16_t*, uint8_t*, uint16_t*, uint8_t*, uint8_t);

constexpr size_t Chunk = 32700;

// The packed data of each method-10 member, read from the archive's headers in turn.
std::vector<Bytes> members_of(const char* path) {
    std::ifstream file(path, std::ios::binary);
    const Bytes pak((std::istreambuf_iterator<char>(file)), {});
    std::vector<Bytes> members;
    size_t at = 0;
    while (at + MemberHeaderBytes <= pak.size() && pak[at] == HeaderMarker &&
           pak[at + 1] != MethodEndOfMembers) {
        MemberHeader header;
        std::memcpy(&header, pak.data() + at, sizeof header);
        uint32_t packed = 0;
        for (int k = 3; k >= 0; --k) packed = packed << 8 | header.compressed_size[k];
        const size_t from = at + MemberHeaderBytes;
        if (packed > pak.size() - from) break;
        if (header.method == MethodCrunched)
            members.emplace_back(pak.begin() + from, pak.begin() + from + packed);
        at = from + packed;
    }
    if (members.empty()) {
        std::fprintf(stderr, "decoder_builds: no members in %s\n", path);
        std::exit(2);
    }
    return members;
}

struct Decoder {
    Init init;
    Step step;
};

Decoder load(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "decoder_builds: %s\n", dlerror());
        std::exit(2);
    }
    Decoder d{reinterpret_cast<Init>(dlsym(library, "_Z12decoder_initPh")),
              reinterpret_cast<Step>(dlsym(library, "_Z12decoder_stepPKhPtPhS1_S2_h"))};
    if (!d.init || !d.step) {
        std::fprintf(stderr, "decoder_builds: %s has no decoder\n", path);
        std::exit(2);
    }
    return d;
}

size_t unpack(const Decoder& d, const std::vector<Bytes>& members, uint8_t* state) {
    static uint8_t out[Chunk];
    size_t written = 0;
    for (const Bytes& m : members) {
        d.init(state);
        size_t at = 0;
        for (;;) {
            uint16_t given = static_cast<uint16_t>(std::min(Chunk, m.size() - at));
            uint16_t room = Chunk;
            const uint8_t last = at + given == m.size();
            const int16_t done = d.step(m.data() + at, &given, out, &room, state, last);
            at += given;
            written += room;
            if (done) break;
        }
    }
    return written;
}

double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    std::vector<uint8_t> state(DecoderStateSize);
    if (mode == "values" && argc == 3) {
        const std::vector<Bytes> members = members_of(argv[2]);
        auto model = std::make_unique<ModelDecoder>();
        static uint8_t out[Chunk];
        size_t values = 0;
        for (const Bytes& m : members) {
            model->init();
            model->values_read = 0;
            size_t at = 0;
            for (;;) {
                uint16_t given = static_cast<uint16_t>(std::min(Chunk, m.size() - at));
                uint16_t room = Chunk;
                const uint8_t last = at + given == m.size();
                const int16_t done = model->step(m.data() + at, &given, out, &room, last);
                at += model->last_input_count;
                if (done) break;
            }
            values += model->values_read;
        }
        std::printf("%zu\n", values);
        return 0;
    }
    if (mode == "unpack" && argc == 4) {
        const size_t written = unpack(load(argv[3]), members_of(argv[2]), state.data());
        std::printf("%zu\n", written);
        return 0;
    }
    if (mode == "time" && argc >= 5) {
        const int rounds = std::atoi(argv[2]);
        const std::vector<Bytes> members = members_of(argv[3]);
        std::vector<Decoder> decoders;
        for (int k = 4; k < argc; ++k) decoders.push_back(load(argv[k]));
        std::vector<double> best(decoders.size(), 1e9);
        // A first round unmeasured, to warm the caches; then each build in turn, the first
        // one changing from round to round.
        for (const Decoder& d : decoders) unpack(d, members, state.data());
        for (int r = 0; r < rounds; ++r) {
            for (size_t k = 0; k < decoders.size(); ++k) {
                const size_t which = (k + static_cast<size_t>(r)) % decoders.size();
                const double before = cpu_seconds();
                unpack(decoders[which], members, state.data());
                best[which] = std::min(best[which], cpu_seconds() - before);
            }
        }
        for (double t : best) std::printf("%.6f\n", t);
        return 0;
    }
    std::fprintf(stderr, "usage: decoder_builds time ROUNDS ARCHIVE DECODER.so... | values "
                         "ARCHIVE | unpack ARCHIVE DECODER.so\n");
    return 2;
}
