#!/usr/bin/env bash
# What flushing to the disk costs: `kivpak extract` of an archive of 99 small members (2 KiB
# each), into an empty directory (every member takes a free name: 56h) and over the 99 files
# already there (`-f`: every member replaces one: 56h/01h). Each member's data is flushed
# (fdatasync) before its rename and the directory after it. With a second build directory
# (one built without the flushing, say the commit before it), both are measured the same way.
# Prints the median of RUNS runs (default 15) per case.
# Usage: bench/durability.sh BUILD_DIR [OTHER_BUILD_DIR] [RUNS]
set -uo pipefail
build="$(cd "${1:?usage: $0 BUILD_DIR [OTHER_BUILD_DIR] [RUNS]}" && pwd)"
other="${2:-}"
runs="${3:-15}"
work="$(mktemp -d "${BENCH_DIR:-$HOME}/kivdurable.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir src
python3 - <<'PY'
import random
r = random.Random(9)
for n in range(99):
    open(f"src/F{n:02d}.FNT", "wb").write(bytes(r.randrange(32, 127) for _ in range(2048)))
PY
"$build/kivpak" create small.pak src/*.FNT >/dev/null || exit 1

python3 - "$work" "$runs" "$build" ${other:+"$other"} <<'PY'
import os, shutil, statistics, subprocess, sys, time
work, runs, builds = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
for build in builds:
    kivpak = os.path.join(build, "kivpak")
    for case in ("new names", "replacing"):
        times = []
        for _ in range(runs):
            dest = os.path.join(work, "dest")
            if case == "new names":
                shutil.rmtree(dest, ignore_errors=True)
                os.mkdir(dest)
            os.sync()
            start = time.perf_counter()
            subprocess.run([kivpak, "extract", "-f", "-q", "-C", dest, os.path.join(work, "small.pak")],
                           check=True)
            times.append(time.perf_counter() - start)
        median = statistics.median(times)
        print(f"{build}: {case:9} median {median * 1000:8.1f} ms for 99 members ({median * 1000 / 99:5.2f} ms each)")
PY
