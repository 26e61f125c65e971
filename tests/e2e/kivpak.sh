#!/usr/bin/env bash
# kivpak from a shell: create, list, test and extract round trips, refusals and their exit
# statuses, --force, and archives whose names and descriptions try to reach the terminal.
# $1 is the build directory.
set -uo pipefail
build="$(cd "${1:?usage: kivpak.sh BUILD_DIR}" && pwd)"
kivpak="$build/kivpak"
root="$(cd "$(dirname "$0")/../.." && pwd)"
fixtures="$root/../shared/fixtures"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# expect STATUS COMMAND...: runs the command, keeps its output in out and err.
expect() {
    local want="$1"
    shift
    "$@" >out 2>err
    local got=$?
    if [ "$got" != "$want" ]; then
        fail "status $got, not $want: $* (stderr: $(cat err))"
    fi
}
contains() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2': $(cat "$1")"; }

# -- round trip ---------------------------------------------------------------------------
mkdir -p src
printf 'Roman font description\r\n' >src/roman.fnt
seq 1 30000 >src/Numbers.Dat
head -c 70000 /dev/urandom >src/noise.bin
: >src/empty
touch -d '2024-03-05 06:07:08' src/roman.fnt
touch -d '2023-11-30 23:59:58' src/Numbers.Dat

expect 0 "$kivpak" create fonts.pak src/roman.fnt src/Numbers.Dat src/noise.bin src/empty \
    --describe ROMAN.FNT="Roman, 10 and 12 point" --describe numbers.dat="Numbers"
[ -f fonts.pak ] || fail "no archive written"
ls | grep -q 'KIV\$' && fail "a temporary file was left: $(ls)"

expect 0 "$kivpak" list fonts.pak
[ "$(wc -l <out)" = 4 ] || fail "list gives one line per member: $(cat out)"
contains out "ROMAN.FNT"
contains out "2024-03-05 06:07:08"
contains out "2023-11-30 23:59:58"
contains out "Roman, 10 and 12 point"
contains out "Numbers"
contains out "EMPTY"
head -n 1 out | grep -q '^ROMAN.FNT ' || fail "the name comes first: $(head -n 1 out)"
grep '^ROMAN.FNT' out | grep -q " 24 " || fail "unpacked size of ROMAN.FNT: $(cat out)"

expect 0 "$kivpak" test fonts.pak
[ "$(grep -c ': OK$' out)" = 4 ] || fail "test says OK four times: $(cat out)"

mkdir dest
expect 0 "$kivpak" extract fonts.pak dest
cmp -s src/roman.fnt dest/ROMAN.FNT || fail "ROMAN.FNT differs"
cmp -s src/Numbers.Dat dest/NUMBERS.DAT || fail "NUMBERS.DAT differs"
cmp -s src/noise.bin dest/NOISE.BIN || fail "NOISE.BIN differs"
cmp -s src/empty dest/EMPTY || fail "EMPTY differs"
[ "$(date -r dest/ROMAN.FNT '+%F %T')" = "2024-03-05 06:07:08" ] ||
    fail "ROMAN.FNT dated $(date -r dest/ROMAN.FNT '+%F %T')"
[ "$(ls dest | wc -l)" = 4 ] || fail "extract leaves only the members: $(ls dest)"

# Existing files are kept unless --force.
echo "mine" >dest/ROMAN.FNT
expect 1 "$kivpak" extract fonts.pak dest roman.fnt
contains err "ROMAN.FNT exists"
[ "$(cat dest/ROMAN.FNT)" = mine ] || fail "an existing file was replaced without --force"
expect 0 "$kivpak" extract --force fonts.pak dest roman.fnt
cmp -s src/roman.fnt dest/ROMAN.FNT || fail "--force did not replace ROMAN.FNT"
expect 1 "$kivpak" extract fonts.pak dest NOSUCH.FNT
contains err "NOSUCH.FNT"

# An existing archive is kept unless --force.
cp fonts.pak before.pak
expect 1 "$kivpak" create fonts.pak src/roman.fnt
cmp -s fonts.pak before.pak || fail "create replaced an archive without --force"
expect 0 "$kivpak" create --force fonts.pak src/roman.fnt
expect 0 "$kivpak" list fonts.pak
[ "$(wc -l <out)" = 1 ] || fail "the replaced archive holds one member: $(cat out)"

# An archive that ends right after the end marker, as archivers write it when no member has
# a description.
expect 0 "$kivpak" create plain.pak src/Numbers.Dat
head -c -2 plain.pak >short.pak
expect 0 "$kivpak" test short.pak
contains out "NUMBERS.DAT: OK"

# Absolute paths work as well as relative ones.
expect 0 "$kivpak" list "$work/fonts.pak"

# -- the real archive from the wild -------------------------------------------------------
expect 0 "$kivpak" test "$fixtures/real/license_crushed.pak"
contains out "LICENSE: OK"
mkdir real
expect 0 "$kivpak" extract "$fixtures/real/license_crushed.pak" real
cmp -s real/LICENSE "$fixtures/real/LICENSE.expected" || fail "LICENSE differs"

# -- refusals -----------------------------------------------------------------------------
for bad in toolongname.txt a.b.c page.html .hidden 'sp ace.txt' 'trail.'; do
    cp src/roman.fnt "src/$bad"
    expect 1 "$kivpak" create bad.pak "src/$bad"
    contains err "not a DOS file name"
    [ -e bad.pak ] && fail "an archive was written for '$bad'"
done
mkdir -p other
cp src/roman.fnt other/ROMAN.fnt
expect 1 "$kivpak" create bad.pak src/roman.fnt other/ROMAN.fnt
contains err "ROMAN.FNT"
expect 1 "$kivpak" create bad.pak src/missing.fnt
expect 1 "$kivpak" list missing.pak
contains err "Cannot find packed font file"
printf '\x1a\x0aBROKEN' >broken.pak
expect 1 "$kivpak" list broken.pak
contains err "Packed font file is corrupted"
printf '\x1a\x09' >method9.pak
expect 1 "$kivpak" test method9.pak
contains err "Packed font file is packed incorrectly"

# A member whose data is damaged fails the test and is not written.
cp plain.pak damaged.pak
printf '\x55\x55\x55\x55' | dd of=damaged.pak bs=1 seek=2000 conv=notrunc status=none
expect 1 "$kivpak" test damaged.pak
contains out "NUMBERS.DAT: Packed font file is corrupted"
mkdir dmg
expect 1 "$kivpak" extract damaged.pak dmg
[ -z "$(ls dmg)" ] || fail "a damaged member left files: $(ls dmg)"

# -- usage errors: status 2 ---------------------------------------------------------------
expect 2 "$kivpak"
expect 2 "$kivpak" frobnicate fonts.pak
expect 2 "$kivpak" list
expect 2 "$kivpak" list fonts.pak extra
expect 2 "$kivpak" list --bogus fonts.pak
expect 2 "$kivpak" create fonts.pak
expect 2 "$kivpak" create x.pak src/roman.fnt --describe
expect 2 "$kivpak" create x.pak src/roman.fnt --describe NOEQUALS
expect 2 "$kivpak" create x.pak src/roman.fnt --describe OTHER.FNT=text
expect 2 "$kivpak" test fonts.pak --describe A=b
contains err "Usage:"
expect 0 "$kivpak" --help
contains out "Usage:"
expect 0 "$kivpak" --version
contains out "kivpak "

# -- descriptions beyond ASCII: the installer's code page table, look-alikes included -------
LC_ALL=C.UTF-8 expect 0 "$kivpak" create greek.pak src/roman.fnt --describe "roman.fnt=Größe β µ ½"
LC_ALL=C.UTF-8 expect 0 "$kivpak" list greek.pak
contains out "Größe ß µ ½"
LC_ALL=C.UTF-8 expect 1 "$kivpak" create euro.pak src/roman.fnt --describe "roman.fnt=5 €"
contains err "outside code page 437"

# -- hostile names and descriptions never reach the terminal raw --------------------------
# One member named ESC[2J with a description that sets the title and the colour; its data is
# the packed "a" (CRC E8C1).
{
    printf '\x1a\x0a\x1b[2J\x07\x00\x00\x00\x00\x00\x00\x00\x00'
    printf '\x02\x00\x00\x00\x21\x5a\x00\x60\xc1\xe8\x01\x00\x00\x00\xc2\x02'
    printf '\x1a\x00'
    printf '\xfe\x01\x01\x00\x17\x00\x00\x00\x1b]0;owned\x07\x1b[31mred\x9b2J\x08\x0d'
    printf '\xfe\x00'
} >hostile.pak
for locale in C C.UTF-8; do
    for command in list test; do
        LC_ALL=$locale "$kivpak" $command hostile.pak >out 2>err
        if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' out err; then
            fail "$command in $locale wrote a control byte: $(od -c out | head)"
        fi
        if LC_ALL=C grep -q $'\x9b' out err; then
            fail "$command in $locale wrote a C1 control: $(od -c out | head)"
        fi
    done
done
LC_ALL=C "$kivpak" list hostile.pak >out
contains out "?[2J?"
LC_ALL=C.UTF-8 "$kivpak" list hostile.pak >out
contains out "←[2J•"
contains out "red"

if [ "$failures" -ne 0 ]; then
    echo "$failures kivpak check(s) failed" >&2
    exit 1
fi
echo "kivpak: all checks passed"
