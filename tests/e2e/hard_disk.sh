#!/usr/bin/env bash
# kivfont installing into hard-disk images, through the real program in tmux (80 x 25). The
# images are made by sfdisk, mkfs.fat (--offset for a partition) and mtools; after each run
# fsck.fat -n must have nothing to report, mtype shows every installed font with its member's
# bytes, mdir and mattrib show its recorded date and the archive bit, and every other file
# and directory in the image is as it was. The cases: FAT12, FAT16 and FAT32; in a primary or
# a logical partition, one that starts beyond 4 GiB, without a partition table, with
# mkfs.fat's one-entry table, in a fixed VHD; an old font replaced, also one with a long name;
# a read-only font; the archive read from the image being written; a subdirectory and FAT32's
# root directory that must grow a cluster; a full root directory; a disk that fills up, as a
# new font and as a replacement; ",ro", an image the user may not write, and a path ending in
# an option word; partitions that cannot be used; two runs on one image, of which only the
# first may write, and an emulator's lock.
# Usage: hard_disk.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: hard_disk.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib/tmux.sh"
. "$here/lib/disk_images.sh"

e2e_require "$build" tmux python3 mkfs.fat sfdisk fsck.fat mcopy mmd mdir mtype mattrib sha256sum

work="$(mktemp -d /tmp/kivfont-hdd.XXXXXX)"
finish() {
    tmux_stop
    rm -rf "$work"
}
trap finish EXIT
export TZ=UTC

# Three fonts of their own sizes and dates (even seconds: DOS keeps seconds / 2). CHARLIE.FNT
# is noise, so that it packs to about its own size and fills a disk when asked.
sources="$work/sources"
mkdir -p "$sources" "$work/run"
python3 - "$sources" <<'EOF'
import random, sys
r = random.Random(19)
open(f"{sys.argv[1]}/ALPHA.FNT", "w").write("".join(f"; Alpha line {i}: width {i * 7 % 31}\r\n" for i in range(200)))
open(f"{sys.argv[1]}/BRAVO.FNT", "wb").write(b"".join(f"W {i}: {i * 13 % 97}\r\n".encode() + bytes(r.randrange(256) for _ in range(40)) for i in range(800)))
open(f"{sys.argv[1]}/CHARLIE.FNT", "wb").write(bytes(r.randrange(256) for _ in range(300_000)))
EOF
touch -d "1991-06-14 09:15:42" "$sources/ALPHA.FNT"
touch -d "1992-01-02 23:59:58" "$sources/BRAVO.FNT"
touch -d "1989-12-31 00:00:00" "$sources/CHARLIE.FNT"
"$kivpak" create "$work/run/FONTS.PAK" "$sources"/{ALPHA,BRAVO,CHARLIE}.FNT >/dev/null ||
    { echo "kivpak create failed" >&2; exit 1; }
rows=(ALPHA.FNT BRAVO.FNT CHARLIE.FNT)

# A note and an old file in a subdirectory, around the destination.
echo "notes, untouched" >"$work/note"
echo "an old font, to be replaced" >"$work/old"
standard_files() {
    mt mmd "$DISK" ::/KIV ::/DOCS &&
        mt mcopy "$DISK" "$work/note" ::/NOTE.TXT &&
        mt mcopy "$DISK" "$work/note" ::/DOCS/README.TXT
}

# Every file of the file system with its checksum, and its directory listing, leaving out the
# paths given (as mtools writes them, ::/KIV/ALPHA.FNT).
snapshot() {
    local disk="$1" out="$work/tree"
    rm -rf "$out" && mkdir "$out"
    mt mcopy "$disk" -s -n -m ::/ "$out/" 2>/dev/null
    (cd "$out" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum | sed 's|  \./|  ::/|')
    mt mdir "$disk" -/ -a ::/ | grep -v -e 'bytes free' -e 'files  ' -e '^$'
} 2>&1
# leave_out PATH...: a sed program dropping the lines of those paths from a snapshot.
leave_out() {
    local path program=""
    for path in "$@"; do
        program+="\\|  $path\$|d;"
        # In the listing: "ALPHA    FNT  ..." under "Directory for ::/KIV".
        local name="${path##*/}"
        program+="/^$(printf '%-8s %-3s' "${name%.*}" "${name#*.}") /d;"
    done
    echo "$program"
}
remember() { before="$(snapshot "$DISK" | sed "$(leave_out "$@")")"; }
# expect_others_unchanged WHAT PATH...: everything but the paths is as it was.
expect_others_unchanged() {
    local what="$1" now
    shift
    now="$(snapshot "$DISK" | sed "$(leave_out "$@")")"
    [ "$now" = "$before" ] || {
        fail "$what: the image's other files changed"
        diff <(echo "$before") <(echo "$now") >&2
    }
}
expect_clean() { fsck_clean "$DISK" || fail "$1: fsck.fat -n found faults"; }

# expect_fonts WHAT DIRECTORY NAME...: each font is in the image's DIRECTORY with its member's
# bytes (mtype), its recorded date and time to the minute (mdir) and the archive bit alone
# (mattrib), as DOS leaves a file just written.
expect_fonts() {
    local what="$1" directory="$2" name line want
    shift 2
    for name in "$@"; do
        mt mtype "$DISK" "::$directory/$name" 2>/dev/null | cmp -s - "$sources/$name" ||
            fail "$what: $directory/$name does not hold its member"
        line="$(mt mdir "$DISK" "::$directory/$name" 2>/dev/null |
            grep "^$(printf '%-8s %-3s' "${name%.*}" "${name#*.}") ")"
        want="$(date -u -d "@$(stat -c %Y "$sources/$name")" '+%Y-%m-%d  %k:%M')"
        [[ "$line" == *" $(stat -c %s "$sources/$name") $want"* ]] ||
            fail "$what: mdir shows '$line', not size $(stat -c %s "$sources/$name") and $want"
        [ "$(mt mattrib "$DISK" "::$directory/$name" | sed 's/ *::.*//')" = "  A" ] ||
            fail "$what: $name has the attributes '$(mt mattrib "$DISK" "::$directory/$name")'"
    done
}
expect_no_temporary() {
    # The installer's temporary files are named $ppppppp.rrr (its process, a random part).
    mt mdir "$DISK" -/ -b ::/ 2>/dev/null | grep '/\$[0-9]*\.[0-9]*$' && fail "$1: a temporary file was left"
}

# run_install WHAT VALUE PATH TEXT ROW...: kivfont with --drive c:=VALUE (and the words of
# the array archive_words after it) installs the rows into PATH (the prompt's c:\kiv\ for
# "-"), answering O to every overwrite prompt, until the message line shows TEXT; then Esc
# leaves.
archive_words=()
run_install() {
    local what="$1" value="$2" path="$3" text="$4"
    shift 4
    echo "-- $what"
    state="$work/state"
    rm -rf "$state"
    start_run "$work/run" "$state" bash -c 'exec "$0" "$@" 2>"$KIV_ERR"' "$kivfont" --drive "c:=$value" \
        "${archive_words[@]}"
    open_list_and_tag "$@" || return 1
    if [ "$path" = - ]; then
        keys F10 && wait_for 'c:\kiv\' && keys Enter
    else
        install_to "$path"
    fi
    # One prompt at most in these cases: the window is gone once O has been taken.
    until_screen 20 grep -qF -e "$text" -e "! Warning !" &&
        screen_text | grep -qF "! Warning !" && keys o && wait_gone "! Warning !"
    wait_for "$text"
    quit_from_list
    expect_exit 0 "$state"
    [ ! -s "$KIV_ERR" ] || fail "$what: kivfont said: $(cat "$KIV_ERR")"
}
export KIV_ERR="$work/stderr"

# cluster_bytes DISK: the file system's cluster size.
cluster_bytes() {
    mt minfo "$1" :: | awk '/^sector size:/ { s = $3 } /^cluster size:/ { c = $3 } END { print s * c }'
}
# fill_to DISK FREE: a file ::/FILLER.DAT takes all but FREE bytes of the free space.
fill_to() {
    local free
    free="$(free_bytes "$1")"
    head -c $((free - $2)) /dev/zero >"$work/filler"
    mt mcopy "$1" "$work/filler" ::/FILLER.DAT
    [ "$(free_bytes "$1")" = "$2" ] || fail "cannot leave $2 bytes free (there are $(free_bytes "$1"))"
}
# small_files DISK DIRECTORY COUNT: COUNT small files OLDn.TXT in DIRECTORY, one entry each.
small_files() {
    rm -rf "$work/small" && mkdir "$work/small"
    for n in $(seq 1 "$3"); do echo "$n" >"$work/small/OLD$n.TXT"; done
    mt mcopy "$1" "$work/small"/* "::$2/"
}
clusters_of() { echo $((($(stat -c %s "$sources/$1") + $2 - 1) / $2)); }

# The layouts, each installing all three fonts into C:\KIV\ beside the standard files; the
# ones with an old BRAVO.FNT replace it (the overwrite prompt answered O).
while read -r what layout fat mib options value_suffix old <&3; do
    what="${what//-/ }"
    [ "$options" = - ] && options=""
    make_disk "$work/disk.img" "$layout" "$fat" "$mib" ${options//,/ } && standard_files ||
        { fail "$what: cannot make the image"; continue; }
    [ "$old" = old-bravo ] && mt mcopy "$DISK" "$work/old" ::/KIV/BRAVO.FNT
    free_before="$(free_bytes "$DISK")"
    remember ::/KIV/ALPHA.FNT ::/KIV/BRAVO.FNT ::/KIV/CHARLIE.FNT
    run_install "$what" "$work/disk.img${value_suffix#-}" - "3 font files copied." 0 1 2
    expect_clean "$what"
    expect_fonts "$what" /KIV "${rows[@]}"
    expect_others_unchanged "$what" ::/KIV/ALPHA.FNT ::/KIV/BRAVO.FNT ::/KIV/CHARLIE.FNT
    cluster="$(cluster_bytes "$DISK")"
    used=0
    for name in "${rows[@]}"; do used=$((used + $(clusters_of "$name" "$cluster"))); done
    [ "$old" = old-bravo ] && used=$((used - 1))
    [ "$(free_bytes "$DISK")" = $((free_before - used * cluster)) ] ||
        fail "$what: $(free_bytes "$DISK") bytes free, not $((free_before - used * cluster))"
done 3<<'EOF'
FAT12-without-a-partition-table superfloppy 12 4 - - -
FAT12-in-a-primary-partition-of-type-01h mbr:01 12 8 - - old-bravo
FAT16-in-a-primary-partition-of-type-06h mbr:06 16 32 - - old-bravo
FAT16-in-logical-partition-5-of-type-0Eh,-chosen-with-,p5 logical:0e 16 32 - ,p5 -
FAT16-with-mkfs.fat's-one-entry-table fake-table 16 16 - - old-bravo
FAT16-in-a-fixed-VHD-without-a-partition-table vhd-superfloppy 16 16 - - -
FAT32-in-a-primary-partition-of-type-0Ch mbr:0c 32 40 -s,1 - old-bravo
FAT32-in-a-fixed-VHD-with-a-partition-of-type-0Bh vhd-mbr:0b 32 40 -s,1 - -
FAT32-without-a-partition-table,-4-KiB-clusters superfloppy 32 300 - - old-bravo
FAT32-in-a-partition-that-starts-beyond-4-GiB high:0c 32 5632 - - old-bravo
EOF

what="the archive read from the image it installs into (FAT32)"
make_disk "$work/disk.img" mbr:0c 32 40 -s 1 && standard_files &&
    mt mmd "$DISK" ::/INSTALL && mt mcopy "$DISK" "$work/run/FONTS.PAK" ::/INSTALL/FONTS.PAK
remember ::/KIV/ALPHA.FNT ::/KIV/BRAVO.FNT ::/KIV/CHARLIE.FNT
archive_words=('c:\install\fonts')
run_install "$what" "$work/disk.img" - "3 font files copied." 0 1 2
archive_words=()
expect_clean "$what"
expect_fonts "$what" /KIV "${rows[@]}"
expect_others_unchanged "$what" ::/KIV/ALPHA.FNT ::/KIV/BRAVO.FNT ::/KIV/CHARLIE.FNT

what="a subdirectory full to its last entry grows a cluster (FAT16, 512-byte clusters)"
make_disk "$work/disk.img" mbr:06 16 16 -s 1 && standard_files
# 16 entries fill the cluster: ".", ".." and 14 files.
small_files "$DISK" /KIV 14
remember ::/KIV/ALPHA.FNT ::/KIV/BRAVO.FNT
run_install "$what" "$work/disk.img" - "2 font files copied." 0 1
expect_clean "$what"
expect_fonts "$what" /KIV ALPHA.FNT BRAVO.FNT
expect_others_unchanged "$what" ::/KIV/ALPHA.FNT ::/KIV/BRAVO.FNT

what="FAT32's root directory, full to its last entry, grows a cluster"
make_disk "$work/disk.img" superfloppy 32 36 -s 1 && small_files "$DISK" "" 16
remember ::/ALPHA.FNT ::/CHARLIE.FNT
run_install "$what" "$work/disk.img" 'c:\' "2 font files copied." 0 2
expect_clean "$what"
expect_fonts "$what" "" ALPHA.FNT CHARLIE.FNT
expect_others_unchanged "$what" ::/ALPHA.FNT ::/CHARLIE.FNT

what="a full root directory: the font cannot be created (FAT16)"
make_disk "$work/disk.img" superfloppy 16 16 -r 16 &&
    small_files "$DISK" "" "$(mt minfo "$DISK" :: | awk '/root directory slots/ { print $NF }')"
image_before="$(sha256sum <"$work/disk.img")"
run_install "$what" "$work/disk.img" 'c:\' 'Error creating C:\ALPHA.FNT.' 0
expect_clean "$what"
[ "$(sha256sum <"$work/disk.img")" = "$image_before" ] || fail "$what: the image changed"

what="an old read-only font is kept (FAT16)"
make_disk "$work/disk.img" mbr:06 16 32 && standard_files
mt mcopy "$DISK" "$work/old" ::/KIV/ALPHA.FNT && mt mattrib "$DISK" +r ::/KIV/ALPHA.FNT
image_before="$(sha256sum <"$work/disk.img")"
run_install "$what" "$work/disk.img" - 'Error creating C:\KIV\ALPHA.FNT.' 0
expect_clean "$what"
[ "$(sha256sum <"$work/disk.img")" = "$image_before" ] || fail "$what: the image changed"

what="an old font with a long name (as Windows and mcopy write them) is replaced under it"
make_disk "$work/disk.img" mbr:0e 16 32 && standard_files
mkdir -p "$work/long" && echo "old, with a long name" >"$work/long/Bravo.fnt" &&
    echo "beside it" >"$work/long/A long name.txt" && mt mcopy "$DISK" "$work/long"/* ::/KIV/
# mcopy copies it out under its long name.
remember ::/KIV/BRAVO.FNT ::/KIV/Bravo.fnt
run_install "$what" "$work/disk.img" - "1 font files copied." 1
expect_clean "$what"
expect_fonts "$what" /KIV BRAVO.FNT
expect_others_unchanged "$what" ::/KIV/BRAVO.FNT ::/KIV/Bravo.fnt
mt mdir "$DISK" ::/KIV | grep -q "^BRAVO    FNT .* Bravo.fnt$" ||
    fail "$what: the long name is gone: $(mt mdir "$DISK" ::/KIV)"

# Without write permission on the image file the drive is read only, without a word, as a
# write-protected diskette. Permission bits do not stop root: as root the run is made as the
# unprivileged user nobody.
what="an image the user may not write: read only, without a message"
make_disk "$work/disk.img" mbr:06 16 32 && standard_files
chmod 444 "$work/disk.img"
image_before="$(sha256sum <"$work/disk.img")"
as_user=()
[ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && id nobody >/dev/null 2>&1 &&
    as_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
if [ "$(id -u)" = 0 ] && [ ${#as_user[@]} = 0 ]; then
    echo "skipped: running as root without setpriv or the user nobody"
else
    chmod 755 "$work" "$work/run" && chmod 644 "$work/run/FONTS.PAK"
    : >"$KIV_ERR" && chmod 666 "$KIV_ERR"
    echo "-- $what"
    start_run "$work/run" "$state" bash -c 'exec "$0" "$@" 2>"$KIV_ERR"' "${as_user[@]}" "$kivfont" \
        --drive "c:=$work/disk.img"
    open_list_and_tag 0 && keys F10 && wait_for 'c:\kiv\' && keys Enter &&
        wait_for 'Error creating C:\KIV\ALPHA.FNT.'
    quit_from_list
    expect_exit 0 "$state"
    [ ! -s "$KIV_ERR" ] || fail "$what: kivfont said: $(cat "$KIV_ERR")"
    [ "$(sha256sum <"$work/disk.img")" = "$image_before" ] || fail "$what: the image changed"
fi
chmod 644 "$work/disk.img"

what="read only by ,ro: the image is not written"
make_disk "$work/disk.img" mbr:0c 32 40 -s 1 && standard_files
image_before="$(sha256sum <"$work/disk.img")"
run_install "$what" "$work/disk.img,ro" - 'Error creating C:\KIV\ALPHA.FNT.' 0 1
[ "$(sha256sum <"$work/disk.img")" = "$image_before" ] || fail "$what: the image changed"

# The disk fills up: ALPHA.FNT and BRAVO.FNT take the last free cluster between them, so
# CHARLIE.FNT finds none; its write fails, the temporary file goes, the others stay.
for layout in "superfloppy 12 4" "mbr:06 16 32" "mbr:0c 32 40 -s 1"; do
    set -- $layout
    what="the disk fills up on the last cluster (FAT$2)"
    make_disk "$work/disk.img" "$@" && standard_files
    cluster="$(cluster_bytes "$DISK")"
    fill_to "$DISK" $((($(clusters_of ALPHA.FNT "$cluster") + $(clusters_of BRAVO.FNT "$cluster")) * cluster))
    remember ::/KIV/ALPHA.FNT ::/KIV/BRAVO.FNT
    run_install "$what" "$work/disk.img" - 'Error writing to C:\KIV\CHARLIE.FNT.' 0 1 2
    expect_clean "$what"
    expect_fonts "$what" /KIV ALPHA.FNT BRAVO.FNT
    expect_no_temporary "$what"
    expect_others_unchanged "$what" ::/KIV/ALPHA.FNT ::/KIV/BRAVO.FNT
    [ "$(free_bytes "$DISK")" = 0 ] || fail "$what: $(free_bytes "$DISK") bytes free, not 0"
done

what="the disk fills up while an old font is replaced: the old font stays (FAT32)"
make_disk "$work/disk.img" superfloppy 32 36 -s 1 && standard_files
mt mcopy "$DISK" "$work/old" ::/KIV/CHARLIE.FNT
fill_to "$DISK" $((200 * 512))
remember
run_install "$what" "$work/disk.img" - 'Error writing to C:\KIV\CHARLIE.FNT.' 2
expect_clean "$what"
expect_no_temporary "$what"
expect_others_unchanged "$what"
[ "$(free_bytes "$DISK")" = $((200 * 512)) ] || fail "$what: $(free_bytes "$DISK") bytes free, not $((200 * 512))"

make_disk "$work/disk,ro" mbr:06 16 32 && standard_files
what="a path that ends in an option word, written with one comma more"
run_install "$what" "$work/disk,ro," - "1 font files copied." 0
expect_clean "$what"
expect_fonts "$what" /KIV ALPHA.FNT

echo "-- partitions that cannot be used: a message and status 2, the terminal untouched"
make_disk "$work/disk.img" mbr:06 16 32
make_disk "$work/flat.img" superfloppy 16 16
for value in "$work/disk.img,p2" "$work/disk.img,p9" "$work/flat.img,p1"; do
    "$kivfont" --drive "c:=$value" </dev/null >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" = 2 ] || fail "--drive c:=$value: status $status, not 2"
    grep -qF "kivfont: --drive C:=${value%,*}" "$work/err" || fail "--drive c:=$value said: $(cat "$work/err")"
    grep -q $'\e' "$work/out" && fail "--drive c:=$value sent control sequences"
done

echo "-- two runs on one image: the second may not write, and says so"
make_disk "$work/disk.img" mbr:06 16 32 && standard_files
# The first run waits at its introduction, the image open for writing, in a session of its own.
start_run "$work/run" "$work/state-first" bash -c 'exec "$0" "$@" 2>"$KIV_ERR.first"' \
    "$kivfont" --drive "c:=$work/disk.img"
wait_for "to continue"
tm rename-session -t run first
image_before="$(sha256sum <"$work/disk.img")"
start_run "$work/run" "$work/state-second" bash -c 'exec "$0" "$@" 2>"$KIV_ERR"' \
    "$kivfont" --drive "c:=$work/disk.img"
wait_for "to continue"
grep -qxF "kivfont: drive C: is read only: $work/disk.img is in use by another program" "$KIV_ERR" ||
    fail "the second run said: $(cat "$KIV_ERR")"
keys Enter
wait_for "SELECT FONTS" && keys Space && keys F10 && wait_for 'c:\kiv\' && keys Enter &&
    wait_for 'Error creating C:\KIV\ALPHA.FNT.'
quit_from_list
expect_exit 0 "$work/state-second"
[ "$(sha256sum <"$work/disk.img")" = "$image_before" ] || fail "the second run changed the image"
# Back to the first, which installs.
tm kill-session -t run
tm rename-session -t first run
keys Enter
wait_for "SELECT FONTS" && keys Space Down Space && keys F10 && wait_for 'c:\kiv\' && keys Enter &&
    wait_for "2 font files copied."
quit_from_list
expect_exit 0 "$work/state-first"
[ ! -s "$KIV_ERR.first" ] || fail "the first run said: $(cat "$KIV_ERR.first")"
expect_clean "two runs"
expect_fonts "two runs" /KIV ALPHA.FNT BRAVO.FNT

echo "-- an emulator's lock on the image (a read lock on one byte, as QEMU takes them)"
rm -f "$work/locked"
python3 - "$work/disk.img" "$work/locked" <<'EOF' &
import fcntl, os, struct, sys, time
fd = os.open(sys.argv[1], os.O_RDWR)
# struct flock: type, whence, start, length, pid (0 for an open-file-description lock).
fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_RDLCK, os.SEEK_SET, 100, 1, 0))
open(sys.argv[2], "w").close()
time.sleep(120)
EOF
holder=$!
for _ in $(seq 1 200); do [ -e "$work/locked" ] && break; sleep 0.05; done
image_before="$(sha256sum <"$work/disk.img")"
start_run "$work/run" "$state" bash -c 'exec "$0" "$@" 2>"$KIV_ERR"' "$kivfont" --drive "c:=$work/disk.img"
wait_for "to continue"
grep -qxF "kivfont: drive C: is read only: $work/disk.img is in use by another program" "$KIV_ERR" ||
    fail "under an emulator's lock kivfont said: $(cat "$KIV_ERR")"
keys Enter
wait_for "SELECT FONTS" && keys Down Down Space && keys F10 && wait_for 'c:\kiv\' && keys Enter &&
    wait_for 'Error creating C:\KIV\CHARLIE.FNT.'
quit_from_list
expect_exit 0 "$state"
kill "$holder"
wait "$holder" 2>/dev/null
[ "$(sha256sum <"$work/disk.img")" = "$image_before" ] || fail "the image under an emulator's lock changed"

if ((E2E_FAILURES > 0)); then
    echo "$E2E_FAILURES failures" >&2
    exit 1
fi
echo "every install into a hard-disk image left it sound"
