#!/usr/bin/env python3
"""Writes a mixed corpus for the benchmarks: text, binaries and font-like data, the same bytes
on every machine (a fixed seed).

    mixed_corpus.py DIR COUNT BYTES [BINARY...]

writes COUNT files of BYTES bytes each, named F00.FNT, F01.FNT, ... (so that the installer can
install them), cycling through four kinds:
    text      prose-like lines from a vocabulary of made-up words
    binary    the given BINARY files (the project's own programs and libraries) cut into
              pieces; seeded noise with runs of zeros where none are given
    widths    font description tables: a heading, then per character its width and kerning
    glyphs    bitmap rows of character cells, with the runs of blank rows real fonts have
"""
import random
import sys
from pathlib import Path


def text(r, size):
    words = ["".join(r.choice("etaoinshrdlucmfwypvbgkqjxz") for _ in range(r.randint(1, 10)))
             for _ in range(2000)]
    out = bytearray()
    while len(out) < size:
        line = " ".join(r.choice(words) for _ in range(r.randint(4, 14)))
        out += (line[:1].upper() + line[1:] + ".\n").encode()
    return out[:size]


def binary(r, size, blobs):
    out = bytearray()
    while len(out) < size:
        if blobs:
            blob = r.choice(blobs)
            start = r.randrange(max(1, len(blob) - 65536))
            out += blob[start:start + r.randint(4096, 65536)]
        else:
            out += bytes(r.randrange(256) for _ in range(r.randint(64, 2048)))
            out += bytes(r.randint(0, 300))
    return out[:size]


def widths(r, size):
    out = bytearray()
    font = 0
    while len(out) < size:
        font += 1
        out += f"; font {font}: {r.choice(['Roman', 'Sans', 'Mono', 'Script'])} " \
               f"{r.choice([8, 10, 12, 14, 18, 24])} point\n".encode()
        out += f"HEIGHT {r.randint(8, 40)}\nBASELINE {r.randint(4, 30)}\n".encode()
        for c in range(32, 256):
            out += f"W {c:3d} {r.randint(3, 30):3d}  K {r.randint(-3, 3):+d}\n".encode()
    return out[:size]


def glyphs(r, size):
    out = bytearray()
    while len(out) < size:
        height = r.choice([8, 14, 16])
        for _ in range(height):
            if r.random() < 0.35:
                out.append(0)
            else:
                out.append(r.choice([0x18, 0x3C, 0x66, 0x7E, 0xC3, 0xFF, 0x81, 0x24]) &
                           r.randrange(256))
    return out[:size]


def main():
    directory, count, size = Path(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    blobs = [Path(p).read_bytes() for p in sys.argv[4:]]
    directory.mkdir(parents=True, exist_ok=True)
    r = random.Random(1989)
    kinds = [text, lambda r, n: binary(r, n, blobs), widths, glyphs]
    for n in range(count):
        (directory / f"F{n:02d}.FNT").write_bytes(bytes(kinds[n % 4](r, size)))


if __name__ == "__main__":
    main()
