"""Rewrites the member names of an archive in place, for names that kivpak create would refuse.

Usage: archive_names.py ARCHIVE INDEX=HEX... [--unpacked INDEX=SIZE]...
Each INDEX=HEX gives member INDEX (from 0) the name whose bytes are HEX (at most 12 bytes;
the rest of the 13-byte field becomes NUL). --unpacked sets a member's Unpacked size field.
"""

import struct
import sys

HEADER = 29


def member_offsets(data):
    offsets, at = [], 0
    while at + 2 <= len(data) and data[at] == 0x1A and data[at + 1] != 0:
        offsets.append(at)
        (size,) = struct.unpack_from("<I", data, at + 15)
        at += HEADER + size
    return offsets


def main():
    path, words = sys.argv[1], sys.argv[2:]
    data = bytearray(open(path, "rb").read())
    offsets = member_offsets(data)
    unpacked = False
    for word in words:
        if word == "--unpacked":
            unpacked = True
            continue
        index, value = word.split("=", 1)
        at = offsets[int(index)]
        if unpacked:
            struct.pack_into("<I", data, at + 25, int(value))
            unpacked = False
        else:
            name = bytes.fromhex(value)
            assert 0 < len(name) <= 12, word
            data[at + 2 : at + 15] = name.ljust(13, b"\0")
    open(path, "wb").write(data)


if __name__ == "__main__":
    main()
