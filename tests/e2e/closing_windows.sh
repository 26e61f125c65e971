#!/usr/bin/env bash
# Seven moments and inputs at which a run could still go wrong, and names that are not 8.3,
# each through the real programs (kivfont in tmux where it needs a terminal):
#
# | case | what is done | what must hold |
# |---|---|---|
# | 1. a signal at start-up | SIGTERM while kivfont is held (the tests' pause points) right after arming the restore, between two mode changes, and at the end before the terminal is given back; then 400 SIGTERMs at random moments of start-up | status 143, the terminal's modes as before, the shell's screen back |
# | 2. a file appears during an extraction | the destination name is taken once the member is unpacked, just before it takes its name (the run held there at the test point dos-rename): kivpak without and with -f, kivfont (answered D, then O), two kivpak runs at once | kivpak keeps it ("exists; kept"), status 1, or replaces it under -f; kivfont asks the overwrite question; of two runs one writes and one keeps |
# | 3. control bytes in host names | kivfont given an archive named ESC ] 0 ; ... BEL ESC [ 2 J .pak, a --drive path with DEL and U+009B, started in a directory of such a name | every byte below 20h, DEL and C1 shows as '?'; no escape sequence reaches the terminal |
# | 4. endless standard input | zeros on standard input; a member header of 4 GiB followed by zeros (300 MB each, past the cap); SIGKILL during the copy | refused at once ("not a packed font archive") / at the 256 MiB cap; the copy mode 600 and nameless; nothing left in TMPDIR |
# | 5. planted temporary names | measured in bench/planted_names.sh, not here (a benchmark, not a timed test) | |
# | 6. a link out of a drive | --drive C:=dosroot with dosroot/kiv/up -> ../../outside and a file link to a file outside | "path not found" for the directory, "file not found" for the file; nothing written outside |
# | 7. standard output closed | `kivpak extract -p - < a.pak >&-`; kivpak list with 0 and 2 closed | "Error writing to standard output.", status 1; nothing written into an archive or spool |
# | 8. names that are not 8.3 | members ABCDEFGHIJKL, NAME., PLAIN.FNT, A.B.C through kivpak extract and kivfont | both make ABCDEFGH, NAME, PLAIN.FNT and "Error creating" for A.B.C |
#
# Usage: closing_windows.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: closing_windows.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib/tmux.sh"
. "$here/lib/checks.sh"

e2e_require "$build" tmux python3

work="$(mktemp -d /tmp/kivwindows-e2e.XXXXXX)"
trap 'tmux_stop; rm -rf "$work"' EXIT
export TZ=UTC LC_ALL=C.UTF-8
cd "$work"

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
# And at the end: held after Esc, just before the terminal library gives the terminal back.
rm -f "$work/paused" "$work/pid"
start_run "$work/one" "$work/state-ending" sh -c \
    'echo $$ >"$1/pid"; KIV_TEST_PAUSE="terminal-ending:$1/paused" exec "$0"' "$kivfont" "$work"
wait_for "to continue" && keys Escape
if wait_file "$work/paused"; then
    kill -TERM "$(cat "$work/pid")"
    expect_exit 143 "$work/state-ending"
fi
tmux_start 80 25 xterm-256color
tmux_type "cd $(printf '%q' "$work/one") && python3 $(printf '%q' "$here/lib/startup_signals.py") $(printf '%q' "$kivfont") 400 25; echo DONE=\$?"
wait_for_match '^DONE=' 120
screen_text | grep -q '^DONE=0$' || fail "random SIGTERMs at start-up: $(screen_text | grep 'startup signals')"
screen_text | grep 'startup signals' | sed 's/^/   /'

echo "-- 2. a file that appears during an extraction is replaced only with consent"
# SAME.FNT: 8 MB of words and noise. The newcomer is planted while the run is held at its
# first rename (KIV_TEST_PAUSE), the one that would give the unpacked member its name.
python3 - src <<'PY'
import random, sys
r = random.Random(19)
words = [bytes(r.choice(b"abcdefghijklmnop") for _ in range(r.randint(2, 9))) for _ in range(400)]
for name, seed in (("SAME.FNT", 1), ("OTHER.FNT", 2)):
    r.seed(seed)
    out = bytearray()
    while len(out) < 8_000_000:
        out += b" ".join(r.choice(words) for _ in range(12)) + b"\n"
        if r.random() < 0.05:
            out += bytes(r.randrange(256) for _ in range(100))
    open(f"{sys.argv[1]}/{name}", "wb").write(out[:8_000_000])
PY
mkdir other
cp src/OTHER.FNT other/SAME.FNT
"$kivpak" create same.pak src/SAME.FNT >/dev/null && "$kivpak" create other.pak other/SAME.FNT >/dev/null ||
    { echo "kivpak create failed" >&2; exit 1; }
# plant_at_rename DIR: once the run is held before its rename, with its temporary file in DIR,
# a newcomer takes the name same.fnt, and the run goes on.
held="$work/held-at-rename"
plant_at_rename() {
    wait_file "$held" || return 1
    compgen -G "$1/\$*" >/dev/null || fail "no temporary file in $1 at the rename"
    echo "the newcomer" >"$1/same.fnt"
    rm -f "$held"
}
for force in "" --force; do
    rm -rf appear && mkdir appear
    rm -f "$held"
    KIV_TEST_PAUSE="dos-rename:$held" "$kivpak" extract $force -C appear same.pak >out 2>err &
    plant_at_rename appear
    wait $!
    got=$?
    if [ -z "$force" ]; then
        [ "$got" = 1 ] || fail "kivpak without -f: status $got, not 1"
        grep -qF "appear/SAME.FNT exists; kept (--force replaces it" err || fail "kivpak without -f said: $(cat err)"
        holds appear/same.fnt "the newcomer"
    else
        [ "$got" = 0 ] || fail "kivpak -f: status $got, not 0 ($(cat err))"
        same appear/same.fnt src/SAME.FNT
    fi
    [ "$(ls appear)" = same.fnt ] || fail "kivpak $force left: $(ls appear)"
done
for answer in D O; do
    rm -rf appear && mkdir appear
    rm -f "$held"
    start_run "$work" "$work/state-appear-$answer" env KIV_TEST_PAUSE="dos-rename:$held" \
        "$kivfont" same.pak
    tag_and_install 'c:'"$(echo "$work/appear" | tr / '\\')" 0
    plant_at_rename appear
    wait_for "already" || continue
    keys "$answer"
    if [ "$answer" = D ]; then
        wait_for "0 font files copied." && holds appear/same.fnt "the newcomer"
    else
        wait_for "1 font files copied." && same appear/same.fnt src/SAME.FNT
    fi
    [ "$(ls appear)" = same.fnt ] || fail "kivfont ($answer) left: $(ls appear)"
    keys Escape
    expect_exit 0 "$work/state-appear-$answer"
done
# Two runs without -f, each of an archive holding SAME.FNT: one writes it, the other keeps it.
for round in 1 2 3 4 5; do
    rm -rf both && mkdir both
    "$kivpak" extract -C both same.pak >out.1 2>err.1 &
    first=$!
    "$kivpak" extract -C both other.pak >out.2 2>err.2
    second=$?
    wait $first
    statuses="$? $second"
    case "$statuses" in
    "0 1") same both/SAME.FNT src/SAME.FNT; grep -qF "exists; kept" err.2 || fail "round $round: $(cat err.2)" ;;
    "1 0") same both/SAME.FNT other/SAME.FNT; grep -qF "exists; kept" err.1 || fail "round $round: $(cat err.1)" ;;
    *) fail "round $round: statuses $statuses, not one 0 and one 1" ;;
    esac
    [ "$(ls both)" = SAME.FNT ] || fail "round $round left: $(ls both)"
done

echo "-- 3. control bytes in host names reach no terminal"
# no_controls FILE WHAT: the output holds no C0 byte but newline, no DEL and no C1 (C2 80-9F).
no_controls() {
    LC_ALL=C grep -qP '[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]' "$1" &&
        fail "$2: a control reached the output: $(cat -v "$1")"
    grep -qF '?' "$1" || fail "$2: the name is not shown with '?': $(cat -v "$1")"
}
"$kivfont" $'\e]0;PWNED\a\e[2J.pak' >out 2>&1
no_controls out "an archive's name"
"$kivfont" --drive $'D:=nowhere\x7f\xc2\x9b2J' >out 2>&1
no_controls out "a --drive path"
hostile=$'\e]0;PWNED\a\x7f\xc2\x9b2J'
mkdir "$hostile"
(cd "$hostile" && "$kivfont" >../out 2>&1)
no_controls out "the working directory"
grep -qF 'looked for FONTS.PAK' out || fail "no hint for the working directory: $(cat -v out)"

echo "-- 4. standard input that cannot be an archive, or never ends, is not spooled for ever"
mkdir spooldir
export TMPDIR="$work/spooldir"
# "Endless" inputs are 300 MB here, past the cap, so that a kivpak that spooled them all could
# not fill the disk.
endless() { head -c 300000000 /dev/zero; }
endless | "$kivpak" list - >out 2>err
got=$?
[ "$got" = 1 ] || fail "endless zeros | kivpak list -: status $got, not 1"
grep -qF "kivpak: standard input: not a packed font archive" err || fail "/dev/zero: $(cat err)"
# A member header whose packed size is 4 GiB, then zeros without end: stopped at the cap.
python3 -c 'import sys; sys.stdout.buffer.write(b"\x1a\x0aA.FNT" + bytes(8) + b"\xff\xff\xff\xff" + bytes(10))' >huge.head
# spool_mode PID: waits until the process holds a file in TMPDIR open and prints its mode.
spool_mode() {
    local deadline=$((SECONDS + E2E_TIMEOUT)) fd
    while ((SECONDS < deadline)); do
        for fd in /proc/"$1"/fd/*; do
            case "$(readlink "$fd" 2>/dev/null)" in
            "$TMPDIR"/*) stat -L -c %a "$fd" 2>/dev/null && return 0 ;;
            esac
        done
    done
    return 1
}
{ cat huge.head; endless; } | "$kivpak" list - >out 2>err &
spooler=$!
mode=$(spool_mode "$spooler")
[ "$mode" = 600 ] || fail "the spool's mode is '$mode', not 600"
[ -z "$(ls -A spooldir)" ] || fail "the spool has a name: $(ls -A spooldir)"
wait "$spooler"
grep -qF "kivpak: standard input: longer than 256 MiB" err || fail "endless input: $(cat err)"
# SIGKILL while the copy is being made.
{ cat huge.head; endless; } | "$kivpak" list - >out 2>err &
spooler=$!
spool_mode "$spooler" >/dev/null || fail "no spool appeared"
{ kill -KILL "$spooler"; wait "$spooler"; } 2>/dev/null
[ -z "$(ls -A spooldir)" ] || fail "SIGKILL left the spool behind: $(ls -A spooldir)"
unset TMPDIR

echo "-- 6. a link inside a mapped drive leads nowhere outside it"
mkdir -p dosroot/kiv outside
ln -s ../../outside dosroot/kiv/up
cp one/FONTS.PAK outside/FONTS.PAK
ln -s ../outside/FONTS.PAK dosroot/OUT.PAK
start_run "$work" "$work/state-drive" "$kivfont" --drive "C:=$work/dosroot" 'c:\out'
wait_for "Cannot find packed font file"
expect_exit 1 "$work/state-drive"
cp one/FONTS.PAK dosroot/FONTS.PAK
start_run "$work" "$work/state-drive-up" "$kivfont" --drive "C:=$work/dosroot" 'c:\fonts'
tag_and_install 'c:\kiv\up' 0
wait_for "This is not a vaild path." && keys Enter
wait_gone "This is not a vaild path."
keys Escape && keys Escape
expect_exit 0 "$work/state-drive-up"
[ "$(ls outside)" = FONTS.PAK ] || fail "a run wrote outside the drive: $(ls outside)"

echo "-- 7. standard output closed: nothing of ours takes its number"
"$kivpak" extract -p - <one/FONTS.PAK >&- 2>err
got=$?
[ "$got" = 1 ] || fail "extract -p with standard output closed: status $got, not 1"
grep -qxF "kivpak: Error writing to standard output." err || fail "extract -p >&-: $(cat err)"
grep -q "corrupted\|CRC" err && fail "a sound archive was reported damaged: $(cat err)"
"$kivpak" list one/FONTS.PAK <&- 2>&- >out
got=$?
[ "$got" = 0 ] && grep -q '^A\.FNT ' out || fail "list with 0 and 2 closed: status $got, $(cat out)"

echo "-- 8. names that are not 8.3 are made as DOS makes them, alike in both programs"
mkdir names
for n in 1 2 3 4; do printf 'member %s\r\n' "$n" >"names/M$n.FNT"; done
"$kivpak" create names.pak names/M1.FNT names/M2.FNT names/M3.FNT names/M4.FNT >/dev/null
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
python3 "$here/lib/archive_names.py" names.pak 0="$(hex ABCDEFGHIJKL)" 1="$(hex NAME.)" \
    2="$(hex PLAIN.FNT)" 3="$(hex A.B.C)"
# | member | host file |
made="ABCDEFGH NAME PLAIN.FNT "
mkdir by-kivpak by-kivfont
expect 1 "$kivpak" extract -C by-kivpak names.pak
grep -qF "Error creating by-kivpak/A.B.C." err || fail "kivpak on A.B.C: $(cat err)"
[ "$(ls by-kivpak | tr '\n' ' ')" = "$made" ] || fail "kivpak made: $(ls by-kivpak | tr '\n' ' ')"
start_run "$work" "$work/state-names" "$kivfont" names.pak
tag_and_install 'c:'"$(echo "$work/by-kivfont" | tr / '\\')" 0 1 2 3
# A name DOS cannot look up is taken for one that is there, as the installer always has.
wait_for "already" && keys O
wait_for "Error creating" && screen_text | grep -qF 'A.B.C.' || fail "kivfont on A.B.C"
keys Escape
expect_exit 0 "$work/state-names"
[ "$(ls by-kivfont | tr '\n' ' ')" = "$made" ] || fail "kivfont made: $(ls by-kivfont | tr '\n' ' ')"
holds by-kivpak/ABCDEFGH "member 1"$'\r'

((E2E_FAILURES == 0)) || exit 1
echo "all cases held"
