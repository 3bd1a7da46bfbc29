#!/usr/bin/env python3
"""Bytes of every screen of an update against its bounds, through a
pseudo-terminal of 80x25.

  frames.py BINARY FOLDER [CURSES_PLAYER]

In FOLDER (made empty for it) an archive BOOK.BRC, a VANTRY.DEF naming a
quiet archiver (it lists one old member and prints nothing on the terminal),
and the program started in it, answering its cursor-position requests. One
update is typed: '1' Enter, the archive, both switches, a key at
the last chance, 'y' Enter at the confirmation. Then, in FOLDER/zip, one
update by Info-ZIP zip itself, which prints its "deleting:" lines on the
terminal before the menu comes back. For each screen the bytes the program
writes go through a small terminal model, which gives two bounds:

  BOUND, as a renderer of cells would write them: the cells that changed,
  the cheapest cursor move to each run of them, one colour change per run;
  STRICT, what any renderer needs at least, whatever order it draws in: the
  glyphs of the changed cells (UTF-8, as the program writes them under
  C.UTF-8), at least 1 byte a cursor move and 3 a run of blanks (an erase;
  fewer blanks may be written) or a colour change. A blank counts as its
  background only. After a command, STRICT starts from the terminal as the
  command left it, which the program cannot see.

The same screens, the program's own (not those shown while a command runs),
are then drawn by CURSES_PLAYER (bench/curses_player.cc: a small ncurses
program drawing the same cells and colours, a key between screens), its
bytes fed to the same terminal model and checked cell for cell against the
program's: every screen of the update drawn in turn, typed prompts too,
once as ncurses resumes after a command (endwin(), the command, refresh():
the screen repainted) and once drawn over what ncurses believes the terminal
shows; where a command runs, the screen it runs under and the one after it
are drawn in turn and counted together. The yardstick of a screen is the
second, the fewer bytes, where the commands before it printed nothing, else
the first (the second would leave what they printed). All of it on xterm (erases in colour, bce) and
on screen (not).

Prints, one a line:

  screen TERM NAME BYTES BOUND HANDOVER STRICT CURSES SAME RESUMED DRAWN_OVER
                                     (BYTES: all the program wrote, not what
                                      the commands printed; HANDOVER: of the
                                      bytes, the mode switches that hand the
                                      terminal to a command and back;
                                      NAME with leading _: the screen shown
                                      while the command ran, and the one
                                      after it, each on its own; CURSES: the
                                      ncurses player's bytes, its yardstick,
                                      SAME: yes when its cells were the
                                      program's both times, RESUMED and
                                      DRAWN_OVER its two figures; "-" without
                                      a player)
  first_frame_bytes TERM BYTES
"""

import os
import re
import select
import sys
import time

# The same pseudo-terminal child, started and ended the same way.
from measure import finish, terminal_env
from measure import spawn as pty_spawn

QUIET_S = 0.25     # no output for this long: the screen is complete
TIMEOUT_S = 10.0
ROWS, COLUMNS = 25, 80
ANSI_TO_DOS = [0, 4, 2, 6, 1, 5, 3, 7]
# What a command's hand-over and take-back write, around whatever it prints.
RELEASE = re.compile(rb"(\x1b\[0m)?(\x1b\(B)?\x1b\[\?7h\x1b\[\?25h")
TAKE_BACK = re.compile(rb"\x1b\[\?25l\x1b\[\?7l(\x1b\[6n)?")


def handover_bytes(out):
    return sum(len(m.group(0)) for pattern in (RELEASE, TAKE_BACK) for m in pattern.finditer(out))


class Terminal:
    """The part of an xterm the program uses: cursor moves, erases in the
    current background, a scroll region, SGR colours, autowrap off."""

    def __init__(self):
        self.attr = (7, 0, False, False)  # foreground, background, bold, blink
        self.cells = [[(" ", self.attr)] * COLUMNS for _ in range(ROWS)]
        self.row = self.column = 0
        self.last = " "
        self.top, self.bottom = 0, ROWS - 1
        self.line_drawing = False  # the set in use draws lines
        self.sets = ["B", "B"]     # G0 and G1
        self.shifted = False       # G1 in use
        self.pending = b""
        self.on_handover = None  # called when the cursor is shown: a command gets it
        self.on_take_back = None  # called when it is hidden again: the program has it back

    def blank(self):
        return (" ", self.attr)

    def put(self, ch):
        if self.line_drawing:
            ch = {"l": "┌", "k": "┐", "m": "└", "j": "┘", "q": "─", "x": "│", "t": "├", "u": "┤",
                  "v": "┴", "w": "┬", "n": "┼"}.get(ch, ch)
        self.cells[self.row][self.column] = (ch, self.attr)
        self.last = ch
        if self.column < COLUMNS - 1:  # autowrap off: the last column stays
            self.column += 1

    def sgr(self, params):
        fg, bg, bold, blink = self.attr
        for p in params or [0]:
            if p == 0:
                fg, bg, bold, blink = 7, 0, False, False
            elif p == 1:
                bold = True
            elif p == 5:
                blink = True
            elif 30 <= p <= 37:
                fg = ANSI_TO_DOS[p - 30]
            elif 40 <= p <= 47:
                bg = ANSI_TO_DOS[p - 40]
            elif p == 39:  # the terminal's own colours, grey on black here
                fg = 7
            elif p == 49:
                bg = 0
            elif p == 22:
                bold = False
            elif p == 25:
                blink = False
        self.attr = (fg, bg, bold, blink)

    def csi(self, private, params, final):
        n = params[0] if params and params[0] > 0 else 1
        if private:
            if final == "h" and 25 in params and self.on_handover is not None:
                self.on_handover()
            if final == "l" and 25 in params and self.on_take_back is not None:
                self.on_take_back()
            return
        if final == "H":
            self.row = min(max(n, 1), ROWS) - 1
            self.column = min(max(params[1] if len(params) > 1 and params[1] > 0 else 1, 1), COLUMNS) - 1
        elif final == "A":
            self.row = max(self.row - n, 0)
        elif final == "B":
            self.row = min(self.row + n, ROWS - 1)
        elif final == "C":
            self.column = min(self.column + n, COLUMNS - 1)
        elif final == "D":
            self.column = max(self.column - n, 0)
        elif final == "G":
            self.column = min(n, COLUMNS) - 1
        elif final == "d":
            self.row = min(n, ROWS) - 1
        elif final == "J":
            for r in range(self.row, ROWS):
                for c in range(self.column if r == self.row else 0, COLUMNS):
                    self.cells[r][c] = self.blank()
        elif final == "K":
            start, end = {0: (self.column, COLUMNS), 1: (0, self.column + 1), 2: (0, COLUMNS)}.get(
                max(params[0], 0) if params else 0, (self.column, COLUMNS))
            for c in range(start, end):
                self.cells[self.row][c] = self.blank()
        elif final == "X":  # erase characters
            for c in range(self.column, min(self.column + n, COLUMNS)):
                self.cells[self.row][c] = self.blank()
        elif final == "b":  # repeat the last character
            for _ in range(n):
                self.put(self.last)
        elif final in "LM":  # insert or delete lines
            if self.top <= self.row <= self.bottom:
                for _ in range(min(n, self.bottom - self.row + 1)):
                    if final == "L":
                        del self.cells[self.bottom]
                        self.cells.insert(self.row, [self.blank()] * COLUMNS)
                    else:
                        del self.cells[self.row]
                        self.cells.insert(self.bottom, [self.blank()] * COLUMNS)
        elif final in "@P":  # insert or delete characters
            row = self.cells[self.row]
            for _ in range(min(n, COLUMNS - self.column)):
                if final == "@":
                    row.insert(self.column, self.blank())
                    row.pop()
                else:
                    row.pop(self.column)
                    row.append(self.blank())
        elif final in "ST":  # scroll the region up or down
            for _ in range(n):
                if final == "S":
                    del self.cells[self.top]
                    self.cells.insert(self.bottom, [self.blank()] * COLUMNS)
                else:
                    del self.cells[self.bottom]
                    self.cells.insert(self.top, [self.blank()] * COLUMNS)
        elif final == "m":
            self.sgr([max(p, 0) for p in params])
        elif final == "r":
            self.top = (params[0] if params and params[0] > 0 else 1) - 1
            self.bottom = (params[1] if len(params) > 1 and params[1] > 0 else ROWS) - 1
            self.row = self.column = 0

    def feed(self, data):
        data = self.pending + data
        self.pending = b""
        i = 0
        while i < len(data):
            b = data[i]
            if b == 0x1B:
                m = re.compile(rb"\x1b(\[([?>]?)([0-9;]*)([@-~])|([()])([0B])|\][^\x07]*\x07|([^\[\]()]))", re.S).match(data, i)
                if m is None:
                    self.pending = data[i:]
                    return
                if m.group(4):
                    params = [int(p) if p else -1 for p in m.group(3).decode().split(";")]
                    self.csi(m.group(2), params, m.group(4).decode())
                elif m.group(5):
                    self.sets[0 if m.group(5) == b"(" else 1] = m.group(6).decode()
                    self.line_drawing = self.sets[1 if self.shifted else 0] == "0"
                elif m.group(7) == b"M":  # reverse index
                    if self.row == self.top:
                        del self.cells[self.bottom]
                        self.cells.insert(self.top, [self.blank()] * COLUMNS)
                    elif self.row > 0:
                        self.row -= 1
                i = m.end()
            elif b in (0x0E, 0x0F):  # shift out to G1, in to G0
                self.shifted = b == 0x0E
                self.line_drawing = self.sets[1 if self.shifted else 0] == "0"
                i += 1
            elif b == 0x0D:
                self.column, i = 0, i + 1
            elif b == 0x0A:
                if self.row == self.bottom:
                    del self.cells[self.top]
                    self.cells.insert(self.bottom, [self.blank()] * COLUMNS)
                elif self.row < ROWS - 1:
                    self.row += 1
                i += 1
            elif b == 0x08:
                self.column, i = max(self.column - 1, 0), i + 1
            elif b < 0x20:
                i += 1
            else:
                size = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                if i + size > len(data):
                    self.pending = data[i:]
                    return
                self.put(data[i:i + size].decode("utf-8", "replace"))
                i += size


def sgr_cost(old, new):
    """Bytes of the shortest SGR from attribute old to new, as a renderer
    that changes only what differs writes it."""
    if old == new:
        return 0
    if old is None or (old[2] and not new[2]) or (old[3] and not new[3]):
        return len("\x1b[0;37;40m") + 2 * new[2] + 2 * new[3]
    parts = [new[2] and not old[2], new[3] and not old[3], old[0] != new[0], old[1] != new[1]]
    changed = sum(parts)
    return 3 + 2 * changed + (changed - 1)


def move_cost(r0, c0, r1, c1):
    """Bytes of the cheapest cursor move (0-based positions)."""
    if (r0, c0) == (r1, c1):
        return 0

    absolute = 3 + (len(str(r1 + 1)) if (r1, c1) != (0, 0) else 0) + (len(str(c1 + 1)) + 1 if c1 else 0)
    best = absolute
    if r0 == r1:
        if c1 == 0:
            best = min(best, 1)
        if c1 == c0 - 1:
            best = min(best, 1)
        best = min(best, 2 + (len(str(abs(c1 - c0))) if abs(c1 - c0) != 1 else 0) + 1)
    elif c0 == c1:
        best = min(best, 1 if r1 == r0 + 1 else 2 + len(str(abs(r1 - r0))) + 1)
    elif c1 == 0 and r1 == r0 + 1:
        best = min(best, 2)
    return best


def bound(before, after, cursor_from, cursor_to, attr_from):
    """The bytes a screen needs at least: each changed cell's glyph, the
    cheapest move to each run of changed cells, one colour change per run,
    and the move to where the cursor ends."""
    total = 0
    row, column = cursor_from
    attr = attr_from
    for r in range(ROWS):
        c = 0
        while c < COLUMNS:
            if before[r][c] == after[r][c]:
                c += 1
                continue
            run_attr = after[r][c][1]
            total += move_cost(row, column, r, c) + sgr_cost(attr, run_attr)
            attr = run_attr
            while c < COLUMNS and before[r][c] != after[r][c] and after[r][c][1] == run_attr:
                total += len(after[r][c][0].encode())
                c += 1
            row, column = r, min(c, COLUMNS - 1)
    return total + move_cost(row, column, *cursor_to)


def looks(cell):
    """What a cell shows: a blank shows only its background."""
    glyph, (fg, bg, bold, blink) = cell
    return ("", bg) if glyph == " " else cell


def strict_bound(before, after, cursor_from, cursor_to, attr_from):
    """The bytes any renderer needs at least, whatever order it draws in:
    each changed glyph; per run of blanks in one background (unchanged
    blanks may be swept with it) at most 3, an erase, or one per changed
    blank if fewer; 1 a move to each piece of changed cells but one that
    starts at the cursor (a piece: changed cells, with the blanks an erase
    may sweep between them); 1 more when the cursor ends elsewhere than at
    the end of a piece; 3 each colour the changed cells need but the one set
    at the start."""
    total = 0
    pieces = 0
    from_cursor = False
    ends = set()
    glyph_attrs, blank_bgs = set(), set()
    for r in range(ROWS):
        changed = [looks(before[r][c]) != looks(after[r][c]) for c in range(COLUMNS)]
        blank = [after[r][c][0] == " " for c in range(COLUMNS)]
        c = 0
        while c < COLUMNS:
            if not changed[c]:
                c += 1
                continue
            pieces += 1
            from_cursor = from_cursor or (r, c) == tuple(cursor_from)
            while c < COLUMNS:
                if not blank[c]:
                    if not changed[c]:
                        break
                    total += len(after[r][c][0].encode())
                    glyph_attrs.add(after[r][c][1])
                    c += 1
                    continue
                # A run of blanks in one background, changed or not: it
                # belongs to the piece up to its last changed cell.
                bg = after[r][c][1][1]
                run_end, last_changed, count = c, None, 0
                while run_end < COLUMNS and blank[run_end] and after[r][run_end][1][1] == bg:
                    if changed[run_end]:
                        last_changed, count = run_end, count + 1
                    run_end += 1
                if last_changed is None:
                    break
                total += min(count, 3)
                blank_bgs.add(bg)
                if run_end < COLUMNS and changed[run_end]:
                    c = run_end  # the piece goes on past the run
                else:
                    c = last_changed + 1
                    break
            ends.add((r, min(c, COLUMNS - 1)))
    total += pieces - (1 if from_cursor else 0)
    if tuple(cursor_to) not in ends and (pieces or tuple(cursor_from) != tuple(cursor_to)):
        total += 1
    colours = glyph_attrs - {attr_from}
    have_bgs = {a[1] for a in glyph_attrs} | ({attr_from[1]} if attr_from else set())
    total += 3 * (len(colours) + len(blank_bgs - have_bgs))
    return total


def spawn(binary, folder, term):
    env = {k: v for k, v in terminal_env().items() if k != "COMSPEC"}
    env.update(TERM=term, LANG="C.UTF-8")
    return pty_spawn([binary], folder, env)


def read_screen(master, answer, want=None, term=None):
    """What the program writes until it has been quiet for QUIET_S (after
    want has shown up), fed to term when given. Answers each position
    request, when answer is set, with where term's cursor then stands (1;1
    without term). Returns (bytes, time of the last byte)."""
    got = bytearray()
    last = None
    deadline = time.perf_counter() + TIMEOUT_S
    while time.perf_counter() < deadline:
        seen = want is None or want in got
        ready, _, _ = select.select([master], [], [], QUIET_S)
        if not ready:
            if seen and (got or want is None):
                break
            continue
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:
            break
        if not chunk:
            break
        last = time.perf_counter()
        got += chunk
        # A request split over two reads is not looked for: the program
        # writes each in one piece.
        parts = chunk.split(b"\x1b[6n")
        for i, part in enumerate(parts):
            if term is not None:
                term.feed(part)
            if i + 1 < len(parts) and answer:
                row, column = (term.row + 1, term.column + 1) if term is not None else (1, 1)
                os.write(master, f"\x1b[{row};{column}R".encode())
    return bytes(got), last


def prepare_zip(folder):
    """An archive of both generations for Info-ZIP zip, which names it."""
    import zipfile
    os.makedirs(folder, exist_ok=True)
    with zipfile.ZipFile(os.path.join(folder, "BOOK.BRC"), "w") as archive:
        for member in ("CH1.BRF", "CH2.BRF", "CH3.BRF", "CH1.BRE", "README.TXT"):
            archive.writestr(member, f"This is {member}.\n")
    with open(os.path.join(folder, "VANTRY.DEF"), "w") as f:
        f.write("Brevanta\nzip -A\nC:\\BREVANTA\n80\n25\n")


def prepare(folder):
    archiver = os.path.join(folder, "quiet-archiver")
    with open(archiver, "w") as f:
        f.write("#!/bin/sh\n# Lists one old member; deletes nothing; silent on the terminal.\n"
                "[ \"$1\" = -v ] && echo '  OLD.BRF'\nexit 0\n")
    os.chmod(archiver, 0o755)
    with open(os.path.join(folder, "VANTRY.DEF"), "w") as f:
        f.write(f"Brevanta\n{archiver} -A\nC:\\BREVANTA\n80\n25\n")
    open(os.path.join(folder, "BOOK.BRC"), "w").close()


QUIET_STEPS = [  # name (None: not a screen of its own), keys, what ends it
    ("first menu", b"", b"Enter your selection: "),
    (None, b"1", None),
    ("archive prompt after '1' Enter", b"\r", b"update: "),
    (None, b"book\r", b"{usually -d}: "),
    (None, b"-d\r", b"or -l}: "),
    (None, b"-v\r", b"continue. "),
    ("Updating box with the confirmation", b"x", b"{Y/N}: "),
    (None, b"y", None),
    ("the confirmation back to the menu", b"\r", b"Enter your selection: "),
]
ZIP_STEPS = [
    (None, b"", b"Enter your selection: "),
    (None, b"1\r", b"update: "),
    (None, b"book\r", b"{usually -d}: "),
    (None, b"-d\r", b"or -l}: "),
    (None, b"-sf\r", b"continue. "),
    ("zip: Updating box to the menu after deleting:", b"x", b"Enter your selection: "),
]


def update_screens(binary, folder, steps=QUIET_STEPS, term_name="xterm", targets=None):
    """One update, screen by screen: (name, bytes, bound, handover bytes,
    strict bound). Where commands run in between, the screen shown while
    the first runs and the one after the last are two screens of their
    own, and the step as a whole a third. Appends to targets every step's
    screens as the terminal shows them (the one a command runs under, and
    the last): (name or None, cells, cursor, whether a command ran before
    it, whether one printed)."""
    term = Terminal()
    pid, master = spawn(binary, folder, term_name)
    results = []
    try:
        for name, keys, want in steps:
            before = [row[:] for row in term.cells]
            cursor, attr = (term.row, term.column), (None if name == "first menu" else term.attr)
            shown = []  # the terminal as each hand-over to a command found it
            taken = []  # and as each take-back found it, the commands' output in it
            snapshot = lambda into: into.append(([row[:] for row in term.cells],
                                                 (term.row, term.column), term.attr))
            term.on_handover = lambda: snapshot(shown)
            term.on_take_back = lambda: snapshot(taken)
            if keys:
                os.write(master, keys)
            out, _ = read_screen(master, True, want, term)
            if want is not None and want not in out:
                sys.exit(f"{name}: the screen did not come (output {out[:120]!r})")
            after = ([row[:] for row in term.cells], (term.row, term.column))
            if targets is not None:
                printed = False
                take_backs = list(TAKE_BACK.finditer(out))
                for given in RELEASE.finditer(out):
                    back_again = next((m for m in take_backs if m.start() >= given.end()), None)
                    printed = printed or (back_again is not None and back_again.start() > given.end())
                if shown:  # the screen the first command runs under, drawn before it
                    targets.append((name, shown[0][0], shown[0][1], False, False))
                targets.append((name, after[0], after[1], bool(shown), printed))
            if name is None:
                continue
            handover = 0 if name == "first menu" else handover_bytes(out)
            if shown and name != "first menu":
                # Each screen the terminal showed, bytes and bounds apart:
                # the one the first command runs under, and the one after
                # the last, drawn over what the commands printed.
                mid, mid_cursor, _ = shown[0]
                back, back_cursor, back_attr = taken[-1]
                release = RELEASE.search(out)
                take_back = list(TAKE_BACK.finditer(out))
                # What the commands printed, between each hand-over and the
                # take-back after it, is not the program's.
                child = 0
                for given in RELEASE.finditer(out):
                    back_again = next((m for m in take_back if m.start() >= given.end()), None)
                    if back_again is not None:
                        child += back_again.start() - given.end()
                # The program knows nothing of the terminal after a command;
                # the strict bound takes the terminal as it really stands.
                while_run = (before, mid, cursor, mid_cursor, attr)
                after_run = (back, after[0], back_cursor, after[1])
                results.append((name, len(out) - child, bound(before, after[0], cursor, after[1], attr),
                                handover, strict_bound(*while_run) + strict_bound(*after_run, back_attr)))
                while_bytes = release.start() if release else 0
                if while_bytes or strict_bound(*while_run):
                    results.append(("  shown while the command runs", while_bytes,
                                    bound(*while_run), 0, strict_bound(*while_run)))
                results.append(("  after the command", len(out) - take_back[-1].end() if take_back else 0,
                                bound(*after_run, None), 0, strict_bound(*after_run, back_attr)))
            else:
                results.append((name, len(out), bound(before, after[0], cursor, after[1], attr), handover,
                                strict_bound(before, after[0], cursor, after[1], attr)))
    finally:
        finish(pid, master)
    return results


def dos_attr(attr):
    fg, bg, bold, blink = attr
    return fg | (8 if bold else 0) | (bg << 4) | (0x80 if blink else 0)


def curses_screens(player, folder, targets, term_name, resume):
    """The ncurses player's bytes for each target screen, and whether its
    cells came out the program's: [(bytes, same)]. With resume, a screen
    after a command is drawn as ncurses resumes."""
    path = os.path.join(folder, f"screens-{term_name}.txt")
    with open(path, "w") as f:
        for _, cells, (row, column), ran, _ in targets:
            f.write(f"screen {int(resume and ran)} {row} {column}\n")
            for line in cells:
                f.write("".join(f"{ord(glyph):04x}{dos_attr(attr):02x}" for glyph, attr in line) + "\n")
    env = {k: v for k, v in terminal_env().items() if k != "COMSPEC"}
    env.update(TERM=term_name, LANG="C.UTF-8")
    pid, master = pty_spawn([player, path], folder, env)
    term = Terminal()
    played = []
    try:
        for i, (_, cells, cursor, _, _) in enumerate(targets):
            if i:
                os.write(master, b"x")
            out, _ = read_screen(master, False, None, term)
            same = all(looks(term.cells[r][c]) == looks(cells[r][c])
                       for r in range(ROWS) for c in range(COLUMNS))
            played.append((len(out), same and (term.row, term.column) == tuple(cursor)))
        os.write(master, b"x")
    finally:
        finish(pid, master)
    return played


def yardsticks(player, folder, targets, term_name):
    """For each named screen: (yardstick bytes, same, resumed, drawn over)."""
    resumed = curses_screens(player, folder, targets, term_name, True)
    drawn_over = curses_screens(player, folder, targets, term_name, False)
    found = {}
    for target, (r_bytes, r_same), (d_bytes, d_same) in zip(targets, resumed, drawn_over):
        name, _, _, _, printed = target
        if name is None:
            continue
        # A step's screens together: the one its command ran under, then the last.
        yard, same, r_total, d_total = found.get(name, (0, True, 0, 0))
        found[name] = (yard + (r_bytes if printed else d_bytes), same and r_same and d_same,
                       r_total + r_bytes, d_total + d_bytes)
    return found


def main(argv):
    if len(argv) not in (3, 4):
        sys.exit(__doc__)
    binary, folder = os.path.abspath(argv[1]), argv[2]
    player = os.path.abspath(argv[3]) if len(argv) == 4 else None
    prepare(folder)
    zip_folder = os.path.join(folder, "zip")
    prepare_zip(zip_folder)
    for term_name in ("xterm", "screen"):
        targets = []
        results = update_screens(binary, folder, QUIET_STEPS, term_name, targets)
        # The zip archive is made again: the first update changed it.
        prepare_zip(zip_folder)
        results += update_screens(binary, zip_folder, ZIP_STEPS, term_name, targets)
        played = yardsticks(player, folder, targets, term_name) if player else {}
        for name, size, limit, handover, strict in results:
            curses, same, resumed, drawn_over = played.get(name, ("-", "-", "-", "-"))
            same = "-" if same == "-" else "yes" if same else "no"
            print(f"screen {term_name} {name.replace(' ', '_')} {size} {limit} {handover} {strict} "
                  f"{curses} {same} {resumed} {drawn_over}")
    for term_name in ("xterm", "screen"):
        pid, master = spawn(binary, folder, term_name)
        out, _ = read_screen(master, True, b"Enter your selection: ")
        finish(pid, master)
        print(f"first_frame_bytes {term_name} {len(out)}")


if __name__ == "__main__":
    main(sys.argv)
