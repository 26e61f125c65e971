#!/usr/bin/env bash
# The version and release date kept in CMakeLists.txt are the ones every place shows: kivfont
# and kivpak --version, the manual pages as built and the Debian package's changelog.
# Usage: versions_agree.sh VERSION DATE BUILD_DIR
set -u
version="$1"
date="$2"
build="$3"
root="$(cd "$(dirname "$0")/.." && pwd)"
status=0

agree() {
    local what="$1" shown="$2" expected="${3:-$version}"
    if [ "$shown" != "$expected" ]; then
        echo "$what shows '$shown', the project's is '$expected'"
        status=1
    fi
}

agree "kivpak --version" "$("$build/kivpak" --version | sed -n 's/^kivpak //p')"
agree "kivfont --version" "$("$build/kivfont" --version | sed -n 's/^kivfont //p')"
for page in "$root"/docs/man/*.1; do
    program="$(basename "$page" .1)"
    built="$build/man/$program.1"
    # .TH NAME SECTION DATE "PROGRAM VERSION" ...
    agree "$built" "$(sed -n "s/^\.TH .*\"$program \([^\"]*\)\".*/\1/p" "$built")"
    agree "$built's date" "$(sed -n 's/^\.TH [^"]*"\([^"]*\)".*/\1/p' "$built")" "$date"
done
# The first entry of the changelog, without a Debian revision, and the day of its trailer.
agree "debian/changelog" "$(sed -n '1s/^kivfont (\([^)-]*\)\(-[^)]*\)\?).*/\1/p' "$root/debian/changelog")"
trailer="$(sed -n 's/^ -- .*>  //p' "$root/debian/changelog" | head -n 1)"
agree "debian/changelog's date" "$(date -u -d "$trailer" +%F)" "$date"

[ $status -eq 0 ] && echo "every place shows version $version of $date"
exit $status
