#!/usr/bin/env bash
# kivpak on the machine's drives: an archive on a diskette image (raw and ImageDisk) listed,
# tested and extracted by its DOS path; extract -C into a directory of a partitioned
# hard-disk image, which fsck.fat finds clean and mtools reads back; --force over what is
# there; and kivpak killed at random moments of an extraction into the image, after which
# fsck.fat finds nothing but lost clusters and every file that is there is whole.
# Usage: kivpak_drives.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: kivpak_drives.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib/tmux.sh"

e2e_require "$build" mkfs.fat mcopy sfdisk fsck.fat dsktrans

work="$(mktemp -d /tmp/kivpak-drives.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export TZ=UTC MTOOLS_SKIP_CHECK=1
cd "$work" || exit 1

mkdir sources
for i in $(seq 1 40); do
    name="$(printf 'F%03d.FNT' "$i")"
    for line in $(seq 1 $((100 + i * 37))); do echo "font $i line $line $(((line * i) % 97))"; done \
        >"sources/$name"
done
"$kivpak" create FONTS.PAK sources/*.FNT >/dev/null || { echo "kivpak create failed" >&2; exit 1; }
mkfs.fat -C disk.img 1440 >/dev/null && mcopy -i disk.img FONTS.PAK ::FONTS.PAK &&
    dsktrans -itype raw -format ibm1440 -otype imd disk.img disk.imd >/dev/null 2>&1 ||
    { echo "cannot make the diskettes" >&2; exit 1; }

# A 40 MB disk with one FAT16 partition from sector 2048.
new_hard_disk() {
    rm -f hdd.img
    truncate -s 40M hdd.img && echo 'start=2048, type=6' | sfdisk -q hdd.img &&
        mkfs.fat --offset 2048 -F 16 hdd.img 39936 >/dev/null
}
# The partition checked by fsck.fat without changing anything.
volume_clean() {
    dd if=hdd.img of=part.img bs=1M skip=1 status=none && fsck.fat -n part.img >fsck.out 2>&1
}

# After SIGKILL fsck.fat may report lost clusters, and what a run ended between the two FAT
# copies (or before FAT32's free count) makes of them; nothing else.
volume_sound_after_kill() {
    volume_clean && return 0
    ! grep -vE -e '^fsck\.fat |^part\.img: |^$' \
        -e '^FATs differ but appear to be intact\.$|^  Using first FAT\.$' \
        -e '^Reclaimed [0-9]+ unused clusters? \([0-9]+ bytes\)\.$' \
        -e '^Free cluster summary wrong \([0-9]+ vs\. really [0-9]+\)$' \
        -e '^  Auto-correcting\.$|^Leaving filesystem unchanged\.$' fsck.out | grep -q .
}

echo "-- list, test and extract from a diskette image by DOS paths"
"$kivpak" list FONTS.PAK >list.host
for image in disk.img disk.imd; do
    "$kivpak" list 'a:\FONTS.PAK' --drive "a:=$image" >list.image &&
        cmp -s list.host list.image || fail "list from $image"
    "$kivpak" test -q --drive "a:=$image" 'a:\fonts.pak' || fail "test from $image"
done
mkdir out
"$kivpak" extract -q -C out --drive a:=disk.imd 'a:\FONTS.PAK' 'F00*' || fail "extract from disk.imd"
for i in 1 5 9; do
    name="$(printf 'F%03d.FNT' "$i")"
    cmp -s "out/$name" "sources/$name" || fail "out/$name is not the member"
done
[ -e out/F010.FNT ] && fail "a member the pattern does not match was extracted"

echo "-- extract -C into a partitioned hard-disk image"
new_hard_disk || { fail "cannot make the hard-disk image"; exit 1; }
"$kivpak" extract -q -C 'c:\kiv\fonts' 'a:\FONTS.PAK' --drive a:=disk.img --drive c:=hdd.img ||
    fail "extract into the image"
volume_clean || fail "fsck.fat after extract: $(cat fsck.out)"
for name in F001.FNT F017.FNT F040.FNT; do
    mcopy -n -i hdd.img@@1M "::KIV/FONTS/$name" "back-$name" && cmp -s "back-$name" "sources/$name" ||
        fail "$name does not read back from the image"
done
# Existing files stay without --force, and are replaced with it.
"$kivpak" extract -q -C 'c:\kiv\fonts' 'a:\FONTS.PAK' F001.FNT --drive a:=disk.img \
    --drive c:=hdd.img 2>keep.err
[ $? = 1 ] && grep -qF 'exists; kept' keep.err || fail "an existing file was not kept: $(cat keep.err)"
"$kivpak" extract -q -f -C 'c:\kiv\fonts' 'a:\FONTS.PAK' --drive a:=disk.img --drive c:=hdd.img ||
    fail "extract --force into the image"
volume_clean || fail "fsck.fat after --force: $(cat fsck.out)"
# Marked read only, the image is refused and left as it was.
before="$(sha256sum <hdd.img)"
"$kivpak" extract -q -C 'c:\other' 'a:\FONTS.PAK' --drive a:=disk.img --drive c:=hdd.img,ro \
    2>/dev/null && fail "a read-only image took an extraction"
[ "$(sha256sum <hdd.img)" = "$before" ] || fail "the read-only image was changed"

echo "-- kivpak killed while it extracts into the image"
mkdir many
for i in $(seq 1 99); do
    for line in $(seq 1 $((300 + i * 7))); do echo "member $i line $line $((line * i % 89))"; done >"many/$(printf 'M%03d.FNT' "$i")"
done
"$kivpak" create MANY.PAK many/*.FNT >/dev/null || fail "kivpak create MANY.PAK"
# How long a whole extraction takes here, so that the kills fall within one.
new_hard_disk
start_ns="$(date +%s%N)"
"$kivpak" extract -q -C 'c:\kiv' MANY.PAK --drive c:=hdd.img || fail "the whole extraction"
whole_us=$((($(date +%s%N) - start_ns) / 1000))
for round in 1 2 3 4 5 6 7 8; do
    new_hard_disk || { fail "cannot make the hard-disk image"; break; }
    "$kivpak" extract -q -C 'c:\kiv' MANY.PAK --drive c:=hdd.img &
    pid=$!
    # A different moment each round, spread over the extraction.
    sleep "$(printf '0.%06d' $((whole_us * round / 11)))"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    volume_sound_after_kill || { fail "round $round: fsck.fat after the kill: $(cat fsck.out)"; continue; }
    # Whatever has its final name is whole.
    for name in $(mdir -b -i hdd.img@@1M ::KIV 2>/dev/null | sed 's|.*/||'); do
        case "$name" in M*.FNT) ;; *) continue ;; esac
        mcopy -n -i hdd.img@@1M "::KIV/$name" killed.fnt && cmp -s killed.fnt "many/$name" ||
            fail "round $round: $name is not whole after the kill"
    done
    echo "   round $round: $(mdir -b -i hdd.img@@1M ::KIV 2>/dev/null | grep -c 'FNT$') members there"
done

if ((E2E_FAILURES > 0)); then
    echo "$E2E_FAILURES failures" >&2
    exit 1
fi
echo "kivpak on drives: all checks passed"
