#!/usr/bin/env bash
# Plants each fault of tests/faults/faults.list, one at a time, in a copy of the source tree,
# rebuilds and runs the unit tests, and reports whether the tests caught it. A tool for
# whoever changes the tests, not a CI stage: it shows that the tests still fail when the code
# they guard goes wrong in these ways.
#
# Usage: tests/faults/plant-faults.sh [FAULT_LIST]
# KIV_JOBS sets the parallel jobs (6 unless told). The copy and its build are made once in a
# temporary directory (KIV_FAULTS_DIR to keep them somewhere of your choosing, and reuse).
# The run fails when a fault is not caught or no longer applies.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
list="${1:-$root/tests/faults/faults.list}"
jobs="${KIV_JOBS:-6}"
work="${KIV_FAULTS_DIR:-}"
if [ -z "$work" ]; then
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
fi
tree="$work/tree"
# The real archives, for the tests that read them, from where the tree expects them.
if [ -z "${KIV_FIXTURES_DIR:-}" ] && [ -d "$root/../shared/fixtures" ]; then
    export KIV_FIXTURES_DIR="$root/../shared/fixtures"
fi
build="$work/build"

# The source tree as committed and changed, without build directories.
mkdir -p "$tree"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | grep -zv '^fuzz/corpus/' |
    tar --null -T - -cf -) | tar -C "$tree" -xf -
echo "building a copy of the tree in $work ..."
if ! cmake -S "$tree" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_TESTS=ON >"$work/configure.log" 2>&1 ||
    ! cmake --build "$build" -j "$jobs" >"$work/build.log" 2>&1; then
    echo "the unchanged tree does not build; see $work/build.log"
    exit 1
fi

# run_unit_tests: 0 when every unit test passes.
run_unit_tests() {
    ctest --test-dir "$build" -LE e2e -j "$jobs" --timeout 120 >"$work/ctest.log" 2>&1
}
if ! run_unit_tests; then
    echo "the unchanged tree fails its unit tests; see $work/ctest.log"
    exit 1
fi

caught=0 missed=0 stale=0 number=0
file="" script="" what=""

# plant: one fault, from the fields read.
plant() {
    number=$((number + 1))
    local target="$tree/$file" saved="$work/saved"
    if [ ! -f "$target" ]; then
        echo "$number. NOT APPLIED  $what ($file is not there)"
        stale=$((stale + 1))
        return
    fi
    cp "$target" "$saved"
    sed -E -i -e "$script" "$target"
    if cmp -s "$target" "$saved"; then
        echo "$number. NOT APPLIED  $what (the sed script changes nothing in $file)"
        stale=$((stale + 1))
        return
    fi
    if ! cmake --build "$build" -j "$jobs" >"$work/fault-build.log" 2>&1; then
        echo "$number. caught       $what (the build fails)"
        caught=$((caught + 1))
    elif run_unit_tests; then
        echo "$number. MISSED       $what ($file)"
        missed=$((missed + 1))
    else
        # ctest's closing list of the tests that failed (the skipped ones are listed too).
        local failing count
        failing="$(grep -E '^\s*[0-9]+ - .*\)$' "$work/ctest.log" | grep -v '(Skipped)$' |
            sed -E 's/^\s*[0-9]+ - ([^ ]+).*/\1/')"
        count="$(echo "$failing" | wc -l)"
        failing="$(echo "$failing" | head -n 2 | paste -sd ' ')"
        [ "$count" -gt 2 ] && failing="$failing ..."
        echo "$number. caught       $what ($count failing: $failing)"
        caught=$((caught + 1))
    fi
    cp "$saved" "$target"
    touch "$target"
}

while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
    "#"* | "") ;;
    "file: "*) file="${line#file: }" ;;
    "sed: "*) script="${line#sed: }" ;;
    "what: "*)
        what="${line#what: }"
        plant
        file="" script="" what=""
        ;;
    *) echo "faults.list: a line of no kind: $line" >&2 ;;
    esac
done <"$list"
# The tree as it was, built again, so that a kept KIV_FAULTS_DIR is ready for the next run.
cmake --build "$build" -j "$jobs" >"$work/build.log" 2>&1

echo "$number faults: $caught caught, $missed missed, $stale not applied"
[ $missed -eq 0 ] && [ $stale -eq 0 ]
