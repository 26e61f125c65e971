#!/usr/bin/env python3
"""Builds damaged copies of a sound archive, one fault each, and a table of what a reader
must make of them.

    damaged_archives.py SOUND.PAK OUT_DIR

SOUND.PAK is an archive that kivpak created with at least three members, descriptions on the
first two, the end marker and the closing record. Each damaged copy is OUT_DIR/NAME.PAK; the
table OUT_DIR/table.tsv has one line per copy:

    NAME <tab> VERDICT <tab> MEMBER <tab> WHAT

MEMBER is "-" but for VERDICT member.

VERDICT is one of
    corrupted      the catalogue is unreadable: "Packed font file is corrupted", status 1
    incorrectly    a member is packed by another method: "... packed incorrectly", status 1
    member         the catalogue is sound, MEMBER's data is damaged: only MEMBER fails
    sound          every reader takes the archive as it is
    closing        no closing record: kivpak reads it as sound, the installer as corrupted
"""
import struct
import sys
from pathlib import Path

HEADER = 29
RECORD = 8


def parse(data):
    """Offsets of the member headers, their packed sizes, the end marker and the records."""
    members, at = [], 0
    while data[at + 1] != 0:
        size = struct.unpack_from("<I", data, at + 15)[0]
        members.append((at, size))
        at += HEADER + size
    end = at
    records, at = [], end + 2
    while data[at + 1] != 0:
        length = struct.unpack_from("<I", data, at + 4)[0]
        records.append((at, length))
        at += RECORD + length
    return members, end, records, at


def main():
    sound = Path(sys.argv[1]).read_bytes()
    out = Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)
    members, end, records, closing = parse(sound)
    assert len(members) >= 3 and len(records) >= 2 and closing + 2 == len(sound)
    (a, a_size), (b, b_size), (c, c_size) = members[:3]
    name_of = [sound[m + 2 : m + 15].split(b"\0")[0].decode() for m, _ in members]
    table = []

    def case(name, verdict, data, what, member="-"):
        (out / f"{name}.PAK").write_bytes(bytes(data))
        table.append(f"{name}\t{verdict}\t{member}\t{what}")

    def patched(offset, new_bytes):
        data = bytearray(sound)
        data[offset : offset + len(new_bytes)] = new_bytes
        return data

    def flipped(offset):
        data = bytearray(sound)
        data[offset] ^= 0xFF
        return data

    def sized(member_offset, size):
        return patched(member_offset + 15, struct.pack("<I", size))

    # Cut short at every field of the catalogue.
    for name, length, what in [
        ("cut-empty", 0, "an empty file"),
        ("cut-marker", 1, "only the first header's marker"),
        ("cut-method", 2, "after the first method byte"),
        ("cut-name", 8, "inside the first name"),
        ("cut-size", 17, "inside the first packed size"),
        ("cut-date", 20, "inside the first date"),
        ("cut-time", 22, "inside the first time"),
        ("cut-crc", 24, "inside the first CRC"),
        ("cut-unpacked", 27, "inside the first unpacked size"),
        ("cut-data", a + HEADER + a_size // 2, "inside the first member's packed data"),
        ("cut-second", b, "where the second header starts"),
        ("cut-second-name", b + 6, "inside the second name"),
        ("cut-last-data", c + HEADER + 3, "inside the last member's packed data"),
        ("cut-end", end + 1, "after the end marker's first byte"),
        ("cut-record", records[0][0] + 5, "inside a description record's header"),
        ("cut-record-data", records[0][0] + RECORD + 4, "inside a description's text"),
        ("cut-closing", closing + 1, "after the closing record's first byte"),
    ]:
        case(name, "corrupted", sound[:length], f"cut short {what}")
    case("cut-no-records", "closing", sound[: end + 2], "nothing after the end marker")
    case("cut-before-closing", "corrupted", sound[:closing], "records but no closing record")

    # Wrong markers.
    case("marker-first", "corrupted", patched(a, b"\x1b"), "first header marker 1Bh")
    case("marker-second", "corrupted", patched(b, b"\x00"), "second header marker 00h")
    case("marker-end", "corrupted", patched(end, b"\xfe"), "end marker's marker FEh")
    case("marker-record", "corrupted", patched(records[1][0], b"\xfd"), "record marker FDh")
    case("marker-closing", "corrupted", patched(closing, b"\x1a"), "closing marker 1Ah")

    # Other packing methods.
    case("method-first-9", "incorrectly", patched(a + 1, b"\x09"), "first member method 9")
    case("method-second-2", "incorrectly", patched(b + 1, b"\x02"), "second member method 2")
    case("method-last-255", "incorrectly", patched(c + 1, b"\xff"), "last member method 255")

    # Lengths that reach past the end or miss the next header.
    case("size-huge", "corrupted", sized(a, 0xFFFFFFF0), "first packed size FFFFFFF0h")
    case("size-2g", "corrupted", sized(b, 0x80000000), "second packed size 2 GiB")
    case("size-past-end", "corrupted", sized(c, c_size + 1000), "last packed size past the end")
    case("size-short", "corrupted", sized(b, b_size - 7), "second packed size 7 short")
    case("size-long", "corrupted", sized(a, a_size + 1), "first packed size one long")
    case("record-huge", "corrupted",
         patched(records[0][0] + 4, struct.pack("<I", 0xFFFFFFFF)), "description length FFFFFFFFh")
    case("record-past-end", "corrupted",
         patched(records[1][0] + 4, struct.pack("<I", len(sound))), "description length past the end")

    # Names that would reach outside the destination.
    case("name-slash", "corrupted", patched(a + 2, b"A/FNT"), "a name holding /")
    case("name-dotdot", "corrupted", patched(b + 2, b"..\0"), "the name ..")
    case("name-empty", "corrupted", patched(c + 2, b"\0"), "an empty name")
    case("name-backslash", "corrupted", patched(c + 2, b"\\C.FN"), "a name holding \\")

    # Counts: 99 members is the most a catalogue holds, one more is too many.
    a_member = sound[a : a + HEADER + a_size]
    tail = sound[end:]

    def many(count):
        data = bytearray()
        for n in range(count):
            member = bytearray(a_member)
            member[2:15] = f"M{n:02d}.FNT".encode().ljust(13, b"\0")
            data += member
        return data + tail

    case("count-99", "sound", many(99), "99 members")
    case("count-100", "corrupted", many(100), "100 members")
    case("count-record-file", "sound",
         patched(records[0][0] + 2, struct.pack("<H", 40000)), "a description of member 40000")
    case("unpacked-size-larger", "sound", patched(a + 25, b"\0\0\1\0"),
         "an unpacked size larger than the data (the CRC decides)")
    case("record-unknown-type", "sound", patched(records[1][0] + 1, b"\x07"),
         "an unknown record type")

    # Damaged packed data and CRCs: the catalogue stays sound, one member fails.
    case("data-start", "member", flipped(a + HEADER), "first byte of packed data", name_of[0])
    case("data-second-byte", "member", flipped(a + HEADER + 1), "second packed byte", name_of[0])
    case("data-middle", "member", flipped(b + HEADER + b_size // 2), "middle of packed data",
         name_of[1])
    case("data-end", "member", flipped(b + HEADER + b_size - 1), "last byte of packed data",
         name_of[1])
    case("data-zeroed", "member",
         patched(b + HEADER + 1000, bytes(4000)), "4,000 packed bytes zeroed", name_of[1])
    case("unpacked-size-smaller", "member", patched(a + 25, b"\1\0\0\0"),
         "an unpacked size of 1: the data unpacks past it", name_of[0])
    case("crc-wrong", "member", flipped(c + 23), "wrong CRC", name_of[2])
    case("crc-swapped", "member",
         patched(a + 23, sound[a + 24 : a + 25] + sound[a + 23 : a + 24]), "CRC bytes swapped",
         name_of[0])

    (out / "table.tsv").write_text("\n".join(table) + "\n")


if __name__ == "__main__":
    main()
