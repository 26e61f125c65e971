#!/usr/bin/env bash
# Installing into a hard-disk image against installing into a mapped directory, in one run:
# the 99 members of 24 KiB of bench/mixed_corpus.py, every one tagged and installed into
# C:\KIV\, where C: is in turn
#   - a 512 MiB image with one FAT32 partition (sfdisk, mkfs.fat with its default clusters),
#     fresh for each round, and
#   - a host directory, fresh for each round.
# kivfont runs on a pseudo-terminal that the script reads at once (tests/e2e/lib/
# installer_pty.py): the time is from the Enter on the path prompt to "99 font files copied."
# on the terminal. The two alternate, each first in every other round; best and median of the
# rounds. On a shared machine the medians move with the load: the bound of 1.5 is held against
# the best times (the script's status is 1 above it). Then kivfont's peak resident memory (VmHWM) while it installs the same members into
# a 2 GiB FAT32 image. Every installed file is compared with its member once.
# Usage: bench/image_install.sh BUILD_DIR [ROUNDS]   (kivfont and kivpak built there)
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR [ROUNDS]}" && pwd)"
rounds="${2:-11}"
. "$root/scripts/deps.sh"
ensure_packages "${BENCH_PACKAGES[@]}" dosfstools mtools fdisk || exit 1
. "$root/tests/e2e/lib/disk_images.sh"

work="$(mktemp -d /tmp/kivimage-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

echo "== machine"
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores"
echo "kernel: $(uname -r), date: $(date -u '+%Y-%m-%d %H:%M UTC'), load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "file system of $work: $(stat -f -c %T "$work")"

sources="$work/sources"
python3 "$root/bench/mixed_corpus.py" "$sources" 99 24576 "$build/kivpak" "$build/kivfont"
mkdir -p "$work/run"
"$build/kivpak" create "$work/run/FONTS.PAK" "$sources"/*.FNT >/dev/null ||
    { echo "kivpak create failed" >&2; exit 1; }

for size in 512 2048; do
    make_disk "$work/fat32-$size.img" mbr:0c 32 "$size" && mt mmd "$DISK" ::/KIV ||
        { echo "cannot make the $size MiB image" >&2; exit 1; }
done
echo "== the image: $(mt minfo "$work/fat32-512.img@@1048576" :: |
    awk '/^sector size:/ { s = $3 } /^cluster size:/ { c = $3 } END { printf "FAT32, clusters of %d bytes", s * c }')"

KIV_ROOT="$root" python3 - "$build/kivfont" "$work" "$sources" "$rounds" <<'EOF'
import os, shutil, statistics, subprocess, sys, time
sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.join(os.environ.get("KIV_ROOT", "."), "tests/e2e/lib"))
from installer_pty import ALT_F, ENTER, F10, SPACE, Installer

kivfont, work, sources, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
names = sorted(os.listdir(sources))
env = dict(os.environ, MTOOLS_SKIP_CHECK="1")


def install(value):
    """One install of every member into C:\\KIV\\; the seconds and kivfont's VmHWM."""
    run = Installer(kivfont, os.path.join(work, "run"), ["--drive", f"c:={value}"])
    run.wait_for("to continue")
    run.send(ENTER)
    run.wait_for("SELECT FONTS")
    run.send(ALT_F)
    run.wait_for("Fast select on.")
    # The keyboard buffer holds 64 keys and drops the rest: the Spaces go in groups, each
    # taken in before the next is sent.
    for start in range(0, len(names), 8):
        run.send(SPACE * min(8, len(names) - start))
        run.settle(0.03)
    run.send(F10)
    run.wait_for("ENTER PATH")
    start = time.monotonic()
    run.send(ENTER)
    end = run.wait_for(f"{len(names)} font files copied.")
    memory = run.peak_memory_kib()
    run.send(b"\x1b")
    run.finish()
    return end - start, memory


def fresh_image(size):
    image = os.path.join(work, f"round-{size}.img")
    subprocess.run(["cp", "--sparse=always", os.path.join(work, f"fat32-{size}.img"), image], check=True)
    return image


def fresh_directory():
    directory = os.path.join(work, "round-dir")
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(os.path.join(directory, "KIV"))
    return directory


def check_image(image):
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    subprocess.run(["mcopy", "-i", image + "@@1048576", "-s", "-n", "::/KIV/", out], env=env, check=True)
    return check_tree(os.path.join(out, "KIV"))


def check_tree(directory):
    bad = [n for n in names if open(os.path.join(sources, n), "rb").read()
           != open(os.path.join(directory, n), "rb").read()]
    return not bad and len(os.listdir(directory)) == len(names)


times = {"image": [], "directory": []}
for n in range(rounds):
    order = ["image", "directory"] if n % 2 == 0 else ["directory", "image"]
    for kind in order:
        if kind == "image":
            image = fresh_image(512)
            seconds, _ = install(image)
            if n == 0 and not check_image(image):
                sys.exit("the files installed into the image differ from their members")
        else:
            directory = fresh_directory()
            seconds, _ = install(directory)
            if n == 0 and not check_tree(os.path.join(directory, "KIV")):
                sys.exit("the files installed into the directory differ from their members")
        times[kind].append(seconds)

print(f"== install of 99 members of 24 KiB, {rounds} rounds each")
for kind, values in times.items():
    print(f"into {'the 512 MiB FAT32 image' if kind == 'image' else 'a mapped directory':24}: "
          f"best {1000 * min(values):.1f} ms, median {1000 * statistics.median(values):.1f} ms")
best = min(times["image"]) / min(times["directory"])
median = statistics.median(times["image"]) / statistics.median(times["directory"])
print(f"image / directory: {best:.2f} (best), {median:.2f} (median); the bound, on the best, is 1.5")

image = fresh_image(2048)
seconds, memory = install(image)
print(f"== into a 2 GiB FAT32 image: {1000 * seconds:.1f} ms, kivfont's peak resident memory "
      f"(VmHWM) {memory} KiB ({memory / 1024:.2f} MiB)")
os.remove(image)
sys.exit(0 if best <= 1.5 else 1)
EOF
