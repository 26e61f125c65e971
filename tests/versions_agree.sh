#!/usr/bin/env bash
# The version kept in CMakeLists.txt is the one every place shows: kivfont and kivpak
# --version, the manual pages and the Debian package's changelog.
# Usage: versions_agree.sh VERSION BUILD_DIR
set -u
version="$1"
build="$2"
root="$(cd "$(dirname "$0")/.." && pwd)"
status=0

agree() {
    local what="$1" shown="$2"
    if [ "$shown" != "$version" ]; then
        echo "$what shows version '$shown', the project is $version"
        status=1
    fi
}

agree "kivpak --version" "$("$build/kivpak" --version | sed -n 's/^kivpak //p')"
agree "kivfont --version" "$("$build/kivfont" --version | sed -n 's/^kivfont //p')"
for page in "$root"/docs/man/*.1; do
    program="$(basename "$page" .1)"
    # .TH NAME SECTION DATE "PROGRAM VERSION" ...
    agree "$(basename "$page")" "$(sed -n "s/^\.TH .*\"$program \([^\"]*\)\".*/\1/p" "$page")"
done
# The first entry of the changelog, without a Debian revision.
agree "debian/changelog" "$(sed -n '1s/^kivfont (\([^)-]*\)\(-[^)]*\)\?).*/\1/p' "$root/debian/changelog")"

[ $status -eq 0 ] && echo "every place shows version $version"
exit $status
