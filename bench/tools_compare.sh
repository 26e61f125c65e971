#!/usr/bin/env bash
# The archive code against the tools people would use instead, side by side in one run on the
# same raw data (bench/mixed_corpus.py: text, binaries, width tables, glyph bitmaps; 64
# files of 1 MiB):
#   - unpacking: `kivpak test` (every member unpacked and its CRC checked) against three
#     unpackers of the same files to /dev/null: `gzip -d` of gzip files; `uncompress`, which
#     on Debian is gzip's script (gzip's own decoder for .Z files); and ncompress's own
#     `compress -d` of the same .Z files. They run in turn round after round so that a busy
#     machine slows them alike; output MB/s from the best CPU time (user + system) of each,
#     the ratios from those. Once on the corpus, once on a load of 99 small members;
#   - packing: the sizes kivpak create, `gzip -9` and `compress` give, per kind and in all;
#     `kivpak create` against `compress` in CPU time; the peak memory of both.
# Usage: bench/tools_compare.sh BUILD_DIR [FILES [BYTES]] (kivpak built in BUILD_DIR)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR [FILES [BYTES]]}" && pwd)"
files="${2:-64}"
bytes="${3:-1048576}"
. "$root/scripts/deps.sh"
ensure_packages "${BENCH_PACKAGES[@]}"
kivpak="$build/kivpak"
[ -x "$kivpak" ] || { echo "missing $kivpak" >&2; exit 1; }
work="$(mktemp -d /tmp/kivcompare.XXXXXX)"
trap 'rm -rf "$work"' EXIT

echo "== machine"
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores"
echo "kernel: $(uname -r), date: $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "gzip: $(gzip --version | head -1); compress: $(dpkg-query -W -f='${Version}' ncompress)"

raw="$work/raw"
python3 "$root/bench/mixed_corpus.py" "$raw" "$files" "$bytes" "$build/kivpak" "$build/kivfont"
total=$((files * bytes))
echo "corpus: $files files, $total bytes"

mkdir -p "$work/gz" "$work/Z"
for f in "$raw"/*.FNT; do
    name="$(basename "$f")"
    gzip -9 -c "$f" >"$work/gz/$name.gz"
    # compress exits 2 when a file would not shrink; it still writes it with -c.
    compress -c "$f" >"$work/Z/$name.Z" || [ $? = 2 ]
done
"$kivpak" create "$work/ALL.PAK" "$raw"/*.FNT >/dev/null
"$kivpak" test "$work/ALL.PAK" >/dev/null

echo "== packing: packed size / raw size, by kind (every fourth file is of one kind)"
kinds=(text binary widths glyphs)
"$kivpak" list "$work/ALL.PAK" >"$work/list"
for k in 0 1 2 3; do
    awk -v k="$k" -v files="$files" 'BEGIN { n = 0 } { if (NR % 4 == (k + 1) % 4) { p += $2; r += $3 } } END { printf "%s %d %d\n", "x", p, r }' \
        "$work/list" >"$work/kivsum"
    read -r _ kp kr <"$work/kivsum"
    gz=0 z=0
    for ((n = k; n < files; n += 4)); do
        name=$(printf 'F%02d.FNT' "$n")
        gz=$((gz + $(stat -c %s "$work/gz/$name.gz")))
        z=$((z + $(stat -c %s "$work/Z/$name.Z")))
    done
    awk -v kind="${kinds[$k]}" -v kp="$kp" -v r="$kr" -v gz="$gz" -v z="$z" \
        'BEGIN { printf "%-7s kivpak %5.1f%%   gzip -9 %5.1f%%   compress %5.1f%%   kivpak/gzip %.2f   kivpak/compress %.2f\n",
                 kind, 100 * kp / r, 100 * gz / r, 100 * z / r, kp / gz, kp / z }'
done
kp=$(awk '{ p += $2 } END { print p }' "$work/list")
gz=$(cat "$work/gz"/*.gz | wc -c)
z=$(cat "$work/Z"/*.Z | wc -c)
archive=$(stat -c %s "$work/ALL.PAK")
awk -v kp="$kp" -v r="$total" -v gz="$gz" -v z="$z" -v a="$archive" \
    'BEGIN { printf "all     kivpak %5.1f%%   gzip -9 %5.1f%%   compress %5.1f%%   kivpak/gzip %.2f   kivpak/compress %.2f   (whole archive with headers: %.1f%%)\n",
             100 * kp / r, 100 * gz / r, 100 * z / r, kp / gz, kp / z, 100 * a / r }'

# unpacking LABEL DIR TOTAL: the four unpackers on DIR/ALL.PAK and the files in DIR/gz and
# DIR/Z, interleaved.
unpacking() {
    echo "== unpacking, $1: output MB/s, the four interleaved, 15 rounds (CPU time of each run)"
    python3 - "$2" "$3" "$kivpak" <<'EOF'
import glob, resource, statistics, subprocess, sys, time
work, total, kivpak = sys.argv[1], int(sys.argv[2]), sys.argv[3]
gz, z = sorted(glob.glob(f"{work}/gz/*.gz")), sorted(glob.glob(f"{work}/Z/*.Z"))
commands = {
    "kivpak test": [kivpak, "test", f"{work}/ALL.PAK"],
    "gzip -d": ["gzip", "-d", "-c"] + gz,
    "uncompress (gzip's script)": ["uncompress", "-c"] + z,
    "compress -d (ncompress)": ["compress", "-d", "-c"] + z,
}
cpu = {name: [] for name in commands}
wall = {name: [] for name in commands}
names = list(commands)
for round in range(17):
    order = names[round % len(names):] + names[:round % len(names)]  # each goes first in turn
    for name in order:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        subprocess.run(commands[name], stdout=subprocess.DEVNULL, check=True)
        end = time.perf_counter()
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if round >= 2:  # two rounds to warm the caches
            cpu[name].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
            wall[name].append(end - start)
for name in names:
    c, w = min(cpu[name]), statistics.median(wall[name])
    print(f"{name:<27} CPU best {c:.3f} s  {total / c / 1e6:6.1f} MB/s   wall median {w:.3f} s")
k = min(cpu["kivpak test"])
for name in names[1:]:
    print(f"kivpak test / {name}: {min(cpu[name]) / k:.2f} of its speed")
EOF
}

unpacking "the corpus" "$work" "$total"

# The load of 99 small members, packed the same three ways.
small="$work/small"
mkdir -p "$small/gz" "$small/Z"
python3 "$root/bench/mixed_corpus.py" "$small/raw" 99 24576 "$build/kivpak" "$build/kivfont"
for f in "$small/raw"/*.FNT; do
    name="$(basename "$f")"
    gzip -9 -c "$f" >"$small/gz/$name.gz"
    compress -c "$f" >"$small/Z/$name.Z" || [ $? = 2 ]
done
"$kivpak" create "$small/ALL.PAK" "$small/raw"/*.FNT >/dev/null
unpacking "99 members of 24 KiB" "$small" "$((99 * 24576))"

echo "== packing: kivpak create against compress on the corpus, the two interleaved, 5 rounds"
python3 - "$work" "$kivpak" <<'EOF'
import glob, os, resource, subprocess, sys
work, kivpak = sys.argv[1], sys.argv[2]
raw = sorted(glob.glob(f"{work}/raw/*.FNT"))
def kivpak_create():
    target = f"{work}/TIMED.PAK"
    if os.path.exists(target):
        os.remove(target)
    subprocess.run([kivpak, "create", target] + raw, stdout=subprocess.DEVNULL, check=True)
def compress_all():
    for f in raw:
        subprocess.run(["compress", "-c", f], stdout=subprocess.DEVNULL)
runs = {"kivpak create": kivpak_create, "compress": compress_all}
cpu = {name: [] for name in runs}
for round in range(5):
    for name, run in runs.items():
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        run()
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu[name].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
total = sum(os.path.getsize(f) for f in raw)
for name in runs:
    c = min(cpu[name])
    print(f"{name:<14} CPU best {c:.3f} s  {total / c / 1e6:6.1f} MB/s")
print(f'kivpak create / compress: {min(cpu["compress"]) / min(cpu["kivpak create"]):.2f} of its speed')
EOF
/usr/bin/time -f "peak resident memory: kivpak create %M KiB" \
    "$kivpak" create "$work/MEM.PAK" "$raw"/*.FNT >/dev/null
/usr/bin/time -f "peak resident memory: compress of one file of the corpus %M KiB" \
    compress -c "$raw/F00.FNT" >/dev/null || true
