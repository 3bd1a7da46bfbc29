#!/usr/bin/env python3
"""Whole shelves in batch mode against the shell loop a user would write.

  shelf.py BINARY FOLDER [ROUNDS]

On a fresh copy of shelves of 300 and 2,000 small zip archives (every other
one with a new member), in rotating order each round (so that none always
runs first or last):
  loop    for f in *.BRC; do zip -sf "$f" | grep -qi BRE && zip -d "$f" '*.BRF'; done
  xargs8  the loop's body for each archive, eight at a time by xargs -P8
  serial  vantry-update --archiver zip .
  jobs8   vantry-update --archiver zip --jobs 8 .
Every run's shelf is checked afterwards: old members gone where a new one
was, nothing touched elsewhere, no file left beside the archives. Then the
program's peak memory over 1,000 and 10,000 archives named by --files-from.
Prints rows for bench/run: "figure|measured|goal|status".
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

SHELVES = (300, 2000)
MEMORY_SHELVES = (1000, 10000)
LOOP = """for f in *.BRC; do zip -sf "$f" | grep -qi BRE && zip -d "$f" '*.BRF'; done"""
BODY = """zip -sf "$1" | grep -qi BRE && zip -d "$1" '*.BRF'; exit 0"""
# The body quoted for sh -c: each ' closed, written escaped, opened again.
XARGS = ("printf '%s\\0' *.BRC | xargs -0 -P8 -n1 sh -c '" + BODY.replace("'", "'\\''") + "' sh")
TICK = os.sysconf("SC_CLK_TCK")


def template(folder, name, members):
    """A small zip made by zip itself, as the user's archives are."""
    src = os.path.join(folder, "members-" + name)
    os.mkdir(src)
    for member in members:
        with open(os.path.join(src, member), "w") as f:
            f.write(f"This is {member}.\n" + f"{member} " * 40 + "\n")
    path = os.path.abspath(os.path.join(folder, name))
    subprocess.run(["zip", "-q", path] + members, cwd=src, check=True)
    shutil.rmtree(src)
    return path


def make_shelf(folder, count, new_book, old_book):
    os.mkdir(folder)
    names = []
    for i in range(count):
        name = f"B{i:05d}.BRC"
        shutil.copyfile(new_book if i % 2 == 0 else old_book, os.path.join(folder, name))
        names.append(name)
    return names


def check_shelf(folder, names, contender):
    left = sorted(os.listdir(folder))
    if left != sorted(names) and sorted(set(left) - {"names.lst"}) != sorted(names):
        sys.exit(f"{contender}: files left beside the archives: "
                 f"{sorted(set(left) - set(names))[:5]}")
    for i, name in enumerate(names):
        with zipfile.ZipFile(os.path.join(folder, name)) as z:
            members = sorted(z.namelist())
        want = (["CH1.BRE", "INDEX.TXT"] if i % 2 == 0
                else ["CH1.BRF", "CH2.BRF", "INDEX.TXT"])
        if members != want:
            sys.exit(f"{contender}: {name} holds {members}, not {want}")


def run(argv, folder, sample_memory=False, any_status=False):
    """Wall time, own CPU and the whole tree's CPU (s), and peak RSS (KB)."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=folder, stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    os.set_blocking(child.stderr.fileno(), False)
    errors = b""
    peak = 0
    while True:
        # The ended process stays, unreaped, until its times are read.
        info = os.waitid(os.P_PID, child.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
        if info is not None:
            break
        if sample_memory:
            try:
                with open(f"/proc/{child.pid}/status") as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            peak = max(peak, int(line.split()[1]))
            except OSError:
                pass
        try:
            errors += child.stderr.read() or b""
        except BlockingIOError:
            pass
        time.sleep(0.005 if sample_memory else 0.002)
    wall = time.perf_counter() - start
    with open(f"/proc/{child.pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    own = (int(fields[11]) + int(fields[12])) / TICK
    whole = own + (int(fields[13]) + int(fields[14])) / TICK
    child.wait()
    errors += child.stderr.read() or b""
    if child.returncode != 0 and not any_status:
        sys.exit(f"{argv[0]}: exit status {child.returncode}: {errors.decode(errors='replace')[-500:]}")
    return wall, own, whole, peak


def verdict(ok):
    return "met" if ok else "MISSED"


def main():
    binary, work = os.path.abspath(sys.argv[1]), sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    os.makedirs(work, exist_ok=True)
    new_book = template(work, "new.zip", ["CH1.BRE", "CH1.BRF", "CH2.BRF", "INDEX.TXT"])
    old_book = template(work, "old.zip", ["CH1.BRF", "CH2.BRF", "INDEX.TXT"])
    contenders = {
        "loop": ["bash", "-c", LOOP],
        "xargs8": ["bash", "-c", XARGS],
        "serial": [binary, "--archiver", "zip", "."],
        "jobs8": [binary, "--archiver", "zip", "--jobs", "8", "."],
    }
    order = list(contenders)
    rows = []
    for shelf in SHELVES:
        walls = {name: [] for name in order}
        own = {name: [] for name in order}
        whole = {name: [] for name in order}
        print(f"shelf: {shelf} zip archives, {rounds} rounds of {', '.join(order)} "
              "in rotating order ...", file=sys.stderr)
        for round_number in range(rounds):
            turn = order[round_number % len(order):] + order[:round_number % len(order)]
            for name in turn:
                folder = os.path.join(work, f"shelf-{name}-{round_number}")
                names = make_shelf(folder, shelf, new_book, old_book)
                # The loop's status is its last grep's.
                wall, cpu, tree, _ = run(contenders[name], folder, any_status=name in ("loop", "xargs8"))
                check_shelf(folder, names, name)
                shutil.rmtree(folder)
                walls[name].append(wall)
                own[name].append(cpu)
                whole[name].append(tree)

        for name in order:
            rows.append((f"  shelf {shelf}: {name} wall",
                         f"{statistics.median(walls[name]) * 1000:.0f} ms median, "
                         f"{min(walls[name]) * 1000:.0f} min", "-", "-"))
        # Each round's contenders ran back to back: their ratio holds when the
        # shared machine's speed drifts between rounds. The worst round beside.
        for ours, theirs, what in (("serial", "loop", "shell loop"), ("jobs8", "xargs8", "xargs -P8")):
            ratios = [o / t for o, t in zip(walls[ours], walls[theirs])]
            ratio = statistics.median(ratios)
            rows.append((f"shelf {shelf}: {ours} / {what}", f"{ratio:.2f} (worst {max(ratios):.2f})",
                         "<= 0.5", verdict(ratio <= 0.5)))
        speedup = statistics.median(s / j for s, j in zip(walls["serial"], walls["jobs8"]))
        rows.append((f"  shelf {shelf}: serial / --jobs 8 ({os.cpu_count()} CPUs)", f"{speedup:.2f}",
                     "-", "-"))
        for name in ("serial", "jobs8"):
            share = max(o / w for o, w in zip(own[name], whole[name]) if w > 0)
            rows.append((f"  shelf {shelf}: {name}: program's CPU / all", f"{share * 100:.1f} % (worst)",
                         "-", "-"))

    peaks = {}
    for count in MEMORY_SHELVES:
        folder = os.path.join(work, f"memory-{count}")
        names = make_shelf(folder, count, new_book, old_book)
        with open(os.path.join(folder, "names.lst"), "w") as f:
            f.write("".join(n + "\n" for n in names))
        print(f"shelf: peak memory over {count} archives (--files-from, --jobs 8) ...",
              file=sys.stderr)
        _, _, _, peaks[count] = run([binary, "--archiver", "zip", "--jobs", "8",
                                     "--files-from", "names.lst"], folder, sample_memory=True)
        check_shelf(folder, names, f"--files-from over {count}")
        shutil.rmtree(folder)
    small, big = (peaks[c] for c in MEMORY_SHELVES)
    rows.append((f"  program peak RSS, {MEMORY_SHELVES[0]} archives", f"{small} KB", "-", "-"))
    rows.append((f"program peak RSS, {MEMORY_SHELVES[1]} archives", f"{big} KB",
                 f"{MEMORY_SHELVES[0]}'s +-1024 KB", verdict(abs(big - small) <= 1024)))
    for row in rows:
        print("|".join(row))


if __name__ == "__main__":
    main()
