#!/usr/bin/env bash
# Replacing files in hostile and shared destinations, through the real kivpak and the real
# kivfont in tmux: case twins, the replaced name's spelling and permission bits, links planted
# under the temporary names, two runs into one directory, SIGTERM at random moments, every
# terminating signal in kivpak, a member that unpacks past its recorded size, and member names
# the host cannot hold.
# Usage: replacement.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: replacement.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib/tmux.sh"
. "$here/lib/checks.sh"

e2e_require "$build" tmux python3

work="$(mktemp -d /tmp/kivreplace-e2e.XXXXXX)"
trap 'tmux_stop; rm -rf "$work"' EXIT
export TZ=UTC LC_ALL=C.UTF-8
cd "$work"

names_in() { (cd "$1" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' '); }
only_names() { [ "$(names_in "$1")" = "$2" ] || fail "$1 holds '$(names_in "$1")', not '$2'"; }

mkdir src
printf 'the new A font\r\n' >src/A.FNT
printf 'the new B font\r\n' >src/B.FNT
python3 - <<'EOF'
import random
r = random.Random(4)
words = [bytes(r.choice(b"abcdefghij") for _ in range(r.randint(2, 8))) for _ in range(300)]
out = bytearray()
while len(out) < 24_000_000:
    out += b" ".join(r.choice(words) for _ in range(10)) + b"\n"
    if r.random() < 0.05:
        out += bytes(r.randrange(256) for _ in range(100))
open("src/BIG.FNT", "wb").write(out[:24_000_000])
EOF
"$kivpak" create ab.pak src/A.FNT src/B.FNT >/dev/null || { echo "kivpak create failed" >&2; exit 1; }
"$kivpak" create big.pak src/BIG.FNT >/dev/null || { echo "kivpak create failed" >&2; exit 1; }

echo "-- case twins: only the exact name is replaced"
mkdir twins
echo "old upper" >twins/A.FNT
echo "old lower" >twins/a.fnt
expect 0 "$kivpak" extract --force -C twins ab.pak A.FNT
same twins/A.FNT src/A.FNT
holds twins/a.fnt "old lower"
only_names twins "A.FNT a.fnt "
echo "old archive" >twins/out.pak
echo "old ARCHIVE" >twins/OUT.PAK
expect 0 "$kivpak" create --force twins/OUT.PAK src/B.FNT
expect 0 "$kivpak" list twins/OUT.PAK
grep -q '^B\.FNT ' out || fail "the new OUT.PAK does not list B.FNT: $(cat out)"
holds twins/out.pak "old archive"

echo "-- a replaced file keeps its spelling and permission bits; a hard link keeps the old file"
mkdir kept
echo "old a" >kept/a.fnt
chmod 640 kept/a.fnt
ln kept/a.fnt kept/link.fnt
expect 0 "$kivpak" extract --force -C kept ab.pak A.FNT
same kept/a.fnt src/A.FNT
[ "$(stat -c %a kept/a.fnt)" = 640 ] || fail "a.fnt has mode $(stat -c %a kept/a.fnt), not 640"
holds kept/link.fnt "old a"
only_names kept "a.fnt link.fnt "

echo "-- links planted under the temporary names are never followed"
mkdir planted outside
python3 - planted "$work/outside" 10000 <<'EOF'
import os, sys
for n in range(int(sys.argv[3])):
    os.symlink(f"{sys.argv[2]}/t{n:04d}", f"{sys.argv[1]}/KIV${n:04d}.TMP")
    os.symlink(f"{sys.argv[2]}/l{n:04d}", f"{sys.argv[1]}/kiv${n:04d}.tmp")
EOF
# The temporary names carry the process id and a random part: no planting covers them.
expect 0 "$kivpak" extract -C planted ab.pak A.FNT
same planted/A.FNT src/A.FNT
[ -z "$(ls outside)" ] || fail "written through a planted link: $(ls outside)"
[ "$(find planted -type l | wc -l)" = 20000 ] || fail "the planted links changed"
# With a few names taken (in either case), the next free one is used.
rm -f planted/*
for n in 0000 0001 0002; do ln -s "$work/outside/t$n" "planted/KIV\$$n.TMP"; done
ln -s "$work/outside/lower" "planted/kiv\$0003.tmp"
expect 0 "$kivpak" extract -C planted ab.pak
same planted/A.FNT src/A.FNT
same planted/B.FNT src/B.FNT
[ -z "$(ls outside)" ] || fail "written through a planted link: $(ls outside)"
[ "$(find planted -type l | wc -l)" = 4 ] || fail "the planted links changed"

echo "-- two runs into one directory never mix files"
python3 "$here/lib/replacement_runs.py" concurrent "$kivpak" "$work/concurrent" 40 ||
    fail "concurrent extractions"

echo "-- SIGTERM at random moments of a replacement"
python3 "$here/lib/replacement_runs.py" sigterm "$kivpak" "$work/sigterm" 300 ||
    fail "SIGTERM during replacements"

echo "-- every terminating signal ends kivpak with 128 + the signal and nothing left"
for signal in HUP INT QUIT TERM PIPE ALRM USR1 USR2 XCPU XFSZ VTALRM PROF IO PWR STKFLT RTMIN; do
    dest="$work/signal-$signal"
    mkdir "$dest"
    echo "the old big font" >"$dest/BIG.FNT"
    # Started as a shell starts a command in the foreground: INT and QUIT not ignored (nor
    # PIPE and XFSZ, which python ignores).
    python3 -c 'import os, signal, sys
for s in (signal.SIGINT, signal.SIGQUIT, signal.SIGPIPE, signal.SIGXFSZ): signal.signal(s, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])' "$kivpak" extract --force -C "$dest" big.pak >/dev/null 2>&1 &
    pid=$!
    deadline=$((SECONDS + E2E_TIMEOUT))
    until compgen -G "$dest/\$*" >/dev/null || ((SECONDS > deadline)); do :; done
    kill -s "$signal" "$pid"
    wait "$pid"
    status=$?
    number="$(kill -l "$signal" 2>/dev/null || kill -l "SIG$signal")"
    [ "$status" = $((128 + number)) ] || fail "SIG$signal: status $status, not $((128 + number))"
    holds "$dest/BIG.FNT" "the old big font"
    only_names "$dest" "BIG.FNT "
done

echo "-- a member that unpacks past its recorded size"
python3 -c 'open("src/ZERO.FNT", "wb").write(bytes(20_000_000))'
"$kivpak" create long.pak src/ZERO.FNT src/A.FNT >/dev/null
python3 "$here/lib/archive_names.py" long.pak --unpacked 0=1234
[ "$(stat -c %s long.pak)" -lt 100000 ] || fail "the over-long archive is not small"
expect 1 "$kivpak" test long.pak
grep -qxF "ZERO.FNT: Packed font file is corrupted (unpacks past its recorded size)" out ||
    fail "test names no over-long member: $(cat out)"
grep -qxF "A.FNT: OK" out || fail "test: $(cat out)"
mkdir long
echo "old zero" >long/ZERO.FNT
expect 1 "$kivpak" extract --force -C long long.pak
grep -qxF "kivpak: long/ZERO.FNT: Packed font file is corrupted." err || fail "extract: $(cat err)"
holds long/ZERO.FNT "old zero"
only_names long "A.FNT ZERO.FNT "

echo "-- member names the host cannot hold are refused; code page 437 becomes UTF-8"
for n in 0 1 2 3 4 5 6 7 8 9; do cp src/A.FNT "src/N$n.FNT"; done
"$kivpak" create names.pak src/N?.FNT >/dev/null || fail "kivpak create names.pak"
#   ESC ] 0 ; X BEL, a newline, a blank first, "...", '?', "*.*", '+', and 82h (é) and FFh.
python3 "$here/lib/archive_names.py" names.pak \
    0="$(printf '\033]0;X\007.FN' | xxd -p)" 1="$(printf 'A\nB.FNT' | xxd -p)" \
    2="$(printf ' LEAD.FNT' | xxd -p)" 3="$(printf '...' | xxd -p)" 4="$(printf 'A?.FNT' | xxd -p)" \
    5="$(printf '*.*' | xxd -p)" 6="$(printf 'A+B.FNT' | xxd -p)" 7=434146822e464e54 \
    8=ff2e464e54 9="$(printf 'PLAIN.FNT' | xxd -p)"
mkdir names
expect 1 "$kivpak" extract -C names names.pak
[ "$(grep -c '^kivpak: Error creating names/' err)" = 7 ] || fail "not 7 errors: $(cat err)"
grep -q $'[\x01-\x08\x0b-\x1f\x7f]' err && fail "a control byte reached the messages"
grep -q 'exists; kept' err && fail "a name DOS cannot look up was taken as existing: $(cat err)"
only_names names "CAFé.FNT PLAIN.FNT "$'\u00a0'".FNT "
python3 - names <<'EOF' || fail "a host name the host cannot hold was created"
import os, sys
for name in os.listdir(os.fsencode(sys.argv[1])):
    text = name.decode("utf-8")  # raises on invalid UTF-8
    assert not any(ord(c) < 0x20 or c in '"*+,/:;<=>?[\\]|' for c in text), text
EOF

echo "-- kivfont: the case twin, answered O"
mkdir -p fontdir/kiv
cp ab.pak fontdir/FONTS.PAK
echo "old upper" >fontdir/kiv/A.FNT
echo "old lower" >fontdir/kiv/a.fnt
start_run "$work/fontdir" "$work/fontdir.state" "$kivfont"
tag_and_install kiv 0 && wait_for "! Warning !" && keys o && wait_for "1 font files copied." &&
    keys Escape
expect_exit 0 "$work/fontdir.state"
same fontdir/kiv/A.FNT src/A.FNT
holds fontdir/kiv/a.fnt "old lower"
only_names fontdir/kiv "A.FNT a.fnt "

echo "-- kivfont: links planted, a destination typed as café, a name with 82h"
mkdir -p typed/café "$work/outside2"
cp names.pak typed/FONTS.PAK
for n in 0000 0001 0002 0003 0004; do ln -s "$work/outside2/t$n" "typed/café/KIV\$$n.TMP"; done
start_run "$work/typed" "$work/typed.state" "$kivfont"
# Row 7 is CAF82h.FNT, row 9 PLAIN.FNT.
tag_and_install café 7 9 && wait_for "2 font files copied." && keys Escape
expect_exit 0 "$work/typed.state"
same "typed/café/CAFé.FNT" src/N7.FNT
same typed/café/PLAIN.FNT src/N9.FNT
[ -z "$(ls "$work/outside2")" ] || fail "kivfont wrote through a planted link"
[ "$(find typed/café -type l | wc -l)" = 5 ] || fail "the planted links changed"

echo "-- kivfont: a member that unpacks past its recorded size"
mkdir -p longrun/kiv
cp long.pak longrun/FONTS.PAK
echo "old zero" >longrun/kiv/ZERO.FNT
start_run "$work/longrun" "$work/longrun.state" "$kivfont"
tag_and_install kiv 0 && wait_for "! Warning !" && keys o &&
    wait_for "Packed font file is corrupted." && keys Escape
expect_exit 0 "$work/longrun.state"
holds longrun/kiv/ZERO.FNT "old zero"
only_names longrun/kiv "ZERO.FNT "

if ((E2E_FAILURES > 0)); then
    echo "$E2E_FAILURES failures" >&2
    exit 1
fi
echo "every replacement ended with the old file or the new one, and nothing else"
