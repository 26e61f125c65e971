"""kivfont on a pseudo-terminal of 80 x 25, driven from a script for runs whose timing matters:
many runs in a row, a signal at a chosen moment of the copy run, the time an install takes.

The script reads the terminal output as fast as the program writes it and knows a screen by a
text in that output, so no terminal multiplexer stands between (the tmux tests of
tests/e2e/lib/tmux.sh see the screen itself; these only see the bytes). Every wait has a
timeout and raises Stuck with the end of the output when it passes.

    run = Installer(kivfont, directory, ["--drive", "c:=disk.img"])
    run.wait_for("to continue"); run.send(ENTER)
    run.wait_for("SELECT FONTS"); run.send(SPACE + DOWN + SPACE)
    run.send(F10); run.wait_for("ENTER PATH")
    run.send(ENTER)                     # the default c:\\kiv\\
    run.wait_for("font files copied.")
    run.send(ESC); status = run.finish()
"""

import errno
import fcntl
import os
import pty
import select
import signal
import struct
import termios
import time

ENTER = b"\r"
SPACE = b" "
DOWN = b"\x1b[B"
F10 = b"\x1b[21~"
ESC = b"\x1b"
ALT_F = b"\x1bf"


class Stuck(Exception):
    """A wait that timed out, or a program that ended while a text was awaited."""


class Installer:
    def __init__(self, kivfont, directory, words, env=None):
        environment = dict(env if env is not None else os.environ)
        environment.update(TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8", TZ="UTC")
        self.output = bytearray()
        self.mark = 0  # where the next wait starts looking
        self.ended = False
        self.status = None
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
                os.chdir(directory)
                os.execve(kivfont, [kivfont] + list(words), environment)
            finally:
                os._exit(127)

    def _read(self, timeout):
        """Takes in what the terminal got within `timeout` seconds; False once it has ended."""
        if self.ended:
            return False
        ready, _, _ = select.select([self.fd], [], [], max(timeout, 0))
        if not ready:
            return True
        try:
            chunk = os.read(self.fd, 65536)
        except OSError as error:
            if error.errno != errno.EIO:
                raise
            chunk = b""
        if not chunk:
            self.ended = True
            return False
        self.output.extend(chunk)
        return True

    def wait_for(self, text, timeout=20.0):
        """Reads until `text` (str or bytes) has come since the last wait; returns the moment."""
        wanted = text.encode() if isinstance(text, str) else text
        deadline = time.monotonic() + timeout
        while True:
            found = self.output.find(wanted, self.mark)
            if found >= 0:
                self.mark = found + len(wanted)
                return time.monotonic()
            left = deadline - time.monotonic()
            if left <= 0 or not self._read(left):
                tail = bytes(self.output[-400:])
                why = "timed out" if left <= 0 else "the program ended"
                raise Stuck(f"{why} waiting for {wanted!r}; the output ends {tail!r}")

    def seen(self, text):
        """Whether `text` has come since the last wait, without reading more."""
        wanted = text.encode() if isinstance(text, str) else text
        return self.output.find(wanted, self.mark) >= 0

    def pump(self, until):
        """Reads until the monotonic moment `until`, or until the program ends."""
        while time.monotonic() < until and self._read(until - time.monotonic()):
            pass

    def settle(self, quiet=0.05, timeout=10.0):
        """Reads until nothing has come for `quiet` seconds."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            before = len(self.output)
            if not self._read(quiet) or len(self.output) == before:
                return

    def send(self, data):
        os.write(self.fd, data)

    def signal(self, number):
        try:
            os.kill(self.pid, number)
        except ProcessLookupError:
            pass

    def peak_memory_kib(self):
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def finish(self, timeout=20.0):
        """Waits for the program to end (killing it after `timeout`); returns its status as a
        shell shows it (128 + the signal for a killed one)."""
        deadline = time.monotonic() + timeout
        while self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                if self.status < 0:
                    self.status = 128 - self.status
                break
            if time.monotonic() > deadline:
                self.signal(signal.SIGKILL)
                deadline = time.monotonic() + 5
            self._read(0.01)
        while self._read(0):  # what was still on its way
            pass
        os.close(self.fd)
        return self.status
