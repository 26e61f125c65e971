#!/usr/bin/env python3
"""The installer's start-up and footprint on a terminal that answers at once.

kivfont runs on a pseudo-terminal of 80 x 25 (TERM=xterm-256color) that this script reads
as fast as the program writes, so that no terminal multiplexer is measured. For each run:
  - start-up: from just before exec to the moment the introduction's prompt line has
    arrived on the terminal (its first frame), the catalogue of the archive read;
  - then Enter (the list screen), two Downs inside the list, a resize to 81 columns and back
    (the list screen drawn whole again), Esc, Esc;
  - the bytes the terminal got: the introduction whole (terminal set-up included), each Down
    and the full redraw of the list screen, and each Down's share of those;
  - kivfont's private memory (Private_Clean + Private_Dirty of /proc/PID/smaps_rollup) with
    the list screen shown, the figure its memory target is stated in: the pages only this
    process holds, where resident memory also counts the shared C library and C++ runtime
    pages every program using them shares;
  - and its peak resident memory (VmHWM) just before it ends.

Usage: bench/startup_pty.py KIVFONT DIRECTORY ARCHIVE_WORD [RUNS]
(run in DIRECTORY with the one word naming the archive, as a user would type it).
"""
import fcntl
import os
import pty
import select
import signal
import statistics
import struct
import sys
import termios
import time

PROMPT = "to continue".encode()
LIST_TITLE = b"SELECT FONTS"


def read_until(fd, wanted, seen, timeout=10.0):
    """Reads until `wanted` is in the output; returns the time it arrived."""
    deadline = time.perf_counter() + timeout
    while wanted not in seen:
        left = deadline - time.perf_counter()
        if left <= 0:
            raise TimeoutError(f"never saw {wanted!r} in {bytes(seen[-300:])!r}")
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                raise TimeoutError(f"the program ended before {wanted!r}: {bytes(seen[-300:])!r}")
            if not chunk:
                raise TimeoutError(f"the program ended before {wanted!r}: {bytes(seen[-300:])!r}")
            seen.extend(chunk)
    return time.perf_counter()


def read_quiet(fd, seen, quiet=0.3):
    """Reads until nothing has come for `quiet` seconds."""
    while True:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            return
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            return
        if not chunk:
            return
        seen.extend(chunk)


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def private_memory_kib(pid):
    total = 0
    with open(f"/proc/{pid}/smaps_rollup") as rollup:
        for line in rollup:
            if line.startswith(("Private_Clean:", "Private_Dirty:")):
                total += int(line.split()[1])
    return total


def one_run(kivfont, directory, word):
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8", TZ="UTC")
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.chdir(directory)
        os.execve(kivfont, [kivfont, word], env)
    seen = bytearray()
    shown = read_until(fd, PROMPT, seen)
    read_quiet(fd, seen, 0.2)
    first_screen = len(seen)
    os.write(fd, b"\r")
    read_until(fd, LIST_TITLE, seen)
    read_quiet(fd, seen)
    downs = []
    for _ in range(2):
        before = len(seen)
        os.write(fd, b"\x1b[B")
        read_quiet(fd, seen)
        downs.append(len(seen) - before)
    # A resize makes the whole list screen go out again: to one more column and back.
    for columns in (81, 80):
        before = len(seen)
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, columns, 0, 0))
        os.kill(pid, signal.SIGWINCH)
        read_quiet(fd, seen)
    redraw = len(seen) - before
    memory = peak_memory_kib(pid)
    private = private_memory_kib(pid)
    os.write(fd, b"\x1b")
    time.sleep(0.1)
    os.write(fd, b"\x1b")
    read_quiet(fd, seen, 0.5)
    os.waitpid(pid, 0)
    os.close(fd)
    return shown - start, first_screen, downs, redraw, memory, private


def main():
    kivfont, directory, word = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 20
    results = [one_run(kivfont, directory, word) for _ in range(runs)]
    starts = sorted(r[0] for r in results)
    print(f"start-up to the introduction's first frame: median {1000 * statistics.median(starts):.1f} ms "
          f"(min {1000 * starts[0]:.1f}, max {1000 * starts[-1]:.1f}, {runs} runs)")
    first, downs, redraw = results[-1][1], results[-1][2], results[-1][3]
    memory = max(r[4] for r in results)
    print(f"terminal bytes: the introduction drawn whole on a fresh terminal {first}; "
          f"the list screen drawn whole again (after a resize) {redraw}")
    for name, down in zip(("the first Down inside the list", "the next Down"), downs):
        print(f"  {name}: {down} bytes, {100 * down / redraw:.1f} % of the list screen's full "
              f"redraw, {100 * down / first:.1f} % of the introduction's")
    private = max(r[5] for r in results)
    print(f"kivfont's private memory (Private_Clean + Private_Dirty): {private} KiB "
          f"({private / 1024:.2f} MiB)")
    print(f"kivfont's peak resident memory (VmHWM): {memory} KiB ({memory / 1024:.2f} MiB)")


if __name__ == "__main__":
    main()
