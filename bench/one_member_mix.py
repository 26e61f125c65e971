#!/usr/bin/env python3
"""Writes one file of mixed content for unpacking as a single member, the same bytes for the
same machine and build: C headers of /usr/include, the project's own sources, programs (the
given BINARY files first, then /usr/bin), and a generated table of numbers, in pieces of
256 KiB taken in turn from each kind.

    one_member_mix.py FILE BYTES SOURCE_DIR [BINARY...]
"""
import os
import random
import sys
from pathlib import Path

PIECE = 256 << 10


def files_under(top, suffixes):
    found = []
    for dirpath, dirnames, filenames in os.walk(top):
        dirnames.sort()
        for name in sorted(filenames):
            path = Path(dirpath) / name
            if path.suffix in suffixes and path.is_file() and not path.is_symlink():
                found.append(path)
    return found


def stream(paths, most_each):
    """The files' bytes one after another, forever (at most most_each bytes of each)."""
    while True:
        gave = False
        for path in paths:
            try:
                data = path.read_bytes()[:most_each]
            except OSError:
                continue
            if data:
                gave = True
                yield data
        if not gave:
            raise SystemExit(f"nothing to read among {len(paths)} files")


def table():
    r = random.Random(24)
    row = 0
    while True:
        row += 1
        cells = [f"{row:6d}"] + [f"{r.randint(0, 4000):5d}" for _ in range(12)]
        yield (" ".join(cells) + "\n").encode()


def pieces(chunks):
    buffer = bytearray()
    for chunk in chunks:
        buffer += chunk
        while len(buffer) >= PIECE:
            yield bytes(buffer[:PIECE])
            del buffer[:PIECE]


def main():
    out, size, source = sys.argv[1], int(sys.argv[2]), Path(sys.argv[3])
    binaries = [Path(b) for b in sys.argv[4:]]
    binaries += [p for p in sorted(Path("/usr/bin").iterdir())
                 if p.is_file() and not p.is_symlink()]
    kinds = [
        pieces(stream(files_under("/usr/include", {".h"}), 1 << 20)),
        pieces(stream(files_under(source / "src", {".h", ".cpp"})
                      + files_under(source / "tests", {".h", ".cpp"}), 1 << 20)),
        pieces(stream(binaries, 1 << 20)),
        pieces(table()),
    ]
    written = 0
    with open(out, "wb") as f:
        while written < size:
            for kind in kinds:
                piece = next(kind)[:size - written]
                f.write(piece)
                written += len(piece)
                if written >= size:
                    break


if __name__ == "__main__":
    main()
