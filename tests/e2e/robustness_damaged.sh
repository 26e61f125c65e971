#!/usr/bin/env bash
# Damaged archives, one fault each (built by lib/damaged_archives.py from a sound archive that
# kivpak creates here), through kivpak list, test and extract and through the real kivfont in
# tmux. A catalogue fault: the reader's message and status 1; kivfont shows it as a console
# line after the banner and never takes the terminal over. A damaged member: only that
# member fails, and no file is written or changed for it (a file of its name stays
# byte-identical, no temporary file is left).
# Usage: robustness_damaged.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: robustness_damaged.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib/tmux.sh"

e2e_require "$build" tmux python3

work="$(mktemp -d /tmp/kivdamaged-e2e.XXXXXX)"
finish() {
    tmux_stop
    rm -rf "$work"
}
trap finish EXIT
export TZ=UTC

# Three fonts: a text, a large mix of text and noise (its packed data spans several reads),
# and a small binary.
sources="$work/sources"
mkdir -p "$sources"
python3 - "$sources" <<'EOF'
import random, sys
out = sys.argv[1]
r = random.Random(7)
open(f"{out}/A.FNT", "w").write("".join(f"; A font line {i}: width {i * 7 % 31}\n" for i in range(120)))
b = bytearray()
for k in range(40):
    b += "".join(f"W {i}: {i * k % 97}\n" for i in range(60)).encode()
    b += bytes(r.randrange(256) for _ in range(1200))
open(f"{out}/B.FNT", "wb").write(b)
open(f"{out}/C.FNT", "wb").write(bytes(range(256)) * 4)
EOF
"$kivpak" create "$work/SOUND.PAK" "$sources/A.FNT" "$sources/B.FNT" "$sources/C.FNT" \
    --describe "A.FNT=Alpha Roman" --describe "B.FNT=Bravo Sans" >/dev/null ||
    { echo "kivpak create failed" >&2; exit 1; }
cases="$work/cases"
python3 "$here/lib/damaged_archives.py" "$work/SOUND.PAK" "$cases" ||
    { echo "the damaged archives could not be built" >&2; exit 1; }

member_names=(A.FNT B.FNT C.FNT)
# The source a member's contents must equal (the 99-member archive repeats A.FNT).
source_of() { case "$1" in M[0-9][0-9].FNT) echo "$sources/A.FNT" ;; *) echo "$sources/$1" ;; esac; }
row_of() { local i; for i in "${!member_names[@]}"; do [ "${member_names[$i]}" = "$1" ] && echo "$i"; done; }

# run NAME PROGRAM [WORDS...]: the status in $status, the outputs in $work/NAME.out/.err.
run() {
    local name="$1"
    shift
    "$@" >"$work/$name.out" 2>"$work/$name.err"
    status=$?
}
expect_status() { [ "$status" = "$2" ] || fail "$1: status $status, expected $2"; }
expect_line() { # LABEL FILE LINE: FILE holds LINE exactly
    grep -qxF -- "$3" "$2" || fail "$1: no line '$3' in $(basename "$2"): $(cat "$2")"
}
# The files of a directory with their checksums, one per line.
snapshot() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum); }

# A directory holding "old" files the damaged run must leave alone.
seeded_dir() {
    local dir="$1"
    shift
    rm -rf "$dir"
    mkdir -p "$dir"
    local name
    for name in "$@"; do printf 'the old %s, kept\n' "$name" >"$dir/$name"; done
}

# kivpak names the damage and where it lies, in the installer's words.
expect_damage() { # LABEL FILE PAK MESSAGE
    local where="damaged at offset [0-9]+ \\($4\\)"
    [[ "$4" == *incorrectly ]] &&
        where="the member at offset [0-9]+ is packed by a method kivpak cannot unpack \\($4\\)"
    grep -qxE -- "kivpak: $3: ($where|not a packed font archive)" "$2" ||
        fail "$1: no message of the damage in $(basename "$2"): $(cat "$2")"
}

kivpak_catalogue_fault() { # CASE PAK MESSAGE
    local label="$1 (kivpak)" pak="$2" message="$3" command
    for command in list test; do
        run "$1.$command" "$kivpak" "$command" "$pak"
        expect_status "$label $command" 1
        expect_damage "$label $command" "$work/$1.$command.err" "$pak" "$message"
    done
    # list shows the members read before the damage; test names none.
    [ -s "$work/$1.test.out" ] && fail "$label test printed: $(cat "$work/$1.test.out")"
    local dir="$work/$1.extract"
    seeded_dir "$dir" B.FNT
    local before
    before="$(snapshot "$dir")"
    run "$1.extract" "$kivpak" extract -C "$dir" "$pak" --force
    expect_status "$label extract" 1
    expect_damage "$label extract" "$work/$1.extract.err" "$pak" "$message"
    [ "$(snapshot "$dir")" = "$before" ] || fail "$label extract changed the directory"
}

# Every member extracted equals its source; LEFT_OUT names one that must be absent.
expect_extracted() { # LABEL DIR COUNT [LEFT_OUT]
    local label="$1" dir="$2" count="$3" left_out="${4:-}" file
    [ "$(ls -A "$dir" | wc -l)" = "$count" ] || fail "$label: $(ls -A "$dir" | tr '\n' ' ')in $dir, expected $count files"
    for file in "$dir"/*; do
        [ -f "$file" ] || continue
        local name
        name="$(basename "$file")"
        [ "$name" = "$left_out" ] && continue
        cmp -s "$file" "$(source_of "$name")" || fail "$label: $name differs from its source"
    done
}

kivpak_sound() { # CASE PAK
    local label="$1 (kivpak)" pak="$2" count
    run "$1.list" "$kivpak" list "$pak"
    expect_status "$label list" 0
    count="$(wc -l <"$work/$1.list.out")"
    run "$1.test" "$kivpak" test "$pak"
    expect_status "$label test" 0
    [ "$(grep -c ': OK$' "$work/$1.test.out")" = "$count" ] || fail "$label: not every member OK"
    local dir="$work/$1.extract"
    seeded_dir "$dir"
    run "$1.extract" "$kivpak" extract -C "$dir" "$pak"
    expect_status "$label extract" 0
    expect_extracted "$label extract" "$dir" "$count"
}

kivpak_member_fault() { # CASE PAK MEMBER
    local label="$1 (kivpak)" pak="$2" member="$3" other
    run "$1.list" "$kivpak" list "$pak"
    expect_status "$label list" 0
    run "$1.test" "$kivpak" test "$pak"
    expect_status "$label test" 1
    grep -qE "^$member: Packed font file is corrupted \((CRC mismatch|packed data cut short|unpacks past its recorded size)\)$" \
        "$work/$1.test.out" || fail "$label test: no verdict for $member: $(cat "$work/$1.test.out")"
    for other in "${member_names[@]}"; do
        [ "$other" = "$member" ] && continue
        expect_line "$label test" "$work/$1.test.out" "$other: OK"
    done
    # Replacing an existing file: it stays as it was.
    local dir="$work/$1.extract"
    seeded_dir "$dir" "$member"
    local kept
    kept="$(sha256sum <"$dir/$member")"
    run "$1.extract" "$kivpak" extract -C "$dir" "$pak" --force
    expect_status "$label extract" 1
    expect_line "$label extract" "$work/$1.extract.err" \
        "kivpak: $dir/$member: Packed font file is corrupted."
    [ "$(sha256sum <"$dir/$member")" = "$kept" ] || fail "$label extract changed the old $member"
    expect_extracted "$label extract" "$dir" 3 "$member"
    # Into an empty directory: the member is not written at all.
    seeded_dir "$dir"
    run "$1.extract" "$kivpak" extract -C "$dir" "$pak"
    expect_status "$label extract" 1
    [ -e "$dir/$member" ] && fail "$label extract wrote $member"
    expect_extracted "$label extract" "$dir" 2
}

banner="Kiv Font Description Installation Utility v1.01"

kivfont_catalogue_fault() { # CASE DIR MESSAGE
    local label="$1 (kivfont)" dir="$2" message="$3" shown
    start_run "$dir" "$work/$1.state" "$kivfont" case
    expect_exit 1 "$work/$1.state"
    shown="$(screen_text | sed -n '/^BEFORE-RUN$/,/^EXIT=/p')"
    [ "$(echo "$shown" | sed -n 2p)" = "$banner  Copyright the kivfont authors" ] ||
        fail "$label: no banner first: $shown"
    grep -qxF "Reading font file information..." <<<"$shown" ||
        fail "$label: the catalogue scan's line is missing: $shown"
    [ "$(echo "$shown" | tail -n 2 | head -n 1)" = "$message" ] ||
        fail "$label: the last line before the exit is not '$message': $shown"
    if grep -q $'\e' "$work/$1.state/output.raw"; then
        fail "$label: the terminal was sent control sequences"
    fi
}

kivfont_sound() { # CASE DIR
    start_run "$2" "$work/$1.state" "$kivfont" case
    wait_for "to continue" && keys Escape
    expect_exit 0 "$work/$1.state"
}

kivfont_member_fault() { # CASE DIR MEMBER
    local label="$1 (kivfont)" dir="$2" member="$3" row at=0
    row="$(row_of "$member")"
    seeded_dir "$dir/kiv" "$member"
    local before
    before="$(snapshot "$dir/kiv")"
    start_run "$dir" "$work/$1.state" "$kivfont" case
    wait_for "to continue" && keys Enter && wait_for "SELECT FONTS" || return
    while ((at < row)); do keys Down; at=$((at + 1)); done
    keys Space && wait_for "►$member" && keys F10 && wait_for "ENTER PATH" &&
        keys C-h && wait_gone 'c:\kiv\' && type_text "kiv" && wait_for "Kiv path:  kiv" &&
        keys Enter && wait_for "! Warning !" && keys o &&
        wait_for "Packed font file is corrupted." || fail "$label: no message on the screen"
    [ "$(snapshot "$dir/kiv")" = "$before" ] ||
        fail "$label: the destination changed: $(ls -A "$dir/kiv" | tr '\n' ' ')"
    keys Escape
    expect_exit 0 "$work/$1.state"
}

count=0
while IFS=$'\t' read -r name verdict member what; do
    count=$((count + 1))
    echo "-- $name: $what"
    pak="$cases/$name.PAK"
    dir="$work/$name.run"
    mkdir -p "$dir"
    cp "$pak" "$dir/CASE.PAK"
    case "$verdict" in
    corrupted | incorrectly)
        message="Packed font file is corrupted"
        [ "$verdict" = incorrectly ] && message="Packed font file is packed incorrectly"
        kivpak_catalogue_fault "$name" "$pak" "$message"
        kivfont_catalogue_fault "$name" "$dir" "$message"
        ;;
    closing)
        kivpak_sound "$name" "$pak"
        kivfont_catalogue_fault "$name" "$dir" "Packed font file is corrupted"
        ;;
    sound)
        kivpak_sound "$name" "$pak"
        kivfont_sound "$name" "$dir"
        ;;
    member)
        kivpak_member_fault "$name" "$pak" "$member"
        kivfont_member_fault "$name" "$dir" "$member"
        ;;
    *) fail "$name: unknown verdict $verdict" ;;
    esac
    cmp -s "$pak" "$dir/CASE.PAK" || fail "$name: kivfont changed the archive"
done <"$cases/table.tsv"
((count >= 30)) || fail "only $count damaged archives were built"

if ((E2E_FAILURES > 0)); then
    echo "$E2E_FAILURES failures" >&2
    exit 1
fi
echo "all $count damaged archives read as expected"
