#!/usr/bin/env python3
"""Measuring helpers for bench/run.

  measure.py race RUNS NAME 'COMMAND' [NAME 'COMMAND' ...]
      Runs the commands in turn (A B C A B C ...) RUNS times after one warm-up
      round; their output goes to a pipe that is read and dropped (never to
      /dev/null: grep stops at the first match when it sees /dev/null).
      Prints per command: NAME wall_min wall_median cpu_median maxrss_kb.

  measure.py menu RUNS BINARY FOLDER
      Starts the program in a pseudo-terminal of 80x25 and answers its cursor
      position request; prints the bytes and the time until the menu screen
      stands, and the bytes written in answer to one typed key.

  measure.py dialog RUNS
      The same for `dialog --msgbox`: bytes and time until its first frame.
"""

import fcntl
import os
import pty
import select
import shlex
import signal
import statistics
import struct
import subprocess
import sys
import termios
import time

QUIET_S = 0.25      # no output for this long: the frame is complete
TIMEOUT_S = 10.0    # a run that never settles is given up


def race(runs, pairs):
    names = pairs[0::2]
    commands = [shlex.split(c) for c in pairs[1::2]]
    walls = {n: [] for n in names}
    cpus = {n: [] for n in names}
    rss = {n: 0 for n in names}
    for round_number in range(runs + 1):
        for name, argv in zip(names, commands):
            start = time.perf_counter()
            child = subprocess.Popen(argv, stdout=subprocess.PIPE)
            while child.stdout.read(1 << 16):
                pass
            _, status, usage = os.wait4(child.pid, 0)
            wall = time.perf_counter() - start
            child.returncode = os.waitstatus_to_exitcode(status)
            if child.returncode != 0 and not argv[0].endswith("grep"):
                sys.exit(f"{name}: exit status {child.returncode}")
            if round_number == 0:
                continue  # warm-up: the file into the page cache
            walls[name].append(wall)
            cpus[name].append(usage.ru_utime + usage.ru_stime)
            rss[name] = max(rss[name], usage.ru_maxrss)
    for name in names:
        print(f"{name} {min(walls[name]) * 1000:.1f} "
              f"{statistics.median(walls[name]) * 1000:.1f} "
              f"{statistics.median(cpus[name]) * 1000:.1f} {rss[name]}")


def spawn(argv, folder, env):
    """Forks argv onto a new 80x25 pseudo-terminal; returns (pid, master)."""
    pid, master = pty.fork()
    if pid == 0:
        try:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.chdir(folder)
            os.execvpe(argv[0], argv, env)
        finally:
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


def menu(runs, binary, folder):
    frames, times, keys = [], [], []
    prompt = b"Enter your selection: "
    for _ in range(runs):
        start = time.perf_counter()
        pid, master = spawn([binary], folder, terminal_env())
        out, last = read_until_quiet(master, True, start + TIMEOUT_S, prompt)
        if prompt not in out or last is None:
            finish(pid, master)
            sys.exit("menu: the prompt never showed")
        frames.append(len(out))
        times.append(last - start)
        os.write(master, b"3")
        echo, _ = read_until_quiet(master, True, time.perf_counter() + 2.0)
        keys.append(len(echo))
        finish(pid, master)
    print(f"menu_bytes {statistics.median(frames):.0f} {min(frames)} {max(frames)}")
    print(f"menu_ms {statistics.median(times) * 1000:.1f} {min(times) * 1000:.1f} "
          f"{max(times) * 1000:.1f}")
    print(f"key_bytes {statistics.median(keys):.0f} {min(keys)} {max(keys)}")
    print("menu_sample " + repr(out))
    print("key_sample " + repr(echo))


def dialog(runs):
    frames, times = [], []
    argv = ["dialog", "--msgbox", "Remove Brevanta v7.xx files from archive", "5", "60"]
    for _ in range(runs):
        start = time.perf_counter()
        pid, master = spawn(argv, "/", terminal_env())
        out, last = read_until_quiet(master, False, start + TIMEOUT_S)
        finish(pid, master)
        if last is None:
            sys.exit("dialog: nothing drawn")
        frames.append(len(out))
        times.append(last - start)
    print(f"dialog_bytes {statistics.median(frames):.0f} {min(frames)} {max(frames)}")
    print(f"dialog_ms {statistics.median(times) * 1000:.1f} {min(times) * 1000:.1f} "
          f"{max(times) * 1000:.1f}")
    print("dialog_sample " + repr(out))


def main(argv):
    if len(argv) >= 4 and argv[1] == "race" and len(argv[3:]) % 2 == 0:
        race(int(argv[2]), argv[3:])
    elif len(argv) == 5 and argv[1] == "menu":
        menu(int(argv[2]), argv[3], argv[4])
    elif len(argv) == 3 and argv[1] == "dialog":
        dialog(int(argv[2]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
