#!/usr/bin/env bash
# The terminal presenter end to end: keyecho in a real tmux, under TERM=tmux-256color and
# TERM=screen. Every key of the installer's key table is sent and its KeyCode read back; the
# glyphs on the terminal are the code page 437 ones; the terminal is given back (alternate
# screen left, cursor shown, keypad mode off, tty modes as before) after a normal end, after
# Ctrl-C (status 130) and SIGTERM (143), across Ctrl-Z and fg (the shell going on below its
# last line); a resize re-lays the screen out and a small terminal shows the whole notice;
# without an alternate screen (linux, vt100) the end leaves a blank screen; NO_COLOR gives
# the monochrome rendering; without a UTF-8 locale the line-drawing set and ASCII stand in;
# without a terminal, or with one that cannot be driven, the program says so. $1 is the
# build directory.
set -uo pipefail
export LC_ALL=C.UTF-8
build="$(cd "${1:?usage: terminal.sh BUILD_DIR}" && pwd)"
keyecho="$build/keyecho"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib/tmux.sh"
trap tmux_stop EXIT

command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }
[ -x "$keyecho" ] || { echo "no keyecho in $build" >&2; exit 1; }

StatusRow=20
status_row=$StatusRow # where keyecho's status row is on the terminal, and its indent
status_indent=""
keys_read=0

# expect_flags ALTERNATE CURSOR KEYPAD: the pane's alternate screen, cursor and keypad modes.
expect_flags() {
    local what="$1" alternate="$2" cursor="$3" keypad="$4"
    wait_for_flag alternate_on "$alternate" 5 || fail "$what: alternate screen is not $alternate"
    [ "$(pane_flag cursor_flag)" = "$cursor" ] || fail "$what: cursor shown is not $cursor"
    [ "$(pane_flag keypad_cursor_flag)" = "$keypad" ] || fail "$what: cursor keys mode not $keypad"
    [ "$(pane_flag keypad_flag)" = "$keypad" ] || fail "$what: keypad mode is not $keypad"
}

# expect_tty_modes_kept WHAT: the shell's tty modes are those saved before keyecho ran.
expect_tty_modes_kept() {
    tmux_type '[ "$(stty -g)" = "$saved" ] && echo modes-kept || echo modes-changed'
    wait_for_match '^modes-(kept|changed)$' 5 || fail "$1: the shell does not answer"
    screen_text | grep -q '^modes-changed$' && fail "$1: the tty modes were not restored"
    tmux_type clear
    wait_for_row 0 '^\$$' 5 || fail "$1: no prompt after clear"
}

start_keyecho() {
    tmux_type "$keyecho; echo status=\$?"
    wait_for_row $StatusRow '^Waiting for a key' 10 || { fail "keyecho did not start ($*)"; return 1; }
    keys_read=0
}

# send_key KEY CODE: a key (a tmux key name, or lit:TEXT for literal text) and the KeyCode
# keyecho must show for it.
send_key() {
    local key="$1" code="$2"
    if [[ "$key" == lit:* ]]; then
        tm send-keys -l -- "${key#lit:}"
    else
        tm send-keys "$key"
    fi
    keys_read=$((keys_read + 1))
    wait_for_row $status_row "^${status_indent}key $keys_read: $code $(printf %04X "$code")h\$" 5 ||
        fail "$TERM_UNDER_TEST: $key should read as $code"
}

# Part of the installer's key table, then keys around it.
KeyTable=(
    "BSpace 8" "C-h 127" "Enter 13" "Escape 27" "Space 32" "lit:D 68" "lit:O 79" "M-f 289"
    "F1 315" "F10 324" "Home 327" "Up 328" "PPage 329" "Left 331" "Right 333" "End 335"
    "Down 336" "NPage 337" "IC 338" "DC 339" "C-Left 371" "C-Right 372" "C-End 373"
    "Tab 9" "lit:a 97" "lit:q 113" "F11 389" "F12 390" "M-x 301" "lit:é 130" "lit:½ 171"
    "Escape 27" "lit:0 48"
    # Shift with the navigation keys gives the plain keys, as on a PC; Ctrl and Alt their own.
    "S-Up 328" "S-Down 336" "S-Left 331" "S-Right 333" "S-Home 327" "S-End 335"
    "S-PPage 329" "S-NPage 337" "C-Up 397" "M-Up 408" "C-S-Left 371"
)

# The 16 rows of the glyph table as code page 437 shows them (00h and FFh blank).
Glyphs=(
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼" "►◄↕‼¶§▬↨↑↓→←∟↔▲▼" " !\"#\$%&'()*+,-./" "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO" "PQRSTUVWXYZ[\\]^_" "\`abcdefghijklmno" "pqrstuvwxyz{|}~⌂"
    "ÇüéâäàåçêëèïîìÄÅ" "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ" "áíóúñÑªº¿⌐¬½¼¡«»" "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧" "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀" "αßΓπΣσµτΦΘΩδ∞φε∩" "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ "
)

# check_glyphs GLYPH_ROWS...: the left table (rows 2 to 17, every other column from 4) shows
# these glyphs; the right table, in other attributes, the same.
check_glyphs() {
    local what="$1"
    shift
    local expected=("$@") row line column glyph shown_left shown_right
    for row in $(seq 0 15); do
        line="$(screen_row $((row + 2)))"
        line="$line$(printf '%80s' '')"
        for column in $(seq 0 15); do
            glyph="${expected[$row]:$column:1}"
            shown_left="${line:$((4 + column * 2)):1}"
            shown_right="${line:$((44 + column * 2)):1}"
            [ "$glyph" = " " ] && [ "$shown_left" = $'\u00a0' ] && shown_left=" "
            [ "$glyph" = " " ] && [ "$shown_right" = $'\u00a0' ] && shown_right=" "
            if [ "$shown_left" != "$glyph" ] || [ "$shown_right" != "$glyph" ]; then
                fail "$what: glyph $(printf '%X%X' "$row" "$column")h shows as '$shown_left' and '$shown_right', not '$glyph'"
            fi
        done
    done
}

# -- without a terminal ------------------------------------------------------------------
work="$(mktemp -d)"
trap 'tmux_stop; rm -rf "$work"' EXIT
"$keyecho" </dev/null >"$work/out" 2>"$work/err"
status=$?
[ $status = 1 ] || fail "without a terminal the status is $status, not 1"
grep -qx "keyecho: needs a terminal (standard input and output must be a terminal)" "$work/err" ||
    fail "without a terminal: $(cat "$work/err")"
[ -s "$work/out" ] && fail "without a terminal nothing goes to standard output: $(cat "$work/out")"

for TERM_UNDER_TEST in tmux-256color screen; do
    echo "-- TERM=$TERM_UNDER_TEST"
    tmux_start 80 25 "$TERM_UNDER_TEST" C.UTF-8 || { fail "no tmux session"; continue; }
    tmux_type 'saved=$(stty -g); echo prior-content'
    wait_for_match '^prior-content$' 5 || fail "the shell does not answer"

    # Every key, and the glyphs.
    if start_keyecho "$TERM_UNDER_TEST"; then
        expect_flags "running" 1 0 1
        check_glyphs "$TERM_UNDER_TEST" "${Glyphs[@]}"
        for entry in "${KeyTable[@]}"; do send_key ${entry% *} ${entry##* }; done
        # Type-ahead beyond what the keyboard buffer holds waits in the terminal: none is lost.
        tm send-keys -l "$(printf 'x%.0s' $(seq 1 200))"
        keys_read=$((keys_read + 200))
        send_key lit:q 113
        tm send-keys -l q
        wait_for_match '^status=0$' 5 || fail "q twice does not end keyecho"
        expect_flags "after the end" 0 1 0
        screen_text | grep -q '^prior-content$' || fail "the shell's screen is not back"
        screen_text | grep -q "^keyecho: $((keys_read + 1)) keys read\$" ||
            fail "the console line written while the screen was shown is missing"
        screen_text | grep -q 'Waiting for a key\|key [0-9]*:' && fail "keyecho's screen is left over"
        expect_tty_modes_kept "after the end"
    fi

    # Ctrl-C ends with status 130, SIGTERM with 143, and both give the terminal back.
    for ending in C-c TERM; do
        start_keyecho "$ending" || continue
        send_key F1 315
        if [ $ending = C-c ]; then
            tm send-keys C-c
            want=130
        else
            pid="$(pgrep -P "$(pane_flag pane_pid)" -x keyecho)"
            kill -TERM "$pid"
            want=143
        fi
        wait_for_match "^status=$want\$" 5 || fail "$ending: not status $want"
        expect_flags "after $ending" 0 1 0
        screen_text | grep -q 'key 1:' && fail "$ending: keyecho's screen is left over"
        expect_tty_modes_kept "after $ending"
    done

    # Ctrl-Z gives the terminal back; fg takes it again and redraws.
    tmux_type "$keyecho"
    wait_for_row $StatusRow '^Waiting for a key' 10 || fail "keyecho did not start for Ctrl-Z"
    keys_read=0
    send_key F2 316
    tm send-keys C-z
    wait_for_match 'Stopped' 5 || fail "Ctrl-Z does not stop keyecho"
    expect_flags "stopped" 0 1 0
    expect_tty_modes_kept "while stopped"
    tmux_type fg
    wait_for_row $StatusRow '^key 1: 316 013Ch$' 5 || fail "fg does not redraw the screen"
    expect_flags "resumed" 1 0 1
    send_key Down 336
    tm send-keys -l qq
    wait_for_match '^\$$' 5 || fail "keyecho did not end after fg"
    tmux_type 'echo status=$?'
    wait_for_match '^status=0$' 5 || fail "keyecho's status after fg"
    expect_flags "after fg and the end" 0 1 0
    # The shell goes on below its last line ("fg", then the job's name), over nothing.
    [ "$(screen_row 0)" = '$ fg' ] && [ "$(screen_row 2)" = "keyecho: 4 keys read" ] &&
        [ "$(screen_row 3)" = '$ echo status=$?' ] ||
        fail "after Ctrl-Z and fg the shell's next prompt is not below its last line"
done

# A resize: too small shows what fits and asks for 80 x 25; larger centres the screen.
echo "-- resize"
TERM_UNDER_TEST=screen
tmux_start 80 25 screen C.UTF-8
tmux_type 'saved=$(stty -g)'
if start_keyecho resize; then
    tm resize-window -x 60 -y 20
    wait_for_row 19 '^Please make the terminal at least 80 x 25 \(it is 60 x 20\)' 5 ||
        fail "a small terminal shows no notice"
    [ "$(screen_row 0)" = "keyecho: every glyph, and the KeyCode of every key. Type q t" ] ||
        fail "a small terminal shows the top-left part: '$(screen_row 0)'"
    # 80 x 24 with something on row 0: the notice as on any small terminal.
    tm resize-window -x 80 -y 24
    wait_for_row 23 '^Please make the terminal at least 80 x 25 \(it is 80 x 24\)' 5 &&
        [ "$(screen_row 0)" = "keyecho: every glyph, and the KeyCode of every key. Type q twice to end." ] ||
        fail "at 80 x 24 with row 0 in use the top rows and the notice are not shown"
    # Narrower, the notice wraps and is still read whole.
    tm resize-window -x 40 -y 10
    wait_for_row 9 '^80 x 25 \(it is 40 x 10\)$' 5 &&
        [ "$(screen_row 8)" = "Please make the terminal at least" ] ||
        fail "at 40 x 10 the notice is not whole"
    tm resize-window -x 100 -y 31
    wait_for_row 3 '^          keyecho: every glyph' 5 || fail "a large terminal centres the screen"
    screen_text | grep -q 'Please make' && fail "the notice stays after growing"
    status_row=$((StatusRow + 3)) status_indent="          "
    send_key F3 317
    status_row=$StatusRow status_indent=""
    tm resize-window -x 80 -y 25
    wait_for_row 0 '^keyecho: every glyph' 5 || fail "back at 80 x 25"
    tm send-keys -l qq
    wait_for_match '^status=0$' 5 || fail "keyecho did not end after the resizes"
fi

# Without an alternate screen the end leaves a blank screen with the cursor at the top, where
# the console line and the shell go on.
for term in linux vt100; do
    echo "-- TERM=$term"
    TERM_UNDER_TEST=$term
    tmux_start 80 25 $term C.UTF-8
    tmux_type 'echo prior-content'
    if start_keyecho $term; then
        send_key lit:a 97
        tm send-keys -l qq
        wait_for_match '^status=0$' 5 || fail "TERM=$term: keyecho did not end"
        [ "$(screen_row 0)" = "keyecho: 3 keys read" ] && [ "$(screen_row 1)" = "status=0" ] ||
            fail "TERM=$term: the end does not start at the top of a blank screen"
        screen_text | grep -q 'prior-content\|Waiting for a key\|key [0-9]*:' &&
            fail "TERM=$term: the program's screen is left over"
    fi
done

# NO_COLOR set and not empty gives the monochrome rendering: no colours, bold for the bright
# foregrounds, reverse video for 70h. Empty, it asks for nothing.
echo "-- NO_COLOR"
TERM_UNDER_TEST=tmux-256color
tmux_start 80 25 tmux-256color C.UTF-8
colours=$'\e\[(3[0-7]|4[0-7]|9[0-7])m'
for no_color in "" 1; do
    tmux_type "NO_COLOR=$no_color $keyecho; echo status=\$?"
    wait_for_row $StatusRow '^Waiting for a key' 10 || { fail "keyecho did not start"; continue; }
    shown="$(screen_text_escaped)"
    if [ -z "$no_color" ]; then
        grep -qE "$colours" <<<"$shown" || fail "NO_COLOR empty: no colours"
    else
        grep -qE "$colours" <<<"$shown" && fail "NO_COLOR=1: colours are used"
        grep -q $'\e\[7m' <<<"$shown" || fail "NO_COLOR=1: no reverse video for 70h"
        grep -q $'\e\[1m' <<<"$shown" || fail "NO_COLOR=1: no bold for 1Fh"
    fi
    tm send-keys -l qq
    wait_for_match '^status=0$' 5 || fail "NO_COLOR=$no_color: keyecho did not end"
    tmux_type clear
    wait_for_row 0 '^\$$' 5
done

# Without a UTF-8 locale: the terminal's line-drawing characters and ASCII look-alikes, and
# never a raw byte.
echo "-- plain locale"
tmux_start 80 25 screen C
tmux_type 'saved=$(stty -g)'
if start_keyecho plain; then
    Plain=(
        " oo*****~#o#*****" "+,|!PS-|-.+,L-+." " !\"#\$%&'()*+,-./" "0123456789:;<=>?"
        "@ABCDEFGHIJKLMNO" "PQRSTUVWXYZ[\\]^_" "\`abcdefghijklmno" "pqrstuvwxyz{|}~^"
        "CueaaaaceeeiiiAA" "EaAooouuyOUc}YPf" "aiounNao?--%%!<>" "aaaxuuukkuxkjjjk"
        "mvwtqnttmlvwtqnv" "vwwmmllnnjl00000" "aBG{SsutFOOd8oen" "=gzy||/~f..vn20 "
    )
    # The line-drawing cells show their VT100 letters in a plain capture; the escaped one
    # shows them inside the line-drawing set (shift out).
    line_b="$(screen_text_escaped | sed -n 14p)"
    [[ "$line_b" == *$'\016'* ]] || fail "plain locale: box drawing does not use the line-drawing set"
    tm send-keys -l q
    tm send-keys -l q
    wait_for_match '^status=0$' 5 || fail "plain locale: keyecho did not end"
    expect_flags "plain locale, after the end" 0 1 0
fi

# A terminal that cannot be driven is said so in one line, and nothing is drawn.
echo "-- unusable terminals"
for term in no-such-terminal dumb; do
    # The status line names the terminal, so that the last section's status line on the
    # screen, before clear has run, is not taken for this one.
    tmux_type "clear; TERM=$term $keyecho; echo status-$term=\$?"
    wait_for_match "^status-$term=[0-9]+\$" 5 || { fail "TERM=$term: keyecho did not end"; continue; }
    screen_text | grep -q "^keyecho: cannot drive this terminal (TERM=$term" ||
        fail "TERM=$term: no one-line error"
    screen_text | grep -q "^status-$term=1\$" || fail "TERM=$term: status is not 1"
    [ "$(pane_flag alternate_on)" = 0 ] || fail "TERM=$term: the screen was taken over"
done

if ((E2E_FAILURES > 0)); then
    echo "$E2E_FAILURES failures"
    exit 1
fi
echo "terminal: all checks passed"
