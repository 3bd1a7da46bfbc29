#!/usr/bin/env python3
"""Measuring helpers for bench/run.

  measure.py race RUNS [--ratio A/B ...] NAME 'COMMAND' [NAME 'COMMAND' ...]
      Runs the commands in turn (A B C A B C ...) RUNS times after one warm-up
      round. Their output goes to a pipe that is read and dropped, unless the
      command ends in '>/dev/null' (not for grep: it stops at the first match
      when its output is /dev/null). Prints "time NAME min median cpu" in
      milliseconds, and for each --ratio "ratio A/B median min max" of the
      rounds' wall-time ratios.

  measure.py screens RUNS BINARY FOLDER [CURSES_MENU]
      In turn, RUNS times: starts the program (in FOLDER) in a pseudo-terminal
      of 80x25, answering its cursor position request, until the menu screen
      stands, then types one key; the same menu drawn by the small ncurses
      program CURSES_MENU, when given; `dialog --msgbox`, when installed.
      Prints "NAME median min max" for the bytes of each first frame and the
      bytes echoing the key. (Times to the first frame: bench/first_frame.)
"""

import fcntl
import os
import pty
import select
import shlex
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import termios
import time

QUIET_S = 0.25      # no output for this long: the frame is complete
TIMEOUT_S = 10.0    # a run that never settles is given up


def race(runs, args):
    ratios = []
    while args and args[0] == "--ratio":
        ratios.append(args[1].split("/"))
        args = args[2:]
    names = args[0::2]
    commands = []
    for text in args[1::2]:
        argv = shlex.split(text)
        to_null = argv[-1:] == [">/dev/null"]
        commands.append((argv[:-1] if to_null else argv, to_null))
    walls = {n: [] for n in names}
    cpus = {n: [] for n in names}
    for round_number in range(runs + 1):
        for name, (argv, to_null) in zip(names, commands):
            out = subprocess.DEVNULL if to_null else subprocess.PIPE
            start = time.perf_counter()
            child = subprocess.Popen(argv, stdout=out)
            if not to_null:
                while child.stdout.read(1 << 16):
                    pass
            _, status, usage = os.wait4(child.pid, 0)
            wall = time.perf_counter() - start
            code = os.waitstatus_to_exitcode(status)
            if code != 0 and not (code == 1 and ("grep" in argv or "rg" in argv)):
                sys.exit(f"{name}: exit status {code}")
            if round_number == 0:
                continue  # warm-up: the file into the page cache
            walls[name].append(wall)
            cpus[name].append(usage.ru_utime + usage.ru_stime)
    for name in names:
        print(f"time {name} {min(walls[name]) * 1000:.1f} "
              f"{statistics.median(walls[name]) * 1000:.1f} "
              f"{statistics.median(cpus[name]) * 1000:.1f}")
    # Each round's pair ran back to back, so its ratio holds when the
    # machine's speed drifts between rounds.
    for a, b in ratios:
        pair = [x / y for x, y in zip(walls[a], walls[b])]
        print(f"ratio {a}/{b} {statistics.median(pair):.2f} {min(pair):.2f} {max(pair):.2f}")


def spawn(argv, folder, env):
    """Forks argv onto a new 80x25 pseudo-terminal; returns (pid, master)."""
    pid, master = pty.fork()
    if pid == 0:
        try:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.chdir(folder)
            os.execvpe(argv[0], argv, env)
        except OSError as error:
            os.write(2, f"cannot start {argv[0]}: {error}\r\n".encode())
        os._exit(127)
    return pid, master


def read_until_quiet(master, answer_report, deadline, want=None):
    """Reads what the child writes until it has been quiet for QUIET_S
    (and, with want, after want has shown up). Returns (bytes, time of the
    last byte)."""
    got = bytearray()
    last = None
    while True:
        now = time.perf_counter()
        if now > deadline:
            break
        seen = want is None or want in got
        wait = QUIET_S if (seen and got) else min(QUIET_S, deadline - now)
        ready, _, _ = select.select([master], [], [], wait)
        if not ready:
            if seen and got:
                break
            continue
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:
            break  # the child has gone
        if not chunk:
            break
        last = time.perf_counter()
        before = len(got)
        got += chunk
        if answer_report and b"\x1b[6n" in got[max(0, before - 3):]:
            os.write(master, b"\x1b[1;1R")
    return bytes(got), last


def finish(pid, master):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    os.waitpid(pid, 0)
    os.close(master)


def terminal_env():
    env = dict(os.environ)
    env["TERM"] = "xterm"
    env["LANG"] = env.get("BENCH_LANG", "C.UTF-8")
    env.pop("LC_ALL", None)
    env["LINES"] = "25"
    env["COLUMNS"] = "80"
    return env


PROMPT = b"Enter your selection: "
DIALOG = ["dialog", "--msgbox", "Remove Brevanta v7.xx files from archive", "5", "60"]


def first_frame(argv, folder, want=None):
    """Spawns argv; returns (bytes until its first frame stands, seconds
    from the spawn to the frame's last byte, pid, master)."""
    start = time.perf_counter()
    pid, master = spawn(argv, folder, terminal_env())
    out, last = read_until_quiet(master, True, start + TIMEOUT_S, want)
    if last is None or (want is not None and want not in out):
        finish(pid, master)
        sys.exit(f"{argv[0]}: no frame (output {out[:80]!r})")
    return out, last - start, pid, master


def screens(runs, binary, folder, curses_menu=None):
    """The program, the ncurses menu and dialog in turn, runs times."""
    binary = os.path.abspath(binary)
    others = []
    if curses_menu:
        others.append(("curses_bytes", [os.path.abspath(curses_menu)], PROMPT))
    if shutil.which(DIALOG[0]):
        others.append(("dialog_bytes", DIALOG, None))
    figures = {k: [] for k in ["menu_bytes", "key_bytes"] + [name for name, _, _ in others]}
    samples = {}
    for _ in range(runs):
        menu_out, _, pid, master = first_frame([binary], folder, PROMPT)
        os.write(master, b"3")
        echo, _ = read_until_quiet(master, True, time.perf_counter() + 2.0)
        finish(pid, master)
        figures["menu_bytes"].append(len(menu_out))
        figures["key_bytes"].append(len(echo))
        samples["menu"], samples["key"] = menu_out, echo
        for name, argv, want in others:
            out, _, pid, master = first_frame(argv, "/", want)
            finish(pid, master)
            figures[name].append(len(out))
            samples[name.replace("_bytes", "")] = out
    for name, values in figures.items():
        print(f"{name} {statistics.median(values):.0f} {min(values):.0f} {max(values):.0f}")
    for name, sample in samples.items():
        print(f"{name}_sample {sample!r}")


def main(argv):
    if len(argv) >= 5 and argv[1] == "race":
        race(int(argv[2]), argv[3:])
    elif len(argv) in (5, 6) and argv[1] == "screens":
        screens(int(argv[2]), argv[3], argv[4], argv[5] if len(argv) == 6 else None)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
