#!/usr/bin/env bash
# Faults while kivfont installs, through the real program in tmux: the disk filling up (a file
# size limit on the process), a read-only destination directory, a destination file that is
# read-only or a directory, the destination removed during the run, the archive cut short
# after the catalogue was read, and every terminating signal (Ctrl-C typed) during an
# extraction. Each ends with its message or status, the terminal given back, no temporary
# file left, and every file that was there before exactly as it was.
# Usage: robustness_faults.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: robustness_faults.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib/tmux.sh"

e2e_require "$build" tmux python3

work="$(mktemp -d /tmp/kivfaults-e2e.XXXXXX)"
chmod 755 "$work" # the read-only directory case runs as another user when run as root
finish() {
    tmux_stop
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
export TZ=UTC
shopt -s nocaseglob

# BIG.FNT is large enough (24 MB of words and noise) that its extraction lasts a while: the
# signals and the removal of the destination land while its temporary file is open.
sources="$work/sources"
mkdir -p "$sources"
python3 - "$sources" <<'EOF'
import random, sys
out = sys.argv[1]
r = random.Random(3)
words = ["".join(r.choice("abcdefghijklmnop") for _ in range(r.randint(2, 9))) for _ in range(500)]
big = bytearray()
while len(big) < 24_000_000:
    big += (" ".join(r.choice(words) for _ in range(12)) + "\n").encode()
    if r.random() < 0.05:
        big += bytes(r.randrange(256) for _ in range(200))
open(f"{out}/BIG.FNT", "wb").write(big[:24_000_000])
open(f"{out}/A.FNT", "w").write("".join(f"; A font line {i}: width {i * 7 % 31}\n" for i in range(120)))
EOF
"$kivpak" create "$work/FONTS.PAK" "$sources/BIG.FNT" "$sources/A.FNT" >/dev/null ||
    { echo "kivpak create failed" >&2; exit 1; }
big_row=0
a_row=1
# Where A.FNT's header starts: after BIG.FNT's header and packed data.
a_header=$((29 + $("$kivpak" list "$work/FONTS.PAK" | awk '$1 == "BIG.FNT" { print $2 }')))

# A fresh case: the archive, a destination kiv/ holding a bystander file, and a note beside.
new_case() {
    case_dir="$work/case-$1"
    state="$case_dir.state"
    rm -rf "$case_dir"
    mkdir -p "$case_dir/kiv"
    cp "$work/FONTS.PAK" "$case_dir/"
    echo "a bystander, untouched" >"$case_dir/kiv/KEEP.TXT"
    echo "notes" >"$case_dir/NOTES.TXT"
    echo "-- $1"
}
old_font() { printf 'the old %s, kept\n' "$1" >"$case_dir/kiv/$1"; }

# Every file under the case directory with its checksum and mode.
snapshot() {
    (cd "$case_dir" && find . -path ./kiv -prune -o -type f -print0 | sort -z | xargs -0 -r sha256sum
        [ -d kiv ] && find kiv -print0 | sort -z | xargs -0 -r stat -c '%n %a %F %s' &&
        find kiv -type f -print0 | sort -z | xargs -0 -r sha256sum)
}
remember() { before="$(snapshot)"; }
expect_unchanged() {
    local now
    now="$(snapshot)"
    [ "$now" = "$before" ] || {
        fail "$1: files changed"
        diff <(echo "$before") <(echo "$now") >&2
    }
}
expect_no_temporary() {
    local left
    left="$(find "$case_dir" -name '$*')"
    [ -z "$left" ] || fail "$1: temporary files left: $left"
}

overwrite() { wait_for "! Warning !" && keys o; }
# wait_for_error FORMAT FILE: the message line shows FORMAT ("Error creating %s.") with the
# DOS path of FILE under the case directory, as far as the 80 columns show it.
wait_for_error() {
    local dos
    dos="C:$(echo "$case_dir/$2" | tr '/a-z' '\\A-Z')"
    local text="${1/\%s/$dos}"
    wait_for "${text:0:80}"
}
leave_list() { wait_for "SELECT FONTS" && keys Escape; }

# The running kivfont: the pane's shell runs it as its child.
kivfont_pid() {
    local shell
    shell="$(pane_flag pane_pid)"
    pgrep -P "$shell" -x kivfont
}
# Until the temporary file of an extraction is there.
wait_for_temporary() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while ((SECONDS < deadline)); do
        compgen -G "$case_dir/kiv/\$*" >/dev/null && return 0
    done
    fail "no extraction started"
    return 1
}

new_case disk-full
old_font BIG.FNT
remember
# A 2 MiB limit on the size of any file kivfont writes: the write falls short.
start_run "$case_dir" "$state" bash -c 'ulimit -f 2048 && exec "$0" "$@"' "$kivfont"
tag_and_install kiv "$big_row" && overwrite && wait_for_error "Error writing to %s." kiv/BIG.FNT
expect_no_temporary disk-full
expect_unchanged disk-full
leave_list
expect_exit 0 "$state"

new_case disk-full-new-file
remember
start_run "$case_dir" "$state" bash -c 'ulimit -f 2048 && exec "$0" "$@"' "$kivfont"
tag_and_install kiv "$big_row" && wait_for_error "Error writing to %s." kiv/BIG.FNT
expect_no_temporary disk-full-new-file
expect_unchanged disk-full-new-file
leave_list
expect_exit 0 "$state"

new_case read-only-directory
chmod 555 "$case_dir/kiv"
remember
# Permission bits do not stop root, and DOS has no read-only directories of its own: as root
# the run is made as an unprivileged user.
as_user=()
if [ "$(id -u)" = 0 ]; then
    if command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
        as_user=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
        chown -R nobody "$case_dir" && chmod 555 "$case_dir/kiv"
        remember
    else
        as_user=(skip)
    fi
fi
if [ "${as_user[0]:-}" = skip ]; then
    echo "skipped: running as root without setpriv or the user nobody"
else
    start_run "$case_dir" "$state" "${as_user[@]}" "$kivfont"
    tag_and_install kiv "$a_row" && wait_for_error "Error creating %s." kiv/A.FNT
    expect_no_temporary read-only-directory
    expect_unchanged read-only-directory
    leave_list
    expect_exit 0 "$state"
fi

new_case read-only-file
old_font A.FNT
chmod 444 "$case_dir/kiv/A.FNT"
remember
start_run "$case_dir" "$state" "$kivfont"
tag_and_install kiv "$a_row" && overwrite && wait_for_error "Error creating %s." kiv/A.FNT
expect_no_temporary read-only-file
expect_unchanged read-only-file
leave_list
expect_exit 0 "$state"

new_case destination-is-a-directory
mkdir "$case_dir/kiv/A.FNT"
echo "inside" >"$case_dir/kiv/A.FNT/INSIDE.TXT"
remember
start_run "$case_dir" "$state" "$kivfont"
tag_and_install kiv "$a_row" && wait_for_match '! Warning !|Error creating' &&
    { ! screen_text | grep -qF '! Warning !' || keys o; } && wait_for_error "Error creating %s." kiv/A.FNT
expect_no_temporary destination-is-a-directory
expect_unchanged destination-is-a-directory
leave_list
expect_exit 0 "$state"

new_case destination-removed
remember
start_run "$case_dir" "$state" "$kivfont"
tag_and_install kiv "$big_row" "$a_row" && wait_for_temporary && rm -rf "$case_dir/kiv" &&
    wait_for_match '^Error creating C:.*DESTINATION-REMOVED'
[ -e "$case_dir/kiv" ] && fail "destination-removed: the destination came back"
expected="$(echo "$before" | grep -v -e '^kiv' -e '  kiv/')"
[ "$(snapshot)" = "$expected" ] || fail "destination-removed: files outside the destination changed"
expect_no_temporary destination-removed
leave_list
expect_exit 0 "$state"

for cut in data header; do
    new_case "archive-cut-in-$cut"
    old_font BIG.FNT
    old_font A.FNT
    start_run "$case_dir" "$state" "$kivfont"
    wait_for "to continue"
    # The catalogue has been read: now the archive loses its end.
    if [ "$cut" = data ]; then
        truncate -s 4000000 "$case_dir/FONTS.PAK"
        row="$big_row" name=BIG.FNT
    else
        truncate -s $((a_header + 10)) "$case_dir/FONTS.PAK"
        row="$a_row" name=A.FNT
    fi
    remember
    tag_and_install kiv "$row" && overwrite && wait_for "Packed font file is corrupted."
    expect_no_temporary "archive-cut-in-$cut"
    expect_unchanged "archive-cut-in-$cut"
    leave_list
    expect_exit 0 "$state"
done

# Every signal that ends a process, while BIG.FNT is being written over an old BIG.FNT: the
# status of that signal, the terminal given back, the temporary file removed, the old file as
# it was. Ctrl-C is typed; the others are sent to kivfont alone.
for signal in TERM HUP INT QUIT PIPE ALRM USR1 USR2 XCPU XFSZ VTALRM PROF IO PWR STKFLT RTMIN; do
    new_case "signal-$signal"
    old_font BIG.FNT
    remember
    start_run "$case_dir" "$state" "$kivfont"
    tag_and_install kiv "$big_row" && overwrite && wait_for_temporary &&
        if [ "$signal" = INT ]; then keys C-c; else kill -s "$signal" "$(kivfont_pid)"; fi
    expect_exit $((128 + $(kill -l "$signal" 2>/dev/null || kill -l "SIG$signal"))) "$state"
    expect_no_temporary "signal-$signal"
    expect_unchanged "signal-$signal"
done

if ((E2E_FAILURES > 0)); then
    echo "$E2E_FAILURES failures" >&2
    exit 1
fi
echo "all install fault cases ended as expected"
