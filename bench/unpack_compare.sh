#!/usr/bin/env bash
# Unpacking against the tools people would use instead, in one interleaved run on one pinned
# core (taskset), and kivpak on several threads:
#   - `kivpak test` (every member unpacked and its CRC checked) against `gzip -d` of gzip
#     files, `uncompress` (on Debian gzip's script: gzip's own decoder for .Z files) and
#     ncompress's `compress -d` of .Z files, each of the same raw files to /dev/null, on three
#     loads: bench/mixed_corpus.py's 64 files of 1 MiB, its 99 files of 24 KiB (a font
#     diskette's archive), and one member of 41 MB of headers, sources, programs and a table
#     (bench/one_member_mix.py). They run in turn, each first in every fourth round, and the
#     best CPU time (user + system) of each gives the ratios;
#   - `kivpak test -j 1/2/4` on the 64 members, wall time (best of the rounds), on as many
#     cores.
# More builds of kivpak may be named as NAME=BUILD_DIR: each runs beside the first, in the
# same rounds (to compare builds or decoders in one run).
# Usage: bench/unpack_compare.sh BUILD_DIR [NAME=BUILD_DIR...]
# KIV_BENCH_CORE is the core to pin to (default: the last online one), KIV_BENCH_ROUNDS the
# rounds counted (15).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR [NAME=BUILD_DIR...]}" && pwd)"
shift
. "$root/scripts/deps.sh"
ensure_packages "${BENCH_PACKAGES[@]}"
kivpaks=("kivpak test=$build/kivpak")
for other in "$@"; do
    kivpaks+=("kivpak test (${other%%=*})=$(cd "${other#*=}" && pwd)/kivpak")
done
core="${KIV_BENCH_CORE:-$(($(nproc) - 1))}"
rounds="${KIV_BENCH_ROUNDS:-15}"
work="$(mktemp -d /tmp/kivunpack.XXXXXX)"
trap 'rm -rf "$work"' EXIT

echo "== machine"
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores, pinned to core $core"
echo "kernel: $(uname -r), date: $(date -u '+%Y-%m-%d %H:%M UTC'), load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "gzip: $(gzip --version | head -1); compress: $(dpkg-query -W -f='${Version}' ncompress)"
for k in "${kivpaks[@]}"; do echo "${k%%=*}: ${k#*=} ($(ldd "${k#*=}" | grep -q libstdc++ && echo "shared C++ runtime" || echo "C++ runtime linked in"))"; done

# load DIR: the raw files in DIR/raw packed three ways (DIR/ALL.PAK, DIR/gz, DIR/Z).
load() {
    mkdir -p "$1/gz" "$1/Z"
    for f in "$1"/raw/*; do
        name="$(basename "$f")"
        gzip -9 -c "$f" >"$1/gz/$name.gz"
        # compress exits 2 when a file would not shrink; it still writes it with -c.
        compress -c "$f" >"$1/Z/$name.Z" || [ $? = 2 ]
    done
    "$build/kivpak" create "$1/ALL.PAK" "$1"/raw/* >/dev/null
}
python3 "$root/bench/mixed_corpus.py" "$work/corpus/raw" 64 1048576 "$build/kivpak" "$build/kivfont"
python3 "$root/bench/mixed_corpus.py" "$work/small/raw" 99 24576 "$build/kivpak" "$build/kivfont"
mkdir -p "$work/mix/raw"
python3 "$root/bench/one_member_mix.py" "$work/mix/raw/MIX.BIN" 41000000 "$root" "$build/kivpak" "$build/kivfont"
for d in corpus small mix; do load "$work/$d"; done

# unpacking LABEL DIR: the unpackers interleaved on one core.
unpacking() {
    echo "== unpacking, $1: output MB/s, interleaved on core $core, $rounds rounds (CPU time of each run)"
    python3 - "$2" "$core" "$rounds" "${kivpaks[@]}" <<'PY'
import glob, os, resource, statistics, subprocess, sys
work, core, rounds, kivpaks = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
gz, z = sorted(glob.glob(f"{work}/gz/*.gz")), sorted(glob.glob(f"{work}/Z/*.Z"))
total = sum(os.path.getsize(f) for f in glob.glob(f"{work}/raw/*"))
commands = {}
for k in kivpaks:
    name, program = k.split("=", 1)
    # One thread where kivpak has -j (its default is one per online CPU, whatever the pin).
    jobs = ["-j", "1"] if "--jobs" in subprocess.run([program, "--help"], capture_output=True, text=True).stdout else []
    commands[name] = [program, "test"] + jobs + [f"{work}/ALL.PAK"]
commands["gzip -d"] = ["gzip", "-d", "-c"] + gz
commands["uncompress (gzip's script)"] = ["uncompress", "-c"] + z
commands["compress -d (ncompress)"] = ["compress", "-d", "-c"] + z
names = list(commands)
cpu = {name: [] for name in names}
for round in range(rounds + 2):
    for name in names[round % len(names):] + names[:round % len(names)]:
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(["taskset", "-c", core] + commands[name], stdout=subprocess.DEVNULL, check=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        if round >= 2:  # two rounds to warm the caches
            cpu[name].append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
for name in names:
    c = sorted(cpu[name])
    print(f"{name:<32} CPU best {c[0]:.3f} s  median {statistics.median(c):.3f} s  {total / c[0] / 1e6:6.1f} MB/s")
for k in kivpaks:
    name = k.split("=", 1)[0]
    best = min(cpu[name])
    print(f"{name} against: " + ", ".join(f"{other} {min(cpu[other]) / best:.2f}" for other in names[len(kivpaks):]))
PY
}
unpacking "64 members of 1 MiB" "$work/corpus"
unpacking "99 members of 24 KiB" "$work/small"
unpacking "one member of 41 MB" "$work/mix"

echo "== kivpak test -j N on the 64 members: wall time, best of $rounds rounds, interleaved"
python3 - "$work/corpus/ALL.PAK" "$rounds" "$build/kivpak" <<'PY'
import subprocess, sys, time
archive, rounds, kivpak = sys.argv[1], int(sys.argv[2]), sys.argv[3]
counts = [1, 2, 4]
wall = {j: [] for j in counts}
for round in range(rounds + 1):
    for j in counts[round % 3:] + counts[:round % 3]:
        start = time.perf_counter()
        subprocess.run([kivpak, "test", "-j", str(j), archive], stdout=subprocess.DEVNULL, check=True)
        if round >= 1:
            wall[j].append(time.perf_counter() - start)
for j in counts:
    print(f"-j {j}: best {min(wall[j]):.3f} s  {min(wall[1]) / min(wall[j]):.2f} times -j 1")
PY
