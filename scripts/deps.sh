# Installs the Debian packages a command needs, or says which to install.
# Usage: ensure_packages PACKAGE...
ensure_packages() {
    local missing=()
    local package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing ${missing[*]} ..." >&2
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq >/dev/null || true
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        echo "Installing ${missing[*]} ..." >&2
        sudo DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null || true
        sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    else
        echo "Please install these Debian packages first: sudo apt-get install ${missing[*]}" >&2
        return 1
    fi
}

# What building and running the programs needs.
BUILD_PACKAGES=(g++ make cmake pkg-config libncurses-dev)
# What the tests need on top: GoogleTest, tmux for the end-to-end runs, clang with its
# sanitizer runtimes for the fuzz targets, python3 for the damaged-archive builder, mkfs.fat
# and mtools for the diskette images.
TEST_PACKAGES=(libgtest-dev tmux python3 clang libclang-rt-14-dev locales dosfstools mtools)
# What the benchmark scripts in bench/ compare against and measure with.
BENCH_PACKAGES=(ncompress gzip python3 tmux)
