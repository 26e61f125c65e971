# Driving the real programs in a private tmux server, the way a user at a terminal would:
# keys are sent, and the test waits (polling the screen, with a timeout) for what it expects.
# Every wait polls; none sleeps a fixed time. A wait that times out is a failure: it is
# counted and reported with the screen as it stands, and the wait answers false.
#
# Two ways to run something, both in the one pane of session "run":
#
#   start_run DIR STATE PROGRAM [WORDS...]    # 80 x 25, tmux-256color, UTF-8, TZ=UTC
#   wait_for "to continue" && keys Escape
#   expect_exit 0 STATE                       # status, and the terminal given back
#
#   tmux_start 80 25 screen C.UTF-8           # an interactive shell with prompt "$ "
#   tmux_type "some command"                  # types the text and Enter
#   wait_for_match '^done$' 10 || fail "the command did not finish"
#
# trap tmux_stop EXIT ends the server. The script ends with
# `((E2E_FAILURES == 0)) || exit 1`. A script that runs too long is ended by the watchdog
# (lib/watchdog.sh), its server and programs with it.

. "$(dirname "${BASH_SOURCE[0]}")/watchdog.sh"

TMUX_SOCKET=""
TMUX_SOCKET_DIR="${TMPDIR:-/tmp}/kivtest-tmux-$$"
E2E_TIMEOUT="${E2E_TIMEOUT:-20}" # seconds a wait gives the screen unless told otherwise
E2E_FAILURES=0

fail() {
    echo "FAIL: $*" >&2
    E2E_FAILURES=$((E2E_FAILURES + 1))
}

# tmux on the private server, in UTF-8 whatever the caller's locale.
tm() { LC_ALL=C.UTF-8 tmux -u -S "$TMUX_SOCKET" "$@"; }

# Picks the server's socket once; the server starts with its first session.
tmux_server() {
    [ -n "$TMUX_SOCKET" ] && return 0
    mkdir -p "$TMUX_SOCKET_DIR"
    TMUX_SOCKET="$TMUX_SOCKET_DIR/$RANDOM-$RANDOM" # a server of its own: the last may be ending
}

# new_session COLUMNS ROWS COMMAND [tmux new-session options...]: session "run", replacing
# the one before, with no status line and the pane gone when its command ends.
new_session() {
    local columns="$1" rows="$2" command="$3"
    shift 3
    tmux_server
    if tm has-session -t run 2>/dev/null; then
        # The new session comes first: a server left without sessions ends, and one that is
        # ending refuses the next.
        tm new-session -d -s next -x "$columns" -y "$rows" "$@" "$command" || return 1
        tm kill-session -t run
        tm rename-session -t next run
    else
        tm -f /dev/null new-session -d -s run -x "$columns" -y "$rows" "$@" "$command" || return 1
    fi
    tm set-option -g status off >/dev/null
    tm set-option -g remain-on-exit off >/dev/null
}

# Ends the server and removes its socket (and the socket directory once it is empty).
tmux_stop() {
    [ -n "$TMUX_SOCKET" ] || return 0
    tm kill-server >/dev/null 2>&1
    rm -f "$TMUX_SOCKET"
    rmdir "$TMUX_SOCKET_DIR" 2>/dev/null
    TMUX_SOCKET=""
    return 0
}

# tmux_start COLUMNS ROWS TERM [LOCALE]: a fresh server with one pane running an
# interactive bash with prompt "$ " in a clean environment; waits for the first prompt.
tmux_start() {
    local columns="$1" rows="$2" term="$3" locale="${4:-C.UTF-8}"
    tmux_stop
    new_session "$columns" "$rows" \
        "env -i HOME=\"${HOME:-/tmp}\" PATH=\"$PATH\" TERM=$term LANG=$locale LC_ALL=$locale \
         PS1='\$ ' bash --norc --noprofile -i" || return 1
    wait_for_match '^\$' 10
}

# start_run DIR STATE PROGRAM [WORDS...]: runs PROGRAM in DIR in an 80 x 25 pane, in a
# wrapper shell that prints a marker, records the terminal modes before and after, prints the
# program's exit status and then waits, so the screen can be read after the program has
# ended. STATE is a directory for the run's records (stty.before, stty.after, and the raw
# terminal output in output.raw). The pane's TERM is tmux's own, tmux-256color: tmux sets it
# from its default-terminal option over any -e TERM=, so a run that wants another entry
# starts PROGRAM under `env TERM=...`.
start_run() {
    local dir="$1" state="$2"
    shift 2
    mkdir -p "$state"
    : >"$state/output.raw"
    tmux_server
    local quoted socket q_state
    quoted="$(printf '%q ' "$@")"
    socket="$(printf '%q' "$TMUX_SOCKET")"
    q_state="$(printf '%q' "$state")"
    new_session 80 25 \
        "cd $(printf '%q' "$dir") && printf 'BEFORE-RUN\n' && stty -g >$q_state/stty.before && \
         { tmux -S $socket pipe-pane -o 'cat >>$q_state/output.raw'; } && \
         $quoted; status=\$?; tmux -S $socket pipe-pane; \
         stty -g >$q_state/stty.after; printf 'EXIT=%s\n' \"\$status\"; exec sleep 3600" \
        -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -e TZ=UTC
}

# The pane's text, one line per terminal row (trailing blanks trimmed by tmux).
screen_text() { tm capture-pane -p -t run; }
# Row N (0-based) of the pane. capture-pane trims trailing blanks: a bare prompt is "$".
screen_row() { screen_text | sed -n "$(($1 + 1))p"; }
# With the attributes and character sets as escape sequences.
screen_text_escaped() { tm capture-pane -p -e -t run; }
# A format of the pane: alternate_on, cursor_flag, keypad_flag, keypad_cursor_flag,
# pane_pid, ...
pane_flag() { tm display-message -p -t run "#{$1}"; }

# Keys by tmux name (Enter, F10, C-h, ...), text typed literally, and text then Enter.
keys() { tm send-keys -t run "$@"; }
type_text() { tm send-keys -t run -l -- "$1"; }
tmux_type() {
    type_text "$1"
    keys Enter
}

# until_screen SECONDS COMMAND...: polls until `screen_text | COMMAND...` succeeds; false
# after the timeout.
until_screen() {
    local deadline=$((SECONDS + $1 + 1))
    shift
    while :; do
        screen_text | "$@" && return 0
        ((SECONDS >= deadline)) && return 1
        sleep 0.05
    done
}

# screen_failure MESSAGE: reports a wait that timed out, with the screen as it stands.
screen_failure() {
    fail "$1"
    screen_text >&2
    return 1
}

# wait_for TEXT [SECONDS]: until a line of the screen holds TEXT (a fixed string).
wait_for() {
    until_screen "${2:-$E2E_TIMEOUT}" grep -qF -- "$1" ||
        screen_failure "the screen never showed '$1'; it shows:"
}

# wait_for_match REGEX [SECONDS]: until a line matches the extended regular expression.
wait_for_match() {
    until_screen "${2:-$E2E_TIMEOUT}" grep -qE -- "$1" ||
        screen_failure "the screen never matched '$1'; it shows:"
}

# wait_gone TEXT [SECONDS]: until no line holds TEXT.
lacks_text() { ! grep -qF -- "$1"; }
wait_gone() {
    until_screen "${2:-$E2E_TIMEOUT}" lacks_text "$1" ||
        screen_failure "the screen still shows '$1':"
}

# wait_for_row ROW REGEX [SECONDS]: until row ROW (0-based) matches.
row_matches() { sed -n "$(($1 + 1))p" | grep -qE -- "$2"; }
wait_for_row() {
    until_screen "${3:-$E2E_TIMEOUT}" row_matches "$1" "$2" ||
        screen_failure "row $1 never matched '$2'; the screen:"
}

# wait_for_flag NAME VALUE [SECONDS]: until the pane format NAME has VALUE.
wait_for_flag() {
    local deadline=$((SECONDS + ${3:-$E2E_TIMEOUT} + 1))
    while [ "$(pane_flag "$1")" != "$2" ]; do
        if ((SECONDS >= deadline)); then
            fail "#{$1} never became $2 (it is $(pane_flag "$1"))"
            return 1
        fi
        sleep 0.05
    done
}

# The exit status of the program start_run ran, once the wrapper has printed it.
exit_status() {
    wait_for "EXIT=" || return 1
    screen_text | sed -n 's/^EXIT=\([0-9]*\)$/\1/p' | tail -n 1
}

# expect_exit STATUS STATE: the program ended with STATUS and left the terminal as it found it:
# the shell's own screen back (the marker printed before the run is there again), the
# alternate screen left, the cursor shown and the terminal modes restored.
expect_exit() {
    local want="$1" state="$2" got
    got="$(exit_status)" || return 1
    [ "$got" = "$want" ] || fail "exit status $got, expected $want"
    screen_text | grep -qF "BEFORE-RUN" || fail "the shell's screen did not come back"
    [ "$(pane_flag alternate_on)" = "0" ] || fail "still in the alternate screen"
    [ "$(pane_flag cursor_flag)" = "1" ] || fail "the cursor is still hidden"
    cmp -s "$state/stty.before" "$state/stty.after" || fail "the terminal modes were not restored"
}

# e2e_require BUILD_DIR [TOOL...]: sets kivfont and kivpak from the build directory and makes
# sure that they and the host tools named are there; ends the test script otherwise.
e2e_require() {
    local build="$1" program tool
    shift
    kivfont="$build/kivfont"
    kivpak="$build/kivpak"
    for program in "$kivfont" "$kivpak"; do
        [ -x "$program" ] || { echo "missing $program" >&2; exit 1; }
    done
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
    done
}

# The installer's screens, as a user goes through them.

# From the introduction to the list with the given rows (0-based, ascending) tagged.
open_list_and_tag() {
    wait_for "to continue" || return 1
    keys Enter
    wait_for "SELECT FONTS" || return 1
    local at=0 row
    for row in "$@"; do
        while ((at < row)); do keys Down; at=$((at + 1)); done
        keys Space
    done
    wait_for "►"
}

# F10, then the field cleared (Ctrl-Backspace) and the path typed; Enter accepts it.
install_to() {
    keys F10
    wait_for "ENTER PATH" || return 1
    keys C-h
    wait_gone 'c:\kiv\' || return 1
    type_text "$1"
    # A text longer than the field shows its end.
    local typed
    typed="$(echo "$1" | sed 's/^ *//; s/ *$//')"
    wait_for "${typed: -20}" || return 1
    keys Enter
}

# tag_and_install DESTINATION ROW...: both of the above, the rows ascending.
tag_and_install() {
    local destination="$1"
    shift
    open_list_and_tag "$@" && install_to "$destination"
}

quit_from_list() {
    wait_for "SELECT FONTS" || return 1
    keys Escape
}
