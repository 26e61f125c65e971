#!/usr/bin/env bash
# The installer, the archive code and the screen library reach the machine only through the
# platform layer: none of them includes a POSIX or ncurses header, and none of them (nor the
# packer) includes the emulated PC's own headers. The program's entry (src/app/main.cpp) is
# not part of the installer's library: it boots the machine, so it may.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
status=0

posix='(unistd|fcntl|dirent|termios|poll|pthread|pwd|grp|dlfcn|utime|glob|fnmatch|spawn|sched|semaphore|strings|libgen|syslog)\.h|sys/[a-z_]+\.h|(netinet|arpa)/'
curses='n?cursesw?\.h|ncursesw?/|term\.h|panel\.h|menu\.h|form\.h'

check() {
    local what="$1" pattern="$2"
    shift 2
    local hits
    hits="$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($pattern)" "$@" \
        --include='*.cpp' --include='*.h' 2>/dev/null | grep -v '^[^:]*/src/app/main\.cpp:')"
    if [ -n "$hits" ]; then
        echo "$what:"
        echo "$hits"
        status=1
    fi
}

check "POSIX or ncurses header outside the platform" "$posix|$curses" \
    "$root/src/app" "$root/src/archive" "$root/src/screen"
check "the emulated PC included past the platform" 'pc/' \
    "$root/src/app" "$root/src/archive" "$root/src/screen" "$root/src/pack"
# libdsk, a third party's parser, runs only in the emulated PC's child process.
check "libdsk outside the emulated PC" 'libdsk\.h' \
    "$root/src/app" "$root/src/archive" "$root/src/screen" "$root/src/pack" "$root/src/platform" \
    "$root/src/kivpak" "$root/tools"

[ $status -eq 0 ] && echo "layering holds"
exit $status
