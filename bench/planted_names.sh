#!/usr/bin/env bash
# What names planted in a destination cost an extraction: `kivpak extract -f` of one small
# member into an empty directory, and into directories holding planted temporary names
# (dangling links pointing outside): 3,000 and 10,000 lower-case kiv$nnnn.tmp (each of which
# once made a try scan the directory), 10,000 split between KIV$nnnn.TMP and kiv$nnnn.tmp;
# and, for comparison, 10,000 ordinary files of other names. Each case runs RUNS times
# (default 30); the median and the fastest wall time are printed with their ratios to the
# empty directory (the fastest is the steadier figure on a busy machine). The planted names
# must cost at most twice the empty directory. (On a build that scans per try, the 10,000
# lower-case names take over a minute per run: give it RUNS 1.)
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
        if kind == "lower":
            os.symlink(f"{work}/outside/l{n:04d}", f"{d}/kiv${n:04d}.tmp")
        elif kind == "links":
            os.symlink(f"{work}/outside/t{n:04d}", f"{d}/KIV${n:04d}.TMP")
            os.symlink(f"{work}/outside/l{n:04d}", f"{d}/kiv${n:04d}.tmp")
        else:
            open(f"{d}/F{n:05d}.FNT", "w").close()
os.mkdir(f"{work}/empty")
plant("lower3000", 3000, "lower")
plant("lower10000", 10000, "lower")
plant("mixed10000", 5000, "links")
plant("files10000", 10000, "files")
PY

python3 - "$kivpak" "$work" "$runs" <<'PY'
import statistics, subprocess, sys, time
kivpak, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
medians, fastest, failed = {}, {}, set()
for case in ("empty", "lower3000", "lower10000", "mixed10000", "files10000"):
    times = []
    for run in range(runs + 1):
        start = time.perf_counter()
        done = subprocess.run([kivpak, "extract", "-f", "-q", "-C", f"{work}/{case}", f"{work}/a.pak"],
                              stderr=subprocess.DEVNULL)
        if done.returncode != 0:
            failed.add(case)
        if run:  # the first run only warms the caches
            times.append(time.perf_counter() - start)
    medians[case], fastest[case] = statistics.median(times), min(times)
for case in medians:
    print(f"{case:11} median {medians[case] * 1000:8.2f} ms ({medians[case] / medians['empty']:6.2f}x)"
          f"  fastest {fastest[case] * 1000:8.2f} ms ({fastest[case] / fastest['empty']:6.2f}x)"
          + ("  FAILED (Error creating)" if case in failed else ""))
worst = max(fastest[c] for c in ("lower3000", "lower10000", "mixed10000")) / fastest["empty"]
print(f"planted names: {worst:.2f}x the empty directory, fastest runs (at most 2x holds: {'yes' if worst <= 2 else 'NO'})")
sys.exit(0 if worst <= 2 and not failed else 1)
PY
