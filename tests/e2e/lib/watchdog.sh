# A watchdog for an end-to-end script, started when this file is sourced: a script still
# running after E2E_WATCHDOG seconds (540 unless told; ctest gives each script 600) has its
# tmux servers, the programs in their panes and its own children ended, and is then ended
# itself with a line that says so. ctest's own timeout would end the script alone, leaving
# a server and a kivfont running; this comes first.
#
# The watchdog looks once a second whether its script is still there, and ends with it.

E2E_WATCHDOG="${E2E_WATCHDOG:-540}"
E2E_SCRIPT_PID=$$

# The tmux servers this script started: their sockets are in its own directory (tmux.sh).
e2e_watchdog_fire() {
    local socket pane children
    echo "FAIL: $(basename "$0") still running after $E2E_WATCHDOG s; the watchdog ends it" >&2
    for socket in "${TMPDIR:-/tmp}/kivtest-tmux-$E2E_SCRIPT_PID"/*; do
        [ -S "$socket" ] || continue
        for pane in $(tmux -S "$socket" list-panes -a -F '#{pane_pid}' 2>/dev/null); do
            # The program in the pane first, then the pane's shell.
            pkill -TERM -P "$pane" 2>/dev/null
            kill -TERM "$pane" 2>/dev/null
        done
        tmux -S "$socket" kill-server 2>/dev/null
        rm -f "$socket"
    done
    # The script is held while its children are ended, so that it runs no further command
    # of its own, and then ended itself (its EXIT trap runs). The watchdog is one of its
    # children, and ends with it.
    local self=$BASHPID
    kill -STOP "$E2E_SCRIPT_PID" 2>/dev/null
    children="$(pgrep -P "$E2E_SCRIPT_PID" | grep -vx "$self")"
    [ -z "$children" ] || kill -TERM $children 2>/dev/null
    kill -TERM "$E2E_SCRIPT_PID" 2>/dev/null
    kill -CONT "$E2E_SCRIPT_PID" 2>/dev/null
}

(
    # Its own output stays the script's, but it must not hold ctest's pipes once the script
    # has ended: it checks every second and leaves with the script.
    trap - EXIT
    deadline=$((SECONDS + E2E_WATCHDOG))
    while kill -0 "$E2E_SCRIPT_PID" 2>/dev/null; do
        if ((SECONDS >= deadline)); then
            e2e_watchdog_fire
            exit 0
        fi
        sleep 1
    done
) &
E2E_WATCHDOG_PID=$!
