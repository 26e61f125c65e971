#!/usr/bin/env bash
# kivfont end to end: the real program in a real terminal (tmux, 80 x 25), used as a new user
# would: tagging fonts, choosing destinations, answering the overwrite prompt, mistyping a
# path, leaving from each screen, and the fatal errors before the screen is taken over.
# Usage: kivfont.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: kivfont.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib/tmux.sh"

e2e_require "$build" tmux

work="$(mktemp -d /tmp/kivfont-e2e.XXXXXX)"
made_root_kiv=""
finish() {
    tmux_stop
    rm -rf "$work"
    [ -n "$made_root_kiv" ] && rm -rf /kiv
}
trap finish EXIT

# Five fonts with contents and dates of their own (even seconds: DOS keeps seconds / 2).
export TZ=UTC
sources="$work/sources"
mkdir -p "$sources"
names=(ALPHA.FNT BRAVO.FNT CHARLIE.FNT DELTA.FNT ECHO.FNT)
dates=("1991-06-14 09:15:42" "1992-01-02 23:59:58" "1989-12-31 00:00:00" "2001-07-08 12:34:56"
    "1995-05-17 10:30:20")
for i in "${!names[@]}"; do
    {
        echo "; ${names[$i]} font description"
        for line in $(seq 1 $((40 + i * 30))); do echo "W $line: $(((line * 7 + i) % 31))"; done
    } >"$sources/${names[$i]}"
    touch -d "${dates[$i]}" "$sources/${names[$i]}"
done
"$kivpak" create "$work/FONTS.PAK" "${sources[@]/%//}"*.FNT \
    --describe "ALPHA.FNT=Alpha Roman, laser printers" \
    --describe "BRAVO.FNT=Bravo Sans, laser printers" \
    --describe "CHARLIE.FNT=Charlie Mono 10 pitch" >/dev/null || { echo "kivpak failed" >&2; exit 1; }

# A fresh directory holding the archive and an empty destination kiv/.
new_case() {
    case_dir="$work/case-$1"
    rm -rf "$case_dir"
    mkdir -p "$case_dir/kiv"
    cp "$work/FONTS.PAK" "$case_dir/"
    state="$case_dir.state"
}

# expect_installed DIR NAME...: each file is in DIR with its source's contents and date.
expect_installed() {
    local dir="$1" name
    shift
    for name in "$@"; do
        if [ ! -f "$dir/$name" ]; then
            fail "$name is not in $dir"
            continue
        fi
        cmp -s "$dir/$name" "$sources/$name" || fail "$dir/$name differs from its source"
        [ "$(stat -c %Y "$dir/$name")" = "$(stat -c %Y "$sources/$name")" ] ||
            fail "$dir/$name does not carry its recorded date and time"
    done
}

expect_absent() {
    local dir="$1" name
    shift
    for name in "$@"; do [ ! -e "$dir/$name" ] || fail "$dir/$name should not be there"; done
}

# The overwrite prompt for a file: its name stands centred between the commas.
wait_for_prompt() {
    wait_for "! Warning !" && wait_for_match "copied, +$1 +, already"
}

echo "-- Esc on the introduction"
new_case intro-esc
start_run "$case_dir" "$state" "$kivfont"
wait_for "to continue" && keys Escape
expect_exit 0 "$state"

echo "-- a relative path"
new_case relative
start_run "$case_dir" "$state" "$kivfont"
open_list_and_tag 0 2 && install_to "kiv" && wait_for "2 font files copied."
expect_installed "$case_dir/kiv" ALPHA.FNT CHARLIE.FNT
expect_absent "$case_dir/kiv" BRAVO.FNT DELTA.FNT ECHO.FNT
screen_text | grep -qF "►" && fail "the tags stay after a complete run"
quit_from_list
expect_exit 0 "$state"

echo "-- an absolute path with blanks around it"
new_case absolute
mkdir -p "$case_dir/target dir"
dos_target="c:$(echo "$case_dir/target dir" | tr '/' '\\')"
start_run "$case_dir" "$state" "$kivfont"
open_list_and_tag 1 3 4 && install_to "  $dos_target  " && wait_for "3 font files copied."
expect_installed "$case_dir/target dir" BRAVO.FNT DELTA.FNT ECHO.FNT
quit_from_list
expect_exit 0 "$state"

echo "-- the default path c:\\kiv\\"
if [ -e /kiv ]; then
    echo "skipped: /kiv exists already and is left alone"
elif mkdir /kiv 2>/dev/null; then
    made_root_kiv=1
    new_case default
    start_run "$case_dir" "$state" "$kivfont"
    open_list_and_tag 0 && keys F10 && wait_for 'c:\kiv\' && keys Enter &&
        wait_for "1 font files copied."
    expect_installed /kiv ALPHA.FNT
    quit_from_list
    expect_exit 0 "$state"
    rm -rf /kiv
    made_root_kiv=""
else
    echo "skipped: /kiv cannot be created here"
fi

echo "-- the overwrite prompt answered O, D and Esc"
new_case overwrite
echo "old alpha" >"$case_dir/kiv/ALPHA.FNT"
echo "old bravo" >"$case_dir/kiv/BRAVO.FNT"
echo "old charlie" >"$case_dir/kiv/CHARLIE.FNT"
start_run "$case_dir" "$state" "$kivfont"
open_list_and_tag 0 1 2 3 && install_to "kiv" &&
    wait_for_prompt ALPHA.FNT && keys o &&
    wait_for_prompt BRAVO.FNT && keys D &&
    wait_for_prompt CHARLIE.FNT && keys Escape &&
    wait_for "1 font files copied."
expect_installed "$case_dir/kiv" ALPHA.FNT
[ "$(cat "$case_dir/kiv/BRAVO.FNT")" = "old bravo" ] || fail "D replaced BRAVO.FNT"
[ "$(cat "$case_dir/kiv/CHARLIE.FNT")" = "old charlie" ] || fail "Esc replaced CHARLIE.FNT"
expect_absent "$case_dir/kiv" DELTA.FNT
[ "$(screen_text | grep -c "►")" = "4" ] || fail "the tags do not stay after a stopped run"
# The same installation again, replacing all three.
install_to "kiv" && wait_for_prompt ALPHA.FNT && keys O &&
    wait_for_prompt BRAVO.FNT && keys O && wait_for_prompt CHARLIE.FNT && keys O &&
    wait_for "4 font files copied."
expect_installed "$case_dir/kiv" ALPHA.FNT BRAVO.FNT CHARLIE.FNT DELTA.FNT
[ "$(ls -A "$case_dir/kiv" | wc -l)" = "4" ] || fail "files other than the fonts were left"
quit_from_list
expect_exit 0 "$state"

echo "-- an invalid path, then Esc at the path prompt"
new_case invalid
start_run "$case_dir" "$state" "$kivfont"
open_list_and_tag 0 && install_to "nosuchdir" && wait_for "This is not a vaild path.  Press any key." &&
    keys x && wait_gone "This is not a vaild path." && wait_for "Kiv path:  nosuchdir" &&
    keys Escape && wait_gone "ENTER PATH" && wait_for "►ALPHA.FNT"
expect_absent "$case_dir" nosuchdir
quit_from_list
expect_exit 0 "$state"

echo "-- -b gives the same screens"
capture_screens() { # the introduction, the list with a tag, and the path prompt
    start_run "$case_dir" "$state" "$kivfont" "$@"
    wait_for "to continue" && screen_text >"$state/intro.$#"
    keys Enter && wait_for "SELECT FONTS" && keys Down Space && wait_for "►" &&
        screen_text >"$state/list.$#"
    keys F10 && wait_for "ENTER PATH" && screen_text >"$state/prompt.$#"
    keys Escape && wait_gone "ENTER PATH" && keys Escape
    expect_exit 0 "$state"
}
new_case bios
capture_screens
capture_screens -b
for screen in intro list prompt; do
    cmp -s "$state/$screen.0" "$state/$screen.1" || {
        fail "the $screen screen differs with -b"
        diff "$state/$screen.0" "$state/$screen.1" >&2
    }
done

echo "-- fatal errors: a console line after the banner, status 1, the terminal untouched"
banner="Kiv Font Description Installation Utility v1.01"
fatal_case() { # NAME EXPECTED-LINE [WORDS...]
    local name="$1" line="$2"
    shift 2
    start_run "$case_dir" "$state.$name" "$kivfont" "$@"
    expect_exit 1 "$state.$name"
    local shown
    # Up to the exit, without the hint that may follow the line on standard error.
    shown="$(screen_text | sed -n '/^BEFORE-RUN$/,/^EXIT=/p' | sed '/^EXIT=/,$d; /^kivfont: /,$d')"
    grep -qF "$banner" <<<"$shown" || fail "$name: no banner"
    echo "$shown" | tail -n 1 | grep -qxF "$line" ||
        fail "$name: the last line before the exit is not '$line': $shown"
    if grep -q $'\e' "$state.$name/output.raw"; then
        fail "$name: the terminal was sent control sequences"
    fi
}
new_case fatal
rm "$case_dir/FONTS.PAK"
fatal_case no-archive "Cannot find packed font file"
fatal_case named-missing "Cannot find packed font file" nosuch
printf '\x1a\x00' >"$case_dir/DAMAGED.PAK"
fatal_case damaged "Packed font file is corrupted" damaged
cp "$work/FONTS.PAK" "$case_dir/METHOD.PAK"
printf '\x09' | dd of="$case_dir/METHOD.PAK" bs=1 seek=1 conv=notrunc status=none
fatal_case other-method "Packed font file is packed incorrectly" method.pak

if ((E2E_FAILURES > 0)); then
    echo "$E2E_FAILURES failures" >&2
    exit 1
fi
echo "all kivfont end-to-end cases passed"
