#!/usr/bin/env bash
# The load run and the installer's figures, through the real kivfont in tmux (80 x 25):
# an archive of 99 members of 1 MiB each (text, binaries, width tables, glyph bitmaps), every
# member tagged (Alt-F, then Space 99 times) and installed, every installed file compared
# with its source. Measured on the way:
#   - kivpak create of the archive (seconds, packed/raw)
#   - start-up to the introduction screen (median of 5 runs)
#   - the CPU kivfont uses while it waits at the introduction (10 s)
#   - the bytes sent to the terminal: the first screen drawn whole, the change to the list
#     screen, one Down inside the list, one Down that scrolls it
#   - the install of the 99 members (seconds, MB/s of output)
#   - kivfont's private memory (Private_Clean + Private_Dirty of /proc/PID/smaps_rollup, the
#     figure its memory target is stated in) after the install, and its peak resident memory
#     (VmHWM) during it
# Usage: bench/load_install.sh BUILD_DIR (kivfont and kivpak built there)
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)"
. "$root/scripts/deps.sh"
ensure_packages "${BENCH_PACKAGES[@]}" || exit 1
. "$root/tests/e2e/lib/tmux.sh"
E2E_TIMEOUT=600
kivfont="$build/kivfont"
kivpak="$build/kivpak"

work="$(mktemp -d /tmp/kivload.XXXXXX)"
finish() {
    tmux_stop
    rm -rf "$work"
}
trap finish EXIT

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
# Polls the screen every few milliseconds: start-up and install times to about 10 ms.
wait_quick() {
    local text="$1" deadline=$((SECONDS + E2E_TIMEOUT))
    while ((SECONDS < deadline)); do
        screen_text | grep -qF -- "$text" && return 0
    done
    fail "the screen never showed '$text'"
    return 1
}
raw_size() { stat -c %s "$state/output.raw"; }
# Until the terminal output has grown past FROM and then stayed the same for 0.3 s.
settled_size() {
    local from="$1" size last=-1 same=0 deadline=$((SECONDS + 20))
    while ((SECONDS < deadline)); do
        size="$(raw_size)"
        if ((size > from)) && ((size == last)); then
            same=$((same + 1))
            ((same >= 3)) && break
        else
            same=0
        fi
        last="$size"
        sleep 0.1
    done
    echo "$size"
}
pid_of_kivfont() { pgrep -P "$(pane_flag pane_pid)" -x kivfont; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

echo "== machine"
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores"
echo "kernel: $(uname -r), date: $(date -u '+%Y-%m-%d %H:%M UTC')"

echo "== the load archive"
sources="$work/sources"
python3 "$root/bench/mixed_corpus.py" "$sources" 99 1048576 "$kivpak" "$kivfont"
raw=$(cat "$sources"/*.FNT | wc -c)
start=$(now)
"$kivpak" create "$work/LOAD.PAK" "$sources"/*.FNT >/dev/null || { echo "kivpak create failed" >&2; exit 1; }
end=$(now)
packed=$(stat -c %s "$work/LOAD.PAK")
echo "kivpak create: $raw bytes in 99 members -> $packed bytes ($(awk -v p="$packed" -v r="$raw" 'BEGIN { printf "%.1f%%", 100 * p / r }')) in $(elapsed "$start" "$end") s"

run_dir="$work/run"
mkdir -p "$run_dir/dest"
cp "$work/LOAD.PAK" "$run_dir/"

echo "== start-up to the introduction screen"
times=()
for n in 1 2 3 4 5; do
    state="$work/start-$n"
    start=$(now)
    start_run "$run_dir" "$state" "$kivfont" load
    wait_quick "to continue" || exit 1
    end=$(now)
    times+=("$(elapsed "$start" "$end")")
    keys Escape
    exit_status >/dev/null
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "start-up: median %.3f s (min %.3f, max %.3f, 5 runs, tmux included)\n", t[3], t[1], t[5] }'

state="$work/main"
start_run "$run_dir" "$state" "$kivfont" load
wait_quick "to continue" || exit 1
pid="$(pid_of_kivfont)"
echo "== CPU while waiting at the introduction"
first_draw=$(settled_size 0)
t0=$(cpu_ticks "$pid")
start=$(now)
sleep 10
t1=$(cpu_ticks "$pid")
end=$(now)
hz=$(getconf CLK_TCK)
awk -v d=$((t1 - t0)) -v hz="$hz" -v s="$(elapsed "$start" "$end")" \
    'BEGIN { printf "CPU at the introduction: %d ticks of 1/%d s in %.1f s = %.2f%% of one core\n", d, hz, s, 100 * d / hz / s }'

echo "== terminal bytes"
before=$(raw_size)
keys Enter
wait_for "SELECT FONTS" || exit 1
after=$(settled_size "$before")
full=$((after - before))
echo "the introduction, the first screen on a fresh terminal (set-up included): $first_draw bytes"
echo "from the introduction to the list screen: $full bytes"
full=$first_draw

# Tagging: fast select moves down after each Space.
keys M-f
wait_for "Fast select on." || exit 1
# The keyboard buffer holds 64 keys and drops the rest, as the BIOS does: the Spaces go in
# groups, each group taken in before the next.
tagged=0
while ((tagged < 99)); do
    group=$((99 - tagged < 8 ? 99 - tagged : 8))
    spaces=()
    for ((n = 0; n < group; n++)); do spaces+=(Space); done
    keys "${spaces[@]}"
    tagged=$((tagged + group))
    wait_for "$(printf '►F%02d.FNT' $((tagged - 1)))" || exit 1
done
keys F10
wait_for "ENTER PATH" && keys C-h && wait_gone 'c:\kiv\' && type_text "dest" &&
    wait_for "Kiv path:  dest" || exit 1
start=$(now)
keys Enter
wait_quick "99 font files copied." || exit 1
end=$(now)
install_s=$(elapsed "$start" "$end")
hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status")
echo "install of 99 members: $install_s s, $(awk -v r="$raw" -v s="$install_s" 'BEGIN { printf "%.1f", r / s / 1e6 }') MB/s of output"
private=$(awk '/^Private_(Clean|Dirty):/ { sum += $2 } END { print sum }' "/proc/$pid/smaps_rollup")
echo "kivfont private memory (Private_Clean + Private_Dirty): $private KiB ($(awk -v k="$private" 'BEGIN { printf "%.2f", k / 1024 }') MiB)"
echo "kivfont peak resident memory (VmHWM): $hwm KiB ($(awk -v k="$hwm" 'BEGIN { printf "%.2f", k / 1024 }') MiB)"

# After a complete run the list is back at its top with the cursor on the first row.
settled_size "$(raw_size)" >/dev/null
first_row() { screen_text | sed -n '10p'; }
down_bytes() {
    local before top after
    before=$(raw_size)
    top="$(first_row)"
    keys Down
    after=$(settled_size "$before")
    moved=$((after - before))
    [ "$(first_row)" != "$top" ]
}
inside=""
scroll=""
for n in $(seq 1 30); do
    if down_bytes; then
        scroll=$moved
        break
    fi
    [ -z "$inside" ] && inside=$moved
done
echo "one Down inside the list: $inside bytes ($(awk -v a="$inside" -v f="$full" 'BEGIN { printf "%.1f%%", 100 * a / f }') of the first whole screen)"
echo "one Down that scrolls the list: $scroll bytes ($(awk -v a="$scroll" -v f="$full" 'BEGIN { printf "%.1f%%", 100 * a / f }') of the first whole screen)"
keys Escape
exit_status >/dev/null

echo "== the installed files"
bad=0
for file in "$sources"/*.FNT; do
    cmp -s "$file" "$run_dir/dest/$(basename "$file")" || { echo "differs: $(basename "$file")"; bad=$((bad + 1)); }
done
extra=$(ls -A "$run_dir/dest" | wc -l)
echo "$((99 - bad)) of 99 installed files equal their sources; $extra files in the destination"
((bad == 0 && extra == 99 && E2E_FAILURES == 0))
