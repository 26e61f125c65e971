#!/usr/bin/env bash
# kivfont at the terminal's edges: the screen is kept up to date while a big member is
# unpacked (the closed overwrite warning does not stay on the terminal), and on a terminal
# without an alternate screen the run ends on a blank screen with the cursor at the top.
# Usage: kivfont_terminal.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: kivfont_terminal.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib/tmux.sh"

e2e_require "$build" tmux truncate

work="$(mktemp -d /tmp/kivfont-terminal-e2e.XXXXXX)"
trap 'tmux_stop; rm -rf "$work"' EXIT

# A member that takes a while to unpack: 1 GiB of zeros packs into a few kilobytes. Its
# unpacked copy must fit beside it, so a smaller disk gets a smaller member, down to 256 MiB.
BigSize=$((1024 * 1024 * 1024))
free_bytes=$(($(df -Pk "$work" | awk 'NR == 2 { print $4 }') * 1024))
while ((BigSize > 256 * 1024 * 1024 && free_bytes < 2 * BigSize)); do BigSize=$((BigSize / 2)); done
if ((free_bytes < 2 * BigSize)); then
    echo "skipped: $((free_bytes >> 20)) MiB free in $work, too little for a big member"
    exit 0
fi
mkdir -p "$work/sources"
truncate -s "$BigSize" "$work/sources/BIG.FNT"
echo "; a small font" >"$work/sources/SMALL.FNT"
"$kivpak" create "$work/FONTS.PAK" "$work/sources/BIG.FNT" "$work/sources/SMALL.FNT" \
    >/dev/null || { echo "kivpak failed" >&2; exit 1; }
rm "$work/sources/BIG.FNT"

case_dir="$work/case"
mkdir -p "$case_dir/kiv"
cp "$work/FONTS.PAK" "$case_dir/"
state="$work/state"

echo "-- the screen after O, during a big member"
echo "old big" >"$case_dir/kiv/BIG.FNT"
start_run "$case_dir" "$state" "$kivfont"
wait_for "to continue" && keys Enter && wait_for "SELECT FONTS" && keys Space &&
    wait_for "►BIG.FNT" && keys F10 && wait_for "ENTER PATH" && keys C-h &&
    wait_gone 'c:\kiv\' && type_text kiv && wait_for "kiv" && keys Enter &&
    wait_for "! Warning !" && keys O
# The file is written while the screen is watched: when the warning is seen gone, the
# member must still be unpacking.
if wait_gone "! Warning !"; then
    size="$(stat -c %s "$case_dir/kiv/BIG.FNT")"
    [ "$size" -lt "$BigSize" ] ||
        fail "the closed warning stayed on the terminal until the member was unpacked"
    screen_text | grep -qF "Working..." || fail "no Working... during the unpacking"
fi
wait_for "1 font files copied."
[ "$(stat -c %s "$case_dir/kiv/BIG.FNT")" = "$BigSize" ] || fail "BIG.FNT is not complete"
rm -f "$case_dir/kiv/BIG.FNT"
keys Escape
expect_exit 0 "$state"

echo "-- an 80 x 24 terminal: rows 1 to 24, the status lines included"
start_run "$case_dir" "$state" "$kivfont"
tm resize-window -x 80 -y 24
wait_for_row 23 '^Esc-Exit to DOS +F10-Continue$' &&
    wait_for_row 0 '^ +Kiv Font Description Installation Utility$' || fail "the introduction at 80 x 24"
keys Enter
wait_for "SELECT FONTS" && keys Enter
wait_for_row 22 '^There are no files tagged for copying\.$' || fail "the message line at 80 x 24"
screen_text | grep -q 'Please make' && fail "a notice at 80 x 24 though row 0 is blank"
keys Escape
expect_exit 0 "$state"

echo "-- a terminal that cannot hide the cursor (vt100): it is parked in the last cell"
start_run "$case_dir" "$state" env TERM=vt100 "$kivfont"
wait_for "to continue" && wait_for_flag cursor_y 24 && wait_for_flag cursor_x 79 ||
    fail "the hidden cursor is not parked in the last cell on a vt100"
keys Enter
wait_for "SELECT FONTS" && keys Space F10 && wait_for "ENTER PATH" && wait_for_flag cursor_y 15 && wait_for_flag cursor_x 35 ||
    fail "the cursor does not show in the path field on a vt100"
keys Escape && wait_gone "ENTER PATH" && wait_for_flag cursor_y 24 ||
    fail "the cursor is not parked again after the prompt"
keys Escape
wait_for "EXIT=0" || fail "kivfont did not end on a vt100"

if ((E2E_FAILURES > 0)); then
    echo "$E2E_FAILURES failures" >&2
    exit 1
fi
echo "all kivfont terminal cases passed"
