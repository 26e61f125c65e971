"""kivfont installing into hard-disk images while a signal ends it at a random moment.

  image_kills.py KIVFONT RUN_DIR SOURCES SIGNAL RUNS DISK...

RUN_DIR holds FONTS.PAK, whose members are the files of SOURCES; every member is tagged and
installed into C:\\KIV\\ of a copy of a DISK (an image with its file system named as mtools
names it, IMAGE@@OFFSET), answering O when the one member already there is to be replaced.
The runs are shared among the DISKs in turn. Before its first run on a DISK, each worker
installs once to the end and times it; the signal then comes at a moment drawn evenly from
that time (plus a fifth), counted from the Enter on the path prompt. After every run:
  - fsck.fat -n: after SIGKILL it may find nothing but lost clusters (the two FATs then differ
    by them, and FAT32's free count is off by them); after any other signal, nothing at all;
  - every file and directory that was there before is there with its old bytes, except the
    replaced file, which holds either its old bytes or the member's, under its old name (a
    long name too: the file is looked for under the name mcopy gives it);
  - anything else is a member in C:\\KIV\\ with the member's bytes, or, after SIGKILL only, a
    temporary file $ppppppp.rrr (the installer's process and a random part) beside them.
Prints what the runs ended with, each failure with the run's number and moment; exits 1 when
any run failed or when no signal landed in the middle of a replacement. With KIV_KEEP_FAILED
naming a directory, the image of every failed run is kept there as runN.img.
"""

import multiprocessing
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ left in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from installer_pty import DOWN, ENTER, F10, SPACE, Installer, Stuck  # noqa: E402

TEMPORARY = re.compile(r"\$\d+\.\d+")
# What fsck.fat -n may say after SIGKILL: lost clusters, and what they make of the second
# FAT and of FAT32's free count when the run ended between writing one and the other.
LOST_CLUSTERS = [
    re.compile(r"FATs differ but appear to be intact\."),
    re.compile(r"  Using first FAT\."),
    re.compile(r"Reclaimed \d+ unused clusters? \(\d+ bytes\)\."),
    re.compile(r"Free cluster summary wrong \(\d+ vs\. really \d+\)"),
    re.compile(r"  Auto-correcting\."),
    re.compile(r"Leaving filesystem unchanged\."),
    re.compile(r""),
]

env = dict(os.environ, MTOOLS_SKIP_CHECK="1", TZ="UTC")
settings = {}
spans = {}  # per worker process: DISK -> seconds an install takes


def tree(directory):
    """Every file (with its bytes) and directory (with None) below `directory`."""
    found = {}
    for top, directories, files in os.walk(directory):
        for name in directories:
            found[os.path.relpath(os.path.join(top, name), directory)] = None
        for name in files:
            path = os.path.join(top, name)
            found[os.path.relpath(path, directory)] = open(path, "rb").read()
    return found


def raw_view(disk, scratch):
    """The disk as a raw image that mtools and fsck.fat read: a dynamic VHD (".vhd") is read
    back raw by qemu-img; any other image is itself."""
    image, offset = disk.rsplit("@@", 1)
    if not image.endswith(".vhd"):
        return disk
    raw = os.path.join(scratch, "view.raw")
    subprocess.run(["qemu-img", "convert", "-f", "vpc", "-O", "raw", image, raw], check=True)
    return f"{raw}@@{offset}"


def read_disk(disk, scratch):
    """The file system's whole tree, copied out by mtools."""
    out = os.path.join(scratch, "tree")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    subprocess.run(["mcopy", "-i", disk, "-s", "-n", "-m", "::/", out + "/"], env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return tree(out)


def fsck(disk, scratch):
    """fsck.fat -n's status and report lines (without its banner and summary)."""
    image, offset = disk.rsplit("@@", 1)
    checked = image
    if int(offset):
        checked = os.path.join(scratch, "partition.img")
        with open(image, "rb") as source, open(checked, "wb") as target:
            source.seek(int(offset))
            shutil.copyfileobj(source, target, 1 << 20)
    done = subprocess.run(["fsck.fat", "-n", checked], capture_output=True, text=True)
    lines = [line for line in (done.stdout + done.stderr).splitlines()
             if not line.startswith("fsck.fat ") and not line.startswith(checked + ":")]
    return done.returncode, lines


def install(image, signal_number=None, delay=None):
    """One run into `image`; with a signal, sent `delay` seconds after the Enter that starts
    the copy run. Returns (status, whether the run had finished, seconds the copy run took)."""
    run = Installer(settings["kivfont"], settings["run_dir"], ["--drive", f"c:={image}"])
    try:
        run.wait_for("to continue")
        run.send(ENTER)
        run.wait_for("SELECT FONTS")
        run.send((SPACE + DOWN) * settings["members"] + F10)
        run.wait_for("ENTER PATH")
        start = time.monotonic()
        run.send(ENTER)  # the default, c:\kiv\
        until = start + (delay if delay is not None else 60)
        answered = False
        while time.monotonic() < until and not run.seen("font files copied."):
            if not answered and run.seen("! Warning !"):
                run.send(b"o")
                answered = True
            run.pump(min(until, time.monotonic() + 0.002))
        finished = run.seen("font files copied.")
        took = time.monotonic() - start
        if signal_number is not None:
            run.signal(signal_number)
        elif not finished:
            raise Stuck("the install did not finish")
        else:
            run.send(b"\x1b")
        return run.finish(), finished, took
    except Stuck:
        run.signal(signal.SIGKILL)
        run.finish()
        raise


def check(disk, scratch, before, signal_number):
    """The failures found in the file system after a run."""
    failures = []
    disk = raw_view(disk, scratch)
    status, lines = fsck(disk, scratch)
    if signal_number == signal.SIGKILL:
        odd = [line for line in lines if not any(p.fullmatch(line) for p in LOST_CLUSTERS)]
        if odd:
            failures.append("fsck.fat -n: " + " | ".join(lines))
    elif status != 0 or lines:
        failures.append(f"fsck.fat -n (status {status}): " + " | ".join(lines))
    after = read_disk(disk, scratch)
    outcome = {"lost": any(l.startswith("Reclaimed") for l in lines), "temporary": 0}
    replaced = settings["replaced"]
    for path, old in before.items():
        if path not in after:
            failures.append(f"{path} is gone")
        elif path == replaced:
            if after[path] == old:
                outcome["replaced"] = "old"
            elif after[path] == settings["sources"][os.path.basename(path).upper()]:
                outcome["replaced"] = "new"
            else:
                failures.append(f"the replaced {path} is neither old nor new ({len(after[path])} bytes)")
        elif after[path] != old:
            failures.append(f"{path} changed")
    for path in sorted(set(after) - set(before)):
        directory, name = os.path.split(path)
        if directory == "KIV" and name in settings["sources"]:
            if after[path] != settings["sources"][name]:
                failures.append(f"{path} is not its member ({len(after[path] or b'')} bytes)")
        elif directory == "KIV" and TEMPORARY.fullmatch(name) and signal_number == signal.SIGKILL:
            outcome["temporary"] += 1
        else:
            failures.append(f"{path} was left")
    outcome["installed"] = sum(1 for p in after if p.startswith("KIV/") and p not in before
                               and os.path.basename(p) in settings["sources"])
    return failures, outcome


def one_run(task):
    disk, number, signal_number = task
    scratch = tempfile.mkdtemp(dir=settings["scratch"])
    try:
        template, offset = disk.rsplit("@@", 1)
        image = os.path.join(scratch, os.path.basename(template))
        copy = ["cp", "--sparse=always", template, image]
        before = settings["before"][disk]
        if disk not in spans:  # this worker's first run here: a whole install, timed
            subprocess.run(copy, check=True)
            try:
                status, finished, took = install(image)
            except Stuck as stuck:
                return {"failures": [f"the timed install into {disk}: {stuck}"]}
            failures, _ = check(f"{image}@@{offset}", scratch, before, None)
            if status != 0:
                failures.append(f"status {status}")
            if image.endswith(".vhd") and os.path.getsize(image) <= os.path.getsize(template):
                failures.append("the install added no block to the dynamic VHD")
            if failures:
                return {"failures": [f"the timed install into {disk}: {f}" for f in failures]}
            spans[disk] = took
        delay = random.Random(number).uniform(0, spans[disk] * 1.2)
        subprocess.run(copy, check=True)
        try:
            status, finished, _ = install(image, signal_number, delay)
        except Stuck as stuck:
            return {"failures": [f"run {number} ({disk}, {delay * 1000:.1f} ms): {stuck}"]}
        failures, outcome = check(f"{image}@@{offset}", scratch, before, signal_number)
        if status != 128 + signal_number:
            failures.append(f"status {status}")
        if failures and os.environ.get("KIV_KEEP_FAILED"):  # a directory for the images
            shutil.copy(image, os.path.join(os.environ["KIV_KEEP_FAILED"], f"run{number}.img"))
        outcome.update(finished=finished, disk=disk)
        return {"failures": [f"run {number} ({os.path.basename(template)}, signal after "
                             f"{delay * 1000:.1f} ms): {f}" for f in failures],
                "outcome": outcome}
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    kivfont, run_dir, sources, signal_name, runs = sys.argv[1:6]
    disks = sys.argv[6:]
    signal_number = getattr(signal, "SIG" + signal_name)
    settings.update(kivfont=kivfont, run_dir=run_dir, scratch=tempfile.mkdtemp())
    settings["sources"] = {name: open(os.path.join(sources, name), "rb").read()
                           for name in sorted(os.listdir(sources))}
    settings["members"] = len(settings["sources"])
    settings["before"] = {disk: read_disk(raw_view(disk, settings["scratch"]), settings["scratch"])
                          for disk in disks}
    replaced = {p for before in settings["before"].values() for p in before
                if p.startswith("KIV/") and os.path.basename(p).upper() in settings["sources"]}
    assert len(replaced) == 1, f"each disk needs the same one member in KIV: {replaced}"
    settings["replaced"] = replaced.pop()
    tasks = [(disks[n % len(disks)], n, signal_number) for n in range(int(runs))]
    workers = max(1, min(4, (os.cpu_count() or 2) - 1))
    with multiprocessing.get_context("fork").Pool(workers) as pool:
        results = pool.map(one_run, tasks, chunksize=1)
    shutil.rmtree(settings["scratch"], ignore_errors=True)

    failures = [f for r in results for f in r["failures"]]
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    outcomes = [r["outcome"] for r in results if "outcome" in r]
    for disk in disks:
        mine = [o for o in outcomes if o["disk"] == disk]
        counts = {
            "ended before the copy run's end": sum(not o["finished"] for o in mine),
            "replaced file old": sum(o.get("replaced") == "old" for o in mine),
            "replaced file new": sum(o.get("replaced") == "new" for o in mine),
            "temporary file left": sum(o["temporary"] > 0 for o in mine),
            "lost clusters": sum(o["lost"] for o in mine),
        }
        print(f"SIG{signal_name} into {os.path.basename(disk.rsplit('@@', 1)[0])}: {len(mine)} runs, "
              + ", ".join(f"{what} {n}" for what, n in counts.items()))
        middle = [o for o in mine if not o["finished"] and o.get("replaced") == "old"
                  and o["installed"] > 0]
        if mine and not middle:
            failures.append(f"no SIG{signal_name} landed during the copy run into {disk}")
            print(f"FAIL: no SIG{signal_name} landed during the copy run into {disk}", file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
