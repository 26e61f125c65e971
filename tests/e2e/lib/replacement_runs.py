"""Many kivpak runs whose timing matters, driven from one process so that the moments vary.

  replacement_runs.py sigterm KIVPAK WORK RUNS
      kivpak extract --force and kivpak create --force replace a file while SIGTERM arrives at
      a random moment. After every run the file is exactly the old one or the new one, and
      nothing else is in its directory.
  replacement_runs.py concurrent KIVPAK WORK ROUNDS
      Two extractions into one empty directory at the same time, of two archives with
      different members, and of one archive twice (--force). Every file ends with its own
      member's bytes, both runs succeed, and nothing else is left.

Prints one line of counts; exits 1 after printing every failure.
"""

import os
import random
import shutil
import signal
import subprocess
import sys
import time

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text, file=sys.stderr)


def noisy(size, seed):
    r = random.Random(seed)
    words = [bytes(r.choice(b"abcdefghij") for _ in range(r.randint(2, 8))) for _ in range(300)]
    out = bytearray()
    while len(out) < size:
        out += b" ".join(r.choice(words) for _ in range(10)) + b"\n"
        if r.random() < 0.1:
            out += bytes(r.randrange(256) for _ in range(100))
    return bytes(out[:size])


def listing(directory):
    return sorted(os.listdir(directory))


def sigterm(kivpak, work, runs):
    source = os.path.join(work, "source")
    os.makedirs(source, exist_ok=True)
    new = noisy(3_000_000, 1)
    old = b"the old contents of M.FNT\n"
    open(os.path.join(source, "M.FNT"), "wb").write(new)
    archive = os.path.join(work, "m.pak")
    subprocess.run([kivpak, "create", archive, os.path.join(source, "M.FNT")], check=True)
    new_archive = open(archive, "rb").read()
    old_archive = b"an old archive\n"
    r = random.Random(10)
    outcomes = {}
    # Calibrate the window: the moments are spread over one whole run.
    start = time.monotonic()
    dest = os.path.join(work, "calibrate")
    os.makedirs(dest)
    subprocess.run([kivpak, "extract", "-q", "-C", dest, archive], check=True)
    span = max(time.monotonic() - start, 0.005) * 2.0
    for run in range(runs):
        dest = os.path.join(work, f"run{run}")
        os.makedirs(dest)
        if run % 3 == 2:  # create --force over an existing archive
            target, old_bytes, new_bytes = os.path.join(dest, "OUT.PAK"), old_archive, new_archive
            words = [kivpak, "create", "--force", target, os.path.join(source, "M.FNT")]
        else:
            target, old_bytes, new_bytes = os.path.join(dest, "M.FNT"), old, new
            words = [kivpak, "extract", "-q", "--force", "-C", dest, archive]
        open(target, "wb").write(old_bytes)
        process = subprocess.Popen(words, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(r.uniform(0, span))
        process.send_signal(signal.SIGTERM)
        status = process.wait()
        status = 128 - status if status < 0 else status  # killed before the handlers were in
        contents = open(target, "rb").read()
        which = "old" if contents == old_bytes else "new" if contents == new_bytes else None
        if which is None:
            fail(f"run {run}: {target} is neither the old nor the new file ({len(contents)} bytes)")
        if status not in (0, 143):
            fail(f"run {run}: status {status}")
        if listing(dest) != [os.path.basename(target)]:
            fail(f"run {run}: left {listing(dest)}")
        outcomes[(which, status)] = outcomes.get((which, status), 0) + 1
        shutil.rmtree(dest)
    print("sigterm:", ", ".join(f"{w} file, status {s}: {n}" for (w, s), n in sorted(outcomes.items(), key=str)))
    if not any(s == 143 and w == "old" for (w, s) in outcomes):
        fail("no signal landed during a replacement: the runs say nothing")


def concurrent(kivpak, work, rounds):
    sources = {}
    for prefix in ("X", "Y"):
        directory = os.path.join(work, prefix)
        os.makedirs(directory)
        paths = []
        for n in range(8):
            name = f"{prefix}{n}.FNT"
            data = noisy(200_000 + 37 * n, ord(prefix) * 100 + n)
            open(os.path.join(directory, name), "wb").write(data)
            sources[name] = data
            paths.append(os.path.join(directory, name))
        subprocess.run([kivpak, "create", os.path.join(work, f"{prefix}.PAK")] + paths, check=True)
    x, y = os.path.join(work, "X.PAK"), os.path.join(work, "Y.PAK")
    for round_ in range(rounds):
        same = round_ % 4 == 3  # one archive twice, both replacing what the other wrote
        dest = os.path.join(work, f"round{round_}")
        os.makedirs(dest)
        second = x if same else y
        extra = ["--force"] if same else []
        runs = [subprocess.Popen([kivpak, "extract", "-q", "-C", dest] + extra + [archive],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                for archive in (x, second)]
        for process in runs:
            _, err = process.communicate()
            if process.returncode != 0:
                fail(f"round {round_}: status {process.returncode}: {err.decode(errors='replace')}")
        expected = sorted(n for n in sources if n.startswith("X") or not same)
        if listing(dest) != expected:
            fail(f"round {round_}: {listing(dest)}")
        for name in listing(dest):
            if name in sources and open(os.path.join(dest, name), "rb").read() != sources[name]:
                fail(f"round {round_}: {name} holds other bytes")
        shutil.rmtree(dest)
    print(f"concurrent: {rounds} rounds")


def main():
    command, kivpak, work, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    {"sigterm": sigterm, "concurrent": concurrent}[command](kivpak, work, count)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
