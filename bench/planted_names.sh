#!/usr/bin/env bash
# What names planted in a destination cost an extraction: `kivpak extract -f` of one small
# member into an empty directory, and into directories holding 3,000 and 10,000 planted
# temporary names (links KIV$nnnn.TMP and kiv$nnnn.tmp pointing outside, in both cases), and
# 10,000 ordinary files of other names. Each case runs RUNS times (default 30); the median
# wall time and its ratio to the empty directory are printed. The planted names must cost at
# most twice the empty directory.
# Usage: bench/planted_names.sh BUILD_DIR [RUNS]
set -uo pipefail
build="$(cd "${1:?usage: $0 BUILD_DIR [RUNS]}" && pwd)"
runs="${2:-30}"
kivpak="$build/kivpak"
work="$(mktemp -d /tmp/kivplanted.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'a small font\r\n' >A.FNT
"$kivpak" create a.pak A.FNT >/dev/null || exit 1

python3 - "$work" <<'PY'
import os, sys
work = sys.argv[1]
def plant(name, count, kind):
    d = f"{work}/{name}"
    os.mkdir(d)
    for n in range(count):
        if kind == "links":
            os.symlink(f"{work}/outside/t{n:04d}", f"{d}/KIV${n:04d}.TMP")
            os.symlink(f"{work}/outside/l{n:04d}", f"{d}/kiv${n:04d}.tmp")
        else:
            open(f"{d}/F{n:05d}.FNT", "w").close()
os.mkdir(f"{work}/empty")
plant("planted3000", 1500, "links")
plant("planted10000", 5000, "links")
plant("files10000", 10000, "files")
PY

python3 - "$kivpak" "$work" "$runs" <<'PY'
import statistics, subprocess, sys, time
kivpak, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
medians = {}
for case in ("empty", "planted3000", "planted10000", "files10000"):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run([kivpak, "extract", "-f", "-q", "-C", f"{work}/{case}", f"{work}/a.pak"],
                       check=True)
        times.append(time.perf_counter() - start)
    medians[case] = statistics.median(times)
base = medians["empty"]
for case, median in medians.items():
    print(f"{case:14} median {median * 1000:7.2f} ms  ({median / base:4.2f}x the empty directory)")
worst = max(medians["planted3000"], medians["planted10000"]) / base
print(f"planted names: {worst:.2f}x the empty directory (at most 2x holds: {'yes' if worst <= 2 else 'NO'})")
sys.exit(0 if worst <= 2 else 1)
PY
