#!/usr/bin/env bash
# kivfont's drives end to end, in a real terminal (tmux, 80 x 25): a DOS emulator's C:
# directory mapped with --drive, where Enter on the prompt's default installs; the archive in
# a subdirectory of 1.44 MB and 360 KB diskette images made by mkfs.fat and mcopy; an
# installation onto the image drive mapped read only (",ro"), which fails and leaves the
# image byte for byte; a path typed with a leading slash; the same diskette in each
# archiving format dsktrans writes, read by kivfont and kivpak; the drives of a DOSBox
# configuration; kivpak on drives; --help and --version; the hint when no archive is found.
# Usage: drives.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: drives.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib/tmux.sh"

e2e_require "$build" tmux mkfs.fat mcopy mmd sha256sum dsktrans

work="$(mktemp -d /tmp/kivfont-drives.XXXXXX)"
finish() {
    tmux_stop
    rm -rf "$work"
}
trap finish EXIT
export TZ=UTC MTOOLS_SKIP_CHECK=1

sources="$work/sources"
mkdir -p "$sources"
names=(ALPHA.FNT BRAVO.FNT CHARLIE.FNT)
for i in "${!names[@]}"; do
    for line in $(seq 1 $((200 + i * 150))); do echo "W $line: $(((line * 5 + i) % 29))"; done \
        >"$sources/${names[$i]}"
    touch -d "199$i-03-0$((i + 1)) 10:20:30" "$sources/${names[$i]}"
done
"$kivpak" create "$work/FONTS.PAK" "$sources"/*.FNT >/dev/null || { echo "kivpak failed" >&2; exit 1; }

# expect_installed DIR NAME...: each file is in DIR with its source's contents and date.
expect_installed() {
    local dir="$1" name
    shift
    for name in "$@"; do
        cmp -s "$dir/$name" "$sources/$name" || fail "$dir/$name is not the installed $name"
        [ "$(stat -c %Y "$dir/$name" 2>/dev/null)" = "$(stat -c %Y "$sources/$name")" ] ||
            fail "$dir/$name does not carry its recorded date and time"
    done
}

# diskette IMAGE KB: an image of that size with the archive as FONTS\LFONTS.PAK.
diskette() {
    mkfs.fat -C "$1" "$2" >/dev/null &&
        mmd -i "$1" ::FONTS &&
        mcopy -i "$1" "$work/FONTS.PAK" ::FONTS/LFONTS.PAK
}

echo "-- a DOS emulator's C: directory: Enter on c:\\kiv\\ installs into it"
dosc="$work/dos-c"
mkdir -p "$dosc/kiv" "$work/downloads"
cp "$work/FONTS.PAK" "$work/downloads/"
state="$work/state-c"
# Started where the archive was downloaded, outside the mapped C:.
start_run "$work/downloads" "$state" "$kivfont" --drive "C:=$dosc"
open_list_and_tag 0 2 && keys F10 && wait_for 'c:\kiv\' && keys Enter &&
    wait_for "2 font files copied."
expect_installed "$dosc/kiv" ALPHA.FNT CHARLIE.FNT
[ -e "$dosc/kiv/BRAVO.FNT" ] && fail "an untagged font was installed"
quit_from_list
expect_exit 0 "$state"

for size in 1440 360; do
    echo "-- a $size KB diskette image with the archive in a subdirectory"
    image="$work/fonts-$size.img"
    diskette "$image" "$size" || { fail "cannot make the $size KB image"; continue; }
    before="$(sha256sum <"$image")"
    target="$work/target-$size"
    mkdir -p "$target"
    state="$work/state-$size"
    start_run "$work" "$state" "$kivfont" --drive "a:=$image,ro" 'a:\fonts\lfonts'
    open_list_and_tag 0 1 2 && install_to "c:$target" && wait_for "3 font files copied."
    expect_installed "$target" ALPHA.FNT BRAVO.FNT CHARLIE.FNT
    # A:\ is a valid path, and writing there is refused as on a write-protected diskette.
    keys Space && wait_for "►" && install_to 'a:\' &&
        wait_for_match 'Error creating A:\\[A-Z]+\.FNT\.'
    quit_from_list
    expect_exit 0 "$state"
    [ "$(sha256sum <"$image")" = "$before" ] || fail "the $size KB image was changed"
done

"$kivpak" list "$work/FONTS.PAK" >"$work/list-raw"
# Each archiving format that dsktrans writes, from the 1.44 MB image (named .img whatever
# it holds: the content tells the format).
for type in imd tele qm cfi ldbs; do
    echo "-- the diskette as a $type file"
    archived="$work/fonts-$type.img"
    dsktrans -itype raw -format ibm1440 -otype "$type" "$work/fonts-1440.img" "$archived" \
        >/dev/null 2>&1 || { fail "dsktrans cannot write $type"; continue; }
    target="$work/target-$type"
    mkdir -p "$target"
    state="$work/state-$type"
    start_run "$work" "$state" "$kivfont" --drive "a:=$archived" 'a:\fonts\lfonts'
    open_list_and_tag 1 && install_to "c:$target" && wait_for "1 font files copied."
    expect_installed "$target" BRAVO.FNT
    quit_from_list
    expect_exit 0 "$state"
    # kivpak reads it too: the listing is the archive's own, every member tests sound.
    "$kivpak" list 'a:\fonts\lfonts.pak' --drive "a:=$archived" >"$work/list-$type" 2>&1 &&
        cmp -s "$work/list-$type" "$work/list-raw" || fail "kivpak list on $type: $(cat "$work/list-$type")"
    "$kivpak" test -q --drive "a=$archived" 'A:/FONTS/LFONTS.PAK' || fail "kivpak test on $type"
done

echo "-- --dosbox-conf: the drives of a DOSBox configuration, --drive winning for its letter"
mkdir -p "$work/dosbox/dos c/kiv" "$work/elsewhere/kiv"
dsktrans -itype raw -format ibm1440 -otype imd "$work/fonts-1440.img" "$work/dosbox/fonts.imd" \
    >/dev/null 2>&1
cat >"$work/dosbox/dosbox.conf" <<'CONF'
[sdl]
fullscreen=false
[autoexec]
# the user's drives
mount c "dos c"
imgmount a fonts.imd -t floppy -ro
imgmount d game.iso -t iso
c:
CONF
state="$work/state-conf"
# Relative paths are taken from where the run starts, as DOSBox takes them.
start_run "$work/dosbox" "$state" "$kivfont" --dosbox-conf dosbox.conf 'a:\fonts\lfonts'
open_list_and_tag 2 && keys F10 && wait_for 'c:\kiv\' && keys Enter &&
    wait_for "1 font files copied."
expect_installed "$work/dosbox/dos c/kiv" CHARLIE.FNT
quit_from_list
expect_exit 0 "$state"
grep -qF "kivfont: dosbox.conf: line 7: imgmount d game.iso -t iso: CD-ROM drives and images are not read" \
    "$state/output.raw" || fail "the CD-ROM line is not named"
state="$work/state-conf-override"
start_run "$work/dosbox" "$state" "$kivfont" --dosbox-conf dosbox.conf --drive "C:=$work/elsewhere" \
    'a:\fonts\lfonts'
open_list_and_tag 0 && keys F10 && wait_for 'c:\kiv\' && keys Enter &&
    wait_for "1 font files copied."
expect_installed "$work/elsewhere/kiv" ALPHA.FNT
quit_from_list
expect_exit 0 "$state"
"$kivfont" --dosbox-conf "$work/nothing.conf" </dev/null >/dev/null 2>"$work/conf.err"
[ $? = 2 ] || fail "a configuration that cannot be read is not status 2"
grep -qF "kivfont: --dosbox-conf $work/nothing.conf: No such file or directory" "$work/conf.err" ||
    fail "the unreadable configuration: $(cat "$work/conf.err")"

echo "-- kivpak on drives: list, test and extract name DOS paths"
mkdir -p "$work/pak-out"
(cd "$work/dosbox" && "$kivpak" list --dosbox-conf "$work/dosbox/dosbox.conf" 'a:\fonts\lfonts.pak') \
    >"$work/list-conf" 2>"$work/list-conf.err"
cmp -s "$work/list-conf" "$work/list-raw" || fail "kivpak list with --dosbox-conf: $(cat "$work/list-conf.err")"
grep -qF "kivpak: $work/dosbox/dosbox.conf: line 7: imgmount d game.iso -t iso: CD-ROM" \
    "$work/list-conf.err" || fail "kivpak does not name the CD-ROM line: $(cat "$work/list-conf.err")"
(cd "$work/pak-out" && "$kivpak" extract -q --drive "a:=$work/fonts-imd.img" 'a:\fonts\lfonts.pak' 'B*') ||
    fail "kivpak extract from the image drive"
expect_installed "$work/pak-out" BRAVO.FNT
# Into a directory drive by its DOS path, made when missing; host paths stay the
# working directory's while C: is mapped elsewhere.
mkdir -p "$work/pak-c"
(cd "$work" && "$kivpak" extract -q -C 'c:\new\fonts' --drive "c:=$work/pak-c" \
    --drive "a:=$work/fonts-cfi.img" 'a:\fonts\lfonts.pak' && "$kivpak" test -q FONTS.PAK --drive "c:=$work/pak-c") ||
    fail "kivpak extract -C onto a mapped C:"
expect_installed "$work/pak-c/new/fonts" ALPHA.FNT BRAVO.FNT CHARLIE.FNT
"$kivpak" extract -C 'a:\kiv' --drive "a:=$work/fonts-ldbs.img" 'a:\fonts\lfonts.pak' 2>"$work/ro.err"
[ $? = 1 ] && grep -qF 'a:\kiv: the directory cannot be made' "$work/ro.err" ||
    fail "extract onto an archived image is not refused: $(cat "$work/ro.err")"
"$kivpak" list --drive 'q' x 2>/dev/null
[ $? = 2 ] || fail "kivpak --drive without a path is not status 2"

echo "-- a path typed with a leading slash is rooted"
rooted="$work/rooted"
mkdir -p "$rooted/sub" "$rooted/target"
cp "$work/FONTS.PAK" "$rooted/sub/"
state="$work/state-rooted"
start_run "$rooted/sub" "$state" "$kivfont"
open_list_and_tag 1 && install_to "$rooted/target" && wait_for "1 font files copied."
expect_installed "$rooted/target" BRAVO.FNT
quit_from_list
expect_exit 0 "$state"

echo "-- --help and --version, before the screen is taken over"
state="$work/state-help"
start_run "$work" "$state" "$kivfont" --help
wait_for "Usage: kivfont [--drive X:=PATH]... [--dosbox-conf FILE] [-b] [ARCHIVE]" && wait_for "Exit status:"
expect_exit 0 "$state"
grep -q $'\e' "$state/output.raw" && fail "--help sent control sequences"
state="$work/state-version"
start_run "$work" "$state" "$kivfont" -b --version nosuch
wait_for_match '^kivfont [0-9]+\.[0-9]+'
expect_exit 0 "$state"
# Without a terminal too, and a command line that cannot be used is status 2.
"$kivfont" --version </dev/null | grep -qE '^kivfont [0-9]' || fail "--version without a terminal"
"$kivfont" --drive Q: </dev/null >/dev/null 2>&1
[ $? = 2 ] || fail "--drive without a path is not status 2"

echo "-- no archive: the console line stays, the hint on standard error says where"
mkdir -p "$work/empty"
(cd "$work/empty" && "$kivfont" --drive "b:=$work/fonts-360.img" 'b:\fonts\x' </dev/null \
    >"$work/hint.out" 2>"$work/hint.err")
[ "$(tail -n 1 "$work/hint.out")" = "Cannot find packed font file" ] || fail "the console line changed"
grep -qxF "kivfont: looked for X.PAK in B:\\FONTS\\ (\\FONTS in the disk image $work/fonts-360.img)" \
    "$work/hint.err" || fail "the hint for the image: $(cat "$work/hint.err")"
dos_empty="C:$(echo "$work/empty" | tr '/a-z' '\\A-Z')\\"
(cd "$work/empty" && "$kivfont" </dev/null >/dev/null 2>"$work/hint.err")
grep -qxF "kivfont: looked for FONTS.PAK and LFONTS.PAK in $dos_empty (host directory $work/empty)" \
    "$work/hint.err" || fail "the hint for the current directory: $(cat "$work/hint.err")"

if ((E2E_FAILURES > 0)); then
    echo "$E2E_FAILURES failures" >&2
    exit 1
fi
echo "all drive end-to-end cases passed"
