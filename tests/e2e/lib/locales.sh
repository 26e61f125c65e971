# Locales that are neither UTF-8 nor ASCII, compiled for the test alone: make_test_locales DIR
# builds en_US.ISO-8859-1 and fr_FR.ISO-8859-15 into DIR (from the locales package's sources),
# to be used with LOCPATH=DIR. The system's own locales are left as they are.
TEST_LOCALES=(en_US.ISO-8859-1 fr_FR.ISO-8859-15)
make_test_locales() {
    local dir="$1" name
    mkdir -p "$dir"
    for name in "${TEST_LOCALES[@]}"; do
        [ -d "$dir/$name" ] && continue
        localedef --no-archive -i "${name%%.*}" -f "${name#*.}" "$dir/$name" >/dev/null 2>&1 ||
            { echo "cannot make the locale $name (localedef, locales package)" >&2; return 1; }
    done
}
