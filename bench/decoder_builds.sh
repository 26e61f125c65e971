#!/usr/bin/env bash
# The decoder of several revisions, each built by g++ -O2 and clang++ -O3, side by side:
#   - instructions per value inside decoder_step (callgrind; the values counted by the tests'
#     model decoder), which do not move from run to run;
#   - cycles per value (CPU time at the clock the machine reports), every build's decoder a
#     shared object loaded into one process (bench/decoder_builds.cpp) and timed in turn on
#     one pinned core, best of the rounds: on a shared machine, where one program's time
#     wanders by a third from minute to minute, this keeps the builds comparable. Two copies
#     of one build agree within a few per cent.
# Three loads, made as bench/unpack_compare.sh makes them: the one member of 41 MB, the 64
# files of 1 MiB and the 99 of 24 KiB. The profile-guided release build is not among them:
# compare it whole with bench/unpack_compare.sh.
# Usage: bench/decoder_builds.sh BUILD_DIR REVISION...   (BUILD_DIR's kivpak makes the loads;
# REVISION as git names it, or "." for the working tree)
# KIV_BENCH_CORE is the core to pin to (default: the last online one), KIV_BENCH_ROUNDS the
# rounds (20), KIV_BENCH_COMPILERS the compilers ("g++ clang++").
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR REVISION...}" && pwd)"
shift
[ $# -gt 0 ] || { echo "usage: $0 BUILD_DIR REVISION..." >&2; exit 2; }
. "$root/scripts/deps.sh"
ensure_packages "${BENCH_PACKAGES[@]}" valgrind "${RELEASE_PACKAGES[@]}"
core="${KIV_BENCH_CORE:-$(($(nproc) - 1))}"
rounds="${KIV_BENCH_ROUNDS:-20}"
read -r -a compilers <<<"${KIV_BENCH_COMPILERS:-g++ clang++}"
work="$(mktemp -d /tmp/kivdecoders.XXXXXX)"
trap 'rm -rf "$work"' EXIT

echo "== loads"
python3 "$root/bench/one_member_mix.py" "$work/mix.raw" 41000000 "$root" "$build/kivpak" "$build/kivfont"
python3 "$root/bench/mixed_corpus.py" "$work/corpus" 64 1048576 "$build/kivpak" "$build/kivfont"
python3 "$root/bench/mixed_corpus.py" "$work/small" 99 24576 "$build/kivpak" "$build/kivfont"
"$build/kivpak" create "$work/mix.pak" "$work/mix.raw" >/dev/null
"$build/kivpak" create "$work/corpus.pak" "$work"/corpus/* >/dev/null
"$build/kivpak" create "$work/small.pak" "$work"/small/* >/dev/null
loads=(mix corpus small)

g++ -O2 -std=c++20 -I"$root/src" -o "$work/decoder_builds" "$root/bench/decoder_builds.cpp" -ldl
declare -A values
for load in "${loads[@]}"; do values[$load]="$("$work/decoder_builds" values "$work/$load.pak")"; done
echo "values: one member ${values[mix]}, corpus ${values[corpus]}, small members ${values[small]}"

echo "== builds"
decoders=()
for revision in "$@"; do
    tree="$work/tree-${#decoders[@]}"
    mkdir -p "$tree"
    if [ "$revision" = . ]; then
        cp -r "$root/src" "$tree/"
    else
        git -C "$root" archive "$revision" src | tar -x -C "$tree"
    fi
    for cxx in "${compilers[@]}"; do
        level=-O2
        [ "$cxx" = clang++ ] && level=-O3
        name="$revision/$cxx"
        object="$work/decoder-${#decoders[@]}.so"
        "$cxx" "$level" -DNDEBUG -std=c++20 -fPIC -shared -I"$tree/src" -o "$object" \
            "$tree"/src/archive/{decoder,decoder_fast_loop,replacement_search,fast_paths}.cpp
        decoders+=("$name=$object")
        echo "$name: $cxx $level"
    done
done

echo "== instructions per value inside decoder_step (callgrind)"
for k in "${!decoders[@]}"; do
    for load in "${loads[@]}"; do
        valgrind --tool=callgrind --callgrind-out-file="$work/callgrind-$k-$load.out" \
            --toggle-collect='decoder_step*' "$work/decoder_builds" unpack "$work/$load.pak" \
            "${decoders[$k]#*=}" >/dev/null 2>&1 &
    done
    wait
    line="${decoders[$k]%%=*}:"
    for load in "${loads[@]}"; do
        ir="$(awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind-$k-$load.out")"
        line+="  $load $(awk -v i="$ir" -v v="${values[$load]}" 'BEGIN { printf "%.1f", i / v }')"
    done
    echo "$line"
done

mhz="$(awk -F: '/^cpu MHz/ { print $2; exit }' /proc/cpuinfo | tr -d ' ')"
echo "== cycles per value at ${mhz:-2800} MHz, in one process on core $core, best of $rounds rounds"
objects=()
for d in "${decoders[@]}"; do objects+=("${d#*=}"); done
for load in "${loads[@]}"; do
    mapfile -t best < <(taskset -c "$core" "$work/decoder_builds" time "$rounds" "$work/$load.pak" "${objects[@]}")
    line="$load:"
    for k in "${!decoders[@]}"; do
        line+="  ${decoders[$k]%%=*} $(awk -v t="${best[$k]}" -v m="${mhz:-2800}" -v v="${values[$load]}" -v b="${best[0]}" \
            'BEGIN { printf "%.1f (x%.2f)", t * m * 1e6 / v, b / t }')"
    done
    echo "$line"
done
