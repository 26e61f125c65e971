#!/usr/bin/env bash
# The dependency order of docs/architecture.md, checked on the sources' own includes:
#
#   pc <- platform <- archive, screen <- pack, app
#
# Each folder of src/ includes only the folders below it in that order (and itself). Only the
# emulated PC includes a POSIX or ncurses header. The exceptions are the documented ones: the
# program entries (src/app/main.cpp, src/kivpak/main.cpp) set up the process and boot the
# machine, so they may include the PC's headers; kivpak, a host program, uses the PC's code
# page, DOS name and path rules (pc/cp437.h, pc/dos_names.h, pc/dos_paths.h) to name files
# exactly as the installer's DOS does and the PC's character set and host text printer
# (pc/host_charset.h, pc/host_text.h) to show the same text as the installer, and its machine
# file boots and ends its machine.
set -u
root="$(cd "$(dirname "$0")/../.." && pwd)"
status=0

posix='(unistd|fcntl|dirent|termios|poll|pthread|pwd|grp|dlfcn|utime|glob|fnmatch|spawn|sched|semaphore|strings|libgen|syslog)\.h|sys/[a-z_]+\.h|(netinet|arpa)/'
curses='n?cursesw?\.h|ncursesw?/|term\.h|panel\.h|menu\.h|form\.h'

# The folders each folder may include from, itself included.
declare -A allowed=(
    [pc]="pc"
    [platform]="platform pc"
    [archive]="archive platform"
    [screen]="screen platform"
    [pack]="pack archive platform"
    [app]="app screen archive platform"
    [kivpak]="kivpak pack archive platform"
)
# Single headers (or, with a trailing /, folders) a file may include beyond its folder's.
declare -A exceptions=(
    [src/app/main.cpp]="pc/"
    [src/kivpak/kivpak_machine.cpp]="pc/"
    [src/kivpak/main.cpp]="pc/"
)
kivpak_pc_headers="pc/cp437.h pc/dos_names.h pc/dos_paths.h pc/host_charset.h pc/host_text.h"

# includes FILE: the project headers FILE includes ("folder/name.h").
includes() {
    sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z_]+\/[^"]+)".*/\1/p' "$1"
}

for folder in "${!allowed[@]}"; do
    while IFS= read -r file; do
        relative="${file#"$root/"}"
        while IFS= read -r header; do
            from="${header%%/*}"
            case " ${allowed[$folder]} " in *" $from "*) continue ;; esac
            extra="${exceptions[$relative]:-}"
            [ "$folder" = kivpak ] && extra="$extra $kivpak_pc_headers"
            ok=0
            for exception in $extra; do
                case "$exception" in
                */) [ "$from/" = "$exception" ] && ok=1 ;;
                *) [ "$header" = "$exception" ] && ok=1 ;;
                esac
            done
            if [ $ok -eq 0 ]; then
                echo "$relative includes $header: $folder/ may include only ${allowed[$folder]}"
                status=1
            fi
        done < <(includes "$file")
    done < <(find "$root/src/$folder" -name '*.cpp' -o -name '*.h' | sort)
done

# Host headers outside the PC.
hits="$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($posix|$curses)" \
    "$root/src" --include='*.cpp' --include='*.h' | grep -v "^$root/src/pc/")"
if [ -n "$hits" ]; then
    echo "POSIX or ncurses header outside the emulated PC:"
    echo "${hits//"$root/"/}"
    status=1
fi

# A folder of src/ the order does not know.
for dir in "$root"/src/*/; do
    name="$(basename "$dir")"
    [ -n "${allowed[$name]:-}" ] || { echo "src/$name/ has no place in the order"; status=1; }
done

# libdsk, a third party's parser, runs only in the emulated PC's child process.
hits="$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]libdsk\.h' "$root/src" "$root/tools" \
    --include='*.cpp' --include='*.h' | grep -v "^$root/src/pc/")"
if [ -n "$hits" ]; then
    echo "libdsk outside the emulated PC:"
    echo "${hits//"$root/"/}"
    status=1
fi

[ $status -eq 0 ] && echo "layering holds"
exit $status
