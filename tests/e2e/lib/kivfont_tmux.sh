# Driving a program in a private tmux server, 80 x 25, the way a user at a terminal would:
# keys are sent, and the test waits (polling the screen, with a timeout) for what it expects.
# Each run happens in a wrapper shell that prints a marker, records the terminal modes before
# and after, prints the program's exit status and then waits, so the screen can be read after
# the program has ended.

E2E_SOCKET="kivfont-e2e-$$"
E2E_TIMEOUT="${E2E_TIMEOUT:-20}"
E2E_FAILURES=0

tmux_() { tmux -L "$E2E_SOCKET" "$@"; }

e2e_cleanup() { tmux_ kill-server 2>/dev/null || true; }

fail() {
    echo "FAIL: $*" >&2
    E2E_FAILURES=$((E2E_FAILURES + 1))
}

# start_run DIR STATE PROGRAM [WORDS...]: runs PROGRAM in DIR; STATE is a directory for the
# run's records (stty.before, stty.after, the raw output in output.raw).
start_run() {
    local dir="$1" state="$2"
    shift 2
    mkdir -p "$state"
    : >"$state/output.raw"
    local quoted
    quoted="$(printf '%q ' "$@")"
    tmux_ kill-session -t run 2>/dev/null || true
    tmux_ new-session -d -s run -x 80 -y 25 \
        -e LANG=C.UTF-8 -e LC_ALL=C.UTF-8 -e TZ=UTC -e TERM=xterm-256color \
        "cd $(printf '%q' "$dir") && printf 'BEFORE-RUN\n' && stty -g >$(printf '%q' "$state")/stty.before && \
         { tmux -L $E2E_SOCKET pipe-pane -o 'cat >>$(printf '%q' "$state")/output.raw'; } && \
         $quoted; status=\$?; tmux -L $E2E_SOCKET pipe-pane; \
         stty -g >$(printf '%q' "$state")/stty.after; printf 'EXIT=%s\n' \"\$status\"; exec sleep 3600"
}

screen_text() { tmux_ capture-pane -p -t run; }

# until_screen COMMAND...: polls until `screen_text | COMMAND...` succeeds; false after the
# timeout.
until_screen() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while ((SECONDS < deadline)); do
        if screen_text | "$@"; then return 0; fi
        sleep 0.05
    done
    return 1
}

# screen_failure MESSAGE: reports a wait that timed out, with the screen as it stands.
screen_failure() {
    fail "$1"
    screen_text >&2
    return 1
}

# wait_for TEXT: until the screen shows TEXT (a fixed string); false after the timeout.
wait_for() {
    until_screen grep -qF -- "$1" || screen_failure "the screen never showed '$1'; it shows:"
}

# wait_for_match REGEX: the same for an extended regular expression.
wait_for_match() {
    until_screen grep -qE -- "$1" || screen_failure "the screen never matched '$1'; it shows:"
}

# wait_gone TEXT: until the screen no longer shows TEXT.
lacks_text() { ! grep -qF -- "$1"; }
wait_gone() {
    until_screen lacks_text "$1" || screen_failure "the screen still shows '$1':"
}

keys() { tmux_ send-keys -t run "$@"; }
type_text() { tmux_ send-keys -t run -l "$1"; }

# The exit status of the program, once the wrapper has printed it.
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
    [ "$(tmux_ display -p -t run '#{alternate_on}')" = "0" ] || fail "still in the alternate screen"
    [ "$(tmux_ display -p -t run '#{cursor_flag}')" = "1" ] || fail "the cursor is still hidden"
    cmp -s "$state/stty.before" "$state/stty.after" || fail "the terminal modes were not restored"
}

# Sets kivfont and kivpak from the build directory and makes sure that they and the host tools
# named are there; ends the test script otherwise.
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

quit_from_list() {
    wait_for "SELECT FONTS" || return 1
    keys Escape
}
