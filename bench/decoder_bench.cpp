// Output throughput of the method-10 decoder, driven as the member extraction drives it:
// 32,700-byte input chunks and 32,700 bytes of room per call. The corpus is made at start-up
// (generated text, programs from this machine, generated font-like data) and packed with the
// project's packer. Set KIV_BENCH_CORPUS to a file name to have the mixed raw corpus written
// there, for comparing other unpackers on the same bytes (bench/decoder_vs_gzip.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/decoder.h"
#include "pack/encoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes generated_text(size_t n) {
    static const char* const words[] = {
        "the",     "font",     "printer",      "width",   "character", "table",   "of",
        "and",     "a",        "to",           "bold",    "italic",    "pitch",   "line",
        "spacing", "download", "symbol",       "set",     "is",        "in",      "point",
        "size",    "for",      "each",         "with",    "escape",    "code",    "sequence",
        "margin",  "page",     "proportional", "kerning", "between",   "letters", "Kiv",
        "Folio",   "document", "paragraph",    "style",   "heading",   "normal",  "draft"};
    std::mt19937 rng(1);
    std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
    std::string text;
    while (text.size() < n) {
        text += words[pick(rng)];
        unsigned r = rng() % 20;
        text += r == 0 ? ".\r\n" : r == 1 ? ", " : r == 2 ? std::to_string(rng() % 300) + " " : " ";
    }
    text.resize(n);
    return Bytes(text.begin(), text.end());
}

// This program's own bytes, then programs from /usr/bin (a slice of each, for variety).
Bytes programs(size_t n) {
    Bytes data;
    auto take = [&](const std::filesystem::path& path, size_t most) {
        std::ifstream file(path, std::ios::binary);
        Bytes bytes(std::istreambuf_iterator<char>(file), {});
        if (bytes.size() > most) bytes.resize(most);
        data.insert(data.end(), bytes.begin(), bytes.end());
    };
    take("/proc/self/exe", n);
    std::vector<std::filesystem::path> others;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/bin", error)) {
        if (entry.is_regular_file(error) && !entry.is_symlink(error))
            others.push_back(entry.path());
    }
    std::sort(others.begin(), others.end());
    for (const auto& path : others) {
        if (data.size() >= n) break;
        take(path, 256 << 10);
    }
    if (data.empty()) throw std::runtime_error("no programs to read");
    while (data.size() < n) data.insert(data.end(), data.begin(), data.end());
    data.resize(n);
    return data;
}

// Width tables, escape sequences and sparse glyph rows with runs of zeros.
Bytes font_like(size_t n) {
    std::mt19937 rng(2);
    Bytes data;
    while (data.size() < n) {
        for (int c = 0; c < 16; ++c) data.push_back(static_cast<uint8_t>(8 + rng() % 24));
        const char* escape = "\x1b(s1p12v0s3b4099T";
        data.insert(data.end(), escape, escape + std::strlen(escape));
        for (int row = 0; row < 24; ++row) {
            data.push_back(static_cast<uint8_t>(rng() % 3 ? 0 : rng()));
            data.push_back(static_cast<uint8_t>(rng() % 5 ? 0 : 0x90));
        }
        data.insert(data.end(), rng() % 64, 0);
    }
    data.resize(n);
    return data;
}

struct Corpus {
    Bytes text = generated_text(2 << 20);
    Bytes binary = programs(2 << 20);
    Bytes font = font_like(1 << 20);
    Bytes mixed;
    Corpus() {
        for (const Bytes* part : {&text, &binary, &font}) {
            mixed.insert(mixed.end(), part->begin(), part->end());
        }
        if (const char* path = std::getenv("KIV_BENCH_CORPUS")) {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(mixed.data()),
                      static_cast<std::streamsize>(mixed.size()));
        }
    }
};

const Corpus& corpus() {
    static const Corpus instance;
    return instance;
}

// Decodes one member the way the extraction does; returns the bytes produced.
size_t decode_member(const Bytes& packed, uint8_t* state, uint8_t* room, Bytes* keep = nullptr) {
    constexpr size_t Chunk = 32700;
    decoder_init(state);
    size_t produced = 0;
    size_t pos = 0;
    for (;;) {
        size_t chunk = std::min(Chunk, packed.size() - pos);
        uint8_t last_input = pos + chunk == packed.size() ? 1 : 0;
        uint16_t in_count = static_cast<uint16_t>(chunk), out_count = Chunk;
        int16_t done =
            decoder_step(packed.data() + pos, &in_count, room, &out_count, state, last_input);
        pos += in_count;
        produced += out_count;
        if (keep) keep->insert(keep->end(), room, room + out_count);
        if (done) return produced;
    }
}

// Packs raw as members of member_size bytes (0: one member).
std::vector<Bytes> pack_members(const Bytes& raw, size_t member_size) {
    std::vector<Bytes> members;
    if (member_size == 0) member_size = raw.size();
    for (size_t at = 0; at < raw.size(); at += member_size) {
        size_t n = std::min(member_size, raw.size() - at);
        members.push_back(pack_method10(raw.data() + at, n));
    }
    return members;
}

void decode_corpus(benchmark::State& bench, const Bytes& raw, size_t member_size) {
    std::vector<Bytes> members = pack_members(raw, member_size);
    Bytes state(decoder_state_size());
    Bytes room(32700);
    Bytes check;
    for (const Bytes& m : members) decode_member(m, state.data(), room.data(), &check);
    if (check != raw) {
        bench.SkipWithError("decoded bytes differ from the corpus");
        return;
    }
    size_t packed = 0;
    for (const Bytes& m : members) packed += m.size();
    size_t total = 0;
    for (auto _ : bench) {
        for (const Bytes& m : members) total += decode_member(m, state.data(), room.data());
        benchmark::ClobberMemory();
    }
    bench.SetBytesProcessed(static_cast<int64_t>(total));
    bench.counters["packed_percent"] = 100.0 * static_cast<double>(packed) / raw.size();
}

void BM_DecodeText(benchmark::State& s) {
    decode_corpus(s, corpus().text, 0);
}
void BM_DecodeBinary(benchmark::State& s) {
    decode_corpus(s, corpus().binary, 0);
}
void BM_DecodeFontLike(benchmark::State& s) {
    decode_corpus(s, corpus().font, 0);
}
void BM_DecodeMixed(benchmark::State& s) {
    decode_corpus(s, corpus().mixed, 0);
}
// Font description files are small: members of 40 KiB, each with a fresh dictionary.
void BM_DecodeMixedMembers(benchmark::State& s) {
    decode_corpus(s, corpus().mixed, 40 << 10);
}

BENCHMARK(BM_DecodeText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFontLike)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMixedMembers)->Unit(benchmark::kMillisecond);

} // namespace
