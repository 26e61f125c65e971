# Hard-disk images made and read by the real tools, for the end-to-end tests and the
# benchmarks: sfdisk writes the partition table, mkfs.fat the file system (at its partition's
# sector with --offset), mtools fills and lists it, fsck.fat checks it.
#
#   make_disk hdd.img mbr:06 16 32          # sets DISK: "hdd.img@@1048576"
#   mt mcopy "$DISK" a.txt ::/KIV/A.TXT     # any mtools command on the file system
#   fsck_clean "$DISK" || fail "..."        # fsck.fat -n has nothing to report
#
# A file system is named as mtools names it: the image's path, "@@" and the byte offset of
# the file system in the image.

export MTOOLS_SKIP_CHECK=1 # mtools' geometry check knows nothing of partitions in files

# make_disk IMAGE LAYOUT FAT MIB [mkfs.fat options...]: a new image of MIB mebibytes holding
# one FAT file system (FAT 12, 16 or 32) that the other options shape (cluster size, root
# entries). LAYOUT is where the file system lies:
#   superfloppy    the whole image, no partition table
#   fake-table     the whole image, with the one-entry table that mkfs.fat --mbr=y writes
#   mbr:TT         primary partition 1, type TT (hex), from sector 2048 to the end
#   high:TT        primary partition 1, type TT, from 5 GiB to the end: its offsets need more
#                  than 32 bits (the image is sparse: only what mkfs.fat writes takes room)
#   logical:TT     logical partition 5, type TT, in an extended partition after a small
#                  primary partition 1 of type 83h
#   vhd-...        any of the above followed by a fixed VHD footer
# Sets DISK to the file system's name.
make_disk() {
    local image="$1" layout="$2" fat="$3" mib="$4"
    shift 4
    local vhd="" start=0 sectors=$((mib * 2048))
    rm -f "$image"
    case "$layout" in vhd-*) vhd=1 layout="${layout#vhd-}" ;; esac
    truncate -s "${mib}M" "$image" || return 1
    local mbr=(--mbr=n)
    case "$layout" in
    superfloppy) ;;
    fake-table) mbr=(--mbr=y) ;;
    mbr:*)
        start=2048
        printf 'label: dos\nstart=%d, type=%s\n' "$start" "${layout#mbr:}" | sfdisk -q "$image" ||
            return 1
        ;;
    high:*)
        start=10485760
        printf 'label: dos\nstart=%d, type=%s\n' "$start" "${layout#high:}" | sfdisk -q "$image" ||
            return 1
        ;;
    logical:*)
        # The logical partition's own table sits one sector before it, in the extended one.
        start=8192
        printf 'label: dos\nstart=2048, size=4096, type=83\nstart=6144, type=5\nstart=%d, type=%s\n' \
            "$start" "${layout#logical:}" | sfdisk -q "$image" || return 1
        ;;
    *)
        echo "make_disk: unknown layout $layout" >&2
        return 1
        ;;
    esac
    ((start > 0)) && sectors=$((sectors - start))
    mkfs.fat "${mbr[@]}" -F "$fat" --offset "$start" -h "$start" "$@" "$image" $((sectors / 2)) \
        >/dev/null 2>&1 || { echo "make_disk: mkfs.fat -F $fat $* failed for $layout" >&2; return 1; }
    [ -z "$vhd" ] || add_vhd_footer "$image" || return 1
    DISK="$image@@$((start * 512))"
}

# add_vhd_footer IMAGE: appends the 512-byte footer that makes a raw image a fixed VHD.
add_vhd_footer() {
    python3 - "$1" <<'EOF'
import os, struct, sys, uuid
path = sys.argv[1]
size = os.path.getsize(path)
cylinders, heads, per_track = min(size // 512 // (16 * 63), 65535), 16, 63
footer = bytearray(512)
# Cookie, features, version, data offset (none), time stamp, creator and its version and
# host, original and current size, geometry, disk type 2 (fixed), checksum, identifier.
struct.pack_into(">8sIIQI4sI4sQQHBBII16sB", footer, 0, b"conectix", 2, 0x00010000,
                 0xFFFFFFFFFFFFFFFF, 0, b"kivt", 0x00010000, b"Wi2k", size, size,
                 cylinders, heads, per_track, 2, 0, uuid.UUID(int=1).bytes, 0)
checksum = ~sum(footer) & 0xFFFFFFFF
struct.pack_into(">I", footer, 64, checksum)
open(path, "ab").write(footer)
EOF
}

disk_image() { echo "${1%@@*}"; }
disk_offset() { echo "${1##*@@}"; }

# mt COMMAND DISK ARGUMENTS...: an mtools command on the file system DISK.
mt() {
    local command="$1" disk="$2"
    shift 2
    "$command" -i "$disk" "$@"
}

# fsck_report DISK: what fsck.fat -n says of the file system, its status on the last line.
# A file system inside a partition is checked in a copy of that partition alone.
fsck_report() {
    local image offset checked status
    image="$(disk_image "$1")"
    offset="$(disk_offset "$1")"
    checked="$image"
    if ((offset > 0)); then
        checked="$image.partition"
        dd if="$image" of="$checked" bs=1M skip="$offset" iflag=skip_bytes conv=sparse status=none
    fi
    fsck.fat -n "$checked" 2>&1 | sed -e '/^fsck.fat [0-9]/d' -e "\\|^$checked: |d"
    status=${PIPESTATUS[0]}
    [ "$checked" = "$image" ] || rm -f "$checked"
    echo "status $status"
}

# fsck_clean DISK: fsck.fat -n finds nothing at all; otherwise prints what it found.
fsck_clean() {
    local report
    report="$(fsck_report "$1")"
    [ "$report" = "status 0" ] && return 0
    echo "$report" >&2
    return 1
}

# disk_listing DISK: every directory and file of the file system, recursively, with its size,
# date and attributes, for comparing the whole tree before and after a run.
disk_listing() {
    mt mdir "$1" -/ -a ::/ | grep -v -e '^ Volume' -e 'bytes free' -e '^$'
    mt mattrib "$1" -/ ::/ 2>/dev/null
}

# free_bytes DISK: the free space that mdir reports.
free_bytes() {
    mt mdir "$1" ::/ | sed -n 's/^ *\([0-9 ]*\) bytes free$/\1/p' | tr -d ' '
}
