#include "pack/encoder.h"

namespace {

constexpr uint8_t EscapeByte = 0x90;
constexpr size_t LongestCount = 255; // a count byte repeats at most 254 further copies

} // namespace

// The decoder repeats the last byte it emitted as itself, so a run is sent as its byte once,
// then escape and count. An escaped 0x90 leaves that byte unchanged, which is why runs of
// 0x90 cannot be shortened. Counts go on from the same byte as long as the run lasts.
std::vector<uint8_t> encode_runs(const uint8_t* data, size_t size) {
    std::vector<uint8_t> runs;
    runs.reserve(size + size / 64 + 16);
    size_t i = 0;
    while (i < size) {
        uint8_t b = data[i];
        if (b == EscapeByte) {
            runs.push_back(EscapeByte);
            runs.push_back(0);
            ++i;
            continue;
        }
        size_t length = 1;
        while (i + length < size && data[i + length] == b) ++length;
        runs.push_back(b);
        size_t copies = length - 1;
        while (copies > 0) {
            if (copies == 1) {
                runs.push_back(b);
                break;
            }
            size_t chunk = copies < LongestCount - 1 ? copies : LongestCount - 1;
            runs.push_back(EscapeByte);
            runs.push_back(static_cast<uint8_t>(chunk + 1));
            copies -= chunk;
        }
        i += length;
    }
    return runs;
}
