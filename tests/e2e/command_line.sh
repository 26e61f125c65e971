#!/usr/bin/env bash
# kivfont's command line, the real program with its output redirected: each option, unknown
# options, "--", the ~ forms of a --drive path and --drive values that cannot be used, each
# with its exit status and its message. None of them takes the terminal: the output holds no
# escape sequence.
# Usage: command_line.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: command_line.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib/tmux.sh"

e2e_require "$build" mkfs.fat mmd

work="$(mktemp -d /tmp/kivfont-cli-e2e.XXXXXX)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/dos" "$work/empty"
echo "not a diskette" >"$work/notes.txt"
mkfs.fat -C "$work/fonts.img" 360 >/dev/null && mmd -i "$work/fonts.img" ::/FONTS ||
    { echo "mkfs.fat or mmd failed" >&2; exit 1; }
usage='Usage: kivfont [--drive X:=PATH]... [--dosbox-conf FILE] [-b] [ARCHIVE]'
try='Try '"'"'kivfont --help'"'"' for more information.'
version="$("$kivfont" --version)"
dos_work="$(echo "${work^^}" | tr / '\\')" # the work directory as DOS names it

# check STATUS STDOUT-LINE STDERR-LINE WORDS...: runs kivfont in an empty directory with
# HOME=$work/home; the status and one line of each stream must be as given ("" for an
# empty stream, "*" for any).
check() {
    local want_status="$1" want_out="$2" want_err="$3"
    shift 3
    local status
    (cd "$work/empty" && HOME="$work/home" "$kivfont" "$@" </dev/null >"$work/out" 2>"$work/err")
    status=$?
    local label="kivfont $*"
    [ "$status" = "$want_status" ] || fail "$label: status $status, expected $want_status"
    for stream in out err; do
        local want
        [ $stream = out ] && want="$want_out" || want="$want_err"
        if [ "$want" = "" ]; then
            [ -s "$work/$stream" ] && fail "$label: standard $stream is not empty: $(cat "$work/$stream")"
        elif [ "$want" != "*" ]; then
            grep -qxF -- "$want" "$work/$stream" ||
                fail "$label: standard $stream lacks '$want'; it holds: $(cat "$work/$stream")"
        fi
    done
    grep -q $'\e' "$work/out" "$work/err" && fail "$label: the terminal was written to"
    return 0
}

echo "-- options"
check 0 "$usage" "" -h
check 0 "$usage" "" --help
check 0 "$version" "" -V
check 0 "$version" "" --version
check 0 "$usage" "" --he # an abbreviation, as getopt_long takes it
check 1 "Cannot find packed font file" "*" -b
check 1 "Cannot find packed font file" "*" fonts -B

echo "-- unknown options are usage errors"
check 2 "" "kivfont: unknown option '--drvie'" --drvie a:=x.img
check 2 "" "$usage" --drvie a:=x.img
check 2 "" "$try" -x
check 2 "" "kivfont: unknown option '-x'" -x
check 2 "" "kivfont: --help takes no value" --help=yes
check 2 "" "kivfont: --drive wants X:=PATH, a drive letter and a directory or disk image" --drive

echo "-- \"--\" ends the options"
check 1 "Cannot find packed font file" \
    "kivfont: looked for -H.PAK in C:$dos_work\\EMPTY\\ (host directory $work/empty)" -- -h
[ "$(cd "$work/empty" && "$kivfont" -- -h </dev/null 2>&1 | grep -c Usage)" = 0 ] ||
    fail "-h after -- is still the help"

echo "-- ~ in a --drive path"
check 1 "Cannot find packed font file" \
    "kivfont: looked for FONTS.PAK and LFONTS.PAK in D:$dos_work\\EMPTY\\ (host directory $work/empty)" \
    --drive 'C:=~/dos'
check 2 "" "kivfont: --drive C:=~/missing ($work/home/missing): No such file or directory" \
    --drive 'C:=~/missing'
check 2 "" "kivfont: --drive C:=~no-such-user-here: No such file or directory" \
    --drive 'C:=~no-such-user-here'

echo "-- --drive values that cannot be a drive, before anything else"
check 2 "" "kivfont: --drive A:=/etc/passwd: neither a directory nor a FAT disk image" \
    --drive a:=/etc/passwd
check 2 "" "kivfont: --drive A:=$work/notes.txt: neither a directory nor a FAT disk image" \
    --drive "a:=$work/notes.txt" fonts
check 2 "" "kivfont: --drive B:=$work/none.img: No such file or directory" --drive "b:=$work/none.img"
check 2 "" "kivfont: --drive A:=/dev/null: neither a directory nor a disk image file" \
    --drive a:=/dev/null
check 2 "" "kivfont: drive A: is given twice" --drive "a:=$work/fonts.img" --drive "A=$work/home"
check 1 "Cannot find packed font file" "*" --drive "a:=$work/fonts.img"

echo "-- the hint names a directory that exists as existing, on an image too"
mkdir -p "$work/empty/sub2"
check 1 "Cannot find packed font file" \
    "kivfont: looked for .PAK in C:$dos_work\\EMPTY\\SUB2\\ (host directory $work/empty/sub2)" 'sub2\'
check 1 "Cannot find packed font file" \
    "kivfont: looked for .PAK in A:\\FONTS\\ (\\FONTS in the disk image $work/fonts.img)" \
    --drive "a:=$work/fonts.img" 'a:\fonts\'
check 1 "Cannot find packed font file" \
    "kivfont: looked for X.PAK in A:\\NONE\\ (no such directory)" --drive "a:=$work/fonts.img" 'a:/none/x'

if ((E2E_FAILURES > 0)); then
    echo "$E2E_FAILURES failures" >&2
    exit 1
fi
echo "all command-line cases passed"
