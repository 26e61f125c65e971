#!/usr/bin/env bash
# kivpak's bash completion in an interactive bash (bash -i under tmux), as a user presses Tab:
# member names after an archive spelt with ~, in quotes and with a backslash; names beyond
# ASCII offered whole; names holding characters the shell would read quoted as they must be;
# the archive's own name completed inside quotes.
# Usage: kivpak_completion.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: kivpak_completion.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
. "$here/lib/tmux.sh"

e2e_require "$build" tmux

work="$(mktemp -d /tmp/kivpak-completion.XXXXXX)"
trap 'tmux_stop; rm -rf "$work"' EXIT
export HOME="$work/home" PATH="$build:$PATH"
mkdir -p "$HOME/x" "$work/run"
printf 'font\r\n' >"$work/roman.fnt"
LC_ALL=C.UTF-8 "$kivpak" create "$HOME/x/FONTS.PAK" "$work/roman.fnt" \
    "$work/roman.fnt=CAFÉÉÉ.FNT" "$work/roman.fnt=A\$(B).FNT" >/dev/null ||
    { echo "kivpak create failed" >&2; exit 1; }
cp "$HOME/x/FONTS.PAK" "$work/run/my fonts.pak"
cp "$HOME/x/FONTS.PAK" "$work/run/fonts.pak"

tmux_start 100 25 xterm C.UTF-8 || { fail "no interactive shell"; exit 1; }
tmux_type "cd $(printf '%q' "$work/run") && source $(printf '%q' "$root/completions/kivpak")"
tmux_type "clear"
wait_for_match '^\$ *$' 10

# complete TYPED SHOWN: types TYPED, presses Tab and then #, and waits for the line to read
# SHOWN# (the # shows the blank after a completed word, which the screen's capture drops).
complete() {
    type_text "$1"
    keys Tab
    type_text "#"
    wait_for "\$ $2#" 10 ||
        fail "Tab after '$1' does not give '$2': $(screen_text | grep '^\$' | tail -1)"
    keys C-u
    wait_for_match '^\$ *$' 5
}
complete 'kivpak x ~/x/FONTS.PAK ro' 'kivpak x ~/x/FONTS.PAK ROMAN.FNT '
complete "kivpak extract 'my fonts.pak' RO" "kivpak extract 'my fonts.pak' ROMAN.FNT "
complete 'kivpak extract my\ fonts.pak RO' 'kivpak extract my\ fonts.pak ROMAN.FNT '
complete 'kivpak x "my fonts.pak" -C /tmp RO' 'kivpak x "my fonts.pak" -C /tmp ROMAN.FNT '
complete 'kivpak x fonts.pak caf' 'kivpak x fonts.pak CAFÉÉÉ.FNT '
complete 'kivpak x fonts.pak A' 'kivpak x fonts.pak A\$\(B\).FNT '
complete 'kivpak list fonts.pak -- RO' 'kivpak list fonts.pak -- ROMAN.FNT '
complete 'kivpak l --exclude RO' 'kivpak l --exclude RO'
complete 'kivpak l fonts.pak --exclude RO' 'kivpak l fonts.pak --exclude ROMAN.FNT '
complete "kivpak t 'my fo" "kivpak t 'my fonts.pak' "
complete 'kivpak extract --kee' 'kivpak extract --keep-old-files '

((E2E_FAILURES == 0)) || { echo "$E2E_FAILURES completion check(s) failed" >&2; exit 1; }
echo "kivpak completion: all checks passed"
