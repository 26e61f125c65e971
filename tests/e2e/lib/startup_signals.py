"""SIGTERM at random moments of kivfont's start-up, on the terminal this script runs on.

Usage: startup_signals.py KIVFONT RUNS MAX_DELAY_MS

Each run starts kivfont on this terminal (it takes the terminal over within a few
milliseconds), sends SIGTERM after a random delay up to MAX_DELAY_MS and waits for it to
end. The terminal's modes must then be as they were before the run. Prints one line,
"startup signals: RUNS runs, N ended by the signal, M left the modes changed", and exits 1
when M is not 0. The modes are set back after a run that changed them, so that one failure
does not spoil the runs after it.
"""
import os
import random
import signal
import sys
import termios
import time

kivfont, runs, max_delay = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]) / 1000
rng = random.Random(19)
tty = sys.stdin.fileno()
signalled = changed = 0
for _ in range(runs):
    before = termios.tcgetattr(tty)
    pid = os.fork()
    if pid == 0:
        os.execv(kivfont, [kivfont])
    time.sleep(rng.uniform(0, max_delay))
    os.kill(pid, signal.SIGTERM)
    _, status = os.waitpid(pid, 0)
    if os.WIFEXITED(status) and os.WEXITSTATUS(status) == 143:
        signalled += 1
    after = termios.tcgetattr(tty)
    if after != before:
        changed += 1
        termios.tcsetattr(tty, termios.TCSANOW, before)
# The program's screens are gone from the terminal: what stays is this line.
sys.stdout.write("\033[2J\033[H")
print(f"startup signals: {runs} runs, {signalled} ended by the signal, {changed} left the modes changed")
sys.exit(1 if changed else 0)
