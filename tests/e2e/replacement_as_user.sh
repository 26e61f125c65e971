#!/usr/bin/env bash
# Replacing a file the user may write in a directory the user may not, as a user without
# root (made here when the tests run as root, and removed again): no temporary file can be
# made beside the file, so the member is unpacked and checked in $TMPDIR and only then copied
# over the file in place. A damaged member leaves the old file; a read-only file still
# cannot be replaced. Through kivpak extract -f, and kivfont's O in tmux.
# Usage: replacement_as_user.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: replacement_as_user.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib/tmux.sh"

e2e_require "$build" tmux runuser

work="$(mktemp -d /tmp/kivuser-e2e.XXXXXX)"
chmod 755 "$work"
made_user=""
finish() {
    tmux_stop
    rm -rf "$work"
    [ -n "$made_user" ] && userdel "$made_user" >/dev/null 2>&1
}
trap finish EXIT
export TZ=UTC

# The user: this one when it is not root, else one made for the test.
if [ "$(id -u)" = 0 ]; then
    user="kivtest$$"
    useradd --no-create-home --home-dir "$work" --shell /bin/sh "$user" ||
        { echo "useradd failed" >&2; exit 1; }
    made_user="$user"
    as_user() { runuser -u "$user" -- env HOME="$work" TMPDIR="$work/tmp" "$@"; }
else
    user="$(id -un)"
    as_user() { env TMPDIR="$work/tmp" "$@"; }
fi
mkdir -p "$work/tmp" "$work/sources" "$work/bin"
chown "$user" "$work/tmp"
cp "$kivfont" "$kivpak" "$work/bin/" # reachable whatever the build directory's rights
chmod 755 "$work/bin"/*
echo "; new alpha" >"$work/sources/ALPHA.FNT"
echo "; new bravo" >"$work/sources/BRAVO.FNT"
touch -d "1994-03-05 06:07:08" "$work/sources/ALPHA.FNT" "$work/sources/BRAVO.FNT"
"$kivpak" create "$work/FONTS.PAK" "$work"/sources/*.FNT >/dev/null || { echo "kivpak failed" >&2; exit 1; }
# The same with ALPHA.FNT's CRC wrong (the first header's CRC, bytes 23 and 24).
cp "$work/FONTS.PAK" "$work/DAMAGED.PAK"
printf '\xde\xad' | dd of="$work/DAMAGED.PAK" bs=1 seek=23 conv=notrunc status=none
chmod 644 "$work"/*.PAK

# locked DIR: a directory the user cannot write, holding ALPHA.FNT and BRAVO.FNT that the
# user may write.
locked() {
    rm -rf "$1"
    mkdir -p "$1"
    echo "old alpha" >"$1/ALPHA.FNT"
    echo "old bravo" >"$1/BRAVO.FNT"
    chown "$user" "$1/ALPHA.FNT" "$1/BRAVO.FNT"
    chmod 600 "$1/ALPHA.FNT" "$1/BRAVO.FNT"
    chmod 755 "$1"
    [ "$(id -u)" = 0 ] || chmod 555 "$1"
}
leftovers() { ls -A "$work/tmp"; }

echo "-- kivpak extract -f: replaced in place after the check"
locked "$work/kv"
inode="$(stat -c %i "$work/kv/ALPHA.FNT")"
as_user "$work/bin/kivpak" extract -f -q -C "$work/kv" "$work/FONTS.PAK" >"$work/out" 2>&1 ||
    fail "kivpak extract failed: $(cat "$work/out")"
cmp -s "$work/kv/ALPHA.FNT" "$work/sources/ALPHA.FNT" || fail "ALPHA.FNT was not replaced"
cmp -s "$work/kv/BRAVO.FNT" "$work/sources/BRAVO.FNT" || fail "BRAVO.FNT was not replaced"
[ "$(stat -c %i "$work/kv/ALPHA.FNT")" = "$inode" ] || fail "not written in place"
[ "$(stat -c %Y "$work/kv/ALPHA.FNT")" = "$(stat -c %Y "$work/sources/ALPHA.FNT")" ] ||
    fail "the recorded date was not given"
[ "$(stat -c '%a %U' "$work/kv/ALPHA.FNT")" = "600 $user" ] || fail "the file's owner or bits changed"
[ -z "$(leftovers)" ] || fail "left in TMPDIR: $(leftovers)"
[ "$(ls -A "$work/kv" | tr '\n' ' ')" = "ALPHA.FNT BRAVO.FNT " ] || fail "left beside: $(ls -A "$work/kv")"

echo "-- a damaged member leaves the old file"
locked "$work/kv"
as_user "$work/bin/kivpak" extract -f -q -C "$work/kv" "$work/DAMAGED.PAK" >"$work/out" 2>&1 &&
    fail "a damaged member was extracted"
grep -q "corrupted" "$work/out" || fail "no damage reported: $(cat "$work/out")"
[ "$(cat "$work/kv/ALPHA.FNT")" = "old alpha" ] || fail "the damaged member cost the old file"
cmp -s "$work/kv/BRAVO.FNT" "$work/sources/BRAVO.FNT" || fail "BRAVO.FNT was not replaced"
[ -z "$(leftovers)" ] || fail "left in TMPDIR: $(leftovers)"

echo "-- a file the user cannot write is still not replaced"
locked "$work/kv"
chown root "$work/kv/ALPHA.FNT" 2>/dev/null || chmod 400 "$work/kv/ALPHA.FNT"
chmod 644 "$work/kv/ALPHA.FNT"
[ "$(id -u)" = 0 ] || chmod 444 "$work/kv/ALPHA.FNT"
as_user "$work/bin/kivpak" extract -f -q -C "$work/kv" "$work/FONTS.PAK" ALPHA.FNT >"$work/out" 2>&1 &&
    fail "a file the user cannot write was replaced"
[ "$(cat "$work/kv/ALPHA.FNT")" = "old alpha" ] || fail "the read-only file changed"

echo "-- the unit test of the same, as the user"
if [ -x "$build/tests/test_archive" ]; then
    cp "$build/tests/test_archive" "$work/bin/" && chmod 755 "$work/bin/test_archive"
    (cd "$work/tmp" && as_user "$work/bin/test_archive" \
        --gtest_filter='Extraction.ReadOnlyDestinationDirectory*' >"$work/out" 2>&1) ||
        fail "the unit test failed as $user: $(tail -n 20 "$work/out")"
    grep -q '\[  PASSED  \] 1 test' "$work/out" || fail "the unit test did not run: $(tail -n 5 "$work/out")"
fi

echo "-- kivfont: O at the overwrite prompt"
locked "$work/kv"
mkdir -p "$work/run"
cp "$work/FONTS.PAK" "$work/run/"
chmod 755 "$work/run"
chmod 644 "$work/run/FONTS.PAK"
if [ "$(id -u)" = 0 ]; then
    start_run "$work/run" "$work/state" runuser -u "$user" -- env HOME="$work" TMPDIR="$work/tmp" \
        "$work/bin/kivfont"
else
    start_run "$work/run" "$work/state" env TMPDIR="$work/tmp" "$work/bin/kivfont"
fi
open_list_and_tag 0 && install_to "$work/kv" && wait_for "! Warning !" && keys o &&
    wait_for "1 font files copied." || fail "the run did not copy ALPHA.FNT"
cmp -s "$work/kv/ALPHA.FNT" "$work/sources/ALPHA.FNT" || fail "O did not replace ALPHA.FNT"
[ -z "$(leftovers)" ] || fail "left in TMPDIR: $(leftovers)"
keys Escape
wait_for "EXIT=0" || fail "kivfont did not end"

if ((E2E_FAILURES > 0)); then
    echo "$E2E_FAILURES failures" >&2
    exit 1
fi
echo "all replacement-as-user cases passed"
