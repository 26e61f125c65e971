#include "pack/encoder.h"

#include "archive/method10.h"

namespace {

constexpr size_t LongestCount = LongestRun; // a count byte repeats at most 254 further copies

} // namespace

// The decoder repeats the last byte it emitted as itself, so a run is sent as its byte once,
// then escape and count. An escaped 0x90 leaves that byte unchanged, which is why runs of
// 0x90 cannot be shortened. Counts go on from the same byte as long as the run lasts.
void RunEncoder::finish(std::vector<uint8_t>& out) {
    if (run_length == 0) return;
    out.push_back(run_byte);
    size_t copies = run_length - 1;
    while (copies > 0) {
        if (copies == 1) {
            out.push_back(run_byte);
            break;
        }
        size_t chunk = copies < LongestCount - 1 ? copies : LongestCount - 1;
        out.push_back(EscapeByte);
        out.push_back(static_cast<uint8_t>(chunk + 1));
        copies -= chunk;
    }
    run_length = 0;
}

void RunEncoder::feed(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    size_t i = 0;
    while (i < size) {
        uint8_t b = data[i];
        if (run_length > 0 && b == run_byte) {
            size_t length = 1;
            while (i + length < size && data[i + length] == b) ++length;
            run_length += length;
            i += length;
            continue;
        }
        finish(out);
        // Bytes that differ from the next one go straight out; the last one of the piece
        // may begin a run that goes on in the next.
        size_t start = i;
        while (i + 1 < size && data[i] != data[i + 1] && data[i] != EscapeByte) ++i;
        out.insert(out.end(), data + start, data + i);
        b = data[i];
        if (b == EscapeByte) {
            out.push_back(EscapeByte);
            out.push_back(0);
        } else {
            run_byte = b;
            run_length = 1;
        }
        ++i;
    }
}

std::vector<uint8_t> encode_runs(const uint8_t* data, size_t size) {
    std::vector<uint8_t> runs;
    runs.reserve(size + size / 64 + 16);
    RunEncoder encoder;
    encoder.feed(data, size, runs);
    encoder.finish(runs);
    return runs;
}
