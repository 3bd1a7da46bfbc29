#!/usr/bin/env python3
"""A 20,000-member archive: start to decision against the archiver's own
listing of it.

  big_archive.py BINARY FOLDER ROUNDS ARCHIVER LIST_SWITCH

In FOLDER two zip archives of 20,000 small members: BIG.BRC with its last
member new, OLD.BRC with none. In rotating order each round (after one
warm-up round):
  listing      ARCHIVER LIST_SWITCH BIG.BRC
  batch        vantry-update --archiver ARCHIVER -n BIG.BRC (the dry run: the
               listing, the scan and the member names; nothing deleted)
  interactive  the program in a pseudo-terminal, the update typed up to the
               last chance; timed from the key that starts the listing to
               the question that OLD.BRC holds no new member (its decision)
The interactive program's listing is OLD.BRC's, which is as long as BIG.BRC's.
Prints rows for bench/run: "figure|measured|goal|status".
"""

import os
import statistics
import subprocess
import sys
import time
import zipfile

from frames import read_screen
from measure import finish, terminal_env
from measure import spawn as pty_spawn

MEMBERS = 20000


def make(path, new_last):
    with zipfile.ZipFile(path, "w") as archive:
        for i in range(MEMBERS):
            kind = "BRE" if new_last and i == MEMBERS - 1 else "BRF"
            archive.writestr(f"VOLUME{i // 1000:02d}/CHAPTER{i:05d}.{kind}", f"{i}\n")


def timed(argv, folder):
    start = time.perf_counter()
    subprocess.run(argv, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start


def interactive(binary, folder, list_switch):
    env = {k: v for k, v in terminal_env().items() if k != "COMSPEC"}
    pid, master = pty_spawn([binary], folder, env)
    try:
        for keys, want in ((b"", b"Enter your selection: "), (b"1\r", b"update: "),
                           (b"old\r", b"{usually -d}: "), (b"-d\r", b"or -l}: "),
                           (list_switch.encode() + b"\r", b"continue. ")):
            if keys:
                os.write(master, keys)
            out, _ = read_screen(master, True, want)
            if want not in out:
                sys.exit(f"interactive: no {want!r} (output {out[-120:]!r})")
        start = time.perf_counter()
        os.write(master, b"x")
        out, last = read_screen(master, True, b"{Y/N}")
        if b"{Y/N}" not in out:
            sys.exit(f"interactive: no question after the listing (output {out[-120:]!r})")
        # The time the question was written: the read that brought it.
        wall = last - start
        os.write(master, b"n\r")
        read_screen(master, True, b"Enter your selection: ")
        os.write(master, b"2\r")
        read_screen(master, True, None)
    finally:
        finish(pid, master)
    return wall


def main(argv):
    if len(argv) != 6:
        sys.exit(__doc__)
    binary, folder, rounds, archiver, list_switch = os.path.abspath(argv[1]), argv[2], int(argv[3]), argv[4], argv[5]
    os.makedirs(folder, exist_ok=True)
    make(os.path.join(folder, "BIG.BRC"), True)
    make(os.path.join(folder, "OLD.BRC"), False)
    with open(os.path.join(folder, "VANTRY.DEF"), "w") as f:
        f.write(f"Brevanta\n{archiver} -A\nC:\\BREVANTA\n80\n25\n")
    contenders = {
        "listing": lambda: timed([archiver] + list_switch.split() + ["BIG.BRC"], folder),
        "batch": lambda: timed([binary, "--archiver", archiver, "-n", "BIG.BRC"], folder),
        "interactive": lambda: interactive(binary, folder, list_switch),
    }
    order = list(contenders)
    walls = {name: [] for name in order}
    for round_number in range(rounds + 1):
        turn = order[round_number % len(order):] + order[:round_number % len(order)]
        for name in turn:
            wall = contenders[name]()
            if round_number:
                walls[name].append(wall)
    rows = [(f"  20,000 members, {archiver}: listing, batch, interactive wall (ms)",
             ", ".join(f"{statistics.median(walls[n]) * 1000:.1f}" for n in order), "-", "-")]
    for name in ("batch", "interactive"):
        ratios = [w / l for w, l in zip(walls[name], walls["listing"])]
        ratio = statistics.median(ratios)
        rows.append((f"20,000 members, {archiver}: {name} start to decision / {archiver} {list_switch}",
                     f"{ratio:.2f} (worst {max(ratios):.2f})", "<= 1.05",
                     "met" if ratio <= 1.05 else "MISSED"))
    for row in rows:
        print("|".join(row))


if __name__ == "__main__":
    main(sys.argv)
