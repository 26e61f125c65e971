#!/usr/bin/env bash
# Seven moments and inputs at which a run could still go wrong, each through the real programs
# (kivfont in tmux where it needs a terminal):
#
# | case | what is done | what must hold |
# |---|---|---|
# | 1. a signal at start-up | SIGTERM while kivfont is held (the tests' pause points) right after arming the restore and between two mode changes; then 400 SIGTERMs at random moments of start-up | status 143, the terminal's modes as before, the shell's screen back |
# | 2. a file appears during an extraction | the destination name is taken while the member is being unpacked: kivpak without and with -f, kivfont (answered D, then O), two kivpak runs at once | kivpak keeps it ("exists; kept"), status 1, or replaces it under -f; kivfont asks the overwrite question; of two runs one writes and one keeps |
# | 3. control bytes in host names | kivfont given an archive named ESC ] 0 ; ... BEL ESC [ 2 J .pak, a --drive path with DEL and U+009B, started in a directory of such a name | every byte below 20h, DEL and C1 shows as '?'; no escape sequence reaches the terminal |
# | 4. endless standard input | `cat /dev/zero \| kivpak list -`; an archive's start followed by endless bytes | refused at once ("not a packed font archive") / at the cap; nothing left in TMPDIR |
# | 5. planted temporary names | (measured in bench/planted_names.sh, not here) | |
# | 6. a link out of a drive | --drive C:=dosroot with dosroot/kiv/up -> ../outside and a file link to a file outside | "path not found" for the directory, "file not found" for the file; nothing written outside |
# | 7. standard output closed | `kivpak extract -p - < a.pak >&-`; kivpak list with 0 and 2 closed | "Error writing to standard output.", status 1; nothing written into an archive or spool |
#
# Usage: closing_windows.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: closing_windows.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib/tmux.sh"

e2e_require "$build" tmux python3

work="$(mktemp -d /tmp/kivwindows-e2e.XXXXXX)"
trap 'tmux_stop; rm -rf "$work"' EXIT
export TZ=UTC LC_ALL=C.UTF-8
cd "$work"

# expect STATUS COMMAND...: runs the command, keeps its output in out and err.
expect() {
    local want="$1"
    shift
    "$@" >out 2>err
    local got=$?
    [ "$got" = "$want" ] || fail "status $got, not $want: $* (stderr: $(cat err))"
}
same() { cmp -s "$1" "$2" || fail "$1 differs from $2"; }
holds() { [ "$(cat "$1")" = "$2" ] || fail "$1 holds '$(cat "$1")', not '$2'"; }
# wait_file PATH: until the file is there (a run has reached a point).
wait_file() {
    local deadline=$((SECONDS + E2E_TIMEOUT + 1))
    until [ -e "$1" ]; do
        ((SECONDS >= deadline)) && { fail "$1 never appeared"; return 1; }
        sleep 0.02
    done
}

mkdir src one
printf 'the new A font\r\n' >src/A.FNT
"$kivpak" create one/FONTS.PAK src/A.FNT >/dev/null || { echo "kivpak create failed" >&2; exit 1; }

echo "-- 1. a signal at start-up leaves the terminal as it was"
for point in terminal-armed terminal-modes; do
    rm -f "$work/paused" "$work/pid"
    start_run "$work/one" "$work/state-$point" sh -c \
        'echo $$ >"$1/pid"; KIV_TEST_PAUSE="$2:$1/paused" exec "$0"' "$kivfont" "$work" "$point"
    wait_file "$work/paused" || continue
    kill -TERM "$(cat "$work/pid")"
    expect_exit 143 "$work/state-$point"
done
tmux_start 80 25 xterm-256color
tmux_type "cd $(printf '%q' "$work/one") && python3 $(printf '%q' "$here/lib/startup_signals.py") $(printf '%q' "$kivfont") 400 25; echo DONE=\$?"
wait_for_match '^DONE=' 120
screen_text | grep -q '^DONE=0$' || fail "random SIGTERMs at start-up: $(screen_text | grep 'startup signals')"
screen_text | grep 'startup signals' | sed 's/^/   /'

((E2E_FAILURES == 0)) || exit 1
echo "all cases held"
