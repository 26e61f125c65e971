#!/usr/bin/env bash
# kivpak from a shell: create, list, test and extract round trips; options anywhere; patterns;
# the archive from a pipe; the destination made when missing; -p; every message with its exit
# status; output that cannot be written; archives whose names and descriptions try to reach
# the terminal; and golden listings (plain and --json) of made and real archives kept in
# listings/ (KIV_UPDATE_LISTINGS=1 writes them anew).
# $1 is the build directory.
set -uo pipefail
build="$(cd "${1:?usage: kivpak.sh BUILD_DIR}" && pwd)"
kivpak="$build/kivpak"
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
listings="$here/listings"
. "$here/lib/watchdog.sh"
fixtures="${KIV_FIXTURES_DIR:-$root/../shared/fixtures}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
# The spooled copy of standard input goes here, where the tests can see that none is left.
export TMPDIR="$work/tmp"
mkdir "$TMPDIR"

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# expect STATUS COMMAND...: runs the command, keeps its output in out and err.
expect() {
    local want="$1"
    shift
    "$@" >out 2>err
    local got=$?
    if [ "$got" != "$want" ]; then
        fail "status $got, not $want: $* (stderr: $(cat err))"
    fi
}
contains() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2': $(cat "$1")"; }
no_spool_left() { [ -z "$(ls -A "$TMPDIR")" ] || fail "$1 left $(ls -A "$TMPDIR")"; }

# -- round trip ---------------------------------------------------------------------------
mkdir -p src
printf 'Roman font description\r\n' >src/roman.fnt
seq 1 30000 >src/Numbers.Dat
head -c 70000 /dev/urandom >src/noise.bin
: >src/empty
touch -d '2024-03-05 06:07:08' src/roman.fnt
touch -d '2023-11-30 23:59:58' src/Numbers.Dat

expect 0 "$kivpak" create fonts.pak src/roman.fnt src/Numbers.Dat src/noise.bin src/empty \
    --describe ROMAN.FNT="Roman, 10 and 12 point" --describe numbers.dat="Numbers"
[ -f fonts.pak ] || fail "no archive written"
ls | grep -q 'KIV\$' && fail "a temporary file was left: $(ls)"

expect 0 "$kivpak" list fonts.pak
[ "$(wc -l <out)" = 4 ] || fail "list gives one line per member: $(cat out)"
contains out "2024-03-05 06:07:08"
contains out "2023-11-30 23:59:58"
contains out "Roman, 10 and 12 point"
head -n 1 out | grep -q '^ROMAN.FNT ' || fail "the name comes first: $(head -n 1 out)"
grep '^ROMAN.FNT' out | grep -q " 24 " || fail "unpacked size of ROMAN.FNT: $(cat out)"

expect 0 "$kivpak" test fonts.pak
[ "$(grep -c ': OK$' out)" = 4 ] || fail "test says OK four times: $(cat out)"
expect 0 "$kivpak" test -q fonts.pak
[ -s out ] && fail "test -q printed: $(cat out)"

same_as_sources() { # DIR
    cmp -s src/roman.fnt "$1/ROMAN.FNT" || fail "$1/ROMAN.FNT differs"
    cmp -s src/Numbers.Dat "$1/NUMBERS.DAT" || fail "$1/NUMBERS.DAT differs"
    cmp -s src/noise.bin "$1/NOISE.BIN" || fail "$1/NOISE.BIN differs"
    cmp -s src/empty "$1/EMPTY" || fail "$1/EMPTY differs"
    [ "$(ls -A "$1" | wc -l)" = 4 ] || fail "$1 holds only the members: $(ls -A "$1")"
}
mkdir dest
expect 0 "$kivpak" extract -C dest fonts.pak
same_as_sources dest
[ "$(date -r dest/ROMAN.FNT '+%F %T')" = "2024-03-05 06:07:08" ] ||
    fail "ROMAN.FNT dated $(date -r dest/ROMAN.FNT '+%F %T')"
[ "$(cat out)" = "$(printf 'dest/ROMAN.FNT\ndest/NUMBERS.DAT\ndest/NOISE.BIN\ndest/EMPTY')" ] ||
    fail "extract names each file written: $(cat out)"

# Options anywhere, short and long, '--' ending them; -q prints nothing, -v sizes and dates.
expect 0 "$kivpak" extract fonts.pak --directory=anywhere -q
same_as_sources anywhere
[ -s out ] && fail "extract -q printed: $(cat out)"
expect 0 "$kivpak" extract -v fonts.pak -fC anywhere
contains out "anywhere/ROMAN.FNT  (24 bytes, 2024-03-05 06:07:08)"
cp src/roman.fnt ./-f
expect 0 "$kivpak" create dash.pak -- -f
expect 0 "$kivpak" list dash.pak
contains out "-F "
rm ./-f
POSIXLY_CORRECT=1 expect 0 "$kivpak" extract fonts.pak -C posix -q
same_as_sources posix

# Existing files are kept unless -f.
echo "mine" >dest/ROMAN.FNT
expect 1 "$kivpak" extract -C dest fonts.pak roman.fnt
contains err "dest/ROMAN.FNT exists; kept"
[ "$(cat dest/ROMAN.FNT)" = mine ] || fail "an existing file was replaced without -f"
expect 0 "$kivpak" extract --force -C dest fonts.pak roman.fnt
cmp -s src/roman.fnt dest/ROMAN.FNT || fail "--force did not replace ROMAN.FNT"

# An existing archive is kept unless -f.
cp fonts.pak before.pak
expect 1 "$kivpak" create fonts.pak src/roman.fnt
contains err "fonts.pak exists; kept"
cmp -s fonts.pak before.pak || fail "create replaced an archive without -f"
expect 0 "$kivpak" create -f fonts.pak src/roman.fnt
expect 0 "$kivpak" list fonts.pak
[ "$(wc -l <out)" = 1 ] || fail "the replaced archive holds one member: $(cat out)"
mv before.pak fonts.pak

# A host file stored under an 8.3 name of its own: FILE=NAME, the last '=' counting.
cp src/roman.fnt "src/A long name.text"
expect 0 "$kivpak" create renamed.pak "src/A long name.text=long.txt" --describe LONG.TXT=Renamed
expect 0 "$kivpak" list renamed.pak
grep -q '^LONG.TXT .*Renamed$' out || fail "FILE=NAME names the member: $(cat out)"

# An archive that ends right after the end marker, as archivers write it when no member has
# a description.
expect 0 "$kivpak" create plain.pak src/Numbers.Dat
head -c -2 plain.pak >short.pak
expect 0 "$kivpak" test short.pak
contains out "NUMBERS.DAT: OK"

# Absolute paths work as well as relative ones.
expect 0 "$kivpak" list "$work/fonts.pak"

# -- short commands, the archive's name, keeping files ------------------------------------
# Each alias does what its command does.
for pair in "list l" "test t" "extract x" "create c"; do
    set -- $pair
    rm -rf alias_a alias_b alias_a.pak alias_b.pak
    case "$1" in
    create)
        "$kivpak" create alias_a.pak src/roman.fnt >out_a 2>&1
        "$kivpak" c alias_b.pak src/roman.fnt >out_b 2>&1
        cmp -s alias_a.pak alias_b.pak || fail "c does not write what create writes"
        ;;
    extract)
        "$kivpak" extract -C alias_a fonts.pak >out_a 2>&1
        "$kivpak" x -C alias_b fonts.pak >out_b 2>&1
        sed -i 's/alias_a/alias_b/' out_a
        ;;
    *)
        "$kivpak" "$1" fonts.pak >out_a 2>&1
        "$kivpak" "$2" fonts.pak >out_b 2>&1
        ;;
    esac
    cmp -s out_a out_b || fail "$2 is not $1: $(diff out_a out_b)"
done
# An ARCHIVE without an extension that is not there is looked for with .PAK, then .pak, and
# messages name the file opened.
mkdir -p found
cp fonts.pak found/Upper.PAK
cp fonts.pak found/lower.pak
head -c 100 fonts.pak >found/cut.pak
cp fonts.pak found/both
# status | operand | the message, or the first line on standard output
while IFS='|' read -r status operand message; do
    expect "$status" "$kivpak" test "$operand"
    if [ "$status" = 0 ]; then
        [ "$(head -n 1 out)" = "$message" ] || fail "test $operand: $(cat out err)"
    else
        contains err "$message"
    fi
done <<'EOF'
0|found/Upper|ROMAN.FNT: OK
0|found/upper|ROMAN.FNT: OK
0|found/lower|ROMAN.FNT: OK
0|found/both|ROMAN.FNT: OK
1|found/cut|kivpak: found/cut.pak: damaged at offset 100
1|found/none|kivpak: found/none: no such file, nor found/none.PAK or .pak
1|found/none.x|kivpak: found/none.x: no such file
1|found|kivpak: found: is a directory
EOF
expect 0 "$kivpak" list --json found/lower
contains out '"archive": "found/lower.pak"'

# -k keeps an existing file without a failure, -f replaces it, neither keeps it as a failure.
# options | status | ROMAN.FNT afterwards (mine or the member's) | standard output | standard error
while IFS='|' read -r options status after output message; do
    rm -rf keep && mkdir keep && echo mine >keep/ROMAN.FNT
    # shellcheck disable=SC2086
    expect "$status" "$kivpak" extract $options -C keep fonts.pak ROMAN.FNT NUMBERS.DAT
    if [ "$after" = mine ]; then
        [ "$(cat keep/ROMAN.FNT)" = mine ] || fail "extract $options replaced ROMAN.FNT"
    else
        cmp -s keep/ROMAN.FNT src/roman.fnt || fail "extract $options did not replace ROMAN.FNT"
    fi
    [ -z "$output" ] || contains out "$output"
    [ -z "$message" ] || contains err "$message"
    [ -n "$message" ] || [ ! -s err ] || fail "extract $options: $(cat err)"
    if [ "$status" != 2 ]; then
        cmp -s keep/NUMBERS.DAT src/Numbers.Dat || fail "extract $options: no NUMBERS.DAT"
    fi
done <<'EOF'
|1|mine|keep/NUMBERS.DAT|kivpak: keep/ROMAN.FNT exists; kept (--force replaces it
-k|0|mine|keep/NUMBERS.DAT|
--keep-old-files -v|0|mine|keep/ROMAN.FNT exists; kept|
-kq|0|mine||
-f|0|member|keep/ROMAN.FNT|
-k -f|2|mine||kivpak: -k and -f exclude each other
EOF
rm -rf keep && mkdir keep && echo mine >keep/ROMAN.FNT
expect 0 "$kivpak" extract -k -v -C keep fonts.pak ROMAN.FNT
[ "$(cat out)" = "keep/ROMAN.FNT exists; kept" ] || fail "-kv says what it kept: $(cat out)"

# --exclude leaves members out of test and extract as it does of list.
expect 0 "$kivpak" test --exclude 'n*' --exclude EMPTY fonts.pak
[ "$(cat out)" = "$(printf 'ROMAN.FNT: OK')" ] || fail "test --exclude: $(cat out)"
rm -rf excl
expect 0 "$kivpak" extract -q --exclude '*.DAT' --exclude=noise.bin -C excl fonts.pak
[ "$(ls excl | tr '\n' ' ')" = "EMPTY ROMAN.FNT " ] || fail "extract --exclude: $(ls excl)"
rm -rf excl
expect 1 "$kivpak" extract -q --exclude 'ROMAN.FNT' -C excl fonts.pak ROMAN.FNT NOPE.FNT
contains err "NOPE.FNT: no member matches it"
[ -z "$(ls excl 2>/dev/null)" ] || fail "an excluded member was unpacked: $(ls excl)"

# -- every new option and form, with its status and message -------------------------------
# status | the message on standard error | the command
while IFS='|' read -r status message command; do
    # shellcheck disable=SC2086
    expect "$status" "$kivpak" $command
    contains err "$message"
done <<'EOF'
2|kivpak: unknown command 'lst'|lst fonts.pak
2|kivpak: unknown command 'X'|X fonts.pak
2|kivpak: -k belongs to extract|list -k fonts.pak
2|kivpak: -1 belongs to list|extract -1 fonts.pak
2|kivpak: -1 belongs to list|t --names fonts.pak
2|kivpak: --exclude belongs to list, test and extract|create --exclude X x.pak src/roman.fnt
2|kivpak: --exclude needs a value|list fonts.pak --exclude
2|kivpak: --exclude needs a pattern|list fonts.pak --exclude=
2|kivpak: --json and -1 exclude each other|l --json -1 fonts.pak
2|kivpak: list needs an archive|l -- 
2|kivpak: test needs one archive|t fonts.pak fonts.pak
2|kivpak: create needs an archive and files|c x.pak
1|kivpak: NOPE.FNT: no member matches it in fonts.pak|l fonts.pak -- NOPE.FNT
1|kivpak: NOPE.FNT: no member matches it in any of the archives|l fonts.pak fonts.pak -- NOPE.FNT
EOF
# "--" ends list's archives: the words after it are patterns, the first the archive when none
# came before.
expect 0 "$kivpak" list -1 -- fonts.pak ROMAN.FNT
[ "$(cat out)" = ROMAN.FNT ] || fail "list -- ARCHIVE PATTERN: $(cat out)"
cp fonts.pak ./-odd.pak
expect 0 "$kivpak" list -1 -- -odd.pak
[ "$(wc -l <out)" = 4 ] || fail "list -- -odd.pak: $(cat out)"
rm ./-odd.pak

# -- text from the locale: descriptions and names typed, converted to code page 437 --------
. "$here/lib/locales.sh"
locales_dir="$work/locales"
if make_test_locales "$locales_dir"; then
    export LOCPATH="$locales_dir"
    have_8bit_locales=1
else
    fail "the ISO-8859 test locales cannot be made"
    have_8bit_locales=""
fi
cp src/roman.fnt 'src/café.fnt'
# locale | status | message, or NAME/DESCRIPTION the member gets as JSON shows them | the words
latin1_e=$'\xe8' latin9_euro=$'\xa4' latin1_half=$'\xbd'
while IFS='|' read -r locale status message words; do
    [ -n "$have_8bit_locales" ] || [[ "$locale" != *ISO* ]] || continue
    rm -f typed.pak
    eval "set -- $words"
    LC_ALL="$locale" expect "$status" "$kivpak" create typed.pak "$@"
    if [ "$status" = 0 ]; then
        LC_ALL=C.UTF-8 "$kivpak" list --json typed.pak >json
        python3 -c '
import json, sys
m = json.load(open("json", encoding="utf-8"))["members"][0]
got = m["name"] + "/" + m["description"]
sys.exit(0 if got == sys.argv[1] else "got " + got)' "$message" || fail "$locale create $words"
    else
        contains err "$message"
    fi
done <<EOF
C|1|--describe roman.fnt: the text has bytes beyond ASCII|src/roman.fnt --describe 'roman.fnt=Crème'
C|1|src/roman.fnt=CR??ME.FNT: the name has bytes beyond ASCII|'src/roman.fnt=CRÈME.FNT'
C|0|CAFé.FNT/|'src/café.fnt'
C.UTF-8|0|CAFé.FNT/Crème|'src/café.fnt' --describe 'café.fnt=Crème'
C.UTF-8|0|NAïVE.FNT/ß ß|'src/roman.fnt=naïve.fnt' --describe 'NAïVE.FNT=ß β'
C.UTF-8|1|--describe roman.fnt: the text has characters outside code page 437|src/roman.fnt --describe 'roman.fnt=5 €'
C.UTF-8|1|the name has characters outside code page 437|'src/roman.fnt=Œ.FNT'
C.UTF-8|2|--describe CAFÉ.FNT: no such file among those packed|'src/café.fnt' --describe 'CAFÉ.FNT=x'
en_US.ISO-8859-1|0|ROMAN.FNT/Crème ½|src/roman.fnt --describe 'roman.fnt=Cr${latin1_e}me ${latin1_half}'
en_US.ISO-8859-1|0|CAFè.FNT/|'src/roman.fnt=caf${latin1_e}.fnt'
fr_FR.ISO-8859-15|1|--describe roman.fnt: the text has characters outside code page 437|src/roman.fnt --describe 'roman.fnt=5 ${latin9_euro}'
fr_FR.ISO-8859-15|1|the text has characters outside code page 437|src/roman.fnt --describe 'roman.fnt=${latin1_half}'
EOF

# -- the real archive from the wild -------------------------------------------------------
if [ -d "$fixtures" ]; then
    expect 0 "$kivpak" test "$fixtures/real/license_crushed.pak"
    contains out "LICENSE: OK"
    expect 0 "$kivpak" extract -C real "$fixtures/real/license_crushed.pak"
    cmp -s real/LICENSE "$fixtures/real/LICENSE.expected" || fail "LICENSE differs"
elif [ -n "${KIV_FIXTURES_REQUIRED:-}" ]; then
    fail "no real archives in $fixtures"
else
    echo "skipped: the real archive (no $fixtures; set KIV_FIXTURES_DIR to their folder)"
fi

# -- patterns, as DOS's DIR matches names -------------------------------------------------
patterns=()
for name in ROMAN.FNT ROMANB.FNT DRAFT1.FNT DRAFT12.FNT LICENSE README.TXT; do
    patterns+=("src/roman.fnt=$name")
done
expect 0 "$kivpak" create names.pak "${patterns[@]}"
# pattern(s) | the members unpacked | status
set -f # the patterns are kivpak's to match, not the shell's
while IFS='|' read -r words wanted status; do
    rm -rf sel
    # shellcheck disable=SC2086 # the patterns are words
    expect "$status" "$kivpak" extract -q -C sel names.pak $words
    got="$(ls sel 2>/dev/null | tr '\n' ' ')"
    [ "$got" = "$wanted" ] || fail "pattern '$words' unpacked '$got', not '$wanted'"
done <<'EOF'
roman.fnt|ROMAN.FNT |0
Roman.Fnt|ROMAN.FNT |0
ROMAN?.FNT|ROMAN.FNT ROMANB.FNT |0
DRAFT?.FNT|DRAFT1.FNT |0
DRAFT*|DRAFT1.FNT DRAFT12.FNT |0
draft*.fnt|DRAFT1.FNT DRAFT12.FNT |0
*.*|DRAFT1.FNT DRAFT12.FNT LICENSE README.TXT ROMAN.FNT ROMANB.FNT |0
*|DRAFT1.FNT DRAFT12.FNT LICENSE README.TXT ROMAN.FNT ROMANB.FNT |0
*.FNT|DRAFT1.FNT DRAFT12.FNT ROMAN.FNT ROMANB.FNT |0
*.T?T|README.TXT |0
LICENSE|LICENSE |0
LIC*|LICENSE |0
LICENSE.*|LICENSE |0
?????.*|ROMAN.FNT |0
README||1
NOPE*.X||1
ROMAN.FNT NOPE.FNT|ROMAN.FNT |1
EOF
set +f
expect 1 "$kivpak" extract -q -C sel names.pak ROMAN.FNT 'NOPE*'
contains err "NOPE*: no member matches it in names.pak"

# -- the archive from a pipe --------------------------------------------------------------
# command | the same command on the file gives the same output and status
while IFS='|' read -r command; do
    # shellcheck disable=SC2086
    "$kivpak" $command fonts.pak >from_file 2>&1
    want=$?
    # shellcheck disable=SC2086
    "$kivpak" $command - < <(cat fonts.pak) >from_pipe 2>&1
    got=$?
    [ "$got" = "$want" ] || fail "$command - from a pipe: status $got, not $want"
    cmp -s from_file from_pipe || fail "$command - from a pipe: $(diff from_file from_pipe)"
    no_spool_left "$command -"
done <<'EOF'
list
test
test -q
extract -p
EOF
expect 0 "$kivpak" extract -C piped -q - < <(cat fonts.pak)
same_as_sources piped
expect 0 "$kivpak" list /dev/stdin < <(cat fonts.pak)
[ "$(wc -l <out)" = 4 ] || fail "/dev/stdin is read as the archive: $(cat out)"
expect 0 "$kivpak" list --json - < <(cat fonts.pak)
contains out '"archive": "-"'
expect 1 "$kivpak" list - </dev/null
contains err "standard input: not a packed font archive"
expect 1 "$kivpak" test - < <(head -c 1000 fonts.pak)
contains err "standard input: damaged at offset 1000"
no_spool_left "the damaged archive from a pipe"
# A run ended by a signal while the copy is being made leaves no copy either.
mkfifo feed
"$kivpak" list - <feed >/dev/null 2>&1 &
reader=$!
exec 3>feed
head -c 5000 fonts.pak >&3
# The copy has no name: it is seen among the reader's open files.
spooling() { ls -l /proc/"$reader"/fd 2>/dev/null | grep -qF -- "-> $TMPDIR/"; }
for ((tries = 0; tries < 200; tries++)); do
    spooling && break
    sleep 0.05
done
spooling || fail "no copy of standard input was being made"
kill -TERM "$reader"
wait "$reader"
status=$?
exec 3>&-
[ "$status" = 143 ] || fail "SIGTERM while copying standard input: status $status"
no_spool_left "SIGTERM while copying standard input"

# -- the destination ----------------------------------------------------------------------
# -C DIR | where the members land
while IFS='|' read -r directory landed; do
    expect 0 "$kivpak" extract -q -C "$directory" fonts.pak ROMAN.FNT
    cmp -s src/roman.fnt "$landed/ROMAN.FNT" || fail "-C $directory: no $landed/ROMAN.FNT"
done <<EOF
new|new
one/two/three|one/two/three
one/two/./four/|one/two/four
$work/absolute/dir|$work/absolute/dir
EOF
mkdir here_by_default
(cd here_by_default && "$kivpak" extract ../fonts.pak >../out 2>&1) || fail "extract into ."
same_as_sources here_by_default
[ "$(head -n 1 out)" = ROMAN.FNT ] || fail "into the current directory by name: $(cat out)"
: >a_file
expect 1 "$kivpak" extract -C a_file/below fonts.pak
contains err "a_file: is not a directory"
[ -d made_for_nothing ] && fail "a directory was made for a damaged archive"
head -c 100 fonts.pak >cut.pak
expect 1 "$kivpak" extract -C made_for_nothing cut.pak
[ -e made_for_nothing ] && fail "a directory was made for a damaged archive"

# -- -p: the members' bytes to standard output --------------------------------------------
mkdir quiet_dir
# pattern(s) | the sources whose bytes come out, in archive order
while IFS='|' read -r words sources; do
    # shellcheck disable=SC2086
    (cd quiet_dir && "$kivpak" extract -p ../fonts.pak $words >../bytes 2>../err) ||
        fail "-p $words: status $?: $(cat err)"
    # shellcheck disable=SC2086
    (cd src && cat $sources) >wanted
    cmp -s bytes wanted || fail "-p $words: not the bytes of $sources"
done <<'EOF'
NUMBERS.DAT|Numbers.Dat
|roman.fnt Numbers.Dat noise.bin empty
NOISE.BIN ROMAN.FNT|roman.fnt noise.bin
EOF
[ -z "$(ls -A quiet_dir)" ] || fail "-p wrote to disk: $(ls -A quiet_dir)"
expect 0 "$kivpak" extract -pv fonts.pak ROMAN.FNT
cmp -s out src/roman.fnt || fail "-pv: the bytes alone on standard output"
contains err "ROMAN.FNT  (24 bytes, 2024-03-05 06:07:08)"
cp plain.pak damaged.pak
printf '\x55\x55\x55\x55' | dd of=damaged.pak bs=1 seek=2000 conv=notrunc status=none
expect 1 "$kivpak" extract -p damaged.pak
contains err "NUMBERS.DAT: Packed font file is corrupted"
"$kivpak" extract -p fonts.pak ROMAN.FNT >/dev/full 2>err
[ $? = 1 ] || fail "-p to a full disk: not status 1"
contains err "Error writing to standard output."

# -- several threads: the same lines, files and status as one --------------------------------
# Forty members; an archive with one of them damaged, one cut short; a file there already;
# test, extract and -p with -j 1, -j 3 and one per CPU.
mkdir many
for n in $(seq 10 49); do seq "$n" 7 $((n * 900)) >"many/M$n.TXT"; done
expect 0 "$kivpak" create many.pak many/*.TXT
cp many.pak many_bad.pak
printf '\x55\x55\x55\x55' | dd of=many_bad.pak bs=1 seek=30000 conv=notrunc status=none
head -c -400 many.pak >many_cut.pak
for archive in many.pak many_bad.pak many_cut.pak; do
    for command in test "test -q" "extract -p" "extract -v -C" "extract -q -C"; do
        for jobs in 1 3 ""; do
            rm -rf "into$jobs"
            mkdir "into$jobs"
            printf 'kept\n' >"into$jobs/M20.TXT"
            words="$command"
            [ "${command% -C}" != "$command" ] && words="$command into$jobs"
            # shellcheck disable=SC2086
            "$kivpak" $words ${jobs:+-j $jobs} "$archive" >"out$jobs" 2>"err$jobs"
            echo $? >"status$jobs"
            sed -i "s/into$jobs/into/g" "out$jobs" "err$jobs"
        done
        for jobs in 3 ""; do
            for f in out err status; do
                cmp -s "${f}1" "$f$jobs" ||
                    fail "$command ${jobs:+-j $jobs} $archive: $f differs from -j 1: $(diff "${f}1" "$f$jobs" | head -n 5)"
            done
            diff -r into1 "into$jobs" >/dev/null || fail "$command -j $jobs $archive: other files"
        done
    done
done
contains status1 1
rm -rf into
mkdir into
printf 'kept\n' >into/M20.TXT
expect 1 "$kivpak" extract -j 3 -C into many.pak
contains err "M20.TXT exists; kept"
[ "$(cat into/M20.TXT)" = kept ] || fail "-j 3 replaced a file that was there"
[ "$(ls into | wc -l)" = 40 ] || fail "-j 3: not every member was written: $(ls into)"
expect 2 "$kivpak" test -j 0 many.pak
contains err "-j needs a number of members from 1 to 1024, not '0'"
expect 2 "$kivpak" list -j 2 many.pak
contains err "-j belongs to test and extract"

# -- every message, with its exit status --------------------------------------------------
mkdir srcdir
printf 'root:x:0:0:root:/root:/bin/bash\n' >passwd
printf '\x1a\x09' >method9.pak
cp src/roman.fnt src/toolongname.txt
mkdir -p other
cp src/roman.fnt other/ROMAN.fnt
cp src/roman.fnt src/x=y
cp src/roman.fnt src/.hidden
# status | the message on standard error | the command
while IFS='|' read -r status message command; do
    # shellcheck disable=SC2086
    expect "$status" "$kivpak" $command
    contains err "$message"
done <<'EOF'
1|kivpak: nosuchfile: no such file|create x.pak nosuchfile
1|kivpak: srcdir/: is a directory|create x.pak srcdir/
1|kivpak: srcdir: is a directory|list srcdir
1|kivpak: passwd: not a packed font archive|list passwd
1|kivpak: missing.pak: no such file|test missing.pak
1|kivpak: cut.pak: damaged at offset 100 (Packed font file is corrupted)|list cut.pak
1|kivpak: cut.pak: damaged at offset 100 (Packed font file is corrupted)|test cut.pak
1|kivpak: method9.pak: the member at offset 0 is packed by a method kivpak cannot unpack (Packed font file is packed incorrectly)|list method9.pak
1|kivpak: src/toolongname.txt: 'toolongname.txt' is not a DOS 8.3 name|create x.pak src/toolongname.txt
1|kivpak: src/roman.fnt=TOO.LONG: 'TOO.LONG' is not a DOS 8.3 name|create x.pak src/roman.fnt=TOO.LONG
1|kivpak: other/ROMAN.fnt: a second file named ROMAN.FNT|create x.pak src/roman.fnt other/ROMAN.fnt
1|kivpak: src/x=y: a name DOS cannot open|create x.pak src/x=y=XY.FNT
1|kivpak: src/.hidden: a name DOS cannot open|create x.pak src/.hidden=HIDDEN
1|kivpak: src/x=y: a name DOS cannot open|list src/x=y
1|kivpak: dmg/NUMBERS.DAT: Packed font file is corrupted.|extract -C dmg damaged.pak
2|kivpak: a command is needed|
2|kivpak: unknown command 'frobnicate'|frobnicate fonts.pak
2|kivpak: list needs an archive|list
1|kivpak: extra: no such file, nor extra.PAK or .pak|list fonts.pak extra
2|kivpak: test needs one archive|test fonts.pak extra
2|kivpak: unknown option '--bogus'|list --bogus fonts.pak
2|kivpak: unknown option '-x'|test -x fonts.pak
2|kivpak: --json takes no value|list --json=yes fonts.pak
2|kivpak: -C needs a value|extract fonts.pak -C
2|kivpak: create needs an archive and files|create fonts.pak
2|kivpak: --describe needs a value|create x.pak src/roman.fnt --describe
2|kivpak: --describe needs NAME=TEXT, not 'NOEQUALS'|create x.pak src/roman.fnt --describe NOEQUALS
2|kivpak: --describe OTHER.FNT: no such file among those packed|create x.pak src/roman.fnt --describe OTHER.FNT=text
2|kivpak: --describe belongs to create|test fonts.pak --describe A=b
2|kivpak: -f belongs to extract and create|list -f fonts.pak
2|kivpak: --json belongs to list|extract --json fonts.pak
2|kivpak: -q and -v exclude each other|extract -qv fonts.pak
2|kivpak: -p and -C exclude each other|extract -p -C x fonts.pak
2|kivpak: create writes an archive file: name it ('-' is not one)|create - src/roman.fnt
EOF
[ -e x.pak ] && fail "a refused create wrote x.pak"
expect 2 "$kivpak" list --bogus fonts.pak
contains err "Usage: kivpak list [--json|-1] [--exclude PATTERN]... ARCHIVE... [-- PATTERN...]"
[ -e ./- ] && fail "create wrote a file named -"
[ -z "$(ls dmg 2>/dev/null)" ] || fail "a damaged member left files: $(ls dmg)"
for bad in a.b.c page.html 'sp ace.txt' 'trail.'; do
    cp src/roman.fnt "src/$bad"
    expect 1 "$kivpak" create bad.pak "src/$bad"
    contains err "is not a DOS 8.3 name"
done
[ -e bad.pak ] && fail "an archive was written for a name that is not a DOS 8.3 name"

# Output that cannot be written is a failure, with a message.
for command in "list fonts.pak" "list --json fonts.pak" "test fonts.pak" "extract -C full fonts.pak" \
    "--help" "--version"; do
    # shellcheck disable=SC2086
    "$kivpak" $command >/dev/full 2>err
    status=$?
    [ "$status" = 1 ] || fail "$command >/dev/full: status $status"
    contains err "kivpak: standard output cannot be written"
done
expect 0 "$kivpak" --help
contains out "Usage:"
contains out "Exit status: 0"
expect 0 "$kivpak" --version
contains out "kivpak "
# The usage in --help is the usage the docs and the README give.
"$kivpak" --help | sed -n 's/^\(Usage:\)\? *\(kivpak .*\)$/\2/p' | while read -r line; do
    grep -qxF -- "$line" "$root/docs/kivpak.md" || echo "docs/kivpak.md lacks '$line'"
    [[ "$line" == *--help* ]] || grep -qxF -- "    $line" "$root/README.md" || echo "README.md lacks '$line'"
done >usage_drift
[ -s usage_drift ] && fail "$(cat usage_drift)"

# -- descriptions beyond ASCII: the installer's code page table, look-alikes included -------
LC_ALL=C.UTF-8 expect 0 "$kivpak" create greek.pak src/roman.fnt --describe "roman.fnt=Größe β µ ½"
LC_ALL=C.UTF-8 expect 0 "$kivpak" list greek.pak
contains out "Größe ß µ ½"
LC_ALL=C.UTF-8 expect 1 "$kivpak" create euro.pak src/roman.fnt --describe "roman.fnt=5 €"
contains err "outside code page 437"

# -- hostile names and descriptions never reach the terminal raw --------------------------
# One member named ESC[2J with a description that sets the title and the colour; its data is
# the packed "a" (CRC E8C1).
{
    printf '\x1a\x0a\x1b[2J\x07\x00\x00\x00\x00\x00\x00\x00\x00'
    printf '\x02\x00\x00\x00\x21\x5a\x00\x60\xc1\xe8\x01\x00\x00\x00\xc2\x02'
    printf '\x1a\x00'
    printf '\xfe\x01\x01\x00\x17\x00\x00\x00\x1b]0;owned\x07\x1b[31mred\x9b2J\x08\x0d'
    printf '\xfe\x00'
} >hostile.pak
# The host names of the archive and the destination too.
hostile_name=$'evil\e]0;owned\a\x9b.pak'
cp hostile.pak "$hostile_name"
for locale in C C.UTF-8; do
    for command in "list hostile.pak" "list --json hostile.pak" "test hostile.pak" \
        "extract -v -C dir$'\e[31m' hostile.pak" "list \"\$hostile_name\"" "list nothing$'\e[2J'"; do
        eval "LC_ALL=$locale \"\$kivpak\" $command" >out 2>err
        if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' out err; then
            fail "$command in $locale wrote a control byte: $(od -c out err | head)"
        fi
        if LC_ALL=C grep -q $'\xc2[\x80-\x9f]\|\x9b' out err; then
            fail "$command in $locale wrote a C1 control: $(od -c out err | head)"
        fi
    done
done
LC_ALL=C "$kivpak" list hostile.pak >out
contains out "<[2Jo"
LC_ALL=C.UTF-8 "$kivpak" list hostile.pak >out
contains out "←[2J•"
contains out "red"

# -- one member name, one spelling: the E9h name and a hostile one in every command --------
# CAF E9h .FNT sound, BAD E9h .FNT failing its CRC, ESC[2J BEL sound.
python3 - <<'EOF'
import struct
def member(name, crc):
    return (b"\x1a\x0a" + name.ljust(13, b"\0") + struct.pack("<IHHHI", 2, 0x5821, 0, crc, 1) +
            b"\xc2\x02")
open("e9.pak", "wb").write(member(b"CAF\xe9.FNT", 0xE8C1) + member(b"BAD\xe9.FNT", 0x1234) +
                           member(b"\x1b[2J\x07", 0xE8C1) + b"\x1a\x00")
EOF
spellings=()
for locale in C.UTF-8 C en_US.ISO-8859-1; do
    [ -n "$have_8bit_locales" ] || [[ "$locale" != *ISO* ]] || continue
    run() { LC_ALL="$locale" "$kivpak" "$@" >out 2>err; }
    run list -1 e9.pak
    a="$(sed -n 1p out)" b="$(sed -n 2p out)" h="$(sed -n 3p out)"
    spellings+=("$a")
    run list e9.pak
    for name in "$a" "$b" "$h"; do
        grep -qF -- "$name " out || fail "$locale: list lacks '$name': $(cat out)"
    done
    run test e9.pak
    contains out "$a: OK"
    contains out "$b: Packed font file is corrupted (CRC mismatch)"
    contains out "$h: OK"
    rm -rf e9dir
    run extract -v -C e9dir e9.pak
    contains out "e9dir/$a  (1 bytes, "
    contains err "kivpak: e9dir/$b: Packed font file is corrupted."
    contains err "kivpak: Error creating e9dir/$h."
    run extract -C e9dir e9.pak 'CAF*'
    contains err "kivpak: e9dir/$a exists; kept"
    run extract -pv e9.pak
    contains err "$a  (1 bytes, "
    contains err "kivpak: $b: Packed font file is corrupted (CRC mismatch)"
    # Where the locale has the character, the name as shown is the name to type.
    if [[ "$locale" == *UTF-8 ]]; then
        run extract -C e9dir e9.pak "$a"
        contains err "kivpak: e9dir/$a exists; kept"
    fi
    for file in out err; do
        LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f\x80-\x9f]' $file &&
            [[ "$locale" != *UTF-8 ]] && fail "$locale: a control byte: $(od -c $file | head)"
    done
done
[ "${spellings[0]}" = "CAFΘ.FNT" ] || fail "E9h in UTF-8: ${spellings[0]}"
[ "${spellings[1]}" = "${spellings[2]:-${spellings[1]}}" ] ||
    fail "E9h is spelt '${spellings[1]}' in C, '${spellings[2]}' in Latin-1"
[[ "${spellings[1]}" == CAF[A-Za-z].FNT ]] || fail "E9h in C: ${spellings[1]}"

# -- bash completion ----------------------------------------------------------------------
completion="$(PATH="$build:$PATH" bash -c '
    source "$1"
    complete_words() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _kivpak; echo "${COMPREPLY[*]}"; }
    complete_words kivpak ex
    complete_words kivpak extract --st
    complete_words kivpak extract -C dest fonts.pak NU
    complete_words kivpak list --j' _ "$root/completions/kivpak" 2>&1)"
[ "$completion" = "$(printf 'extract\n--stdout\nNUMBERS.DAT\n--json')" ] ||
    fail "bash completion: $completion"

# -- golden listings ----------------------------------------------------------------------
# Archives made byte by byte, each member the packed "a" (CRC E8C1) with its own date:
python3 - <<'EOF'
import struct

def member(name, date, time):
    field = name.encode("latin-1").ljust(13, b"\0")
    return b"\x1a\x0a" + field + struct.pack("<IHHHI", 2, date, time, 0xE8C1, 1) + b"\xc2\x02"

def record(kind, number, data):
    return b"\xfe" + bytes([kind]) + struct.pack("<HI", number, len(data)) + data

# Six members whose descriptions hold every byte from 01h to FFh, 46 to a member.
text = bytes(range(1, 256))
slices = [text[i:i + 46] for i in range(0, len(text), 46)]
members = b"".join(member(f"BYTES{n + 1}.FNT", (44 << 9) | ((n + 1) << 5) | (n + 2),
                          (n << 11) | (n * 7 << 5) | n) for n in range(len(slices)))
records = b"".join(record(1, n + 1, s) for n, s in enumerate(slices))
every = members + b"\x1a\x00" + records + b"\xfe\x00"
open("every_byte.pak", "wb").write(every)
# The same archive cut short in the fourth member's header: three members can be read.
open("cut_short.pak", "wb").write(every[:3 * 31 + 10])
# No members at all, and one member with a description of type 1 for a member not there,
# a record of type 2 and a 12-character name.
open("empty.pak", "wb").write(b"\x1a\x00\xfe\x00")
open("odd_records.pak", "wb").write(member("TWELVECHARSX", 0x0021, 0) + b"\x1a\x00" +
                                    record(2, 1, b"not shown") + record(1, 9, b"nobody's") +
                                    record(1, 1, b'Quote " and backslash \\') + b"\xfe\x00")
EOF
golden=(every_byte.pak cut_short.pak empty.pak odd_records.pak hostile.pak)
if [ -d "$fixtures" ]; then
    cp "$fixtures/real/license_crushed.pak" .
    golden+=(license_crushed.pak)
elif [ -n "${KIV_FIXTURES_REQUIRED:-}" ]; then
    fail "no real archives in $fixtures"
else
    echo "skipped: the golden listing of the real archive (no $fixtures)"
fi
for archive in "${golden[@]}"; do
    for form in list json; do
        option=""
        [ "$form" = json ] && option="--json"
        # shellcheck disable=SC2086
        LC_ALL=C.UTF-8 "$kivpak" list $option "$archive" >listing 2>listing.err
        status=$?
        { cat listing; echo "-- standard error"; cat listing.err; echo "-- status $status"; } >got
        file="$listings/${archive%.pak}.$form"
        if [ -n "${KIV_UPDATE_LISTINGS:-}" ]; then
            cp got "$file"
        elif ! cmp -s got "$file"; then
            fail "list $option $archive differs from $file: $(diff "$file" got | head -20)"
        fi
        if [ "$form" = json ] && ! python3 -c 'import json, sys; json.load(open(sys.argv[1], encoding="utf-8"))' listing; then
            fail "list --json $archive is not one JSON document"
        fi
    done
done

# The forms that select and join: several archives, names only, patterns, exclusions, one
# damaged or missing among several; the file in listings/ | the words after "kivpak list".
set -f
while IFS='|' read -r file words; do
    # shellcheck disable=SC2086 # the words are words
    LC_ALL=C.UTF-8 "$kivpak" list $words >listing 2>listing.err
    status=$?
    { cat listing; echo "-- standard error"; cat listing.err; echo "-- status $status"; } >got
    if [ -n "${KIV_UPDATE_LISTINGS:-}" ]; then
        cp got "$listings/$file"
    elif ! cmp -s got "$listings/$file"; then
        fail "list $words differs from $file: $(diff "$listings/$file" got | head -20)"
    fi
    if [[ "$file" == *.json ]] && ! python3 -c '
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
decoder, at = json.JSONDecoder(), 0
while at < len(text):
    document, at = decoder.raw_decode(text, at)
    assert document["format_version"] == 1
    while at < len(text) and text[at].isspace(): at += 1' listing; then
        fail "list $words is not a stream of JSON documents with format_version 1"
    fi
done <<'EOF'
several.list|every_byte.pak empty.pak odd_records.pak
several_damaged.list|cut_short.pak missing.pak odd_records.pak
several.json|--json empty.pak odd_records.pak
names.list|-1 every_byte.pak
names_several.list|--names odd_records.pak hostile.pak
patterns.list|every_byte.pak odd_records.pak -- bytes?.fnt TWELVE* NOPE.*
patterns_one.list|-1 every_byte.pak -- bytes3.fnt BYTES1.FNT
exclude.list|--exclude BYTES2.FNT --exclude=bytes6.* -1 every_byte.pak
exclude_patterns.json|--json every_byte.pak --exclude BYTES5.FNT -- BYTES?.FNT
EOF
set +f

if [ "$failures" -ne 0 ]; then
    echo "$failures kivpak check(s) failed" >&2
    exit 1
fi
echo "kivpak: all checks passed"
