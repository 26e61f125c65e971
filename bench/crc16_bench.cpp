// Throughput of the CRC-16 over chunks of the size the member extraction writes.
#include <benchmark/benchmark.h>

#include <vector>

#include "archive/crc16.h"

namespace {

void BM_Crc16(benchmark::State& bench) {
    std::vector<uint8_t> chunk(static_cast<size_t>(bench.range(0)));
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<uint8_t>(i * 7 + 3);
    uint16_t crc = 0;
    for (auto _ : bench) {
        crc = crc16_update(chunk.data(), static_cast<uint16_t>(chunk.size()), crc);
        benchmark::DoNotOptimize(crc);
    }
    bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations()) *
                            static_cast<int64_t>(chunk.size()));
}

BENCHMARK(BM_Crc16)->Arg(32700)->Arg(64);

} // namespace
