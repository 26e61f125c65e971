# A private tmux server for end-to-end tests: a shell in an 80 x 25 (or any size) pane with
# a chosen TERM and locale, keys sent with send-keys, the screen read back with
# capture-pane, and waits that poll the screen until it shows what is expected.
#
#   . "$root/tests/e2e/lib/tmux.sh"
#   trap tmux_stop EXIT
#   tmux_start 80 25 screen C.UTF-8
#   tmux_type "some command"        # types the text and Enter
#   wait_for '^done$' 10 || fail "the command did not finish"
#   tm send-keys F1
#   tmux_stop
#
# Every wait polls with a timeout; none sleeps a fixed time. A failed wait prints the screen.

TMUX_SOCKET=""
TMUX_SOCKET_DIR="${TMPDIR:-/tmp}/kivtest-tmux-$$"

# tmux on the private server, in UTF-8 whatever the caller's locale.
tm() { LC_ALL=C.UTF-8 tmux -u -S "$TMUX_SOCKET" "$@"; }

# tmux_start COLUMNS ROWS TERM [LOCALE]: a fresh server with one pane running an
# interactive bash with prompt "$ " in a clean environment; waits for the first prompt.
tmux_start() {
    local columns="$1" rows="$2" term="$3" locale="${4:-C.UTF-8}"
    tmux_stop
    mkdir -p "$TMUX_SOCKET_DIR"
    TMUX_SOCKET="$TMUX_SOCKET_DIR/$RANDOM-$RANDOM" # a server of its own: the last may be ending
    tm -f /dev/null new-session -d -x "$columns" -y "$rows" \
        "env -i HOME=\"${HOME:-/tmp}\" PATH=\"$PATH\" TERM=$term LANG=$locale LC_ALL=$locale \
         PS1='\$ ' bash --norc --noprofile -i" || return 1
    tm set-option -g status off >/dev/null
    tm set-option -g remain-on-exit off >/dev/null
    wait_for '^\$' 10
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

# The pane's text, one line per terminal row (trailing blanks trimmed by tmux).
screen_text() { tm capture-pane -p; }
# Row N (0-based) of the pane. capture-pane trims trailing blanks: a bare prompt is "$".
screen_row() { screen_text | sed -n "$(($1 + 1))p"; }
# With the attributes and character sets as escape sequences.
screen_text_escaped() { tm capture-pane -p -e; }

# A format of the pane: alternate_on, cursor_flag, keypad_flag, keypad_cursor_flag,
# pane_pid, ...
pane_flag() { tm display-message -p "#{$1}"; }

# tmux_type TEXT: types TEXT literally, then Enter.
tmux_type() {
    tm send-keys -l -- "$1"
    tm send-keys Enter
}

# wait_for PATTERN [SECONDS]: until a line of the screen matches the extended regular
# expression.
wait_for() {
    local pattern="$1" timeout="${2:-10}"
    local deadline=$((SECONDS + timeout + 1)) screen
    while :; do
        screen="$(screen_text)"
        grep -qE -- "$pattern" <<<"$screen" && return 0
        if [ "$SECONDS" -ge "$deadline" ]; then
            printf 'timed out waiting for /%s/; the screen:\n%s\n' "$pattern" "$screen" >&2
            return 1
        fi
        sleep 0.05
    done
}

# wait_for_row ROW PATTERN [SECONDS]: until row ROW (0-based) matches.
wait_for_row() {
    local row="$1" pattern="$2" timeout="${3:-10}"
    local deadline=$((SECONDS + timeout + 1)) line
    while :; do
        line="$(screen_row "$row")"
        grep -qE -- "$pattern" <<<"$line" && return 0
        if [ "$SECONDS" -ge "$deadline" ]; then
            printf 'timed out waiting for /%s/ on row %s; the screen:\n%s\n' "$pattern" "$row" \
                "$(screen_text)" >&2
            return 1
        fi
        sleep 0.05
    done
}

# wait_for_flag NAME VALUE [SECONDS]: until the pane format NAME has VALUE.
wait_for_flag() {
    local name="$1" value="$2" timeout="${3:-10}"
    local deadline=$((SECONDS + timeout + 1))
    while [ "$(pane_flag "$name")" != "$value" ]; do
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "timed out waiting for #{$name} = $value (it is $(pane_flag "$name"))" >&2
            return 1
        fi
        sleep 0.05
    done
}
