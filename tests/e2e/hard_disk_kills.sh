#!/usr/bin/env bash
# Nothing written into a hard-disk image is lost, whatever ends the run: kivfont installs five
# fonts into C:\KIV\ of a partitioned FAT16 image, of the same as a dynamic VHD (qemu-img; its
# free space holds no blocks, so the installs add them) and of a FAT32 image (made by sfdisk,
# mkfs.fat and mtools, with files around the destination and holes in the free space), one of
# them over an old font, and is ended at a random moment of the copy run: 300 times by
# SIGKILL (or, with TERM, 100 times by SIGTERM: hard_disk_terms.sh), a third into each image.
# After each run fsck.fat -n finds nothing but lost clusters (after SIGTERM: nothing at all),
# every file that was there has its old bytes, the replaced font is the old one or the new
# one, and nothing is left but installed fonts and, after SIGKILL, temporary files
# (lib/image_kills.py).
# Usage: hard_disk_kills.sh BUILD_DIR [KILL | TERM]
set -uo pipefail
build="$(cd "${1:?usage: hard_disk_kills.sh BUILD_DIR [KILL | TERM]}" && pwd)"
signal="${2:-KILL}"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib/tmux.sh"
. "$here/lib/disk_images.sh"

e2e_require "$build" python3 mkfs.fat sfdisk mcopy mmd mdel fsck.fat qemu-img
case "$signal" in
KILL) runs="${KIV_IMAGE_KILLS:-300}" ;;
TERM) runs="${KIV_IMAGE_TERMS:-100}" ;;
*) echo "the signal is KILL or TERM, not $signal" >&2; exit 2 ;;
esac

work="$(mktemp -d /tmp/kivimage-kills.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export TZ=UTC

# The fonts: two small, two of some megabytes (their chains span many FAT sectors), and M.FNT,
# which each image holds already in an older, shorter version, under the long name "M.Fnt"
# (as a Windows-made disk would), which the replacement keeps.
sources="$work/sources"
mkdir -p "$sources" "$work/run"
python3 - "$sources" <<'EOF'
import random, sys
r = random.Random(20)
words = [bytes(r.choice(b"abcdefghijklmnop") for _ in range(r.randint(2, 9))) for _ in range(400)]
def noisy(size):
    out = bytearray()
    while len(out) < size:
        out += b" ".join(r.choice(words) for _ in range(12)) + b"\r\n"
        if r.random() < 0.05:
            out += bytes(r.randrange(256) for _ in range(300))
    return bytes(out[:size])
for name, size in (("A.FNT", 3000), ("B.FNT", 1_900_000), ("M.FNT", 700_000),
                   ("T.FNT", 2_600_000), ("Z.FNT", 40_000)):
    open(f"{sys.argv[1]}/{name}", "wb").write(noisy(size))
EOF
"$kivpak" create "$work/run/FONTS.PAK" "$sources"/{A,B,M,T,Z}.FNT >/dev/null ||
    { echo "kivpak create failed" >&2; exit 1; }

# populate DISK: files around the destination, an old M.Fnt, free space in holes, and C:\KIV\
# two entries short of a full cluster, so that the directory grows during the copy run.
populate() {
    local disk="$1" n entries
    head -c 150000 /dev/urandom >"$work/old-m"
    printf 'a note beside the fonts\r\n' >"$work/note"
    mt mmd "$disk" ::/KIV ::/KIV/SUB ::/DOCS || return 1
    for n in 1 2 3 4 5 6; do
        head -c $((n * 37000)) /dev/urandom >"$work/fill"
        mt mcopy "$disk" "$work/fill" "::/FILL$n.DAT" || return 1
    done
    mt mcopy "$disk" "$work/old-m" ::/KIV/M.Fnt &&
        mt mcopy "$disk" "$work/note" ::/KIV/NOTE.TXT &&
        mt mcopy "$disk" "$work/note" ::/KIV/SUB/INNER.TXT &&
        mt mcopy "$disk" "$sources/A.FNT" ::/DOCS/A.FNT &&
        mt mdel "$disk" ::/FILL2.DAT ::/FILL5.DAT || return 1
    # ".", "..", SUB, M.Fnt (two entries) and NOTE.TXT are there.
    entries="$(mt minfo "$disk" :: | awk '/^sector size:/ { s = $3 } /^cluster size:/ { c = $3 } END { print s * c / 32 }')"
    rm -rf "$work/small" && mkdir "$work/small"
    for n in $(seq 1 $((entries - 6 - 2))); do echo "$n" >"$work/small/OLD$n.TXT"; done
    mt mcopy "$disk" "$work/small"/* ::/KIV/
}

make_disk "$work/fat16.img" mbr:06 16 32 && populate "$DISK" || { echo "cannot make the FAT16 image" >&2; exit 1; }
fat16="$DISK"
qemu-img convert -f raw -O vpc -o subformat=dynamic "$work/fat16.img" "$work/fat16.vhd" ||
    { echo "cannot make the dynamic VHD" >&2; exit 1; }
dynamic="$work/fat16.vhd@@${fat16#*@@}"
make_disk "$work/fat32.img" superfloppy 32 36 -s 1 && populate "$DISK" ||
    { echo "cannot make the FAT32 image" >&2; exit 1; }
fat32="$DISK"
for disk in "$fat16" "$fat32"; do
    fsck_clean "$disk" || fail "the image $disk is not clean before the runs"
done

echo "-- $runs runs ended by SIG$signal at random moments of the copy run"
python3 "$here/lib/image_kills.py" "$kivfont" "$work/run" "$sources" "$signal" "$runs" "$fat16" "$dynamic" "$fat32" ||
    fail "SIG$signal during installs into images"

if ((E2E_FAILURES > 0)); then
    echo "$E2E_FAILURES failures" >&2
    exit 1
fi
echo "every install ended by SIG$signal left the images sound"
