#!/usr/bin/env bash
# Output throughput of the method-10 decoder and of `gzip -d` on the same raw corpus, on the
# same machine in the same run. Usage: bench/decoder_vs_gzip.sh BUILD_DIR (configured with
# -DKIV_BENCH=ON and built). Prints the benchmark lines, the sizes, and MB/s for both.
set -euo pipefail
build="${1:?usage: $0 BUILD_DIR}"
bench="$build/bench/decoder_bench"
[ -x "$bench" ] || { echo "no $bench: configure with -DKIV_BENCH=ON and build" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "== method-10 decoder (output MB/s)"
KIV_BENCH_CORPUS="$work/mixed.raw" "$bench" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '^BM_.*_median'

raw_bytes=$(stat -c %s "$work/mixed.raw")
gzip -9 -c "$work/mixed.raw" > "$work/mixed.gz"
gz_bytes=$(stat -c %s "$work/mixed.gz")
echo "== gzip on the same mixed corpus: $raw_bytes bytes, gzip -9 packs to $gz_bytes"
# Best of several timed passes, each decompressing the corpus a few times to /dev/null.
best=0
for pass in 1 2 3 4 5; do
    start=$(date +%s.%N)
    for rep in 1 2 3 4; do gzip -d -c "$work/mixed.gz" > /dev/null; done
    end=$(date +%s.%N)
    rate=$(awk -v b="$raw_bytes" -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", 4 * b / (e - s) / 1e6 }')
    best=$(awk -v a="$best" -v b="$rate" 'BEGIN { print (b > a) ? b : a }')
    echo "gzip -d pass $pass: $rate MB/s"
done
echo "gzip -d best: $best MB/s"
