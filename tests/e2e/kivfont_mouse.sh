#!/usr/bin/env bash
# kivfont with the mouse, in tmux (80 x 25): the terminal is asked to report the mouse, and
# each target is clicked as a user would click it (TERM tmux-256color, which tmux gives the
# pane; and an xterm entry, which offers SGR reports): the introduction's F10-Continue, a row
# (the bar moves), the tag column and a double click (the row is tagged), the wheel, the
# path field (the cursor moves), the overwrite prompt's O and D choices, Esc-Exit. The
# clicks are the terminal's own SGR reports, typed into the pane. Mouse reporting is off
# again at every ending (and while stopped by Ctrl-Z), and KIV_NO_MOUSE=1 never turns it on.
# Usage: kivfont_mouse.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: kivfont_mouse.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib/tmux.sh"

e2e_require "$build" tmux python3

work="$(mktemp -d /tmp/kivfont-mouse-e2e.XXXXXX)"
trap 'tmux_stop; rm -rf "$work"' EXIT
mkdir -p "$work/sources"
names=(ALPHA.FNT BRAVO.FNT CHARLIE.FNT DELTA.FNT ECHO.FNT)
for name in "${names[@]}"; do echo "; $name font description" >"$work/sources/$name"; done
"$kivpak" create "$work/FONTS.PAK" "$work"/sources/*.FNT >/dev/null ||
    { echo "kivpak failed" >&2; exit 1; }

new_case() {
    case_dir="$work/case-$1"
    mkdir -p "$case_dir/kiv"
    cp "$work/FONTS.PAK" "$case_dir/"
    state="$case_dir.state"
}

# click ROW COLUMN [double]: a left press and release at the screen cell (0-based; the
# terminal's report counts from 1).
click() {
    local report=$'\e'"[<0;$(($2 + 1));$(($1 + 1))"
    type_text "${report}M${report}m"
    [ "${3:-}" = double ] && type_text "${report}M${report}m"
    return 0
}
wheel_down() { type_text $'\e'"[<65;40;12M"; }

# click_on TEXT: a click on the first character of TEXT where the screen shows it.
click_on() {
    local at
    at="$(screen_text | python3 -c '
import sys
text = sys.argv[1]
for row, line in enumerate(sys.stdin.read().split("\n")):
    column = line.find(text)
    if column >= 0:
        print(row, column)
        break
' "$1")"
    [ -n "$at" ] || { screen_failure "no '$1' to click on; the screen:"; return 1; }
    click $at
}

# The screen row of the highlight bar (reverse video from column 6), or nothing.
bar_row() {
    screen_text_escaped | python3 -c '
import re, sys
for row, line in enumerate(sys.stdin.read().split("\n")):
    if re.search(r"\x1b\[(30m\x1b\[47m|7m)  [ \u25ba][A-Z]", line) and 9 <= row <= 20:
        print(row)
        break
'
}
wait_for_bar() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while [ "$(bar_row)" != "$1" ]; do
        ((SECONDS >= deadline)) && { screen_failure "the bar never stood on row $1 (it is on '$(bar_row)'):"; return 1; }
        sleep 0.05
    done
}

echo "-- every target, clicked"
new_case clicks
echo "old alpha" >"$case_dir/kiv/ALPHA.FNT"
echo "old bravo" >"$case_dir/kiv/BRAVO.FNT"
start_run "$case_dir" "$state" "$kivfont"
wait_for "to continue" && wait_for_flag mouse_standard_flag 1 ||
    fail "the terminal was not asked to report the mouse"
click_on "F10-Continue" && wait_for "SELECT FONTS" || fail "F10-Continue on the introduction"
click 12 40 && wait_for_bar 12 || fail "a click on a row moves the bar there"
click 9 7 && wait_for_row 9 '►ALPHA' && wait_for_bar 9 || fail "a click in the tag column tags"
click 10 40 double && wait_for_row 10 '►BRAVO' || fail "a double click tags the row"
wheel_down && wait_for_bar 11 && wheel_down && wait_for_bar 12 || fail "the wheel moves the bar"
click 12 8 && wait_for_row 12 '►DELTA' || fail "the tag column of another row"
screen_text | grep -q '►CHARLIE' && fail "CHARLIE was tagged by a move"
click_on "F10-Continue" && wait_for "ENTER PATH" || fail "F10-Continue on the list"
# The field holds c:\kiv\ from column 28: typing kv, a click between k and v, then i.
keys C-h && wait_gone 'c:\kiv\' && type_text kv && wait_for "Kiv path:  kv"
click 15 29 && wait_for_flag cursor_x 29 || fail "a click in the field moves the cursor"
type_text i && wait_for "Kiv path:  kiv" || fail "the text typed after the click"
keys Enter
wait_for_match "ALPHA.FNT +, already" && click_on "O - Overwrite existing file" ||
    fail "the overwrite prompt for ALPHA.FNT"
wait_for_match "BRAVO.FNT +, already" && click_on "D - Do not copy this file" ||
    fail "the overwrite prompt for BRAVO.FNT"
wait_for "2 font files copied." || fail "the run did not end as the clicks said"
cmp -s "$case_dir/kiv/ALPHA.FNT" "$work/sources/ALPHA.FNT" || fail "O did not replace ALPHA.FNT"
[ "$(cat "$case_dir/kiv/BRAVO.FNT")" = "old bravo" ] || fail "D replaced BRAVO.FNT"
cmp -s "$case_dir/kiv/DELTA.FNT" "$work/sources/DELTA.FNT" || fail "DELTA.FNT is not installed"
[ -e "$case_dir/kiv/CHARLIE.FNT" ] && fail "CHARLIE.FNT was installed untagged"
click_on "Esc-Exit to DOS"
expect_exit 0 "$state"
[ "$(pane_flag mouse_standard_flag)$(pane_flag mouse_sgr_flag)" = "00" ] ||
    fail "mouse reporting is still on after the end"

echo "-- at 80 x 24 a click lands on the screen row shown there (row 0 is left out)"
new_case short
start_run "$case_dir" "$state" "$kivfont"
tm resize-window -x 80 -y 24
wait_for_row 23 '^Esc-Exit to DOS +F10-Continue$' && keys Enter && wait_for "SELECT FONTS" &&
    type_text $'\e[<0;40;12M\e[<0;40;12m' && keys Space && wait_for_row 11 '►DELTA' ||
    fail "a click at 80 x 24 missed its row"
type_text $'\e[<0;3;24M\e[<0;3;24m' # Esc-Exit to DOS on the terminal's last line
expect_exit 0 "$state"

echo "-- SGR reports where the terminal's entry offers them (xterm)"
new_case xterm
start_run "$case_dir" "$state" env TERM=xterm-256color "$kivfont"
wait_for "to continue" && wait_for_flag mouse_standard_flag 1 && wait_for_flag mouse_sgr_flag 1 ||
    fail "an xterm is not asked for SGR mouse reports"
click_on "Esc-Exit to DOS"
expect_exit 0 "$state"
[ "$(pane_flag mouse_standard_flag)$(pane_flag mouse_sgr_flag)" = "00" ] ||
    fail "mouse reporting is still on after the end"

echo "-- Ctrl-C turns the mouse off too"
new_case interrupted
start_run "$case_dir" "$state" "$kivfont"
wait_for "to continue" && wait_for_flag mouse_standard_flag 1 && keys C-c
expect_exit 130 "$state"
[ "$(pane_flag mouse_standard_flag)$(pane_flag mouse_sgr_flag)" = "00" ] ||
    fail "mouse reporting is still on after Ctrl-C"

echo "-- Ctrl-Z turns it off, fg on again"
new_case stopped
tmux_start 80 25 xterm-256color C.UTF-8
tmux_type "cd $(printf '%q' "$case_dir") && $(printf '%q' "$kivfont")"
wait_for "to continue" && wait_for_flag mouse_sgr_flag 1 && keys C-z && wait_for "Stopped" &&
    wait_for_flag mouse_standard_flag 0 && wait_for_flag mouse_sgr_flag 0 ||
    fail "mouse reporting is on while the program is stopped"
tmux_type fg
wait_for "to continue" && wait_for_flag mouse_sgr_flag 1 || fail "mouse reporting is not on after fg"
keys Escape
wait_for_flag mouse_standard_flag 0 || fail "mouse reporting is still on after the end"

echo "-- KIV_NO_MOUSE=1 leaves the mouse to the terminal"
new_case no-mouse
start_run "$case_dir" "$state" env KIV_NO_MOUSE=1 "$kivfont"
wait_for "to continue" && keys Enter && wait_for "SELECT FONTS"
[ "$(pane_flag mouse_standard_flag)$(pane_flag mouse_sgr_flag)" = "00" ] ||
    fail "KIV_NO_MOUSE=1 still turned mouse reporting on"
keys Escape
expect_exit 0 "$state"

if ((E2E_FAILURES > 0)); then
    echo "$E2E_FAILURES failures" >&2
    exit 1
fi
echo "all mouse cases passed"
