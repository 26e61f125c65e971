#include "pack/encoder.h"

#include <bit>

#include "archive/byte_words.h"
#include "archive/method10.h"

namespace {

// A count byte repeats at most 254 further copies.
constexpr size_t LongestChunk = LongestRun - 1;
// A run held back longer than this sends its whole chunks at once, so that what a run gives
// when it ends stays small however long it lasted.
constexpr size_t HeldRunLimit = 4 * LongestChunk;
// What a held run gives at most when it ends: its byte, then escape and count for each chunk.
constexpr size_t HeldRunRoom = 1 + 2 * (HeldRunLimit / LongestChunk + 1);

// Sends copies copies of byte b after the run's first byte: escape and count while two or
// more remain, the byte itself for a last single copy.
uint8_t* send_copies(uint8_t* out, uint8_t b, size_t copies) {
    while (copies > 0) {
        if (copies == 1) {
            *out++ = b;
            break;
        }
        size_t chunk = copies < LongestChunk ? copies : LongestChunk;
        *out++ = EscapeByte;
        *out++ = static_cast<uint8_t>(chunk + 1);
        copies -= chunk;
    }
    return out;
}

} // namespace

// The decoder repeats the last byte it emitted as itself, so a run is sent as its byte once,
// then escape and count. An escaped 0x90 leaves that byte unchanged, which is why runs of
// 0x90 cannot be shortened. Counts go on from the same byte as long as the run lasts.
uint8_t* RunEncoder::end_run(uint8_t* out) {
    if (run_length == 0) return out;
    size_t copies = run_length;
    if (!head_sent) {
        *out++ = run_byte;
        --copies;
    }
    out = send_copies(out, run_byte, copies);
    run_length = 0;
    head_sent = false;
    return out;
}

// Sends the whole chunks of a long run, keeping back 1 to 254 copies: the bytes are those the
// run gives when it ends, since counts go on from the same byte.
uint8_t* RunEncoder::send_long_run(uint8_t* out) {
    if (!head_sent) {
        *out++ = run_byte;
        --run_length;
        head_sent = true;
    }
    while (run_length > LongestChunk) {
        *out++ = EscapeByte;
        *out++ = static_cast<uint8_t>(LongestRun);
        run_length -= LongestChunk;
    }
    return out;
}

void RunEncoder::finish(std::vector<uint8_t>& out) {
    uint8_t room[HeldRunRoom];
    out.insert(out.end(), room, end_run(room));
}

void RunEncoder::feed(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    // At most two bytes out for each byte in (an escaped 0x90), besides the held run's.
    const size_t start = out.size();
    out.resize(start + 2 * size + HeldRunRoom);
    uint8_t* o = out.data() + start;
    const uint8_t* p = data;
    const uint8_t* const end = data + size;
    while (p < end) {
        uint8_t b = *p;
        if (run_length > 0) {
            if (b == run_byte) {
                const uint8_t* q = p + 1;
                while (q < end && *q == b) ++q;
                run_length += static_cast<size_t>(q - p);
                p = q;
                if (run_length > HeldRunLimit) o = send_long_run(o);
                continue;
            }
            o = end_run(o);
        }
        // Bytes that differ from the next one go straight out, eight at a time up to the
        // first that is an escape or equals its next; the last one of the piece may begin a
        // run that goes on in the next.
        if (end - p > 8) {
            for (;;) {
                const uint64_t word = load64(p);
                const uint64_t stops =
                    zero_bytes(word ^ load64(p + 1)) | zero_bytes(word ^ (LowBits * EscapeByte));
                store64(o, word);
                if (stops != 0) {
                    const unsigned plain = static_cast<unsigned>(std::countr_zero(stops)) / 8;
                    o += plain;
                    p += plain;
                    break;
                }
                o += 8;
                p += 8;
                if (end - p <= 8) {
                    while (p + 1 < end && p[0] != p[1] && p[0] != EscapeByte) *o++ = *p++;
                    break;
                }
            }
        } else {
            while (p + 1 < end && p[0] != p[1] && p[0] != EscapeByte) *o++ = *p++;
        }
        b = *p++;
        if (b == EscapeByte) {
            *o++ = EscapeByte;
            *o++ = 0;
        } else {
            run_byte = b;
            run_length = 1;
        }
    }
    out.resize(static_cast<size_t>(o - out.data()));
}

std::vector<uint8_t> encode_runs(const uint8_t* data, size_t size) {
    std::vector<uint8_t> runs;
    RunEncoder encoder;
    encoder.feed(data, size, runs);
    encoder.finish(runs);
    return runs;
}
