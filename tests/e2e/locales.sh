#!/usr/bin/env bash
# Terminals that are not UTF-8: the same description shown alike by kivpak (its list line) and
# by the installer (its selection list, as the bytes it sends to the terminal), in the C
# locale, in ISO-8859-1 and in ISO-8859-15, the two 8-bit locales made for the test. Each
# program writes a character the locale has as itself, and one it lacks as the same stand-in.
# A byte typed in each locale is the key of the locale's character, or none.
# Usage: locales.sh BUILD_DIR
set -uo pipefail
build="$(cd "${1:?usage: locales.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/lib/tmux.sh"
. "$here/lib/locales.sh"

e2e_require "$build" tmux localedef python3

work="$(mktemp -d /tmp/kiv-locales.XXXXXX)"
trap 'tmux_stop; rm -rf "$work"' EXIT
make_test_locales "$work/locales" || exit 1
export LOCPATH="$work/locales"

# Letters both 8-bit sets have (è û ñ ¿), one only ISO-8859-1 has (½), and glyphs of the code
# page that neither has (Θ ƒ ₧ ≈): no line-drawing ones, which the installer draws with the
# terminal's own set and kivpak writes as ASCII.
description="Kiv Crème brûlée ñ ¿ ½ Θ ƒ ₧ ≈ end"
printf 'font\r\n' >"$work/ROMAN.FNT"
LC_ALL=C.UTF-8 "$kivpak" create "$work/FONTS.PAK" "$work/ROMAN.FNT" \
    --describe "ROMAN.FNT=$description" >/dev/null || { echo "kivpak create failed" >&2; exit 1; }

# The text of the installer's terminal output with its control sequences taken out.
terminal_text() { # RAW_FILE
    python3 - "$1" <<'EOF'
import re, sys
raw = open(sys.argv[1], "rb").read()
raw = re.sub(rb"\x1b\[[0-9;?>=]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|\x1b[=>78]|[\x0e\x0f]", b"", raw)
sys.stdout.buffer.write(raw)
EOF
}

# Where each locale has the character itself, and what it shows for the rest.
declare -A expected=(
    [C]="Kiv Creme brulee n ? % O f P ~ end"
    [en_US.ISO-8859-1]="Kiv Crème brûlée ñ ¿ ½ O f P ~ end"
    [fr_FR.ISO-8859-15]="Kiv Crème brûlée ñ ¿ % O f P ~ end"
)
for locale in C "${TEST_LOCALES[@]}"; do
    echo "-- $locale"
    charset="${locale#*.}"
    [ "$locale" = C ] && charset=ASCII
    shown="$(LC_ALL="$locale" "$kivpak" list "$work/FONTS.PAK" | sed 's/.*  [0-9A-F]\{4\}  //')"
    # The description's bytes as this charset has them.
    want="$(printf '%s' "${expected[$locale]}" | iconv -f UTF-8 -t "$charset")"
    [ "$shown" = "$want" ] ||
        fail "$locale: kivpak shows '$(printf '%s' "$shown" | iconv -f "$charset" -t UTF-8)'"

    state="$work/state-$locale"
    start_run "$work" "$state" env LC_ALL="$locale" LOCPATH="$LOCPATH" "$kivfont" FONTS.PAK
    wait_for "to continue" && keys Enter && wait_for "SELECT FONTS" && wait_for "Kiv Cr" &&
        wait_for " end" || continue
    terminal_text "$state/output.raw" >"$state/text"
    grep -qF -- "$shown" "$state/text" ||
        fail "$locale: the installer does not show kivpak's '$(printf '%s' "$shown" |
            iconv -f "$charset" -t UTF-8)': $(grep -a 'Kiv Cr' "$state/text" | head -c 300 | od -c | head)"
    keys Escape
    expect_exit 0 "$state"
done

# Typed bytes, read by the locale's set: keyecho shows the KeyCode of each, or, for a byte
# that is no code page character there, none (the z typed after it is the next key read).
keyecho="$build/keyecho"
declare -A typed=(
    [C]="e9:- bd:-"
    [en_US.ISO-8859-1]="e9:130 bd:171 a4:-"
    [fr_FR.ISO-8859-15]="e9:130 bd:- a4:-"
)
if [ -x "$keyecho" ]; then
    for locale in C "${TEST_LOCALES[@]}"; do
        echo "-- typed in $locale"
        state="$work/keys-$locale"
        start_run "$work" "$state" env LC_ALL="$locale" LOCPATH="$LOCPATH" "$keyecho"
        wait_for "Waiting for a key" || continue
        count=0
        for pair in ${typed[$locale]}; do
            byte="${pair%%:*}" code="${pair#*:}"
            keys -H "$byte"
            if [ "$code" = - ]; then
                code=122
                type_text z
            fi
            count=$((count + 1))
            wait_for_row 20 "^key $count: $code " 5 || fail "$locale: byte ${byte}h should read as $code"
        done
        type_text qq
        expect_exit 0 "$state"
    done
else
    fail "no keyecho in $build"
fi

((E2E_FAILURES == 0)) || { echo "$E2E_FAILURES locale check(s) failed" >&2; exit 1; }
echo "locales: all checks passed"
