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

# The sanitizer and fuzzer runtimes that go with the installed clang: libclang-rt-N-dev for
# clang N where the release packages them apart (clang's own packages hold them otherwise).
clang_runtime_package() {
    local version
    version="$(clang -dumpversion 2>/dev/null | cut -d. -f1)"
    [ -n "$version" ] || return 0
    if dpkg-query -W "libclang-rt-$version-dev" >/dev/null 2>&1 ||
        apt-cache show "libclang-rt-$version-dev" >/dev/null 2>&1; then
        echo "libclang-rt-$version-dev"
    fi
}

# Everything scripts/test needs; the runtimes are chosen once clang is there.
ensure_test_packages() {
    ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" || return 1
    local runtime
    runtime="$(clang_runtime_package)"
    [ -z "$runtime" ] || ensure_packages "$runtime"
}

# What building and running the programs needs.
BUILD_PACKAGES=(g++ make cmake libncurses-dev libdsk4-dev)
# What the release build needs on top: clang, and llvm for llvm-profdata, which turns the
# training run's profile into the one that guides the archive library's build.
RELEASE_PACKAGES=(clang llvm)
# What the tests need on top: GoogleTest, tmux for the end-to-end runs, clang with its
# sanitizer runtimes for the fuzz targets, python3 for the damaged-archive builder, locales,
# tzdata for the runs in a time zone with daylight saving time, mkfs.fat and fsck.fat
# (dosfstools) and mtools for the diskette and hard-disk images, sfdisk (fdisk) for the
# hard disks' partition tables, libdsk-utils' dsktrans for the archived diskettes, and
# qemu-utils' qemu-img for the dynamic VHDs.
TEST_PACKAGES=(libgtest-dev tmux python3 clang llvm locales tzdata dosfstools mtools fdisk libdsk-utils
    qemu-utils)
# What -DKIV_BENCH=ON needs, and what the benchmark scripts in bench/ compare against and
# measure with.
BENCH_PACKAGES=(libbenchmark-dev ncompress gzip time python3 tmux)
