#!/usr/bin/env bash
# Bash completion of both programs in an interactive bash (bash -i in tmux), as a user gets
# it on Tab: disk image files and directories after --drive X:=, DOSBox configurations after
# --dosbox-conf, for kivfont and kivpak.
# Usage: completion.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: completion.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
. "$here/lib/tmux.sh"

e2e_require "$build" tmux

work="$(mktemp -d /tmp/kiv-completion.XXXXXX)"
finish() {
    tmux_stop
    rm -rf "$work"
}
trap finish EXIT
mkdir -p "$work/disks"
touch "$work/fonts.img" "$work/fonts.IMD" "$work/notes.txt" "$work/dosbox.conf" \
    "$work/old.conf" "$work/FONTS.PAK" "$work/disks/hdd.vhd"

# complete TEXT: types TEXT, presses Tab twice, and leaves the line there.
complete() {
    keys C-u
    type_text "$1"
    keys Tab Tab
}
# Each word is on the screen below the prompt line; none of the others is.
offers() {
    local word
    for word in "$@"; do wait_for "$word" || return 1; done
}
lacks() {
    local text word
    text="$(screen_text)"
    for word in "$@"; do
        grep -qF -- "$word" <<<"$text" && fail "'$word' was offered: $text"
    done
    return 0
}

tmux_start 100 30 xterm-256color || { fail "no interactive bash"; exit 1; }
tmux_type "cd '$work' && PATH='$build':\$PATH && . '$root/completions/kivpak' && clear"
wait_gone "completions/kivpak"

echo "-- kivfont --drive X:= offers images and directories"
complete "kivfont --drive a:=fonts."
offers fonts.img fonts.IMD && lacks FONTS.PAK notes.txt
keys C-u && tmux_type "clear"
complete "kivfont --drive=c:=dis"
wait_for "kivfont --drive=c:=disks/" # the one candidate, completed in place
keys Tab
wait_for "kivfont --drive=c:=disks/hdd.vhd"

echo "-- kivfont --dosbox-conf offers .conf files"
keys C-u && tmux_type "clear"
complete "kivfont --dosbox-conf "
offers dosbox.conf old.conf disks/ && lacks notes.txt fonts.img

echo "-- kivpak: the same after any command, and the command still found after them"
keys C-u && tmux_type "clear"
complete "kivpak list --drive b:=fonts.I"
wait_for "kivpak list --drive b:=fonts.IMD"
keys C-u && tmux_type "clear"
complete "kivpak test --drive a:=fonts.img --dosbox-conf do"
wait_for "kivpak test --drive a:=fonts.img --dosbox-conf dosbox.conf"
keys C-u && tmux_type "clear"
complete "kivpak list --drive a:=fonts.img FO"
wait_for "kivpak list --drive a:=fonts.img FONTS.PAK"
keys C-u

if ((E2E_FAILURES > 0)); then
    echo "$E2E_FAILURES failures" >&2
    exit 1
fi
echo "completion: all checks passed"
